#!/usr/bin/env python3
"""Bans and the rules of address relay with peers at routable addresses, inside a private network namespace
that this test makes (nothing leaves the machine).

- A peer whose score reaches 100 is banned: listbanned lists its address, and its reconnection is dropped while
  other addresses still connect.
- "addr": fresh routable addresses of a small message are relayed, never back to the sender; stale, unroutable and
  service-less entries and those of messages above 10 entries are not. How many peers a relayed address reaches
  is p2p_netns_addr_fanout's and p2p_netns_addr_onion's, "getaddr" p2p_netns_getaddr's.

The script starts itself again under `unshare --net` and skips when namespaces are not permitted; the node, its
routable addresses and the raw peers are those of test_framework/addrrelay.py."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.addrrelay import (PEER_ADDRESSES, RELAY_TIMEOUT, AddrCollector, NamespaceAddrTest,  # noqa: E402
                                      addr_entry, addr_payload, ip16)
from test_framework.netns import main_in_namespace  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402


class P2PNamespaceAddrTest(NamespaceAddrTest):
    def run_cases(self):
        self.check_ban()
        self.check_relay_rules()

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


if __name__ == "__main__":
    main_in_namespace(P2PNamespaceAddrTest, __file__)
