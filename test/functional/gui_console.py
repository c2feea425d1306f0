#!/usr/bin/env python3
"""The debug window's console of corvane-qt, read through its widget report: Ctrl+Shift+C opens the window on its
console tab; a command typed with Return is echoed and answered; walletpassphrase on an encrypted wallet unlocks it
(seen over RPC) while the output and the history keep only the command word; Up and Down walk the history and stop at
its ends; Ctrl+L clears the output back to the welcome text and empties the history; the information tab shows the
network's name and the block count of the fixture chain the node loaded."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import WALLET_CHAIN, WALLET_CHAIN_BLOCKS, Fixture  # noqa: E402
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
DEBUG_WINDOW = window_title_regex("Debug window")
REPORT = "RPCConsole"
PASSPHRASE = "x"
WELCOME = ("Welcome to the Corvane RPC console.\nUse up and down arrows to navigate history, and Ctrl-L to clear "
           "screen.\nType help for an overview of available commands.")
# The output as plain text: each message is its time, its icon (an object replacement character) and its text.
MESSAGE = re.compile(r"\d\d:\d\d:\d\d\n\ufffc\n(.*?)\n(?=\n\n\d\d:\d\d:\d\d\n\ufffc\n|\Z)", re.S)


def messages(widgets):
    return MESSAGE.findall(widgets["messagesWidget"]["text"])


class GuiConsoleTest(GuiTestFramework):
    def run_gui_test(self, session):
        self.session = session
        chain = Fixture(self.options.srcdir, WALLET_CHAIN)
        gui = session.add_node()
        gui.enable_widget_report()
        # A node with the fixture's blocks and an encrypted wallet (encryptwallet stops it).
        gui.start(["-server=1", "-loadblock=" + chain.path])
        session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        gui.wait_for_rpc()
        wait_until(lambda: gui.rpc.getblockcount() == WALLET_CHAIN_BLOCKS, timeout=60, what="the fixture's blocks")
        gui.rpc.encryptwallet(PASSPHRASE)
        assert_equal(gui.wait_for_exit(timeout=120, expected_code=None), 0, "exit status after encryptwallet")

        gui.start(["-server=1"])
        main = session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        gui.wait_for_widgets(lambda w: "Processed %d block(s)" % WALLET_CHAIN_BLOCKS in w["blocks"]["toolTip"],
                             "the client model")
        gui.wait_for_rpc()
        session.key(main, "ctrl+shift+c")
        self.window = session.wait_for_window(DEBUG_WINDOW, process=gui.process)
        widgets = self.wait(gui, lambda w: w["tabWidget"]["text"] == "&Console", "the console tab")
        assert_equal(messages(widgets), [WELCOME], "the output at the start")

        self.enter(gui, "getblockcount")
        widgets = self.wait(gui, lambda w: len(messages(w)) == 3, "the answer of getblockcount")
        assert_equal(messages(widgets)[1:], ["getblockcount", str(WALLET_CHAIN_BLOCKS)], "request and reply")
        assert_equal(widgets["lineEdit"]["text"], "", "the input line after Return")
        session.screenshot("console.png")

        # The pass phrase runs but is neither shown nor kept.
        self.enter(gui, "walletpassphrase %s 60" % PASSPHRASE)
        wait_until(lambda: gui.rpc.getwalletinfo().get("unlocked_until", 0) > 0, timeout=60,
                   what="the wallet unlocked from the console")
        widgets = self.wait(gui, lambda w: len(messages(w)) == 5, "the echo and reply of walletpassphrase")
        assert_equal(messages(widgets)[3:], ["walletpassphrase", "null"], "the echo and reply of walletpassphrase")
        assert_true(" 60" not in widgets["messagesWidget"]["text"], "no argument of walletpassphrase in the output")
        session.screenshot("passphrase.png")

        # The history, newest first upwards; Up stops at the oldest entry (the Down after it shows where it stood),
        # Down past the newest empties the line. A repeated command moves to the newest place, kept once.
        self.browse(gui, [("Up", "walletpassphrase"), ("Up", "getblockcount"), ("Up", None),
                          ("Down", "walletpassphrase"), ("Down", "")])
        self.enter(gui, "getblockcount")
        self.wait(gui, lambda w: len(messages(w)) == 7, "getblockcount answered again")
        self.browse(gui, [("Up", "getblockcount"), ("Up", "walletpassphrase"), ("Up", None),
                          ("Down", "getblockcount"), ("Down", "")])

        session.key(self.window, "ctrl+l")
        widgets = self.wait(gui, lambda w: messages(w) == [WELCOME], "the output cleared")
        session.key(self.window, "Up")
        self.wait(gui, lambda w: w["lineEdit"]["text"] == "", "an empty history")

        session.key(self.window, "alt+i")
        widgets = self.wait(gui, lambda w: w["tabWidget"]["text"] == "&Information", "the information tab")
        assert_equal(widgets["networkName"]["text"], "regtest", "the network's name")
        assert_equal(widgets["numberOfBlocks"]["text"], str(WALLET_CHAIN_BLOCKS), "the block count")
        session.screenshot("information.png")
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")

    @staticmethod
    def wait(gui, predicate, what, timeout=60):
        return gui.wait_for_widgets(predicate, what, timeout=timeout, window=REPORT)

    def browse(self, gui, steps):
        """Presses each key and waits for the input line it should give (None: no wait, the next step shows it)."""
        for key, line in steps:
            self.session.key(self.window, key)
            if line is not None:
                self.wait(gui, lambda w: w["lineEdit"]["text"] == line, "%s gives %r" % (key, line))

    def enter(self, gui, line):
        """Types a command into the empty input line and runs it with Return."""
        self.wait(gui, lambda w: w["lineEdit"]["text"] == "", "an empty input line")
        self.session.activate(self.window)
        self.session.type_text(line)
        self.wait(gui, lambda w: w["lineEdit"]["text"] == line, "%r typed" % line)
        self.session.key(self.window, "Return")


if __name__ == "__main__":
    GuiConsoleTest().main()
