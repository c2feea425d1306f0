#!/usr/bin/env bash
# Load test of the RPC server: wrk with CONNECTIONS connections (default 16) against "uptime" on a regtest corvaned
# and against the reference libevent server of bare_evhttp.cpp, which does the same work per request (it checks the
# same credentials and parses the body and writes its reply with the node's JSON library), in ROUNDS alternating rounds
# (default 6) of DURATION/ROUNDS seconds each (DURATION defaults to 30 per server), so that a machine whose load
# changes during the run weighs on both alike. Prints per round and in total the requests/s of both and their ratio,
# the node's worst p99 latency, its non-2xx answers and the load average. On a virtual machine whose host also runs
# other guests, each round also gives the share of the time the cores wanted to run that the host took ("steal")
# while each server ran, and the ratio once that is taken out of both rates. All traffic stays on 127.0.0.1; both
# servers are stopped by their pids.
# Usage: contrib/rpcload/run_load.sh [BUILD_DIR]
#        (env: DURATION, ROUNDS, CONNECTIONS, THREADS, NODE_PORT, BARE_PORT; TMPDIR for the node's data directory)
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${1:-$HERE/../../build}"
DURATION="${DURATION:-30}"
ROUNDS="${ROUNDS:-6}"
CONNECTIONS="${CONNECTIONS:-16}"
THREADS="${THREADS:-4}"
NODE_PORT="${NODE_PORT:-19332}"
BARE_PORT="${BARE_PORT:-19333}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/rpcload.XXXXXX")"
NODE_PID=""
BARE_PID=""

cleanup() {
  [ -n "$NODE_PID" ] && kill "$NODE_PID" 2>/dev/null && wait "$NODE_PID" 2>/dev/null || true
  [ -n "$BARE_PID" ] && kill "$BARE_PID" 2>/dev/null && wait "$BARE_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

command -v wrk >/dev/null || { echo "wrk is missing (Debian package wrk)"; exit 1; }
g++ -O2 -std=c++17 -o "$WORK/bare_evhttp" "$HERE/bare_evhttp.cpp" -levent -lunivalue

mkdir -p "$WORK/node"
cat > "$WORK/node/corvane.conf" <<CONF
regtest=1
daemon=0
server=1
staking=0
listen=0
upnp=0
dnsseed=0
discover=0
listenonion=0
printtoconsole=0
rpcport=$NODE_PORT
CONF
"$BUILD_DIR/src/corvaned" -datadir="$WORK/node" >"$WORK/node.out" 2>&1 &
NODE_PID=$!
COOKIE="$WORK/node/regtest/.cookie"
for _ in $(seq 1 100); do
  if [ -f "$COOKIE" ] && curl -sf --user "$(cat "$COOKIE")" --data-binary '{"method":"uptime"}' \
       "http://127.0.0.1:$NODE_PORT/" >/dev/null; then break; fi
  sleep 0.1
done
# The reference answers only to the node's own credentials.
"$WORK/bare_evhttp" "$BARE_PORT" "$COOKIE" &
BARE_PID=$!
sleep 0.2

ROUND_SECONDS=$(( (DURATION + ROUNDS - 1) / ROUNDS ))
run() { RPC_AUTH="$2" wrk -t"$THREADS" -c"$CONNECTIONS" -d"${ROUND_SECONDS}s" --latency -s "$HERE/post.lua" "$1"; }
# Requests and seconds of one wrk report ("N requests in 5.00s, ..."), its p99 in microseconds, its non-2xx count.
requests() { awk '/ requests in / {print $1}' "$1"; }
seconds() { awk '/ requests in / {sub(/s,$/, "", $4); print $4}' "$1"; }
p99_us() {
  awk '$1 == "99%" {v = $2; u = v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
       print (u == "us" ? v : u == "ms" ? v * 1000 : v * 1000000)}' "$1"
}
non2xx() { awk '/Non-2xx/ {n = $5} END {print n + 0}' "$1"; }
# The machine's clock ticks so far that the cores wanted to run (all but idle and I/O wait), and those of them the
# host took: "wanted steal" from /proc/stat's first line.
clock() { awk '$1 == "cpu" {t = 0; for (i = 2; i <= 9; i++) t += $i; print t - $5 - $6, $9; exit}' /proc/stat; }
# The share of the wanted time stolen between two clock readings.
steal_share() { awk -v a="$1" -v b="$2" 'BEGIN {split(a, x, " "); split(b, y, " ");
                                               print (y[1] > x[1] ? (y[2] - x[2]) / (y[1] - x[1]) : 0)}'; }

