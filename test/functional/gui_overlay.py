#!/usr/bin/env python3
"""The synchronisation overlay of corvane-qt, read through its widget report: a fresh node (its newest block, the
genesis block, is old) shows the overlay over the wallet with its progress and the newest block's date; connected
over 127.0.0.1 to a corvaned peer with the thousand-block fixture chain, it catches up, and once it holds the peer's
tip the overlay slides down out of the window by its own height. The nodes' clocks stand a minute after the fixture's last block (-mocktime), so that this tip counts as up to date; the overlay's
header check reads the wall clock, to which the chain's headers are old: their count shows once they arrive."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.gui import GuiTestFramework, overlay_at_rest, window_title_regex  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_true, wait_until  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
REPORT = "ModalOverlay"
PEER_INDEX = 7
# A chain long enough that catching up takes several of the GUI's tip notifications; its times are old.
CHAIN = "chain-pow1000"
HEADERS_OLD = "Unknown. Syncing Headers (%d)..."
PERCENT = re.compile(r"\d+\.\d\d%")


class GuiOverlayTest(GuiTestFramework):
    def run_gui_test(self, session):
        chain = Fixture(self.options.srcdir, CHAIN)
        peer = TestNode(PEER_INDEX, self.options.tmpdir, self.options.corvaned)
        self.nodes.append(peer)
        # Both clocks a minute after the fixture's last block: a peer that thought itself behind would serve no
        # headers.
        mocktime = "-mocktime=%d" % (chain.tip["time"] + 60)
        peer.start(["-loadblock=" + chain.path, mocktime])
        peer.wait_for_rpc()
        target = chain.tip["height"]
        wait_until(lambda: peer.rpc.getblockcount() == target, timeout=120, what="the peer's fixture")

        self.gui = gui = session.add_node()
        gui.enable_widget_report()
        gui.start(["-server=1", mocktime])
        session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        gui.wait_for_rpc()

        # Shown and come to rest over the wallet: its slide in has ended.
        shown = self.wait(lambda r: r["shown"] and overlay_at_rest(r) and PERCENT.fullmatch(
            r["widgets"]["percentageProgress"]["text"]), "the overlay shown with its progress")
        widgets = shown["widgets"]
        assert_true(widgets["progressBar"]["visible"], "the progress bar")
        assert_true(widgets["newestBlockDate"]["text"], "the newest block's date")
        print("behind: blocks left %r, progress %r, newest block %r" % (
            widgets["numberOfBlocksLeft"]["text"], widgets["percentageProgress"]["text"],
            widgets["newestBlockDate"]["text"]))
        session.screenshot("behind.png")
        # Where it stands within its window: the window manager may still move the window after this report.
        top = self.within_window(shown)

        # The blocks left, as often as the report changes while the node catches up.
        gui.rpc.addnode("127.0.0.1:%d" % peer.p2p_port, "onetry")
        left = []

        def caught_up():
            report = gui.widget_report(REPORT)
            text = report["widgets"]["numberOfBlocksLeft"]["text"] if report else ""
            if text and (not left or left[-1] != text):
                left.append(text)
            return gui.rpc.getblockcount() >= target

        try:
            wait_until(caught_up, timeout=120, interval=0.02, what="the node caught up with the peer")
        except TestFailure as e:
            raise TestFailure("%s (at %d, blocks left seen: %s)" % (e, gui.rpc.getblockcount(), left))
        print("blocks left seen while catching up: %s" % left)

        # The window takes the node's tips in turn behind the node itself; under load it may still be some way back.
        self.wait(lambda r: r["widgets"]["percentageProgress"]["text"] == "100.00%", "the window at the node's tip",
                  timeout=180)
        gone = self.wait(lambda r: self.within_window(r) == top + r["rect"][3] and overlay_at_rest(r),
                         "the overlay slid down by its height")
        assert_equal(gone["widgets"]["numberOfBlocksLeft"]["text"], HEADERS_OLD % target, "the old headers' count")
        assert_equal(gone["widgets"]["percentageProgress"]["text"], "100.00%", "the progress at the tip")
        session.screenshot("synced.png")
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")


    @staticmethod
    def within_window(report):
        """The overlay's top edge measured from its window's."""
        return report["rect"][1] - report["windowRect"][1]

    def wait(self, predicate, what, timeout=60):
        """Waits on the overlay's whole report (the framework's wait looks at the widgets only)."""
        last = []

        def holds():
            report = self.gui.widget_report(REPORT)
            last[:] = [report]
            return report is not None and predicate(report)

        try:
            wait_until(holds, timeout=timeout, what=what)
        except Exception:
            print("last overlay report: %s" % (last[0] if last else None), file=sys.stderr)
            raise
        return last[0]


if __name__ == "__main__":
    GuiOverlayTest().main()
