#!/usr/bin/env bash
# Runs the libFuzzer targets of src/test/fuzz.
#
#   contrib/fuzz.sh TARGET SECONDS        one target, or every target in parallel when TARGET is "all"
#   contrib/fuzz.sh --list                the targets
#   contrib/fuzz.sh --regression TARGET SECONDS BINDIR
#                                         what CTest runs: the committed seed corpus, then SECONDS of fuzzing
#                                         into a scratch corpus; fails on any crash, leak, sanitizer report or
#                                         timeout
#
# Long sessions build (or reuse) build-fuzz/ with clang, keep their growing corpus in build-fuzz/corpus/TARGET
# (seeded from src/test/fuzz/corpus/TARGET), run at the lowest priority on at most FUZZ_JOBS targets at once
# (default: the number of cores) and put crashing inputs into build-fuzz/findings/. Each run ends with a line
# "TARGET: N execs, cov C, ft F" taken from libFuzzer's final statistics; the logs stay in build-fuzz/logs/.
set -euo pipefail
SRCDIR=$(cd "$(dirname "$0")/.." && pwd)
SEEDS="$SRCDIR/src/test/fuzz/corpus"
# A generous time per input on a loaded machine; inputs grow to the size of the largest seed or 4096 bytes.
# FUZZ_EXTRA_FLAGS adds libFuzzer flags to long sessions (later flags win): -runs=10000000 ends a target once it has
# run ten million inputs; a larger -timeout lets a session be paused (SIGSTOP) without the pause counting as a hang.
FUZZ_FLAGS=(-timeout=30 -rss_limit_mb=4096 -print_final_stats=1)
# The node targets keep a scratch data directory with block files; memory-backed when the machine has /dev/shm.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

targets_of() {
    for src in "$SRCDIR"/src/test/fuzz/*.cpp; do
        name=$(basename "$src" .cpp)
        [ "$name" = gen_corpus ] || [ "$name" = fuzz ] || echo "$name"
    done
}

# The last statistics libFuzzer printed: executions and coverage.
summary() {
    local target=$1 log=$2
    local execs cov ft
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
    cov=$(grep -oE '(DONE|pulse|NEW|REDUCE|INITED).*cov: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+' | awk '{print $2}')
    ft=$(grep -oE '(DONE|pulse|NEW|REDUCE|INITED).*ft: [0-9]+' "$log" | tail -1 | grep -oE 'ft: [0-9]+' | awk '{print $2}')
    echo "$target: ${execs:-?} execs, cov ${cov:-?}, ft ${ft:-?}"
}

if [ "${1:-}" = "--list" ]; then
    targets_of
    exit 0
fi

if [ "${1:-}" = "--regression" ]; then
    target=$2 seconds=$3 bindir=$4
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/corpus" "$bindir/findings"
    seeds="$SEEDS/$target"
    [ -d "$seeds" ] || seeds=""
    status=0
    # The seeds alone first: a regression input that crashes again fails here with its name in the log.
    if [ -n "$seeds" ]; then
        "$bindir/$target" "${FUZZ_FLAGS[@]}" -artifact_prefix="$bindir/findings/$target-" -runs=0 "$seeds" \
            >"$work/seeds.log" 2>&1 || { cat "$work/seeds.log"; exit 1; }
    fi
    "$bindir/$target" "${FUZZ_FLAGS[@]}" -artifact_prefix="$bindir/findings/$target-" -max_total_time="$seconds" \
        "$work/corpus" $seeds >"$work/run.log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        cat "$work/run.log"
        exit $status
    fi
    summary "$target" "$work/run.log"
    exit 0
fi

if [ $# -ne 2 ]; then
    echo "usage: $0 TARGET|all SECONDS | --list" >&2
    exit 2
fi
target=$1 seconds=$2
# The list is taken whole first: grep -q stops reading early, which pipefail would count as a failure.
if [ "$target" != "all" ] && ! grep -qx "$target" <<<"$(targets_of)"; then
    echo "$0: no target \"$target\"; the targets are:" >&2
    targets_of >&2
    exit 2
fi
BUILD=${FUZZ_BUILD_DIR:-$SRCDIR/build-fuzz}
BINDIR="$BUILD/src/test/fuzz"
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$SRCDIR" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$BUILD" -j"${FUZZ_BUILD_JOBS:-5}" >/dev/null

run_one() {
    local target=$1 seconds=$2
    local corpus="$BUILD/corpus/$target"
    mkdir -p "$corpus" "$BUILD/findings" "$BUILD/logs"
    local seeds="$SEEDS/$target"
    [ -d "$seeds" ] || seeds=""
    local log="$BUILD/logs/$target.log"
    local status=0
    # shellcheck disable=SC2086
    nice -n 19 "$BINDIR/$target" "${FUZZ_FLAGS[@]}" -artifact_prefix="$BUILD/findings/$target-" \
        -max_total_time="$seconds" ${FUZZ_EXTRA_FLAGS:-} "$corpus" $seeds >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        echo "$target: FAILED (exit $status), see $log and $BUILD/findings/"
        return 1
    fi
    summary "$target" "$log"
}
export -f run_one summary
export BUILD BINDIR SEEDS
export FUZZ_FLAGS_STR="${FUZZ_FLAGS[*]}"

if [ "$target" = "all" ]; then
    jobs=${FUZZ_JOBS:-$(nproc)}
    # FUZZ_FLAGS is an array, which export cannot carry: each job rebuilds it from the string.
    targets_of | xargs -P "$jobs" -I{} bash -c 'FUZZ_FLAGS=($FUZZ_FLAGS_STR); run_one "$1" "$2"' _ {} "$seconds"
else
    run_one "$target" "$seconds"
fi
