#!/usr/bin/env bash
# Installs the dependencies, builds corvaned and runs it on regtest in the foreground, with
# its data directory under build/ and its log on the console. Extra arguments go to corvaned.
set -euo pipefail
cd "$(dirname "$0")/.."
bash contrib/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target corvaned

DATADIR="$PWD/build/regtest-node"
mkdir -p "$DATADIR"
if [ ! -f "$DATADIR/corvane.conf" ]; then
  # A node that stays on this machine: loopback only, no seeds, no port mapping.
  PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  umask 077
  cat > "$DATADIR/corvane.conf" <<CONF
regtest=1
daemon=0
server=1
rpcuser=corvane
rpcpassword=$PASSWORD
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
fi
echo "corvaned: data directory $DATADIR; stop the node with Ctrl-C (it serves no RPC yet)"
exec build/src/corvaned -datadir="$DATADIR" -printtoconsole "$@"
