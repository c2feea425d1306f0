#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the unit tests, the
# functional tests, the source checks and the benchmark smoke run, then the unit and functional
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero when anything
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash contrib/install_deps.sh
JOBS=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$JOBS"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON
cmake --build build-asan -j"$JOBS"

status=0
echo "== tests (unit, functional, benchmark smoke)"
ctest --test-dir build -j"$JOBS" --output-on-failure || status=1
echo "== unit and functional tests under ASan/UBSan"
ctest --test-dir build-asan -j"$JOBS" --output-on-failure || status=1
exit $status
