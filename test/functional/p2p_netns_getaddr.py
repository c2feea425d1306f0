#!/usr/bin/env python3
"""Answers to "getaddr" with peers at routable addresses, inside a private network namespace that this test makes
(nothing leaves the machine): one answer per connection, a sample of the addresses the node was given, and only on
inbound connections; an outbound connection asks for addresses itself.

The script starts itself again under `unshare --net` and skips when namespaces are not permitted; the node, its
routable addresses and the raw peers are those of test_framework/addrrelay.py."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.addrrelay import (LISTENER_ADDRESS, LISTENER_PORT, PEER_ADDRESSES, RELAY_TIMEOUT,  # noqa: E402
                                      NamespaceAddrTest, addr_entry, parse_addr)
from test_framework.netns import main_in_namespace  # noqa: E402
from test_framework.p2p import RawListener  # noqa: E402
from test_framework.util import assert_true, wait_until  # noqa: E402


class P2PNamespaceGetaddrTest(NamespaceAddrTest):
    def run_cases(self):
        self.check_getaddr()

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
    main_in_namespace(P2PNamespaceGetaddrTest, __file__)
