#!/usr/bin/env bash
# Load test of the RPC server: wrk with CONNECTIONS connections (default 16) for DURATION seconds (default 30)
# against "uptime" on a regtest corvaned, then against the bare libevent server of bare_evhttp.c answering the same
# body. Prints requests/s of both, their ratio, the node's p99 latency and the count of non-2xx answers. All traffic
# stays on 127.0.0.1; both servers are stopped by their pids.
# Usage: contrib/rpcload/run_load.sh [BUILD_DIR]   (env: DURATION, CONNECTIONS, THREADS, NODE_PORT, BARE_PORT)
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${1:-$HERE/../../build}"
DURATION="${DURATION:-30}"
CONNECTIONS="${CONNECTIONS:-16}"
THREADS="${THREADS:-4}"
NODE_PORT="${NODE_PORT:-19332}"
BARE_PORT="${BARE_PORT:-19333}"
WORK="$(mktemp -d)"
NODE_PID=""
BARE_PID=""

cleanup() {
  [ -n "$NODE_PID" ] && kill "$NODE_PID" 2>/dev/null && wait "$NODE_PID" 2>/dev/null || true
  [ -n "$BARE_PID" ] && kill "$BARE_PID" 2>/dev/null && wait "$BARE_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

command -v wrk >/dev/null || { echo "wrk is missing (Debian package wrk)"; exit 1; }
gcc -O2 -o "$WORK/bare_evhttp" "$HERE/bare_evhttp.c" -levent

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
"$WORK/bare_evhttp" "$BARE_PORT" &
BARE_PID=$!
sleep 0.2

run() { RPC_AUTH="$2" wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency -s "$HERE/post.lua" "$1"; }

AUTH="$(base64 -w0 < "$COOKIE")"
run "http://127.0.0.1:$NODE_PORT/" "$AUTH" | tee "$WORK/node.txt"
run "http://127.0.0.1:$BARE_PORT/" "" | tee "$WORK/bare.txt"

rps() { awk '/^Requests\/sec/ {print $2}' "$1"; }
p99() { awk '$1 == "99%" {print $2}' "$1"; }
non2xx() { awk '/Non-2xx/ {print $5}' "$1"; }
NODE_RPS="$(rps "$WORK/node.txt")"
BARE_RPS="$(rps "$WORK/bare.txt")"
echo
echo "node: $NODE_RPS requests/s, p99 $(p99 "$WORK/node.txt"), non-2xx answers: $(non2xx "$WORK/node.txt" || true)"
echo "bare libevent: $BARE_RPS requests/s, p99 $(p99 "$WORK/bare.txt")"
awk -v n="$NODE_RPS" -v b="$BARE_RPS" 'BEGIN {printf "ratio node/bare: %.2f\n", n / b}'
if [ -n "$(non2xx "$WORK/node.txt")" ]; then echo "FAIL: the node gave non-2xx answers"; exit 1; fi
