#!/usr/bin/env bash
# Installs the dependencies, builds corvaned and starts it on regtest in the background, with its data directory
# under build/; returns once the node answers RPC and says how to call and stop it. Extra arguments go to
# corvaned. The node authenticates its RPC callers with the cookie it writes into its data directory at each
# start, so no password lies in the configuration file or on the console.
set -euo pipefail
cd "$(dirname "$0")/.."
bash contrib/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target corvaned

DATADIR="$PWD/build/regtest-node"
NETDIR="$DATADIR/regtest"
RPCPORT=35715
mkdir -p "$DATADIR"
if [ ! -f "$DATADIR/corvane.conf" ]; then
  # A node that stays on this machine: loopback only, no seeds, no port mapping.
  (umask 077 && cat > "$DATADIR/corvane.conf" <<CONF
regtest=1
daemon=0
server=1
rpcbind=127.0.0.1
rpcallowip=127.0.0.1
listen=1
bind=127.0.0.1
upnp=0
dnsseed=0
discover=0
listenonion=0
staking=0
CONF
  )
fi

if [ -f "$NETDIR/corvaned.pid" ] && kill -0 "$(cat "$NETDIR/corvaned.pid")" 2>/dev/null; then
  echo "corvaned already runs on $DATADIR (pid $(cat "$NETDIR/corvaned.pid"))" >&2
  exit 1
fi

# An older configuration may name its own credentials; otherwise the cookie authenticates.
RPCUSER=$(sed -n 's/^rpcuser=//p' "$DATADIR/corvane.conf" | tail -n 1)
RPCPASSWORD=$(sed -n 's/^rpcpassword=//p' "$DATADIR/corvane.conf" | tail -n 1)
if [ -n "$RPCPASSWORD" ]; then
  AUTH="--user '$RPCUSER:$RPCPASSWORD'"
else
  AUTH="--user \"\$(cat '$NETDIR/.cookie')\""
fi
CALL="curl -s $AUTH -H 'content-type: text/plain;' http://127.0.0.1:$RPCPORT/ --data-binary"

rm -f "$NETDIR/.cookie"
build/src/corvaned -datadir="$DATADIR" "$@" >"$DATADIR/stdout.txt" 2>&1 &
PID=$!
echo "corvaned: data directory $DATADIR, log $NETDIR/debug.log; waiting for it to answer RPC..."
READY=0
for _ in $(seq 600); do
  if ! kill -0 "$PID" 2>/dev/null; then
    echo "corvaned ended during start-up:" >&2
    cat "$DATADIR/stdout.txt" >&2
    exit 1
  fi
  if [ -f "$NETDIR/.cookie" ] || [ -n "$RPCPASSWORD" ]; then
    if eval "$CALL '{\"method\":\"uptime\",\"params\":[],\"id\":1}'" 2>/dev/null | grep -q '"error":null'; then
      READY=1
      break
    fi
  fi
  sleep 0.1
done
if [ "$READY" != 1 ]; then
  echo "corvaned (pid $PID) did not answer RPC within a minute; see $NETDIR/debug.log" >&2
  exit 1
fi

echo "The Corvane node runs on regtest (pid $PID); call it with:"
echo "  $CALL '{\"method\":\"uptime\",\"params\":[],\"id\":1}'"
echo "Stop it with the same line and the method \"stop\", or: kill $PID"
