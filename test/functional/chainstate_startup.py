#!/usr/bin/env python3
"""Start-up of the chain state: a first start stores and connects the genesis block and writes fee estimates at
shutdown; a fee-estimates file from a newer client is refused and kept; a changed -txindex asks for a rebuild,
which the daemon declines; a block index from another network is refused at once; a shutdown request ends the
wait for the first tip while the import thread is still busy. A block or undo file lost or cut short after a clean
stop is named in the refusal, which offers only -reindex (rebuilding the chain state alone never rewrites undo
data), and a restart with -reindex brings the tip back."""
import os
import re
import shutil
import signal
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, read_file, wait_until  # noqa: E402

REGTEST_GENESIS = "8d820c891d0e256bef46d86cd6804e16c1461a0e49adadbe7b0f86c83238c99b"


# The fixture chain's records end after about 27,600 bytes of the block file and 5,600 of the undo file; what is left
# of either file after these cuts lacks the tip's record.
BLOCK_FILE_CUT = 20000
UNDO_FILE_CUT = 4000

# (what happens to the file, its name, the text naming it after the load error)
DAMAGED_FILES = [
    ("removed", "rev00000.dat", "Corrupted block database detected (the undo data of block 120 cannot be read from %s)"),
    ("cut", "rev00000.dat", "Corrupted block database detected (the undo data of block 120 cannot be read from %s)"),
    ("removed", "corv00000.dat", "Error loading block database (block file %s cannot be opened)"),
    ("cut", "corv00000.dat", "Corrupted block database detected (block 120 cannot be read from %s)"),
]
ONLY_REINDEX = ".\nPlease restart with -reindex to recover."


