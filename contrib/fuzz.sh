#!/usr/bin/env bash
# Runs the libFuzzer targets of src/test/fuzz.
#
#   contrib/fuzz.sh TARGET SECONDS        one target, or every target in parallel when TARGET is "all"
#   contrib/fuzz.sh --campaign SECONDS TARGET... | all
#                                         each target in turn for SECONDS with FUZZ_WORKERS processes on one
#                                         corpus; its runs are added to the ledger and its corpus merged into the
#                                         committed one (see "Campaigns" below)
#   contrib/fuzz.sh --list                the targets
#   contrib/fuzz.sh --ledger              each target's runs on the current code and whether its code changed since
#                                         its runs (with the files that did)
#   contrib/fuzz.sh --regression TARGET SECONDS BINDIR
#                                         what CTest runs: the committed seed corpus, then SECONDS of fuzzing
#                                         into a scratch corpus; fails on any crash, leak, sanitizer report or
#                                         timeout
#
# Long sessions build (or reuse) build-fuzz/ with clang, keep their growing corpus in build-fuzz/corpus/TARGET
# (seeded from src/test/fuzz/corpus/TARGET), run at the lowest priority on at most FUZZ_JOBS targets at once
# (default: the number of cores) and put crashing inputs into build-fuzz/findings/. Each run ends with a line
# "TARGET: N execs, cov C, ft F" taken from libFuzzer's final statistics; the logs stay in build-fuzz/logs/.
#
# Campaigns. A machine keeps no corpus from one session to the next, so what a target has been fuzzed for is kept in
# the tree: src/test/fuzz/corpus/RUNS holds each target's runs summed over every campaign, and the corpus directory
# the inputs that reached the most. Runs count only on the code they ran on: each row names the code of its runs (the
# source files of the tree that the committed corpus reached, listed with the hashes of their contents in
# src/test/fuzz/corpus/SOURCES/TARGET; contrib/fuzz_ledger.py keeps both, and the top of RUNS gives the format), and a
# target any of whose listed files has changed since has run 0 times on the current code (its old runs stay in the
# row as "earlier"). A campaign runs one target at a time in libFuzzer's fork mode: FUZZ_WORKERS processes (default:
# the number of cores) fuzz the same corpus, and the parent's count of runs is the sum of the runs of every worker
# whose results it took in (a worker still running when time is up is dropped, its runs and its inputs alike). A
# target stops early once its runs on the current code reach FUZZ_GOAL (default ten million), and is left out when
# it has them already. Then:
#   - the grown corpus is merged into the committed one with -merge=1, minimising: the inputs named by a person (the
#     seeds and the regression inputs of fixed findings, anything not named by a 40-digit hash) always stay; the
#     committed hash-named inputs that still add coverage to those stay; then the grown inputs that add more join.
#   - a target's hash-named inputs may take FUZZ_CORPUS_KIB (default 128 KiB), so that the corpora of every
#     target together stay a few megabytes. When the merge gives more, it is made again from grown inputs of at
#     most half the size of the largest one taken before, until it fits: small inputs that reach the same code are
#     kept over large ones. When even the committed inputs alone are larger, the committed corpus is left as it was.
#   - the committed corpus is replayed alone with -print_coverage=1, and the ledger row gets the runs (added to those
#     on the same code, else in their place), the replay's cov and ft, the date and the code: the files the replay
#     reached with their contents' hashes as the campaign's program was built from them.
# Findings (crash-, leak-, timeout-, oom- files) go to build-fuzz/findings/TARGET-*, and the campaign goes on to the
# next target but exits non-zero naming them. Once fixed, a finding's input joins src/test/fuzz/corpus/TARGET under a
# name that says what it caught, which keeps it as a regression case through every later merge.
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

LEDGER_TOOL=(python3 "$SRCDIR/contrib/fuzz_ledger.py")
if [ "${1:-}" = "--ledger" ]; then
    exec "${LEDGER_TOOL[@]}" list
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
        # libFuzzer reads the directory's subdirectories too; an input it did not read would be a regression case
        # that silently stopped being checked.
        kept=$(find "$seeds" -type f | wc -l)
        replayed=$(grep -oE 'seed corpus: files: [0-9]+' "$work/seeds.log" | awk '{print $4}')
        if [ "${replayed:-0}" -ne "$kept" ]; then
            cat "$work/seeds.log"
            echo "$target: replayed ${replayed:-no} inputs of the $kept in $seeds" >&2
            exit 1
        fi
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

