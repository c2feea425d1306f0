#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the unit tests, the
# functional tests, the source checks and the benchmark smoke run, then the unit and functional
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target over its
# seed corpus and a few seconds more. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash contrib/install_deps.sh
JOBS=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON
cmake --build build -j"$JOBS"
# The graphical wallet is built and tested once, in the normal tree: its windows run the same node code that the
# sanitizer tree checks through corvaned.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_GUI=OFF -DCORVANE_WERROR=ON
cmake --build build-asan -j"$JOBS"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON -DCORVANE_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$JOBS"

status=0
failed=""
failed_dirs=""
# run_step DIR TITLE [ctest args]: a failing step is remembered, not fatal, so every step runs and
# the last lines of the log name every failed test.
run_step() {
  local dir=$1 title=$2
  shift 2
  echo "== $title"
  if ! ctest --test-dir "$dir" -j"$JOBS" --output-on-failure "$@"; then
    status=1
    failed+="$title:"$'\n'"$(cat "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null)"$'\n'
    failed_dirs+=" $dir"
  fi
}
run_step build "tests (unit, functional, benchmark smoke)"
run_step build-asan "unit and functional tests under ASan/UBSan"
run_step build-fuzz "fuzz targets: seed corpus, then a few seconds each" -L fuzz
if [ "$status" -ne 0 ]; then
  # The failed tests' own words go last, where a log cut to its end still shows them.
  for dir in $failed_dirs; do
    /usr/bin/python3 contrib/ctest_failures.py "$dir" 40 || true
  done
  echo "== FAILED"
  printf '%s' "$failed"
fi
exit $status
