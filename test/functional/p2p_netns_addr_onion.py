#!/usr/bin/env python3
"""Fan-out of address relay for an unreachable network, inside a private network namespace that this test makes
(nothing leaves the machine): among a sender and three other peers at routable addresses, a fresh Tor address
(unreachable without an onion proxy) of a small "addr" message reaches one peer at most, the first of the order,
and no one when that is the sender.

The script starts itself again under `unshare --net` and skips when namespaces are not permitted; the node, its
routable addresses and the raw peers are those of test_framework/addrrelay.py."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.addrrelay import ONION_PREFIX, NamespaceAddrTest, onion_entry  # noqa: E402
from test_framework.netns import main_in_namespace  # noqa: E402
from test_framework.util import assert_true  # noqa: E402


class P2PNamespaceAddrOnionTest(NamespaceAddrTest):
    def run_cases(self):
        self.check_unreachable_fan_out()

    def check_unreachable_fan_out(self):
        """Thirty Tor addresses in three messages of ten from the sender: none reaches two peers."""
        sender, others, collector = self.connect_fan_out()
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


if __name__ == "__main__":
    main_in_namespace(P2PNamespaceAddrOnionTest, __file__)
