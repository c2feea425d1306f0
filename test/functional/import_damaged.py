#!/usr/bin/env python3
"""A damaged block file (garbage between records, impossible record sizes, an undecodable record, a child stored
before its parent and a cut-off last record): an import skips the child and so everything after it; a reindex of
the same file among the node's block files keeps the child by its position and accepts it after its parent."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture, copy_into_blocks, fixture_path  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_in, assert_true  # noqa: E402

ARGS = ["-maxtipage=2000000000", "-debug=reindex"]


class ImportDamagedTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        damaged = fixture_path(self.options.srcdir, "chain-main-damaged.dat")
        block100, block101 = main.block_at(100), main.block_at(101)

        importer = self.nodes[0]
        importer.start(ARGS + ["-loadblock=" + damaged])
        importer.wait_for_log("init message: Done loading")
        importer.wait_for_tip(block100)
        importer.stop()
        log = importer.debug_log()
        assert_in("Out of order block %s, parent %s not known" % (block101["hash"], block100["hash"]), log)
        assert_in("LoadExternalBlockFile: Deserialize or I/O error", log)
        assert_in("Loaded 100 blocks from external file", log)
        assert_true("Processing out of order child" not in log, "an import keeps no out-of-order blocks")

        # The node's own first file holds the genesis block; the damaged chain follows as the second file.
        reindexer = self.nodes[1]
        reindexer.start(ARGS)
        reindexer.wait_for_log("init message: Done loading")
        reindexer.stop()
        copy_into_blocks(reindexer, damaged, 1)
        mark = reindexer.log_mark()
        reindexer.start(ARGS + ["-reindex"])
        reindexer.wait_for_tip(main.block_at(119), since=mark)
        reindexer.stop()
        log = reindexer.log_since(mark)
        assert_in("Reindexing block file corv00001.dat...", log)
        assert_in("Processing out of order child %s of %s" % (block101["hash"], block100["hash"]), log)
        assert_in("Reindexing finished", log)


if __name__ == "__main__":
    ImportDamagedTest().main()
