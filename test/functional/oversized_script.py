#!/usr/bin/env python3
"""Blocks whose coinbases pay to scripts of 10,001 and 10,000 bytes (valid outputs; the first can never be spent):
the node connects them, starts again with the default start-up verification (which disconnects and reconnects the
last blocks in memory), and reorganises across them to a longer branch, ending with the coins of a node that only
ever saw that branch."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture, read_coin_database  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

ARGS = ["-maxtipage=2000000000"]


class OversizedScriptTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        big = Fixture(self.options.srcdir, "chain-bigscript")
        side = Fixture(self.options.srcdir, "chain-bigscript-side")
        node, reference = self.nodes

        node.start(ARGS + ["-loadblock=" + main.path, "-loadblock=" + big.path, "-stopafterblockimport"])
        node.wait_for_exit(expected_code=0)
        best, coins = read_coin_database(node)
        assert_equal(best, big.tip["hash"], "tip with both blocks")
        assert_true(big.blocks[0]["txids"][0] not in coins, "the 10,001-byte output is no coin")
        assert_true(big.blocks[1]["txids"][0] in coins, "the 10,000-byte output is a coin")

        # Plain restarts verify the last blocks by disconnecting and reconnecting them.
        for level in ("3", "4"):
            mark = node.log_mark()
            node.start(ARGS + ["-checklevel=" + level, "-stopafterblockimport"])
            assert_equal(node.wait_for_exit(expected_code=None), 0, "exit of the restart at check level " + level)
            log = node.log_since(mark)
            assert_true("Corrupted block database" not in log and "mismatch" not in log,
                        "start-up verification at level %s accepts the blocks" % level)
            assert_equal(read_coin_database(node), (best, coins), "coins after the restart at level " + level)

        node.start(ARGS + ["-loadblock=" + side.path, "-stopafterblockimport"])
        node.wait_for_exit(expected_code=0)
        assert_true("mismatch" not in node.debug_log(), "the reorganisation disconnects the blocks cleanly")

        reference.start(ARGS + ["-loadblock=" + main.path, "-loadblock=" + side.path, "-stopafterblockimport"])
        reference.wait_for_exit(expected_code=0)
        best_ref, coins_ref = read_coin_database(reference)
        assert_equal(best_ref, side.tip["hash"], "reference tip")
        assert_equal(read_coin_database(node), (best_ref, coins_ref), "coins after the reorganisation")


if __name__ == "__main__":
    OversizedScriptTest().main()
