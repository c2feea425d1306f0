#!/usr/bin/env python3
"""The wallet's passphrase operations of corvane-qt, driven from its Settings menu with the keyboard: encrypting
(after the confirmation the program says it will close, and ends with status 0), then, after a restart, unlocking
for staking only (the keys then sign nothing for RPC either), locking, and changing the passphrase (the old one no
longer opens the wallet, the new one does). Each step is checked over RPC, by the status bar's encryption indicator
in the widget report, and by a screenshot of the dialog."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import LOCKED_TIP, GuiTestFramework, WalletWindow  # noqa: E402
from test_framework.util import assert_equal, assert_rpc_error, assert_true  # noqa: E402

OLD = "first secret words"
NEW = "second secret words"
NEEDS_PASSPHRASE = "Error: Please enter the wallet passphrase with walletpassphrase first."
STAKING_ONLY = "Error: Wallet is unlocked for staking only."
WRONG_PASSPHRASE = "Error: The wallet passphrase entered was incorrect."


class GuiWalletEncryptTest(GuiTestFramework):
    def run_gui_test(self, session):
        gui = session.add_node()
        gui.enable_widget_report()
        wallet = WalletWindow(session, gui)
        wallet.start()
        assert_true("unlocked_until" not in gui.rpc.getwalletinfo(), "a plain wallet has no unlock time")
        gui.wait_for_widgets(lambda w: not w["encryption"]["visible"], "no lock on a plain wallet")

        wallet.encrypt(OLD)

        os.remove(gui.widget_report_path())
        wallet.start()
        assert_equal(gui.rpc.getwalletinfo()["unlocked_until"], 0, "encrypted and locked after the restart")
        wallet.wait_encryption(LOCKED_TIP, "locked after the restart")
        address = gui.rpc.getnewaddress()
        assert_rpc_error(-13, NEEDS_PASSPHRASE, gui.rpc.dumpprivkey, address)

        wallet.unlock_for_staking(OLD)
        assert_rpc_error(-13, STAKING_ONLY, gui.rpc.dumpprivkey, address)
        session.screenshot("unlocked.png")

        wallet.lock()
        assert_rpc_error(-13, NEEDS_PASSPHRASE, gui.rpc.dumpprivkey, address)

        wallet.change_passphrase(OLD, NEW)
        assert_rpc_error(-14, WRONG_PASSPHRASE, gui.rpc.walletpassphrase, OLD, 60)
        gui.rpc.walletpassphrase(NEW, 60)
        assert_true(gui.rpc.dumpprivkey(address), "the new passphrase opens the keys")
        gui.rpc.walletlock()

        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")


if __name__ == "__main__":
    GuiWalletEncryptTest().main()
