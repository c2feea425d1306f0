#!/usr/bin/env bash
# Installs the dependencies, builds corvaned and corvane-cli and runs the node on regtest in the foreground, with its
# data directory under build/ and its log on the console; once the node answers RPC, a line in that output says how to
# call and stop it, with corvane-cli or with curl. Ctrl-C stops it. Extra arguments go to corvaned. The node
# authenticates its RPC callers with the cookie it writes into its data directory at each start, so no password lies
# in the configuration file or on the console.
#
# With --staking (first), the node stakes instead, in a data directory of its own: its first start loads the
# 1,000-block proof-of-work chain of test/functional/data, whose coinbases all pay the test key, and imports that key
# into the wallet, so that proof-of-stake blocks follow within a minute or two.
set -euo pipefail
cd "$(dirname "$0")/.."
STAKING=0
if [ "${1:-}" = "--staking" ]; then
  STAKING=1
  shift
fi
bash contrib/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target corvaned corvane-cli

DATADIR="$PWD/build/regtest-node"
[ "$STAKING" = 1 ] && DATADIR="$PWD/build/regtest-staking"
NETDIR="$DATADIR/regtest"
RPCPORT=35715
# The chain fixtures' key (test/functional/data/README.md): a test key, known to everyone.
TEST_WIF=cS1zakTgzDAqsEHXu6MPCGmWBaoMLYM39sM8qzsMQoMEVu1X5XzZ
TEST_ADDRESS=n1F3mKUzVB1FbneZxZxrrRooGwa8bWJrbP
NODE_ARGS=()
if [ "$STAKING" = 1 ]; then
  # The fixture's blocks are old: without a large -maxtipage the node would count itself in initial download.
  NODE_ARGS+=(-staking=1 -minersleep=1000 -maxtipage=2000000000)
  [ -d "$NETDIR/blocks" ] || NODE_ARGS+=(-loadblock="$PWD/test/functional/data/chain-pow1000.dat")
fi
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
# The client reads the same corvane.conf (network, port, credentials) and the cookie.
CLI="$PWD/build/src/corvane-cli -datadir='$DATADIR'"

rm -f "$NETDIR/.cookie"
echo "corvaned: data directory $DATADIR; the log follows, and how to call the node once it answers RPC."
# Staking: the wallet needs the test key once the 1,000 blocks are in; then the staking thread does the rest.
stake_setup() {
  for _ in $(seq 1200); do
    [ "$(eval "$CLI getblockcount" 2>/dev/null || echo 0)" -ge 1000 ] && break
    sleep 0.5
  done
  if ! eval "$CLI validateaddress $TEST_ADDRESS" | grep -q '"ismine": true'; then
    eval "$CLI importprivkey $TEST_WIF test-key" >/dev/null
  fi
  echo "The wallet holds the test key and stakes; proof-of-stake blocks follow height 1000 within a minute or two:"
  echo "  $CLI getstakinginfo"
  echo "  $CLI getblockcount"
}

# Waits beside the node and says how to reach it as soon as it answers; the node's log goes on around it.
(
  for _ in $(seq 600); do
    if eval "$CLI uptime" >/dev/null 2>&1; then
      echo "The Corvane node runs on regtest (pid $(cat "$NETDIR/corvaned.pid" 2>/dev/null)); call it with:"
      echo "  $CLI uptime"
      echo "or over plain HTTP with:"
      echo "  $CALL '{\"method\":\"uptime\",\"params\":[],\"id\":1}'"
      echo "Stop it with Ctrl-C here, or with either line and the method \"stop\"."
      if [ "$STAKING" = 1 ]; then stake_setup; fi
      exit 0
    fi
    sleep 0.1
  done
  echo "corvaned did not answer RPC within a minute; see the log above" >&2
) &
WATCHER=$!
trap 'kill "$WATCHER" 2>/dev/null || true' EXIT
build/src/corvaned -datadir="$DATADIR" -printtoconsole "${NODE_ARGS[@]}" "$@"
