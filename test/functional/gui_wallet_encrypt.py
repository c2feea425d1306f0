#!/usr/bin/env python3
"""The wallet's passphrase operations of corvane-qt, driven from its Settings menu with the keyboard: encrypting
(after the confirmation the program says it will close, and ends with status 0), then, after a restart, unlocking
for staking only (the keys then sign nothing for RPC either), locking, and changing the passphrase (the old one no
longer opens the wallet, the new one does). Each step is checked over RPC, by the status bar's encryption indicator
in the widget report, and by a screenshot of the dialog."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_rpc_error, assert_true  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
OLD = "first secret words"
NEW = "second secret words"
LOCKED_TIP = "Wallet is <b>encrypted</b> and currently <b>locked</b>"
UNLOCKED_TIP = "Wallet is <b>encrypted</b> and currently <b>unlocked</b>"
NEEDS_PASSPHRASE = "Error: Please enter the wallet passphrase with walletpassphrase first."
STAKING_ONLY = "Error: Wallet is unlocked for staking only."
WRONG_PASSPHRASE = "Error: The wallet passphrase entered was incorrect."


class GuiWalletEncryptTest(GuiTestFramework):
    def run_gui_test(self, session):
        gui = session.add_node()
        gui.enable_widget_report()
        window = self.start(session, gui)
        assert_true("unlocked_until" not in gui.rpc.getwalletinfo(), "a plain wallet has no unlock time")
        gui.wait_for_widgets(lambda w: not w["encryption"]["visible"], "no lock on a plain wallet")

        # Settings, Encrypt Wallet: the new passphrase twice, Yes to the warning, OK to the notice that it closes.
        dialog = self.open_from_settings(session, window, "e", "Encrypt wallet")
        session.type_text(OLD)
        session.key(dialog, "Tab")
        session.type_text(OLD)
        session.screenshot("encrypt-dialog.png")
        session.key(dialog, "Return")
        confirm = session.wait_for_window(window_title_regex("Confirm wallet encryption"), process=gui.process)
        session.screenshot("encrypt-confirm.png")
        session.key(confirm, "alt+y")
        closing = session.wait_for_window(window_title_regex("Wallet encrypted"), process=gui.process)
        session.screenshot("encrypt-closing.png")
        session.key(closing, "Return")
        assert_equal(gui.wait_for_exit(timeout=120, expected_code=None), 0, "exit status after the encryption")

        os.remove(gui.widget_report_path())
        window = self.start(session, gui)
        assert_equal(gui.rpc.getwalletinfo()["unlocked_until"], 0, "encrypted and locked after the restart")
        self.wait_encryption(gui, LOCKED_TIP, "locked after the restart")
        address = gui.rpc.getnewaddress()
        assert_rpc_error(-13, NEEDS_PASSPHRASE, gui.rpc.dumpprivkey, address)

        # Settings, Unlock Wallet: the passphrase, then the staking-only box (two fields on) ticked.
        dialog = self.open_from_settings(session, window, "u", "Unlock wallet")
        session.type_text(OLD)
        session.key(dialog, "Tab", "Tab", "space")
        session.screenshot("unlock-staking-dialog.png")
        session.key(dialog, "Return")
        session.wait_for_no_window(window_title_regex("Unlock wallet"))
        self.wait_encryption(gui, UNLOCKED_TIP, "unlocked for staking")
        assert_rpc_error(-13, STAKING_ONLY, gui.rpc.dumpprivkey, address)
        session.screenshot("unlocked.png")

        # Settings, Lock Wallet.
        session.key(window, "alt+s")
        session.run_tool(["xdotool", "key", "l"])
        self.wait_encryption(gui, LOCKED_TIP, "locked from the menu")
        assert_rpc_error(-13, NEEDS_PASSPHRASE, gui.rpc.dumpprivkey, address)

        # Settings, Change Passphrase: the old one, the new one twice, OK to the notice of success.
        dialog = self.open_from_settings(session, window, "c", "Change passphrase")
        session.type_text(OLD)
        session.key(dialog, "Tab")
        session.type_text(NEW)
        session.key(dialog, "Tab")
        session.type_text(NEW)
        session.key(dialog, "Return")
        changed = session.wait_for_window(window_title_regex("Wallet encrypted"), process=gui.process)
        session.screenshot("changed.png")
        session.key(changed, "Return")
        session.wait_for_no_window(window_title_regex("Change passphrase"))
        assert_rpc_error(-14, WRONG_PASSPHRASE, gui.rpc.walletpassphrase, OLD, 60)
        gui.rpc.walletpassphrase(NEW, 60)
        assert_true(gui.rpc.dumpprivkey(address), "the new passphrase opens the keys")
        gui.rpc.walletlock()

        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")

    @staticmethod
    def start(session, gui):
        gui.start(["-server=1", "-staking=0"])
        window = session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        gui.wait_for_rpc()
        gui.wait_for_widgets(lambda w: "hd" in w and w["hd"]["toolTip"] != "", "the wallet's view added")
        return window

    @staticmethod
    def open_from_settings(session, window, letter, title):
        """The Settings menu's entry with that mnemonic; returns the dialog of that title it opens."""
        session.key(window, "alt+s")
        # Into the open menu, which has the focus: the main window is not activated again.
        session.run_tool(["xdotool", "key", letter])
        return session.wait_for_window(window_title_regex(title))

    @staticmethod
    def wait_encryption(gui, tooltip, what):
        gui.wait_for_widgets(lambda w: w["encryption"]["visible"] and w["encryption"]["toolTip"] == tooltip, what)


if __name__ == "__main__":
    GuiWalletEncryptTest().main()
