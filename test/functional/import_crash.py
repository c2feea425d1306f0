#!/usr/bin/env python3
"""Crash safety of an import: a node killed with SIGKILL at random moments while it starts, imports and connects
the fixture chain restarts each time without -reindex, and in the end reaches the same tip with the same coins as
a node that imported the chain in one go."""
import os
import random
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture, read_coin_database  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

KILLS = 8
# Small caches flush the coin cache often, so the kills also land between and inside flushes.
ARGS = ["-maxtipage=2000000000", "-dbcache=4"]


class ImportCrashTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        node, reference = self.nodes
        load = ["-loadblock=" + main.path]

        start = time.time()
        reference.start(ARGS + load)
        reference.wait_for_tip(main.tip)
        duration = time.time() - start
        reference.stop()
        _, coins_ref = read_coin_database(reference)

        seed = random.randrange(1 << 30)
        print("kill schedule seed %d, one import takes %.2fs" % (seed, duration))
        rng = random.Random(seed)
        killed_early = 0
        for i in range(KILLS):
            mark = node.log_mark()
            node.start(ARGS + load)
            # Every other kill waits for the import to begin, so that most land among block writes and flushes;
            # the others may also hit the database load.
            if i % 2 == 0:
                node.wait_for_log("Importing blocks file", since=mark)
            time.sleep(rng.uniform(0, duration))
            if node.is_running():
                node.send_signal(signal.SIGKILL)
            node.wait_for_exit(expected_code=None)
            killed_early += node.tip(since=mark) != (main.tip["hash"], main.tip["height"])
        print("%d of %d kills came before the node reached the tip" % (killed_early, KILLS))

        # The last run may find the chain complete already and log no new tip: it ends by itself after the import.
        mark = node.log_mark()
        node.start(ARGS + load + ["-stopafterblockimport"])
        node.wait_for_exit(expected_code=0)
        log = node.log_since(mark)
        assert_true("Stopping after block import" in log, "the import asked for the stop")
        for text in ["Corrupted block database", "Aborted block database rebuild", "Reindexing"]:
            assert_true(text not in log, "restart after the kills logged %r" % text)
        best, coins = read_coin_database(node)
        assert_equal(best, main.tip["hash"], "best block after the kills")
        assert_equal(coins, coins_ref, "coins after the kills")


if __name__ == "__main__":
    ImportCrashTest().main()
