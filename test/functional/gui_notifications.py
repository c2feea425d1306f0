#!/usr/bin/env python3
"""A wallet transaction of corvane-qt becomes one desktop notice on the session's notification service: a plain node
funded from the fixture chain pays the GUI node's address (unlabelled, then labelled) and the GUI node pays back.
Each Notify carries the network style's application name, no icon name, no actions, the picture of the information
class as its only hint and a time-out of 10 s; the summary is "Corvane - Incoming transaction" or "Corvane - Sent
transaction" and the body lists the date, the signed amount, the type and the label, or the address when there is
no label."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.miner import mine_blocks  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
APP_NAME = "Corvane-Qt-testnet"  # the regtest network style's
# The plain node's index: its ports stay clear of the session's GUI nodes, which count from 0.
PAYER_INDEX = 7


class GuiNotificationsTest(GuiTestFramework):
    def run_gui_test(self, session):
        main = Fixture(self.options.srcdir, "chain-main")
        payer = TestNode(PAYER_INDEX, self.options.tmpdir, self.options.corvaned)
        self.nodes.append(payer)
        payer.start([MAX_TIP_AGE, "-loadblock=" + main.path])
        payer.wait_for_tip(main.tip)
        payer.wait_for_rpc()
        payer.rpc.importprivkey(main.index["wif"], "chain")

        gui = session.add_node()
        gui.start(["-server=1", MAX_TIP_AGE, "-connect=127.0.0.1:%d" % payer.p2p_port])
        session.wait_for_window(window_title_regex("Corvane - Wallet [regtest]"), process=gui.process)
        gui.wait_for_rpc()
        gui.wait_for_tip(main.tip, timeout=120)

        plain = gui.rpc.getnewaddress()
        labelled = gui.rpc.getnewaddress("savings")
        cases = [
            ("to an unlabelled address", lambda: payer.rpc.sendtoaddress(plain, 12.5), "Incoming transaction",
             r"\+12\.50000000 CORV", "Received with", "Address: " + plain),
            ("to a labelled address", lambda: payer.rpc.sendtoaddress(labelled, 3), "Incoming transaction",
             r"\+3\.00000000 CORV", "Received with", "Label: savings"),
        ]
        for what, pay, title, amount, kind, last_line in cases:
            self.check_notice(session, pay, what, title, amount, kind, last_line)

        # The received coins confirm, so the GUI node can spend them.
        mine_blocks(payer.rpc, 1, payer.rpc.getnewaddress())
        wait_until(lambda: gui.rpc.getblockcount() == main.tip["height"] + 1, timeout=60, what="the GUI node's tip")
        back = payer.rpc.getnewaddress()
        self.check_notice(session, lambda: gui.rpc.sendtoaddress(back, 1), "paid back", "Sent transaction",
                          r"-1\.\d{8} CORV", "Sent to", "Address: " + back)
        session.screenshot("window.png")

        # Every transaction gave exactly one notice (the confirmations of the first two gave none).
        assert_equal(len(session.notifications()), len(cases) + 1, "notices: %s" % session.notifications())
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")
        payer.stop()

    def check_notice(self, session, pay, what, title, amount, kind, last_line):
        before = len(session.notifications())
        txid = pay()
        wait_until(lambda: len(session.notifications()) > before, timeout=60, what="a notice %s" % what)
        notice = session.notifications()[before]
        assert_equal(notice["app_name"], APP_NAME, "%s: application name" % what)
        assert_equal(notice["replaces_id"], 0, "%s: replaces no notice" % what)
        assert_equal(notice["app_icon"], "", "%s: no icon name" % what)
        assert_equal(notice["summary"], "Corvane - " + title, "%s: summary" % what)
        assert_equal(notice["actions"], [], "%s: no actions" % what)
        assert_equal(notice["expire_timeout"], 10000, "%s: time-out" % what)
        assert_equal(list(notice["hints"]), ["icon_data"], "%s: hints" % what)
        width, height, stride, alpha, bits, channels, pixels = notice["hints"]["icon_data"]
        assert_true(0 < width <= 128 and 0 < height <= 128, "%s: picture size %dx%d" % (what, width, height))
        # The service records a byte array by its length, an array of bytes as the list itself.
        count = pixels["bytes"] if isinstance(pixels, dict) else len(pixels)
        assert_equal((stride, alpha, bits, channels, count), (width * 4, True, 8, 4, width * height * 4),
                     "%s: picture layout" % what)
        pattern = r"Date: [^\n]+\nAmount: %s\nType: %s\n%s\n" % (amount, re.escape(kind), re.escape(last_line))
        assert_true(re.fullmatch(pattern, notice["body"]), "%s: body %r for %s" % (what, notice["body"], txid))
        if last_line.startswith("Label: "):
            assert_true("Address: " not in notice["body"], "%s: no address line beside the label" % what)
        print("notice %s: %s" % (what, json.dumps(notice["body"])))


if __name__ == "__main__":
    GuiNotificationsTest().main()
