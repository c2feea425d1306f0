#!/usr/bin/env bash
# Measures how fast the libFuzzer targets of src/test/fuzz run: inputs a second on one core, over a scratch copy of
# the target's committed seed corpus and then fuzzing on until RUNS inputs or SECONDS have passed.
#
#   contrib/fuzz_speed.sh [TARGET...]     the named targets, or every target when none is named
#
# Prints one line per target, "TARGET  EXEC/S  RUNS", sorted from the slowest: the inputs run over the run's
# wall-clock time less the target's start-up (timed alone on one empty input). FUZZ_BUILD_DIR (default build-fuzz) holds a built fuzz tree; SPEED_RUNS (default 20000),
# SPEED_SECONDS (default 60) and SPEED_JOBS (targets measured at once, default 4) shape the run. Measure on a quiet
# machine: each target is one process on one core, and other load on the machine lowers its figure.
set -euo pipefail
SRCDIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_BUILD_DIR:-$SRCDIR/build-fuzz}
BINDIR="$BUILD/src/test/fuzz"
RUNS=${SPEED_RUNS:-20000}
SECONDS_MAX=${SPEED_SECONDS:-60}
JOBS=${SPEED_JOBS:-4}
# As contrib/fuzz.sh: the node targets' scratch data directories live in memory where the machine allows.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

if [ ! -x "$BINDIR/fuzz" ]; then
    echo "$0: no fuzz program in $BINDIR; build the fuzz tree first (contrib/fuzz.sh builds it)" >&2
    exit 2
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(bash "$SRCDIR/contrib/fuzz.sh" --list)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds since the epoch, to the microsecond.
now() { date +%s.%N; }

measure() {
    local target=$1
    local corpus="$work/$target.corpus" empty="$work/$target.empty" log="$work/$target.log"
    mkdir -p "$corpus" "$empty"
    # A copy: libFuzzer adds what it finds to the corpus directory.
    if [ -d "$SRCDIR/src/test/fuzz/corpus/$target" ]; then cp -r "$SRCDIR/src/test/fuzz/corpus/$target/." "$corpus/"; fi
    local flags=(-timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/$target-")
    # The start-up alone (one empty input), taken off the run's time below.
    local t0 t1 t2 status=0
    t0=$(now)
    "$BINDIR/$target" "${flags[@]}" -runs=1 "$empty" >/dev/null 2>&1 || true
    t1=$(now)
    "$BINDIR/$target" "${flags[@]}" -runs="$RUNS" -max_total_time="$SECONDS_MAX" "$corpus" >"$log" 2>&1 || status=$?
    t2=$(now)
    local runs speed
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | tail -1 | awk '{print $2}')
    speed=$(awk -v r="${runs:-0}" -v a="$t0" -v b="$t1" -v c="$t2" \
        'BEGIN { t = (c - b) - (b - a); if (t < 0.001) t = 0.001; printf "%d", r / t }')
    if [ $status -ne 0 ]; then
        cp "$log" "$BUILD/speed-$target.log"
        speed="FAILED(exit $status, see $BUILD/speed-$target.log)"
    fi
    printf '%s %s %s\n' "$target" "$speed" "${runs:-?}"
}
export -f measure
export -f now
export BINDIR RUNS SECONDS_MAX SRCDIR BUILD work

printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'measure "$1"' _ {} >"$work/table"
printf '%-26s %10s %8s\n' TARGET EXEC/S RUNS
sort -k2,2n "$work/table" | awk '{printf "%-26s %10s %8s\n", $1, $2, $3}'
