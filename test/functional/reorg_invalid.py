#!/usr/bin/env python3
"""Reorganisation and refusal on import. A longer side branch imported after the main chain moves the tip to it,
and the coins then equal those of a node that imported only the winning branch. Two invalid children of the tip
are refused with their reject reasons while the chain stays where it was."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture, read_coin_database, write_branch  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402

ARGS = ["-maxtipage=2000000000"]


class ReorgInvalidTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        src = self.options.srcdir
        main, side = Fixture(src, "chain-main"), Fixture(src, "chain-side")
        node, reference = self.nodes

        node.start(ARGS + ["-loadblock=" + main.path])
        node.wait_for_tip(main.tip)
        self.check_invalid_children(node, main)
        node.stop()

        mark = node.log_mark()
        node.start(ARGS + ["-loadblock=" + side.path])
        node.wait_for_tip(side.tip, since=mark)
        node.stop()
        best, coins = read_coin_database(node)
        assert_equal(best, side.tip["hash"], "best block of the reorganised node")

        winning = os.path.join(self.options.tmpdir, "winning-branch.dat")
        write_branch(winning, [(main, side.index["fork_height"]), (side, side.tip["height"])])
        reference.start(ARGS + ["-loadblock=" + winning])
        reference.wait_for_tip(side.tip)
        reference.stop()
        best_ref, coins_ref = read_coin_database(reference)
        assert_equal(best_ref, side.tip["hash"], "best block of the reference node")
        assert_equal(len(coins), len(coins_ref), "number of coin records")
        assert_equal(coins, coins_ref, "coin records after the reorganisation")

    def check_invalid_children(self, node, main):
        src = self.options.srcdir
        # Each is a child of the main tip that breaks one rule: the first only when connected, the second already
        # when its Merkle root is checked.
        for name, reason in [("chain-bad-cb-amount", "bad-cb-amount"), ("chain-bad-txnmrklroot", "bad-txnmrklroot")]:
            bad = Fixture(src, name)
            node.stop()
            mark = node.log_mark()
            node.start(ARGS + ["-loadblock=" + bad.path])
            node.wait_for_log("init message: Done loading", since=mark)
            node.wait_for_log(reason, since=mark)
            node.stop()
            restart = node.log_mark()
            node.start(ARGS)
            node.wait_for_log("init message: Done loading", since=restart)
            assert_true(node.tip(since=mark) is None, "no new tip after the invalid block")
            assert_in("LoadBlockIndexDB: hashBestChain=%s height=120" % main.tip["hash"], node.log_since(restart))


if __name__ == "__main__":
    ReorgInvalidTest().main()