campaign=0
if [ "${1:-}" = "--campaign" ] && [ $# -ge 3 ]; then
    campaign=1 seconds=$2
    shift 2
    if [ "$1" = "all" ]; then
        mapfile -t named_targets < <(targets_of)
    else
        named_targets=("$@")
    fi
elif [ $# -eq 2 ] && [ "$1" != "--campaign" ]; then
    target=$1 seconds=$2
    named_targets=()
    [ "$target" = "all" ] || named_targets=("$target")
else
    echo "usage: $0 TARGET|all SECONDS | --campaign SECONDS TARGET...|all | --list | --ledger" >&2
    exit 2
fi
# The list is taken whole first: grep -q stops reading early, which pipefail would count as a failure.
all_targets=$(targets_of)
for name in "${named_targets[@]}"; do
    if ! grep -qx -- "$name" <<<"$all_targets"; then
        echo "$0: no target \"$name\"; the targets are:" >&2
        targets_of >&2
        exit 2
    fi
done
BUILD=${FUZZ_BUILD_DIR:-$SRCDIR/build-fuzz}
BINDIR="$BUILD/src/test/fuzz"
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$SRCDIR" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$BUILD" -j"${FUZZ_BUILD_JOBS:-5}" >/dev/null

# --- Campaigns (see the top of the file) ---
FUZZ_GOAL=${FUZZ_GOAL:-10000000}
FUZZ_CORPUS_KIB=${FUZZ_CORPUS_KIB:-128}
# libFuzzer names the inputs it writes by the SHA-1 of their bytes; every other name was given by a person.
HASH_NAME='.*/[0-9a-f]{40}'

# Bytes in the hash-named inputs of a directory.
hashed_bytes() {
    find "$1" -maxdepth 1 -type f -regextype posix-extended -regex "$HASH_NAME" -printf '%s\n' |
        awk '{s += $1} END {print s + 0}'
}

# libFuzzer's minimising merge of the input directories after the first into the first.
merge_into() {
    local target=$1 log=$2
    shift 2
    nice -n 19 "$BINDIR/$target" "${FUZZ_FLAGS[@]}" -merge=1 "$@" >>"$log" 2>&1
}

# Merges the grown corpus of TARGET into the committed one, as the top of the file says.
merge_corpus() {
    local target=$1 grown=$2 log=$3
    local committed="$SEEDS/$target" work
    work=$(mktemp -d)
    mkdir -p "$committed" "$work/old" "$work/base" "$work/grown"
    # The named inputs, with any subdirectories, are the base; the committed hash-named ones are merged onto them.
    (cd "$committed" && find . -mindepth 1 -maxdepth 1 -regextype posix-extended ! -regex "$HASH_NAME" \
        -exec cp -a {} "$work/base/" \;)
    find "$committed" -maxdepth 1 -type f -regextype posix-extended -regex "$HASH_NAME" -exec cp {} "$work/old/" \;
    merge_into "$target" "$log" "$work/base" "$work/old" || { rm -rf "$work"; return 1; }
    local budget=$((FUZZ_CORPUS_KIB * 1024))
    if [ "$(hashed_bytes "$work/base")" -gt "$budget" ]; then
        echo "$target: the committed corpus alone is over $FUZZ_CORPUS_KIB KiB; left as it was" >&2
        rm -rf "$work"
        return 0
    fi
    local limit
    limit=$(find "$grown" -type f -printf '%s\n' | sort -n | tail -1)
    limit=${limit:-0}
    while :; do
        rm -rf "$work/merged" "$work/grown"
        cp -a "$work/base" "$work/merged"
        mkdir "$work/grown"
        find "$grown" -type f -size -$((limit + 1))c -exec cp {} "$work/grown/" \;
        merge_into "$target" "$log" "$work/merged" "$work/grown" || { rm -rf "$work"; return 1; }
        [ "$(hashed_bytes "$work/merged")" -le "$budget" ] && break
        # Half the largest input the merge took from the grown corpus.
        limit=$(for file in "$work/merged"/*; do
            [ -e "$work/base/${file##*/}" ] || stat -c %s "$file"
        done | sort -n | tail -1)
        limit=$((${limit:-0} / 2))
        echo "$target: merged corpus over $FUZZ_CORPUS_KIB KiB; merging grown inputs of at most $limit bytes" >>"$log"
    done
    # The new inputs first, then the dropped ones go: a campaign stopped in between leaves a corpus that still covers
    # all it did.
    find "$work/merged" -maxdepth 1 -type f -regextype posix-extended -regex "$HASH_NAME" -exec cp {} "$committed/" \;
    local file
    for file in "$committed"/*; do
        if [[ "${file##*/}" =~ ^[0-9a-f]{40}$ ]] && [ ! -e "$work/merged/${file##*/}" ]; then rm "$file"; fi
    done
    rm -rf "$work"
}

# One target's campaign: fork-mode fuzzing, the merge, the ledger. Prints its line; false when it found something.
campaign_one() {
    local target=$1 seconds=$2 workers=$3
    local done_runs remaining
    done_runs=$("${LEDGER_TOOL[@]}" runs "$target" "$SNAPSHOT")
    remaining=$((FUZZ_GOAL - done_runs))
    if [ "$remaining" -le 0 ]; then
        echo "$target: $done_runs runs already, goal $FUZZ_GOAL reached"
        return 0
    fi
    local corpus="$BUILD/corpus/$target" log="$BUILD/logs/$target.campaign.log" mark
    mkdir -p "$corpus" "$BUILD/findings" "$BUILD/logs" "$SEEDS/$target"
    mark=$(mktemp)
    : >"$log"
    local status=0
    # Crashes, timeouts and running out of memory stop one worker, not the campaign: each finding is kept and the
    # others go on.
    # shellcheck disable=SC2086
    nice -n 19 "$BINDIR/$target" "${FUZZ_FLAGS[@]}" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -artifact_prefix="$BUILD/findings/$target-" -max_total_time="$seconds" -runs="$remaining" \
        ${FUZZ_EXTRA_FLAGS:-} "$corpus" "$SEEDS/$target" >>"$log" 2>&1 || status=$?
    # The parent's last line: "#RUNS: cov: C ft: F corp: N exec/s E oom/timeout/crash: O/T/C time: ...".
    local last runs fork_cov fork_ft
    last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1 || true)
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
    fork_cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | awk '{print $2}')
    fork_ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | awk '{print $2}')

    local merge_log="$BUILD/logs/$target.merge.log"
    : >"$merge_log"
    if ! merge_corpus "$target" "$corpus" "$merge_log"; then
        echo "$target: the merge failed, committed corpus and ledger left as they were; see $merge_log"
        rm -f "$mark"
        return 1
    fi
    local replay_log="$BUILD/logs/$target.replay.log" replay cov ft
    nice -n 19 "$BINDIR/$target" "${FUZZ_FLAGS[@]}" -runs=0 -print_coverage=1 "$SEEDS/$target" >"$replay_log" 2>&1 ||
        true
    replay=$(grep INITED "$replay_log" | tail -1 || true)
    cov=$(grep -oE 'cov: [0-9]+' <<<"$replay" | awk '{print $2}')
    ft=$(grep -oE 'ft: [0-9]+' <<<"$replay" | awk '{print $2}')
    if ! "${LEDGER_TOOL[@]}" record "$target" "${runs:-0}" "${cov:--}" "${ft:--}" "$(date -u +%F)" "$replay_log" \
        "$SNAPSHOT"; then
        echo "$target: the ledger was left as it was; see $replay_log"
        rm -f "$mark"
        return 1
    fi

    local findings
    findings=$(find "$BUILD/findings" -maxdepth 1 -type f -newer "$mark" \
        \( -name "$target-crash-*" -o -name "$target-leak-*" -o -name "$target-timeout-*" -o -name "$target-oom-*" \))
    rm -f "$mark"
    echo "$target: ${runs:-0} runs (on this code $("${LEDGER_TOOL[@]}" runs "$target" "$SNAPSHOT")), fuzzing cov ${fork_cov:-?} ft ${fork_ft:-?};" \
        "committed corpus $(find "$SEEDS/$target" -type f | wc -l) inputs, $(du -sb "$SEEDS/$target" | cut -f1) bytes," \
        "cov ${cov:-?} ft ${ft:-?}"
    if [ -n "$findings" ]; then
        echo "$target: FINDINGS (log $log):"
        while read -r file; do echo "    $file"; done <<<"$findings"
        return 1
    fi
    if [ $status -ne 0 ]; then
        echo "$target: FAILED (exit $status) without a finding; see $log"
        return 1
    fi
}

if [ $campaign -eq 1 ]; then
    workers=${FUZZ_WORKERS:-$(nproc)}
    # The code as the program was just built from it: what the campaign's runs are recorded against, even if the tree
    # is edited while it runs.
    SNAPSHOT="$BUILD/logs/sources.snapshot"
    mkdir -p "$BUILD/logs"
    "${LEDGER_TOOL[@]}" snapshot "$SNAPSHOT"
    failed=()
    for name in "${named_targets[@]}"; do
        campaign_one "$name" "$seconds" "$workers" || failed+=("$name")
    done
    echo "corpus: $(du -sb "$SEEDS" | cut -f1) bytes in $(find "$SEEDS" -type f | wc -l) files; ledger $SEEDS/RUNS"
    if [ ${#failed[@]} -ne 0 ]; then
        echo "campaign: findings or failures in ${failed[*]} (inputs in $BUILD/findings/)" >&2
        exit 1
    fi
    exit 0
fi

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
