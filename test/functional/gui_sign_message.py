#!/usr/bin/env python3
"""Signing and verifying messages in corvane-qt's message dialog, opened from the File menu: a message signed on
the sign tab with a wallet address verifies over RPC (verifymessage), a signature made over RPC (signmessage)
verifies on the verify tab, and the same signature over a changed message does not. Fields are found by the
dialog's widget report and filled with the keyboard; each result is checked in the report's status lines and
seen in a screenshot."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import MESSAGE_NOT_VERIFIED, MESSAGE_REPORT, GuiTestFramework, WalletWindow  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402


class GuiSignMessageTest(GuiTestFramework):
    def run_gui_test(self, session):
        gui = session.add_node()
        gui.enable_widget_report()
        wallet = WalletWindow(session, gui)
        wallet.start()
        address = gui.rpc.getnewaddress()

        message = "I, the owner of this address, agree."
        signature = wallet.sign_message(address, message)
        assert_true(gui.rpc.verifymessage(address, signature, message), "the dialog's signature verifies over RPC")
        assert_equal(gui.rpc.signmessage(address, message), signature, "the same signature as the node's")
        wallet.close_message_dialog()

        # A signature made by the node verifies; over a changed message it does not.
        other_message = "Paid in full on delivery."
        wallet.verify_message(address, other_message, gui.rpc.signmessage(address, other_message))
        wallet.fill(MESSAGE_REPORT, "messageIn_VM", "!")  # appended: the message no longer matches
        wallet.verify_again(MESSAGE_NOT_VERIFIED, "not-verified.png")

        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")


if __name__ == "__main__":
    GuiSignMessageTest().main()
