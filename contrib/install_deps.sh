#!/usr/bin/env bash
# Installs the Debian packages needed to build and test Corvane. Idempotent: packages that are
# already installed are skipped, and the package lists are refreshed at most once per run.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache python3
  # thread-safety analysis of the lock annotations (check.thread_safety)
  clang clang-format
  # the libFuzzer runtime of the fuzz targets (CORVANE_FUZZ, contrib/fuzz.sh)
  libclang-rt-14-dev
  # unit tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # node libraries
  libboost-dev libboost-thread-dev libboost-filesystem-dev libboost-program-options-dev
  libboost-chrono-dev libboost-system-dev
  libdb5.3++-dev libleveldb-dev libsecp256k1-dev libssl-dev libevent-dev
  libminiupnpc-dev libzmq3-dev libunivalue-dev
  # graphical wallet: Qt's libraries, moc/uic/rcc, the Linguist tools (lupdate, lrelease) and the SVG icon renderer;
  # the payment requests' message format and the QR codes of the receive page
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev libprotobuf-dev protobuf-compiler libqrencode-dev
  # the graphical wallet's window tests: a virtual X server with a window manager and a tray, keyboard and mouse
  # driving, screenshots and QR decoding, fonts (without them every text is drawn empty), a private session bus
  xvfb xauth openbox trayer xdotool imagemagick zbar-tools x11-utils fonts-dejavu-core dbus python3-dbus python3-gi
  ca-certificates
  # independent references used by the tests
  python3-zmq python3-plyvel python3-cryptography python3-ecdsa db5.3-util
  # a SOCKS5 server the proxy tests start on the loopback interface
  microsocks
  # HTTP clients of the RPC tests, and the load generator of contrib/rpcload
  curl wrk
  # the private network namespace of the seeding and outbound test: interfaces, addresses and a DNS server
  iproute2 dnsmasq-base util-linux
  # the Tor control tests run Debian's tor with its network disabled
  tor
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install_deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install_deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