class ChainStateStartupTest(CorvaneTestFramework):
    num_nodes = 3

    def run_test(self):
        self.check_damaged_files_name_the_recovery(self.nodes[2])
        self.check_genesis_wait_ends_on_shutdown(self.nodes[1])
        node = self.nodes[0]
        node.start()
        node.wait_for_log("init message: Done loading")
        log = node.debug_log()
        assert_in("Initializing databases...", log)
        assert_in("UpdateTip: new best=%s height=0" % REGTEST_GENESIS, log)
        assert_in("* Using 56.2MiB for block index database", log)
        assert_in("* Using 385.8MiB for in-memory UTXO set", log)
        node.stop()
        estimates = os.path.join(node.netdir, "fee_estimates.dat")
        assert_true(os.path.exists(estimates), "fee estimates written at shutdown")
        # Read back at the next start and written again unchanged.
        written = read_file(estimates, "rb")
        mark = node.log_mark()
        node.start()
        node.wait_for_log("init message: Done loading", since=mark)
        node.stop()
        assert_true("ReadFeeEstimates" not in node.log_since(mark), "the file was read without complaint")
        assert_equal(read_file(estimates, "rb"), written, "fee estimates after a restart")

        # A file from a newer client stays as it was.
        newer = struct.pack("<ii", 999999, 999999) + b"\x01\x02\x03"
        with open(estimates, "wb") as f:
            f.write(newer)
        mark = node.log_mark()
        node.start()
        node.wait_for_log("init message: Done loading", since=mark)
        node.stop()
        assert_in("CTxMemPool::ReadFeeEstimates(): up-version (999999) fee estimate file", node.log_since(mark))
        assert_equal(read_file(estimates, "rb"), newer, "refused fee estimates file")

        mark = node.log_mark()
        code, _, err = node.run_to_exit(["-txindex=0"])
        assert_equal(code, 1, "exit code after a changed -txindex")
        assert_in("You need to rebuild the database using -reindex-chainstate to change -txindex.\n"
                  "Please restart with -reindex or -reindex-chainstate to recover.", err)
        assert_in("Aborted block database rebuild. Exiting.", node.log_since(mark))

        # The regtest databases moved into the test network's directory belong to another chain.
        testnet = os.path.join(node.datadir, "testnet")
        os.makedirs(testnet)
        for name in ["blocks", "chainstate"]:
            shutil.copytree(os.path.join(node.netdir, name), os.path.join(testnet, name))
        code, _, err = node.run_to_exit(["-regtest=0", "-testnet"])
        assert_equal(code, 1, "exit code with another network's block index")
        assert_in("Incorrect or no genesis block found. Wrong datadir for network?", err)
        assert_true("Please restart with -reindex" not in read_file(os.path.join(testnet, "debug.log")),
                    "no rebuild question for another network's index")

    def check_damaged_files_name_the_recovery(self, node):
        main = Fixture(self.options.srcdir, "chain-main")
        load = ["-loadblock=" + main.path]
        node.start(load)
        node.wait_for_tip(main.tip)
        node.stop()
        clean = os.path.join(self.options.tmpdir, "clean-chain")
        for name in ["blocks", "chainstate"]:
            shutil.copytree(os.path.join(node.netdir, name), os.path.join(clean, name))

        for damage, name, text in DAMAGED_FILES:
            print("%s %s" % (damage, name))
            for sub in ["blocks", "chainstate"]:
                shutil.rmtree(os.path.join(node.netdir, sub))
                shutil.copytree(os.path.join(clean, sub), os.path.join(node.netdir, sub))
            path = os.path.join(node.netdir, "blocks", name)
            if damage == "removed":
                os.remove(path)
            else:
                os.truncate(path, BLOCK_FILE_CUT if name.startswith("corv") else UNDO_FILE_CUT)
            refusal = text % os.path.abspath(path) + ONLY_REINDEX
            self.check_refused(node, refusal)
            if damage == "removed" and name.startswith("rev"):
                # Rebuilding the chain state connects the indexed blocks again but leaves their undo data as it is.
                mark = node.log_mark()
                node.start(["-reindex-chainstate"])
                node.wait_for_tip(main.tip, since=mark)
                node.stop()
                self.check_refused(node, refusal)
            # Blocks a cut or lost block file no longer holds come back as from peers, here from the fixture.
            mark = node.log_mark()
            node.start(["-reindex"] + (load if name.startswith("corv") else []))
            node.wait_for_tip(main.tip, since=mark)
            node.stop()
            # The start-up verification reads the rewritten block and undo data of the newest blocks.
            mark = node.log_mark()
            node.start()
            node.wait_for_log("init message: Done loading", since=mark)
            assert_equal(node.rpc.getblockcount(), main.tip["height"], "height after the reindex")
            node.stop()

    def check_refused(self, node, refusal):
        mark = node.log_mark()
        code, _, err = node.run_to_exit()
        assert_equal(code, 1, "exit code with a damaged block store")
        assert_in(refusal, err)
        assert_true("-reindex-chainstate" not in err, "no rebuild of the chain state offered: %s" % err)
        assert_in("Aborted block database rebuild. Exiting.", node.log_since(mark))

    def check_genesis_wait_ends_on_shutdown(self, node):
        # A fresh node gets its first tip only after its import, which blocks until the pipe has a writer.
        fifo = os.path.join(self.options.tmpdir, "blocks.fifo")
        os.mkfifo(fifo)
        node.start(["-loadblock=" + fifo])
        # Logged after the last look at the shutdown flag before the import thread starts (and not to be confused
        # with the cache line "... for block index database").
        wait_until(lambda: re.search(r" block index +\d+ms", node.debug_log()), what="the block-index load time")
        node.send_signal(signal.SIGTERM)
        node.wait_for_log("nBestHeight = -1")
        # Let the import thread go: it stops at its next interruption point.
        with open(fifo, "wb"):
            pass
        node.wait_for_exit(expected_code=1)
        assert_in("Shutdown: done", node.debug_log())


if __name__ == "__main__":
    ChainStateStartupTest().main()
