#!/usr/bin/env python3
"""A chain imported with -loadblock: the node reaches its tip, keeps it across a restart, rebuilds the same tip
with -reindex and -reindex-chainstate, stops by itself with -stopafterblockimport, and runs no -blocknotify
command for the tips it reaches while importing."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture, read_coin_database  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402

# The fixture's tip is from January 2024; a node whose tip is older than -maxtipage counts as catching up.
MAX_TIP_AGE = ["-maxtipage=2000000000"]


class ImportReindexTest(CorvaneTestFramework):
    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        node = self.nodes[0]
        notified = os.path.join(self.options.tmpdir, "notified.txt")

        node.start(MAX_TIP_AGE + ["-loadblock=" + main.path, "-blocknotify=echo %s >> " + notified])
        node.wait_for_tip(main.tip)
        node.wait_for_log("init message: Done loading")
        log = node.debug_log()
        assert_in("Importing blocks file %s..." % main.path, log)
        assert_in("Loaded 120 blocks from external file in", log)
        assert_in("mapBlockIndex.size() = 121", log)
        assert_in("nBestHeight = ", log)
        node.stop()
        # Every tip came while importing, which counts as catching up.
        assert_true(not os.path.exists(notified), "no -blocknotify command during the import")
        _, coins_imported = read_coin_database(node)

        mark = node.log_mark()
        node.start(MAX_TIP_AGE)
        node.wait_for_log("init message: Done loading", since=mark)
        log = node.log_since(mark)
        assert_in("LoadBlockIndexDB: hashBestChain=%s height=120" % main.tip["hash"], log)
        assert_in("Verifying last 50 blocks at level 3", log)
        # Depth 50 reaches from the tip down to 50 blocks below it: 51 blocks are disconnected in memory.
        assert_in("No coin database inconsistencies in last 51 blocks", log)
        assert_in("nBestHeight = 120", log)
        node.stop()

        for option in ["-reindex", "-reindex-chainstate"]:
            mark = node.log_mark()
            node.start(MAX_TIP_AGE + [option])
            node.wait_for_tip(main.tip, since=mark)
            log = node.log_since(mark)
            if option == "-reindex":
                assert_in("Reindexing block file corv00000.dat...", log)
                assert_in("Reindexing finished", log)
            else:
                assert_true("Reindexing block file" not in log, "-reindex-chainstate reads no block file")
            node.stop()
            best, coins = read_coin_database(node)
            assert_equal(best, main.tip["hash"], "coin database best block after %s" % option)
            assert_equal(coins, coins_imported, "coin set after %s" % option)

        mark = node.log_mark()
        node.start(MAX_TIP_AGE + ["-stopafterblockimport"])
        node.wait_for_exit(timeout=60, expected_code=0)
        assert_in("Stopping after block import", node.log_since(mark))
        assert_in("Shutdown: done", node.log_since(mark))


if __name__ == "__main__":
    ImportReindexTest().main()
