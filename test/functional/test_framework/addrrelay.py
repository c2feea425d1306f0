"""Address relay seen from raw peers at routable addresses, inside a private network namespace that the test makes
(nothing leaves the machine). Loopback peers count as local and are never banned, and the address manager refuses
loopback addresses, so these rules need peers elsewhere: the node listens at a routable address and raw peers
connect to it from other routable addresses of the namespace's loopback interface. Each script of the p2p_netns_addr
family runs its cases on a node of its own, so that the waits for address sends (about 30 s apart per peer, on
the node's real clock) of different cases overlap when the scripts run side by side."""
import random
import socket
import struct
import subprocess
import time

from .framework import CorvaneTestFramework
from .netns import add_namespace_option
from .p2p import RawPeer, compact_size, net_address, read_compact_size
from .util import wait_until

NODE_ADDRESS = "20.1.0.1"
# Addresses the raw peers connect from, one network group each.
PEER_ADDRESSES = ["21.1.0.2", "22.1.0.3", "23.1.0.4", "24.1.0.5", "26.1.0.6", "27.1.0.7", "28.1.0.8"]
LISTENER_ADDRESS = "25.1.0.9"
LISTENER_PORT = 31299
NODE_NETWORK = 1
# OnionCat prefix: a Tor address, routable but unreachable without an onion proxy.
ONION_PREFIX = bytes.fromhex("fd87d87eeb43")
# A relayed address leaves with the receiver's next address send, on average 30 s apart.
RELAY_TIMEOUT = 240


def run(*args):
    subprocess.run(list(args), check=True, capture_output=True)


def addr_entry(ip, services=NODE_NETWORK, when=None, port=31242):
    stamp = int(time.time()) if when is None else when
    return struct.pack("<I", stamp) + net_address(ip, port, services=services)


def onion_entry(tail):
    return struct.pack("<I", int(time.time())) + struct.pack("<Q", NODE_NETWORK) + ONION_PREFIX + tail + \
        struct.pack(">H", 31242)


def addr_payload(entries):
    return compact_size(len(entries)) + b"".join(entries)


def parse_addr(payload):
    """The 16-byte addresses of an "addr" payload (entries with time)."""
    count, pos = read_compact_size(payload, 0)
    out = []
    for _ in range(count):
        out.append(payload[pos + 12:pos + 28])
        pos += 30
    return out


def ip16(ip):
    return b"\0" * 10 + b"\xff\xff" + socket.inet_aton(ip)


class AddrCollector:
    """The addresses each peer has received in "addr" messages so far."""

    def __init__(self, peers):
        self.peers = peers
        self.seen = {id(p): [] for p in peers}
        self.messages = {id(p): 0 for p in peers}

    def poll(self):
        for peer in self.peers:
            peer.poll(0.02)
            for m in [m for m in peer.received if m[1] == "addr"]:
                peer.received.remove(m)
                self.seen[id(peer)].extend(parse_addr(m[2]))
                self.messages[id(peer)] += 1

    def receivers(self, addr):
        return [p for p in self.peers if addr in self.seen[id(p)]]


class NamespaceAddrTest(CorvaneTestFramework):
    """One node listening at NODE_ADDRESS inside the namespace; run_cases is the script's own."""

    def add_options(self, parser):
        add_namespace_option(parser)

    def run_test(self):
        run("ip", "link", "set", "lo", "up")
        for ip in [NODE_ADDRESS, LISTENER_ADDRESS] + PEER_ADDRESSES:
            run("ip", "addr", "add", ip + "/32", "dev", "lo")
        node = self.node = self.nodes[0]
        # Every address sent to the node in an "addr" message.
        self.given = set()
        node.start(["-debug=net", "-bind=%s:%d" % (NODE_ADDRESS, node.p2p_port)])
        node.wait_for_rpc()
        self.run_cases()
        node.stop()

    def run_cases(self):
        raise NotImplementedError

    def connect(self, source):
        sock = socket.create_connection((NODE_ADDRESS, self.node.p2p_port), timeout=10, source_address=(source, 0))
        return RawPeer(None, None, sock=sock)

    def peer_count(self):
        return len(self.node.rpc.getpeerinfo())

    def wait_peers(self, n):
        wait_until(lambda: self.peer_count() == n, timeout=30, what="%d peers" % n)

    def send_addr(self, peer, entries):
        """Sends one "addr" message and returns once the node has handled it (its ping answered)."""
        peer.send("addr", addr_payload(entries))
        self.given.update(e[12:28] for e in entries)
        nonce = random.getrandbits(64)
        peer.send("ping", struct.pack("<Q", nonce))
        while True:
            if peer.wait_for("pong") == struct.pack("<Q", nonce):
                return

    @staticmethod
    def wait_quietly(predicate, timeout=RELAY_TIMEOUT):
        end = time.time() + timeout
        while time.time() < end and not predicate():
            time.sleep(0.05)

    def close_all(self, peers):
        for peer in peers:
            peer.close()
        self.wait_peers(0)

    def connect_fan_out(self):
        """A sender and three other peers, all connected; (sender, others, a collector of what the others
        receive)."""
        sender = self.connect(PEER_ADDRESSES[3])
        sender.handshake()
        others = []
        for ip in PEER_ADDRESSES[4:7]:
            peer = self.connect(ip)
            peer.handshake()
            others.append(peer)
        self.wait_peers(4)
        return sender, others, AddrCollector(others)