AUTH="$(base64 -w0 < "$COOKIE")"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $ROUNDS rounds of ${ROUND_SECONDS}s per server"
NODE_REQ=0 NODE_SEC=0 BARE_REQ=0 BARE_SEC=0 NODE_P99=0 NODE_BAD=0 BARE_BAD=0 NODE_FAIR=0 BARE_FAIR=0
for round in $(seq 1 "$ROUNDS"); do
  # The order alternates too: neither server always runs right after the other.
  if [ $((round % 2)) -eq 1 ]; then ORDER="node bare"; else ORDER="bare node"; fi
  for which in $ORDER; do
    BEFORE="$(clock)"
    if [ "$which" = node ]; then run "http://127.0.0.1:$NODE_PORT/" "$AUTH" >"$WORK/node.txt"
    else run "http://127.0.0.1:$BARE_PORT/" "$AUTH" >"$WORK/bare.txt"; fi
    steal_share "$BEFORE" "$(clock)" >"$WORK/$which.steal"
    if [ -z "$(requests "$WORK/$which.txt")" ]; then
      echo "FAIL: no wrk report for the $which server in round $round (is $WORK writable?)"; exit 1
    fi
  done
  NODE_REQ=$((NODE_REQ + $(requests "$WORK/node.txt")))
  BARE_REQ=$((BARE_REQ + $(requests "$WORK/bare.txt")))
  NODE_SEC="$(awk -v a="$NODE_SEC" -v b="$(seconds "$WORK/node.txt")" 'BEGIN {print a + b}')"
  BARE_SEC="$(awk -v a="$BARE_SEC" -v b="$(seconds "$WORK/bare.txt")" 'BEGIN {print a + b}')"
  NODE_P99="$(awk -v a="$NODE_P99" -v b="$(p99_us "$WORK/node.txt")" 'BEGIN {print (b > a ? b : a)}')"
  NODE_BAD=$((NODE_BAD + $(non2xx "$WORK/node.txt")))
  BARE_BAD=$((BARE_BAD + $(non2xx "$WORK/bare.txt")))
  # Both rates as if the host had taken nothing, summed over the rounds like the requests.
  NODE_FAIR="$(awk -v a="$NODE_FAIR" -v q="$(requests "$WORK/node.txt")" -v s="$(seconds "$WORK/node.txt")" \
               -v st="$(cat "$WORK/node.steal")" 'BEGIN {print a + q / s / (1 - st)}')"
  BARE_FAIR="$(awk -v a="$BARE_FAIR" -v q="$(requests "$WORK/bare.txt")" -v s="$(seconds "$WORK/bare.txt")" \
               -v st="$(cat "$WORK/bare.steal")" 'BEGIN {print a + q / s / (1 - st)}')"
  awk -v r="$round" -v nq="$(requests "$WORK/node.txt")" -v ns="$(seconds "$WORK/node.txt")" \
      -v bq="$(requests "$WORK/bare.txt")" -v bs="$(seconds "$WORK/bare.txt")" -v p="$(p99_us "$WORK/node.txt")" \
      -v l="$(cut -d' ' -f1 /proc/loadavg)" -v sn="$(cat "$WORK/node.steal")" -v sb="$(cat "$WORK/bare.steal")" \
      'BEGIN {printf "round %d: node %.0f/s (p99 %.0f us), bare %.0f/s, ratio %.2f, load %s; steal %.1f%% / %.1f%%, " \
              "ratio with it taken out %.2f\n", r, nq / ns, p, bq / bs, (nq / ns) / (bq / bs), l, 100 * sn, 100 * sb,
              ((nq / ns) / (1 - sn)) / ((bq / bs) / (1 - sb))}'
done

echo
awk -v nq="$NODE_REQ" -v ns="$NODE_SEC" -v bq="$BARE_REQ" -v bs="$BARE_SEC" -v p="$NODE_P99" -v bad="$NODE_BAD" \
    'BEGIN {printf "node: %.0f requests/s, worst p99 %.0f us, non-2xx answers: %d\n", nq / ns, p, bad;
            printf "reference libevent: %.0f requests/s\n", bq / bs;
            printf "ratio node/bare: %.2f\n", (nq / ns) / (bq / bs)}'
awk -v n="$NODE_FAIR" -v b="$BARE_FAIR" 'BEGIN {printf "ratio node/bare with the host\047s steal taken out: %.2f\n", n / b}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$NODE_BAD" -ne 0 ]; then echo "FAIL: the node gave non-2xx answers"; exit 1; fi
# A refusing reference would be doing less work than the node, and its rate would mean nothing.
if [ "$BARE_BAD" -ne 0 ]; then echo "FAIL: the reference gave non-2xx answers"; exit 1; fi
