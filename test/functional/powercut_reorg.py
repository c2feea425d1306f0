#!/usr/bin/env python3
"""Power cuts during a submitblock series with a reorganisation: the 120 blocks of the main fixture chain handed
over one by one, then the six blocks of the side branch that forks at height 115 and outgrows it, the coin set asked
for (gettxoutsetinfo, which flushes first) after every other block. Every crash state comes back at or above the
height of the last flush answered before the cut, with the run's coin set where it ends at a block the run saw, or
refuses with a message naming a recovery that then does so."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import parse_block, read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.powercut_test import PowerCutTest  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

FLUSH_EVERY = 2


class PowerCutReorgTest(PowerCutTest):
    node_args = ["-maxtipage=2000000000", "-disablewallet"]

    def record(self, node, call):
        main = Fixture(self.options.srcdir, "chain-main")
        side = Fixture(self.options.srcdir, "chain-side")
        submitted = 0
        for fixture in (main, side):
            for record in read_record_file(fixture.path):
                block = parse_block(record.data)
                result = call("submitblock", record.data.hex())
                # The side branch's blocks below the main tip's work are stored, not connected.
                assert_true(result is None or (fixture is side and result == "inconclusive"),
                            "fixture block %s: %s" % (block.hash[::-1].hex(), result))
                submitted += 1
                if submitted % FLUSH_EVERY == 0:
                    call("gettxoutsetinfo")
        info = call("gettxoutsetinfo")
        assert_equal((info["bestblock"], info["height"]), (side.tip["hash"], side.tip["height"]),
                     "tip after the reorganisation")

    def check_state(self, node, answered, recovery):
        return self.check_chain(node, answered)


if __name__ == "__main__":
    PowerCutReorgTest().main()
