#!/usr/bin/env python3
"""The status bar of corvane-qt follows the node and the wallet, read through the widget report: the connections
indicator counts a peer that connects and leaves; the blocks indicator, the progress label and the bar's text
follow a sync of the fixture chain from that peer ("Connecting to peers..." before, "Processed 120 block(s)" and
"Catching up..." for a chain two years old after); the staking indicator stays empty with -staking=0 and names why
it does not stake with -staking=1; an unencrypted wallet shows no lock, and after encryptwallet over RPC (which shuts
the node down: the shutdown notice shows and the run ends with status 0) the next start shows it locked."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
NO_PEERS = "0 active connection(s) to Corvane network"
TITLE = "Corvane - Wallet [regtest]"
MAIN_SIZE = (850, 550)
PEER_INDEX = 7


def tip(widgets, name):
    return widgets[name]["toolTip"]


class GuiStatusBarTest(GuiTestFramework):
    def run_gui_test(self, session):
        main = Fixture(self.options.srcdir, "chain-main")
        peer = TestNode(PEER_INDEX, self.options.tmpdir, self.options.corvaned)
        self.nodes.append(peer)
        peer.start([MAX_TIP_AGE, "-loadblock=" + main.path])
        peer.wait_for_tip(main.tip)

        gui = session.add_node()
        gui.enable_widget_report()
        gui.start(["-server=1", "-staking=0", MAX_TIP_AGE])
        session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        gui.wait_for_rpc()

        widgets = gui.wait_for_widgets(lambda w: "Processed 0 block(s)" in tip(w, "blocks"), "the genesis block")
        assert_equal(tip(widgets, "connections"), NO_PEERS, "no peer yet")
        assert_equal(widgets["progressLabel"]["text"], "Connecting to peers...", "progress label without peers")
        assert_true(widgets["progressBar"]["visible"], "the progress bar of an old tip")
        assert_equal(widgets["encryption"]["visible"], False, "an unencrypted wallet shows no lock")
        assert_equal(tip(widgets, "hd"), "HD key generation is <b>enabled</b>", "HD indicator")

        gui.rpc.addnode("127.0.0.1:%d" % peer.p2p_port, "onetry")
        gui.wait_for_widgets(lambda w: tip(w, "connections") == "1 active connection(s) to Corvane network",
                             "one peer")
        widgets = gui.wait_for_widgets(lambda w: "Processed 120 block(s)" in tip(w, "blocks"), "the synced chain")
        blocks = tip(widgets, "blocks")
        for text in ("<nobr>Catching up...<br>", "Last received block was generated ",
                     "Transactions after this will not yet be visible."):
            assert_in(text, blocks, "blocks tool tip")
        assert_equal(tip(widgets, "progressBar"), blocks, "the bar's tool tip is the indicator's")
        assert_true(widgets["progressBar"]["text"].endswith(" behind"), "bar text %r" % widgets["progressBar"]["text"])
        # With a peer the label estimates the headers still missing, one per 600 s since the fixture's last block.
        label = widgets["progressLabel"]["text"]
        assert_true(re.fullmatch(r"Syncing Headers \(0\.[01]%\)\.\.\.", label),
                    "progress label with a peer: %r" % label)
        session.screenshot("synced.png")

        peer.stop()
        widgets = gui.wait_for_widgets(lambda w: tip(w, "connections") == NO_PEERS, "the peer gone")
        # Long after the first staking update would have come: with -staking=0 there is none.
        assert_equal((tip(widgets, "staking"), widgets["staking"]["text"]), ("", ""),
                     "staking indicator with -staking=0")

        # Encryption stops the node; the window gives way to the shutdown notice.
        gui.rpc.encryptwallet("secret words")
        seen = session.watch_windows(gui.process)
        notices = [(w, h) for (name, w, h, viewable) in seen if name == TITLE and (w, h) != MAIN_SIZE]
        assert_true(notices, "the shutdown notice (seen %s)" % seen)
        assert_equal(gui.wait_for_exit(timeout=120, expected_code=None), 0, "exit status after encryptwallet")

        os.remove(gui.widget_report_path())
        gui.start(["-server=1", "-staking=1", MAX_TIP_AGE])
        session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        widgets = gui.wait_for_widgets(lambda w: tip(w, "staking") != "" and w["encryption"]["visible"],
                                       "the staking and encryption indicators")
        assert_equal(tip(widgets, "encryption"), "Wallet is <b>encrypted</b> and currently <b>locked</b>",
                     "encryption indicator after encryptwallet")
        assert_equal(tip(widgets, "staking"), "Not staking because wallet is offline", "staking without peers")
        session.screenshot("locked.png")
        gui.wait_for_rpc()
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")


if __name__ == "__main__":
    GuiStatusBarTest().main()
