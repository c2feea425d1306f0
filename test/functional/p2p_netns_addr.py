#!/usr/bin/env python3
"""Bans, address relay and getaddr with peers at routable addresses, inside a private network namespace that this
test makes (nothing leaves the machine). Loopback peers count as local and are never banned, and the address
manager refuses loopback addresses, so these rules need peers elsewhere: the node listens at a routable address and
raw peers connect to it from other routable addresses of the namespace's loopback interface.

- A peer whose score reaches 100 is banned: listbanned lists its address, and its reconnection is dropped while
  other addresses still connect.
- "addr": fresh routable addresses of a small message are relayed to two peers (an unreachable network's to one),
  never back to the sender; stale, unroutable and service-less entries and those of messages above 10 entries are
  not.
- "getaddr" is answered once per connection and only on inbound connections.

The script starts itself again under `unshare --net` and skips when namespaces are not permitted."""
import os
import random
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.netns import add_namespace_option, main_in_namespace  # noqa: E402
from test_framework.p2p import RawListener, RawPeer, compact_size, net_address, read_compact_size  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402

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


class P2PNamespaceAddrTest(CorvaneTestFramework):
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

        self.check_ban()
        self.check_relay_rules()
        self.check_relay_fan_out()
        self.check_getaddr()
        node.stop()

    # --- helpers ---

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

    # --- cases ---

    def check_ban(self):
        """Five oversized address messages (20 each) bring a peer at a routable address to 100: banned."""
        node = self.node
        bad = PEER_ADDRESSES[0]
        peer = self.connect(bad)
        peer.handshake()
        mark = node.log_mark()
        oversized = addr_payload([addr_entry("30.0.0.1")] * 1001)
        for _ in range(5):
            peer.send("addr", oversized)
        peer.wait_closed()
        log = node.log_since(mark)
        assert_in("(80 -> 100) BAN THRESHOLD EXCEEDED", log)
        assert_true("not banning local peer" not in log, "the peer is not local")
        banned = node.rpc.listbanned()
        assert_equal([b["address"] for b in banned], [bad + "/32"], "listbanned")
        assert_equal(banned[0]["ban_reason"], "node misbehaving", "ban reason")

        # The reconnection is accepted by the kernel and dropped by the node before any message.
        again = self.connect(bad)
        again.wait_closed()
        assert_equal(again.received, [], "nothing sent to the banned address")
        node.wait_for_log("connection from %s:%d dropped (banned)" % (bad, again.sock.getsockname()[1]), since=mark)
        other = self.connect(PEER_ADDRESSES[1])
        other.handshake()
        self.close_all([other])

    def check_relay_rules(self):
        """With one other peer every relayed address reaches it: only the rules decide what is relayed."""
        sender = self.connect(PEER_ADDRESSES[1])
        sender.handshake()
        receiver = self.connect(PEER_ADDRESSES[2])
        receiver.handshake()
        self.wait_peers(2)
        now = int(time.time())
        refused = {
            "unroutable": [addr_entry("10.1.2.3"), addr_entry("192.168.7.7")],
            "stale": [addr_entry("31.1.0.1", when=now - 3600)],
            "stamped in the future": [addr_entry("31.1.0.2", when=now + 3600)],
            "no network service": [addr_entry("31.1.0.3", services=0)],
            "a message of 11": [addr_entry("32.1.0.%d" % i) for i in range(1, 12)],
        }
        for entries in refused.values():
            self.send_addr(sender, entries)
        relayed = [ip16(ip) for ip in ("33.1.0.1", "34.1.0.2", "35.1.0.3")]
        self.send_addr(sender, [addr_entry(ip) for ip in ("33.1.0.1", "34.1.0.2", "35.1.0.3")])

        collector = AddrCollector([receiver, sender])
        wait_until(lambda: collector.poll() or all(receiver in collector.receivers(a) for a in relayed),
                   timeout=RELAY_TIMEOUT, what="the fresh addresses relayed to the other peer")
        # The refused entries went in earlier messages: had they been queued, they would have left no later.
        for why, entries in refused.items():
            for entry in entries:
                assert_equal(collector.receivers(entry[12:28]), [], "%s: %s" % (why, entry[12:28].hex()))
        assert_true(not any(collector.receivers(a) != [receiver] for a in relayed), "nothing back to the sender")
        self.close_all([sender, receiver])

    def check_relay_fan_out(self):
        """Among a sender and three other peers, a reachable address reaches two peers and an unreachable one
        (Tor without an onion proxy) one; the sender, when chosen, is skipped."""
        sender = self.connect(PEER_ADDRESSES[3])
        sender.handshake()
        others = []
        for ip in PEER_ADDRESSES[4:7]:
            peer = self.connect(ip)
            peer.handshake()
            others.append(peer)
        self.wait_peers(4)
        collector = AddrCollector(others)

        # One message is handled whole before any address send, so a peer that received some of its addresses has
        # received all that were queued for it. A peer chosen for none of the ten (one time in a thousand) is
        # waited for in vain, and then the counts are complete as well.
        reachable = [ip16("36.%d.0.1" % i) for i in range(1, 11)]
        self.send_addr(sender, [addr_entry("36.%d.0.1" % i) for i in range(1, 11)])
        self.wait_quietly(lambda: collector.poll() or all(any(a in collector.seen[id(p)] for a in reachable)
                                                          for p in others))
        counts = [len(collector.receivers(a)) for a in reachable]
        print("receivers of the reachable addresses: %s" % counts)
        assert_true(all(1 <= n <= 2 for n in counts), "receivers of each reachable address: %s" % counts)
        # The sender is among the first two for about half the addresses, not for all ten.
        assert_true(2 in counts, "some reachable address reaches two peers: %s" % counts)

        # An unreachable address goes to the first peer of the order only (to no one when that is the sender).
        onions = [ONION_PREFIX + bytes([i]) * 10 for i in range(1, 31)]
        for start in range(0, 30, 10):
            self.send_addr(sender, [onion_entry(a[6:]) for a in onions[start:start + 10]])
        self.wait_quietly(lambda: collector.poll() or all(any(a in collector.seen[id(p)] for a in onions)
                                                          for p in others))
        counts = [len(collector.receivers(a)) for a in onions]
        print("receivers of the unreachable addresses: %s" % counts)
        assert_true(all(n <= 1 for n in counts), "receivers of each unreachable address: %s" % counts)
        assert_true(sum(counts) > 0, "unreachable addresses are relayed too: %s" % counts)
        self.close_all([sender] + others)

    def check_getaddr(self):
        node = self.node
        # Fill the address manager: a message of 1,000 is stored but not relayed.
        feeder = self.connect(PEER_ADDRESSES[1])
        feeder.handshake()
        self.send_addr(feeder, [addr_entry("%d.%d.%d.1" % (40 + i // 250, i % 250, i % 7)) for i in range(1000)])

        mark = node.log_mark()
        asker = self.connect(PEER_ADDRESSES[2])
        asker.handshake()
        asker.send("getaddr")
        answer = parse_addr(asker.wait_for("addr", timeout=RELAY_TIMEOUT))
        assert_true(0 < len(answer) <= 1000, "a sample of the known addresses: %d" % len(answer))
        assert_true(set(answer) <= self.given, "only addresses the node was given")
        asker.send("getaddr")
        node.wait_for_log('Ignoring repeated "getaddr". peer=', since=mark)
        # A new connection is answered again.
        again = self.connect(PEER_ADDRESSES[2])
        again.handshake()
        again.send("getaddr")
        assert_true(len(parse_addr(again.wait_for("addr", timeout=RELAY_TIMEOUT))) > 0, "answer to a new connection")
        self.close_all([feeder, asker, again])

        # An outbound connection asks for addresses itself and is not answered.
        listener = RawListener(LISTENER_ADDRESS, LISTENER_PORT)
        try:
            mark = node.log_mark()
            node.rpc.addnode("%s:%d" % (LISTENER_ADDRESS, LISTENER_PORT), "onetry")

            def handshaken():
                listener.serve()
                return any(hasattr(p, "version") for p in listener.peers)
            wait_until(handshaken, timeout=30, what="the outbound connection")
            peer = next(p for p in listener.peers if hasattr(p, "version"))
            peer.wait_for("getaddr")
            peer.send("getaddr")
            node.wait_for_log('Ignoring "getaddr" from outbound connection. peer=', since=mark)
        finally:
            listener.close()


if __name__ == "__main__":
    main_in_namespace(P2PNamespaceAddrTest, __file__)
