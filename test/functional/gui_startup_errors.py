#!/usr/bin/env python3
"""Problems corvane-qt finds before any window exists each show a critical box titled "Corvane" and end the run with
status 1 once the box is answered: a -datadir that does not exist, a corvane.conf line without "=", and -testnet
together with -regtest. No main window appears and no node starts. A start that fails inside the node (its data
directory held by another node) shows the node's error box over the splash screen; the main window never appears and
the status is 1."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402


class GuiStartupErrorsTest(GuiTestFramework):
    def run_gui_test(self, session):
        missing = os.path.join(self.options.tmpdir, "missing")
        cases = [
            ("missing data directory", [], lambda node: node.start_raw(["-datadir=" + missing, "-regtest"])),
            ("configuration line without =", ["this line has no equals sign"], lambda node: node.start()),
            ("two networks", [], lambda node: node.start(["-testnet"])),
        ]
        for index, (what, conf_lines, start) in enumerate(cases):
            node = session.add_node(extra_conf="".join(line + "\n" for line in conf_lines))
            start(node)
            box = session.wait_for_window(window_title_regex("Corvane"), timeout=60, process=node.process)
            assert_equal(node.windows(window_title_regex("Corvane")), [box], "%s: the box is the program's" % what)
            session.screenshot("box%d.png" % index)
            session.key(box, "Return")
            assert_equal(node.wait_for_exit(timeout=30, expected_code=None), 1, "%s: exit status" % what)
            assert_true(not os.path.exists(os.path.join(node.datadir, "regtest")), "%s: no node started" % what)
        assert_true(not os.path.exists(missing), "the missing data directory was not made")
        self.check_failed_start(session)

    def check_failed_start(self, session):
        holder = TestNode(7, self.options.tmpdir, self.options.corvaned)
        holder.start()
        try:
            holder.wait_for_rpc()
            node = session.add_node()
            node.start_raw(["-datadir=" + holder.datadir, "-regtest"])
            box = session.wait_for_window(window_title_regex("Corvane - Error"), timeout=60, process=node.process)
            assert_true(node.windows(window_title_regex("Corvane [regtest]")), "the splash screen under the box")
            session.screenshot("locked.png")
            session.key(box, "Return")
            # The shutdown after a failed start may end before a first look; whatever is seen must not hold the
            # main window.
            seen = session.watch_windows(node.process)
            assert_true(not [s for s in seen if s[0] == "Corvane - Wallet [regtest]" and s[1] == 850 and s[3]],
                        "the main window never appears (seen: %s)" % seen)
            assert_equal(node.wait_for_exit(timeout=30, expected_code=None), 1, "exit status of a failed start")
        finally:
            holder.stop()


if __name__ == "__main__":
    GuiStartupErrorsTest().main()
