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
from test_framework.util import wait_until  # noqa: E402


class PowerCutImportTest(PowerCutTest):
    default_cuts = 16

    def prepare(self, node):
        self.chain = Fixture(self.options.srcdir, "chain-pow1000")
        self.node_args = ["-maxtipage=2000000000", "-dbcache=4", "-disablewallet", "-loadblock=" + self.chain.path]

    def record(self, node, call):
        tip = self.chain.tip["height"]

        # Asked without pause, so that the flushes it makes fall among the import's own.
        wait_until(lambda: call("gettxoutsetinfo")["height"] == tip, timeout=600, interval=0,
                   what="the import to reach height %d" % tip)

    def check_state(self, node, answered, recovery):
        return self.check_chain(node, answered)


if __name__ == "__main__":
    PowerCutImportTest().main()
