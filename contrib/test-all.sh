#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the unit tests, the
# functional tests, the source checks and the benchmark smoke run, then the unit and functional
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target over its
# seed corpus and a few seconds more. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash contrib/install_deps.sh
JOBS=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$JOBS"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON
cmake --build build-asan -j"$JOBS"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$JOBS"

status=0
echo "== tests (unit, functional, benchmark smoke)"
ctest --test-dir build -j"$JOBS" --output-on-failure || status=1
echo "== unit and functional tests under ASan/UBSan"
ctest --test-dir build-asan -j"$JOBS" --output-on-failure || status=1
echo "== fuzz targets: seed corpus, then a few seconds each"
ctest --test-dir build-fuzz -j"$JOBS" -L fuzz --output-on-failure || status=1
exit $status
