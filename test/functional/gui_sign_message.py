#!/usr/bin/env python3
"""Signing and verifying messages in corvane-qt's message dialog, opened from the File menu: a message signed on
the sign tab with a wallet address verifies over RPC (verifymessage), a signature made over RPC (signmessage)
verifies on the verify tab, and the same signature over a changed message does not. Fields are found by the
dialog's widget report and filled with the keyboard; each result is checked in the report's status lines and
seen in a screenshot."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import GuiTestFramework, window_title_regex  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

TITLE = "Corvane - Wallet [regtest]"
DIALOG = "Signatures - Sign / Verify a Message"
REPORT = "SignVerifyMessageDialog"
SIGNED = "<nobr>Message signed.</nobr>"
VERIFIED = "<nobr>Message verified.</nobr>"
NOT_VERIFIED = "<nobr>Message verification failed.</nobr>"


class GuiSignMessageTest(GuiTestFramework):
    def run_gui_test(self, session):
        gui = session.add_node()
        gui.enable_widget_report()
        gui.start(["-server=1", "-staking=0"])
        window = session.wait_for_window(window_title_regex(TITLE), process=gui.process)
        gui.wait_for_rpc()
        gui.wait_for_widgets(lambda w: "hd" in w and w["hd"]["toolTip"] != "", "the wallet's view added")
        address = gui.rpc.getnewaddress()

        # File, Sign message: the address and the message typed in, then Sign Message.
        message = "I, the owner of this address, agree."
        self.open_from_file(session, window, "m")
        widgets = gui.wait_for_widgets(lambda w: w["tabWidget"]["text"] == "&Sign Message" and
                                       w["addressIn_SM"]["visible"], "the sign tab", window=REPORT)
        self.fill(session, gui, widgets, "addressIn_SM", address)
        self.fill(session, gui, widgets, "messageIn_SM", message)
        self.click(session, widgets["signMessageButton_SM"])
        widgets = gui.wait_for_widgets(lambda w: w["statusLabel_SM"]["text"] == SIGNED, "the message signed",
                                       window=REPORT)
        signature = widgets["signatureOut_SM"]["text"]
        session.screenshot("signed.png")
        assert_true(gui.rpc.verifymessage(address, signature, message), "the dialog's signature verifies over RPC")
        assert_equal(gui.rpc.signmessage(address, message), signature, "the same signature as the node's")
        dialog = session.wait_for_window(window_title_regex(DIALOG), process=gui.process)
        session.key(dialog, "Escape")
        session.wait_for_no_window(window_title_regex(DIALOG))

        # File, Verify message: a signature made by the node verifies; over a changed message it does not.
        os.remove(gui.widget_report_path(REPORT))
        other_message = "Paid in full on delivery."
        rpc_signature = gui.rpc.signmessage(address, other_message)
        self.open_from_file(session, window, "v")
        widgets = gui.wait_for_widgets(lambda w: w["tabWidget"]["text"] == "&Verify Message" and
                                       w["addressIn_VM"]["visible"], "the verify tab", window=REPORT)
        self.fill(session, gui, widgets, "addressIn_VM", address)
        self.fill(session, gui, widgets, "messageIn_VM", other_message)
        self.fill(session, gui, widgets, "signatureIn_VM", rpc_signature)
        self.click(session, widgets["verifyMessageButton_VM"])
        gui.wait_for_widgets(lambda w: w["statusLabel_VM"]["text"] == VERIFIED, "the node's signature verified",
                             window=REPORT)
        session.screenshot("verified.png")

        self.fill(session, gui, widgets, "messageIn_VM", "!")  # appended: the message no longer matches
        self.click(session, widgets["verifyMessageButton_VM"])
        gui.wait_for_widgets(lambda w: w["statusLabel_VM"]["text"] == NOT_VERIFIED, "a changed message refused",
                             window=REPORT)
        session.screenshot("not-verified.png")

        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")

    @staticmethod
    def open_from_file(session, window, letter):
        """The File menu's entry with that mnemonic; waits for the message dialog it opens."""
        session.key(window, "alt+f")
        # Into the open menu, which has the focus: the main window is not activated again.
        session.run_tool(["xdotool", "key", letter])
        return session.wait_for_window(window_title_regex(DIALOG))

    @staticmethod
    def click(session, widget):
        x, y, w, h = widget["rect"]
        session.click(x + w // 2, y + h // 2)

    def fill(self, session, gui, widgets, name, text):
        """Clicks into the field and types the text at its end; waits until the report shows it there."""
        before = gui.widget_report(REPORT)["widgets"][name]["text"]
        self.click(session, widgets[name])
        session.run_tool(["xdotool", "key", "--clearmodifiers", "ctrl+End"])
        session.type_text(text)
        gui.wait_for_widgets(lambda w: w[name]["text"] == before + text, "%s filled" % name, window=REPORT)


if __name__ == "__main__":
    GuiSignMessageTest().main()
