#!/usr/bin/env python3
"""The debug window's console runs the node's commands without -server: encryptwallet typed there encrypts the
wallet and stops the node; after a restart walletpassphrase with a pass phrase and a time-out of 3 seconds unlocks
the wallet, the console echoes only the word walletpassphrase, and the wallet locks itself again once the
time-out has passed, through the console's own timers (no HTTP server installs others). getwalletinfo, typed into
the console as well, tells the state."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

MAIN_WINDOW = window_title_regex("Corvane - Wallet [regtest]")
DEBUG_WINDOW = window_title_regex("Debug window")
PASSPHRASE = "corvane console s3cret"


class GuiConsoleWalletTimeoutTest(GuiTestFramework):
    def open_console(self, session, node):
        node.start(["-server=0", "-lang=en", "-splash=0", "-choosedatadir=0"])
        window = session.wait_for_window(MAIN_WINDOW, process=node.process)
        # The console needs the client model, which the window gets once the node has started.
        node.wait_for_widgets(lambda w: w["networkName"]["text"] == "regtest", "the console has the node",
                              window="RPCConsole")
        session.key(window, "ctrl+shift+c")
        self.console = session.wait_for_window(DEBUG_WINDOW, process=node.process)
        node.wait_for_widgets(lambda w: w["tabWidget"]["text"] == "&Console", "the console tab is open",
                              window="RPCConsole")

    def output(self, node):
        return node.widget_report("RPCConsole")["widgets"]["messagesWidget"]["text"]

    def run_line(self, session, node, line, what):
        """Types the line and waits for its reply, the output's last line after the echo; returns the reply."""
        before = self.output(node)
        session.type_text(line)
        session.key(self.console, "Return")
        replies = []

        def replied():
            text = self.output(node)
            if len(text) <= len(before):
                return False
            # Each entry is a time, the category's picture and the text; the reply follows the echo.
            entries = re.split(r"\n\d\d:\d\d:\d\d\n\ufffc\n", "\n" + text[len(before):])
            entries = [e.strip() for e in entries if e.strip()]
            if len(entries) < 2:
                return False
            replies[:] = entries
            return True

        wait_until(replied, timeout=60, what=what)
        return replies

    def unlocked_until(self, session, node):
        echo, reply = self.run_line(session, node, "getwalletinfo", "getwalletinfo answers")
        return json.loads(reply)["unlocked_until"]

    def run_gui_test(self, session):
        node = session.add_node()
        node.enable_widget_report()

        self.open_console(session, node)
        session.type_text("encryptwallet \"%s\"" % PASSPHRASE)
        session.key(self.console, "Return")
        assert_equal(node.wait_for_exit(timeout=120, expected_code=None), 0, "exit status after encryptwallet")

        self.open_console(session, node)
        assert_equal(self.unlocked_until(session, node), 0, "locked after the restart")
        echo, reply = self.run_line(session, node, "walletpassphrase \"%s\" 3" % PASSPHRASE, "the wallet unlocks")
        assert_equal(echo, "walletpassphrase", "the echo of the line with the pass phrase")
        assert_equal(reply, "null", "the reply of walletpassphrase")
        assert_true(self.unlocked_until(session, node) > 0, "unlocked by walletpassphrase")
        wait_until(lambda: self.unlocked_until(session, node) == 0, timeout=60,
                   what="the wallet locks itself after the time-out")
        assert_true(PASSPHRASE.split()[-1] not in self.output(node), "the pass phrase is never shown")

        session.key(self.console, "Escape")
        window = session.wait_for_window(MAIN_WINDOW, process=node.process)
        session.key(window, "ctrl+q")
        assert_equal(node.wait_for_exit(timeout=120, expected_code=None), 0, "exit status")


if __name__ == "__main__":
    GuiConsoleWalletTimeoutTest().main()
