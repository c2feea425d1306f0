#!/usr/bin/env python3
"""A rebuild killed at any moment: -reindex and -reindex-chainstate are killed with SIGKILL right after each phase
boundary (the wipe of each database, the file scan, "Reindexing finished", the connection) and at random moments;
after each kill a plain restart either carries the rebuild on or starts from what is on disk, and ends at the
fixture's tip with the coins of a node that imported the chain in one go and a transaction index that holds every
transaction of the chain (the index is written behind block connection, so a kill can lose its last writes, but never
those of blocks the chain state on disk already holds). No start may abort, and none may end at a lower height with
status 0. A block index removed by hand is rebuilt from the block files the same way.

--kills N adds N kills at random moments (the CTest run keeps a few; a long run takes more)."""
import os
import random
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture, read_coin_database, read_tx_index  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_true  # noqa: E402

# Small caches flush the coin cache often, so kills also land between and inside flushes.
ARGS = ["-maxtipage=2000000000", "-dbcache=4", "-txindex=1"]

# (rebuild option, log text after which the kill comes, occurrence of that text to wait for)
PHASES = [
    ("-reindex", "Using obfuscation key for {netdir}/blocks/index", 1),
    ("-reindex", "Using obfuscation key for {netdir}/chainstate", 1),
    ("-reindex", "Reindexing block file corv00000.dat", 1),
    ("-reindex", "UpdateTip: new best=", 30),
    ("-reindex", "Reindexing finished", 1),
    ("-reindex-chainstate", "Using obfuscation key for {netdir}/chainstate", 1),
    ("-reindex-chainstate", "UpdateTip: new best=", 30),
    ("-reindex-chainstate", "UpdateTip: new best=", 100),
]

FAILURE_TEXTS = ["Assertion", "Corrupted block database", "Aborted block database rebuild", "Error:"]


def wait_and_kill(node, mark, text, count, timeout=60):
    """Kills the node as soon as the log since mark holds text count times (polling every millisecond)."""
    deadline = time.time() + timeout
    while node.log_since(mark).count(text) < count:
        if not node.is_running():
            return False
        if time.time() > deadline:
            raise TestFailure("timed out waiting for %r" % text)
        time.sleep(0.001)
    node.send_signal(signal.SIGKILL)
    node.wait_for_exit(expected_code=None)
    return True


class ReindexCrashTest(CorvaneTestFramework):
    num_nodes = 2

    def add_options(self, parser):
        parser.add_argument("--kills", type=int, default=4, help="kills at random moments after the phase kills")

    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        node, reference = self.nodes
        load = ["-loadblock=" + main.path]
        for n in (node, reference):
            n.start(ARGS + load + ["-stopafterblockimport"])
            n.wait_for_exit(expected_code=0)
        best_ref, self.coins_ref = read_coin_database(reference)
        assert_equal(best_ref, main.tip["hash"], "reference tip")
        self.main = main

        for option, text, count in PHASES:
            mark = node.log_mark()
            node.start(ARGS + [option])
            killed = wait_and_kill(node, mark, text.format(netdir=node.netdir), count)
            assert_true(killed, "%s ended before %r" % (option, text))
            self.restart_and_check(node, "%s killed after %r" % (option, text))

        # The block index removed: the blocks are reindexed from the files, never written over.
        shutil.rmtree(os.path.join(node.netdir, "blocks", "index"))
        log = self.restart_and_check(node, "index removed")
        assert_true("reindexing them" in log, "an empty index beside stored blocks starts a reindex")

        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        duration = self.time_rebuild(node)
        print("random kills: seed %d, one rebuild takes %.2fs" % (seed, duration))
        for i in range(self.options.kills):
            option = rng.choice(["-reindex", "-reindex-chainstate"])
            node.start(ARGS + [option])
            time.sleep(rng.uniform(0, duration))
            if node.is_running():
                node.send_signal(signal.SIGKILL)
            node.wait_for_exit(expected_code=None)
            self.restart_and_check(node, "kill %d during %s" % (i, option))

    def time_rebuild(self, node):
        start = time.time()
        node.start(ARGS + ["-reindex", "-stopafterblockimport"])
        node.wait_for_exit(expected_code=0)
        return time.time() - start

    def restart_and_check(self, node, what):
        """A plain restart runs to the end of its import and must reach the fixture's tip with the reference coins."""
        mark = node.log_mark()
        node.start(ARGS + ["-stopafterblockimport"])
        code = node.wait_for_exit(expected_code=None)
        log = node.log_since(mark)
        for text in FAILURE_TEXTS:
            assert_true(text not in log, "%s: the restart logged %r" % (what, text))
        assert_equal(code, 0, "%s: exit code of the restart" % what)
        best, coins = read_coin_database(node)
        assert_equal(best, self.main.tip["hash"], "%s: best block after the restart" % what)
        assert_equal(coins, self.coins_ref, "%s: coins after the restart" % what)
        indexed = read_tx_index(node)
        missing = [txid for block in self.main.blocks for txid in block["txids"] if txid not in indexed]
        assert_equal(missing, [], "%s: transactions missing from the index after the restart" % what)
        return log


if __name__ == "__main__":
    ReindexCrashTest().main()
