#!/usr/bin/env python3
"""Power cuts during an import: the 1,000-block fixture chain loaded with -loadblock under a small coin cache, the
coin set asked for (gettxoutsetinfo, which flushes first) again and again while the import runs. Every crash state
comes back at or above the height of the last flush answered before the cut, with the run's coin set where it ends
at a block the run saw, or refuses with a message naming a recovery that then does so."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.powercut_test import PowerCutTest  # noqa: E402
from test_framework.rpc import JSONRPCException  # noqa: E402
from test_framework.util import TestFailure, wait_until  # noqa: E402

RPC_IN_WARMUP = -28


class PowerCutImportTest(PowerCutTest):
    # The import starts with the node's start-up and may be over before a call that waited for its end.
    record_during_startup = True

    def prepare(self, node):
        self.chain = Fixture(self.options.srcdir, "chain-pow1000")
        self.node_args = ["-maxtipage=2000000000", "-dbcache=4", "-disablewallet", "-loadblock=" + self.chain.path]

    def record(self, node, call):
        tip = self.chain.tip["height"]

        def flushed_to_tip():
            try:
                return call("gettxoutsetinfo")["height"] == tip
            except JSONRPCException as e:
                if e.code != RPC_IN_WARMUP:
                    raise
            except OSError:  # no server or no cookie yet
                pass
            if not node.is_running():
                raise TestFailure("the node stopped during the import")
            return False
        # Asked without pause, so that the flushes it makes fall among the import's own.
        wait_until(flushed_to_tip, timeout=600, interval=0.01, what="the import to reach height %d" % tip)
        print("flushes answered at heights %s" % sorted({r["height"] for _, _, _, r in call.calls}))

    def check_state(self, node, answered, recovery):
        return self.check_chain(node, answered)


if __name__ == "__main__":
    PowerCutImportTest().main()
