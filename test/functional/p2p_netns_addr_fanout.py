#!/usr/bin/env python3
"""Fan-out of address relay, inside a private network namespace that this test makes (nothing leaves the
machine): among a sender and three other peers at routable addresses, a fresh reachable address of a small "addr"
message reaches two peers; the sender, when chosen, is skipped.

The script starts itself again under `unshare --net` and skips when namespaces are not permitted; the node, its
routable addresses and the raw peers are those of test_framework/addrrelay.py."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.addrrelay import NamespaceAddrTest, addr_entry, ip16  # noqa: E402
from test_framework.netns import main_in_namespace  # noqa: E402
from test_framework.util import assert_true  # noqa: E402


class P2PNamespaceAddrFanOutTest(NamespaceAddrTest):
    def run_cases(self):
        self.check_reachable_fan_out()

    def check_reachable_fan_out(self):
        """Ten fresh routable addresses in one message from the sender: each reaches one or two of the others."""
        sender, others, collector = self.connect_fan_out()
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
        self.close_all([sender] + others)


if __name__ == "__main__":
    main_in_namespace(P2PNamespaceAddrFanOutTest, __file__)
