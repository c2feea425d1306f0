#!/usr/bin/env python3
"""A question the node's start-up asks on the core thread while the splash screen is up, and that thread holds the
chain lock meanwhile, is answered in a window of its own: the GUI thread keeps running (the splash repaints, the
box takes keys) and the answer reaches the core. A data directory built with the transaction index, started with
-txindex=0, makes start-up ask whether to rebuild the block database; answering with Return (the default, OK)
rebuilds it and the main window follows. Answering a second start's question with Escape (Abort) ends the run
with status 1 and no main window."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

SPLASH = window_title_regex("Corvane [regtest]")
# The question carries the error icon with an Abort button, a style of its own, so its caption is the plain name.
QUESTION = window_title_regex("Corvane")
MAIN_WINDOW = window_title_regex("Corvane - Wallet [regtest]")
MAIN_SIZE = (850, 550)


class GuiRebuildQuestionTest(GuiTestFramework):
    def run_gui_test(self, session):
        # A data directory whose databases were built with the transaction index (the default).
        holder = TestNode(5, self.options.tmpdir, self.options.corvaned)
        holder.start()
        holder.wait_for_rpc()
        holder.stop()

        node = session.add_node()
        args = ["-datadir=" + holder.datadir, "-regtest", "-txindex=0", "-server=1"]

        # Abort: the start fails and nothing else opens. (The node writes its log in the holder's data directory.)
        mark = holder.log_mark()
        node.start_raw(args)
        box = session.wait_for_window(QUESTION, timeout=120, process=node.process)
        assert_true(node.windows(SPLASH), "the splash screen stays up under the question")
        session.key(box, "Escape")
        seen = session.watch_windows(node.process)
        # The shutdown notice that follows the failed start carries the main window's title too, at its own size.
        assert_true(not [w for w in seen if w[0] == "Corvane - Wallet [regtest]" and w[3] and w[1:3] == MAIN_SIZE],
                    "no main window after the rebuild was refused (seen: %s)" % seen)
        assert_equal(node.wait_for_exit(timeout=60, expected_code=None), 1, "exit status after Abort")
        assert_true("Aborted block database rebuild" in holder.log_since(mark), "the refusal reached the core")

        # OK: the databases are rebuilt without the index and the node runs.
        mark = holder.log_mark()
        node.start_raw(args)
        box = session.wait_for_window(QUESTION, timeout=120, process=node.process)
        session.screenshot("question.png")
        session.key(box, "Return")
        session.wait_for_window(MAIN_WINDOW, timeout=300, process=node.process)
        node.rpc = holder.rpc
        node.wait_for_rpc(timeout=120)
        assert_equal(node.rpc.getblockcount(), 0, "the rebuilt chain")
        # The rebuild itself runs on the import thread, which may still be at it when the window shows.
        holder.wait_for_log("Reindexing finished", timeout=120, since=mark)
        session.screenshot("rebuilt.png")
        node.rpc.stop()
        assert_equal(node.wait_for_exit(timeout=120, expected_code=None), 0, "exit status after the rebuild")


if __name__ == "__main__":
    GuiRebuildQuestionTest().main()
