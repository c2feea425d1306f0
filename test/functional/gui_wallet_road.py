#!/usr/bin/env python3
"""A person's road through corvane-qt's wallet, with a corvaned peer over 127.0.0.1 that pays and mines, in the order
a person takes it:
1. two payments from the peer show on the overview page (pending, then in the balances once mined, and in the recent
   list) and as rows of the history;
2. a payment request made on the receive page shows a QR code that reads as the URI the request dialog shows;
3. with coin control on, both outputs chosen by hand on the send page pay the peer after the confirmation's countdown,
   at the fee rate the coin-control summary announced;
4. the wallet is encrypted (the program ends as it says), started again with the same balance, unlocked for staking
   only, given a new passphrase and locked;
5. a message signed on the message dialog (after the passphrase is asked for) verifies over RPC, and one signed over
   RPC verifies on the dialog.
Each step is checked in the widget reports and seen in a screenshot."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import (AMOUNT_CLICK_X, LOCKED_TIP, MATURITY, MAX_TIP_AGE, GuiTestFramework,  # noqa: E402
                                WalletWindow, start_paying_peer, window_title_regex)
from test_framework.miner import mine_blocks  # noqa: E402
from test_framework.rpc_util import assert_rpc_error  # noqa: E402
from test_framework.util import assert_equal, assert_stays, assert_true, wait_until  # noqa: E402

# What the peer pays, in whole coins: below a thousand, so that the page shows no digit-group separator.
PAYMENTS = (100, 25)
UNIT = "CORV"
COIN = 100000000
OLD = "first secret words"
NEW = "second secret words"
NEEDS_PASSPHRASE = "Error: Please enter the wallet passphrase with walletpassphrase first."
STAKING_ONLY = "Error: Wallet is unlocked for staking only."
WRONG_PASSPHRASE = "Error: The wallet passphrase entered was incorrect."
# The payment request typed into the receive page.
REQUEST_LABEL = "Road test"
REQUEST_AMOUNT = "12.5"
REQUEST_AMOUNT_SHOWN = "12.50000000"
REQUEST_MESSAGE = "For the map & the guide"
# What the GUI pays the peer from both received outputs, and where the first row of a view lies below its top edge
# (past its header).
SEND_AMOUNT = "110"
FIRST_ROW_Y = 36
# The history's columns, as the report lists each row's cells.
TYPE_COLUMN, ADDRESS_COLUMN, AMOUNT_COLUMN = 3, 4, 5


def coins(amount):
    """An amount of coins (below a thousand) as the overview shows it."""
    return "%.8f %s" % (amount, UNIT)


class GuiWalletRoadTest(GuiTestFramework):
    def run_gui_test(self, session):
        self.session = session
        self.peer = peer = start_paying_peer(self)

        self.gui = gui = session.add_node()
        gui.enable_widget_report()
        self.args = ("-server=1", "-staking=0", MAX_TIP_AGE, "-connect=127.0.0.1:%d" % peer.p2p_port)
        self.wallet = WalletWindow(session, gui)
        self.wallet.start(self.args)
        wait_until(lambda: gui.rpc.getblockcount() == MATURITY + 1, timeout=120, what="the GUI node synced")
        # The fixture's blocks are old: the node counts as behind until the next block, and its overlay stands
        # over the wallet until the person hides it.
        self.wallet.hide_sync_overlay()

        self.receive()
        self.request_payment()
        self.send_with_coin_control()
        self.passphrases()
        self.messages()

        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")
        peer.stop()

    def receive(self):
        gui, peer, session = self.gui, self.peer, self.session
        address = gui.rpc.getnewaddress()
        txids = [peer.rpc.sendtoaddress(address, amount) for amount in PAYMENTS]
        total = sum(PAYMENTS)
        wait_until(lambda: set(txids) <= set(gui.rpc.getrawmempool()), timeout=60, what="the payments relayed")
        gui.wait_for_widgets(lambda w: w["labelUnconfirmed"]["text"] == coins(total) and
                             w["labelBalance"]["text"] == coins(0), "the payments pending on the overview",
                             window="OverviewPage")
        session.screenshot("overview-pending.png")

        mine_blocks(peer.rpc, 1, peer.rpc.getnewaddress())
        wait_until(lambda: gui.rpc.getblockcount() == MATURITY + 2, timeout=60, what="the block at the GUI node")
        widgets = gui.wait_for_widgets(
            lambda w: w["labelBalance"]["text"] == coins(total) and w["labelUnconfirmed"]["text"] == coins(0) and
            w["listTransactions"]["rows"] == len(PAYMENTS), "the payments confirmed on the overview",
            window="OverviewPage")
        assert_equal(widgets["labelTotal"]["text"], coins(total), "the overview's total")
        assert_equal(gui.rpc.getbalance(), float(total), "the balance over RPC")
        recent = widgets["listTransactions"]["cells"]
        # An address without a label shows as the address in brackets after the empty label.
        shown = " (%s)" % address
        assert_equal([row[ADDRESS_COLUMN] for row in recent], [shown] * len(PAYMENTS), "the recent list's rows")
        session.screenshot("overview.png")

        # The Transactions page: one row a payment, newest first.
        session.key(self.wallet.window, "alt+4")
        widgets = gui.wait_for_widgets(lambda w: w["transactionView"]["visible"] and
                                       w["transactionView"]["rows"] == len(PAYMENTS), "the history's rows",
                                       window="TransactionView")
        rows = widgets["transactionView"]["cells"]
        assert_equal(sorted((row[TYPE_COLUMN], row[ADDRESS_COLUMN], row[AMOUNT_COLUMN]) for row in rows),
                     sorted(("Received with", shown, "%d.00000000" % amount) for amount in PAYMENTS),
                     "the history's rows (type, address, amount)")
        session.screenshot("history.png")
        session.key(self.wallet.window, "alt+1")
        self.total = total

    def request_payment(self):
        """The receive page: a request with label, amount and message; the dialog's QR code reads as the URI it
        shows."""
        gui, session = self.gui, self.session
        session.key(self.wallet.window, "alt+3")
        gui.wait_for_widgets(lambda w: w["reqLabel"]["visible"], "the receive page", window="ReceiveCoinsDialog")
        self.wallet.fill("ReceiveCoinsDialog", "reqLabel", REQUEST_LABEL)
        # The amount field's spin box stands at the field's left end, its unit choice right after it.
        x, y, w, h = gui.widget_report("ReceiveCoinsDialog")["widgets"]["reqAmount"]["rect"]
        session.click(x + AMOUNT_CLICK_X, y + h // 2)
        session.run_tool(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"])
        session.type_text(REQUEST_AMOUNT)
        self.wallet.fill("ReceiveCoinsDialog", "reqMessage", REQUEST_MESSAGE)
        session.screenshot("request-form.png")
        self.wallet.click(gui.widget_report("ReceiveCoinsDialog")["widgets"]["receiveButton"])

        widgets = gui.wait_for_widgets(lambda w: w["btnSaveAs"]["enabled"] and w["outUri"]["text"],
                                       "the request dialog with its QR code", window="ReceiveRequestDialog")
        lines = dict(line.split(": ", 1) for line in widgets["outUri"]["text"].splitlines() if ": " in line)
        uri = lines["URI"]
        address = lines["Address"]
        assert_true(uri.startswith("corvane:%s?" % address), "the URI pays the address: %s" % uri)
        assert_equal((lines["Amount"], lines["Label"], lines["Message"]),
                     ("%s %s" % (REQUEST_AMOUNT_SHOWN, UNIT), REQUEST_LABEL, REQUEST_MESSAGE), "the summary's lines")
        assert_equal(gui.rpc.getaccount(address), REQUEST_LABEL, "the request's address carries the label")
        dialog = session.wait_for_window(window_title_regex("Request payment to %s" % REQUEST_LABEL),
                                         process=gui.process)
        # The code is cut out of a screenshot at the reported rectangle: one from a report taken where the window
        # manager has put the dialog.
        wait_until(lambda: self.wallet.placed(gui.widget_report("ReceiveRequestDialog"), dialog), timeout=60,
                   what="the request dialog's report taken where it stands")
        widgets = gui.widget_report("ReceiveRequestDialog")["widgets"]
        shot = session.screenshot("request.png")
        x, y, w, h = widgets["lblQRCode"]["rect"]
        session.run_tool(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                                 os.path.join(session.tmpdir, "request-qr.png")])
        decoded = session.run_tool(["zbarimg", "--raw", "-q", "--nodbus", "-Sbinary",
                                    os.path.join(session.tmpdir, "request-qr.png")])
        assert_equal(decoded.rstrip("\n"), uri, "the QR code's text")
        session.key(dialog, "Escape")
        session.wait_for_no_window(window_title_regex("Request payment to %s" % REQUEST_LABEL))
        widgets = gui.wait_for_widgets(lambda w: w["recentRequestsView"]["rows"] == 1 and w["reqLabel"]["text"] == "",
                                       "the request listed and the form cleared", window="ReceiveCoinsDialog")
        # The list's columns: date, label, message, amount.
        assert_equal(widgets["recentRequestsView"]["cells"][0][1:],
                     [REQUEST_LABEL, REQUEST_MESSAGE, REQUEST_AMOUNT_SHOWN], "the request's row")
        session.screenshot("requests.png")

    def send_with_coin_control(self):
        """The send page with coin control on: both received outputs chosen by hand pay the peer; the confirmation
        box counts down before its Yes works; the fee is paid at the rate the coin-control summary announced."""
        gui, peer, session, wallet = self.gui, self.peer, self.session, self.wallet
        window_size = session.window_geometry(wallet.window)[2:]
        # Settings > Options..., the Wallet tab: "Enable coin control features".
        options = wallet.open_dialog("alt+s", "o", "Options")
        session.key(options, "alt+a")
        widgets = gui.wait_for_widgets(lambda w: w["coinControlFeatures"]["visible"], "the options' Wallet tab",
                                       window="OptionsDialog")
        x, y, w, h = widgets["coinControlFeatures"]["rect"]
        session.click(x + min(10, w // 2), y + h // 2)
        gui.wait_for_widgets(lambda w: w["coinControlFeatures"]["checked"], "coin control ticked",
                             window="OptionsDialog")
        session.key(options, "alt+o")
        session.wait_for_no_window(window_title_regex("Options"))

        session.key(wallet.window, "alt+2")
        widgets = gui.wait_for_widgets(lambda w: w["frameCoinControl"]["visible"], "the send page with coin control",
                                       window="SendCoinsDialog")
        self.assert_fits(window_size, widgets["frameCoinControl"], "coin control on")
        payee = peer.rpc.getnewaddress()
        wallet.fill_recipient(payee, SEND_AMOUNT)

        # Inputs...: both outputs of the wallet ticked with the keyboard, from the first row.
        wallet.click(widgets["pushButtonCoinControl"])
        selection = session.wait_for_window(window_title_regex("Coin Selection"), process=gui.process)
        widgets = gui.wait_for_widgets(lambda w: w["treeWidget"]["rows"] == len(PAYMENTS), "the wallet's outputs",
                                       window="CoinControlDialog")
        x, y, w, h = widgets["treeWidget"]["rect"]
        session.click(x + w // 2, y + FIRST_ROW_Y)
        session.run_tool(["xdotool", "key", "Home", "space", "Down", "space"])
        widgets = gui.wait_for_widgets(lambda w: w["labelCoinControlQuantity"]["text"] == str(len(PAYMENTS)),
                                       "both outputs chosen", window="CoinControlDialog")
        assert_equal(widgets["labelCoinControlAmount"]["text"], coins(self.total), "the chosen amount")
        announced = widgets["labelCoinControlFee"]["text"]
        estimated_bytes = int(widgets["labelCoinControlBytes"]["text"].lstrip("\u2248"))
        rate_tip = widgets["labelCoinControlFee"]["toolTip"]
        session.screenshot("coin-control.png")
        session.key(selection, "Escape")
        session.wait_for_no_window(window_title_regex("Coin Selection"))
        widgets = gui.wait_for_widgets(lambda w: w["labelCoinControlQuantity"]["text"] == str(len(PAYMENTS)),
                                       "the send page's summary", window="SendCoinsDialog")
        assert_equal(widgets["labelCoinControlFee"]["text"], announced, "the page's fee as the dialog's")
        self.assert_fits(window_size, widgets["frameCoinControl"], "the inputs' summary shown")
        session.screenshot("send-page.png")

        # Send: Yes counts down from three and only then confirms.
        wallet.click(widgets["sendButton"])
        session.wait_for_window(window_title_regex("Confirm send coins"), process=gui.process)
        widgets = gui.wait_for_widgets(lambda w: w["yes"]["visible"], "the confirmation box",
                                       window="SendConfirmationDialog")
        notes = gui.widget_report("SendConfirmationDialog")["notes"]["yes"]
        assert_equal(notes[0], "Yes (3), disabled", "Yes at first")
        session.screenshot("send-confirm.png")
        if notes[-1] == "Yes (3), disabled":
            # Pressed while it counts down, Yes does nothing.
            wallet.click(widgets["yes"])
        gui.wait_for_widgets(lambda w: w["yes"]["enabled"], "Yes usable", window="SendConfirmationDialog")
        seen = []
        for note in gui.widget_report("SendConfirmationDialog")["notes"]["yes"]:
            if not seen or seen[-1] != note:
                seen.append(note)
        assert_equal(seen, ["Yes (3), disabled", "Yes (2), disabled", "Yes (1), disabled", "Yes, enabled"],
                     "the countdown of Yes")
        assert_equal([t for t in gui.rpc.listtransactions() if t["category"] == "send"], [], "nothing sent yet")
        session.screenshot("send-confirm-ready.png")
        wallet.click(gui.widget_report("SendConfirmationDialog")["widgets"]["yes"])
        session.wait_for_no_window(window_title_regex("Confirm send coins"))

        sent = [t for t in gui.rpc.listtransactions() if t["category"] == "send"]
        assert_equal([(t["address"], t["amount"]) for t in sent], [(payee, -float(SEND_AMOUNT))], "the payment sent")
        txid = sent[0]["txid"]
        wait_until(lambda: txid in peer.rpc.getrawmempool(), timeout=60, what="the payment at the peer")
        received = peer.rpc.gettransaction(txid)
        assert_equal(received["amount"], float(SEND_AMOUNT), "the peer's view of the payment")
        inputs = gui.rpc.decoderawtransaction(gui.rpc.gettransaction(txid)["hex"])["vin"]
        assert_equal(len(inputs), len(PAYMENTS), "both chosen outputs spent")
        # The summary estimates the size (148 bytes an input, 34 an output, 10 besides) and announces the rate times
        # that. The wallet pays the same rate on the size of the signed transaction, which also holds the
        # transaction's time; it fixes the fee on one signing and keeps it when the next, whose signatures (71 to 73
        # bytes) may come out shorter, needs no more. So the fee paid is the announced rate for the real size, or for
        # up to two bytes more an input.
        paid = round(-gui.rpc.gettransaction(txid)["fee"] * COIN)
        size = len(gui.rpc.gettransaction(txid)["hex"]) // 2
        announced_mirells = round(float(announced.lstrip("\u2248").split()[0]) * COIN)
        rate = announced_mirells / estimated_bytes
        assert_equal(rate_tip, "Can vary +/- %g mirell(s) per input." % rate, "the rate in the tool tip")
        assert_true(rate * size <= paid <= rate * (size + 2 * len(inputs)),
                    "the fee paid (%d) is the announced rate (%g a byte) for %d bytes, or up to two more an input"
                    % (paid, rate, size))
        assert_true(abs(size - estimated_bytes) <= 2 * len(inputs) + 4,
                    "the size estimate (%d) near the real size (%d)" % (estimated_bytes, size))
        print("fee announced %d mirells for about %d bytes, paid %d for %d bytes" % (announced_mirells, estimated_bytes,
                                                                                   paid, size))
        session.screenshot("sent.png")

    def assert_fits(self, size, frame, what):
        """The main window keeps its size, on the screen and in the program, and the coin control frame lies inside
        it. A window that grew would do so as the page's layout settles, so the size is watched a while."""
        session, window = self.session, self.wallet.window

        def kept():
            return session.window_geometry(window)[2:] == size and tuple(self.gui.widget_report()["rect"][2:]) == size

        assert_stays(kept, 2, "%s: the main window %d x %d px" % ((what,) + size))
        x, _, w, _ = session.window_geometry(window)
        assert_true(frame["rect"][0] + frame["rect"][2] <= x + w,
                    "%s: the coin control frame (%s) inside the window (%d px from %d)" % (what, frame["rect"], w, x))

    def passphrases(self):
        gui, session, wallet = self.gui, self.session, self.wallet
        balance = coins(gui.rpc.getbalance())
        gui.wait_for_widgets(lambda w: w["labelBalance"]["text"] == balance, "the balance before the encryption",
                             window="OverviewPage")
        wallet.encrypt(OLD)

        for report in ("CorvaneGUI", "OverviewPage"):
            os.remove(gui.widget_report_path(report))
        wallet.start(self.args)
        wallet.wait_encryption(LOCKED_TIP, "locked after the restart")
        assert_equal(gui.rpc.getwalletinfo()["unlocked_until"], 0, "encrypted and locked after the restart")
        gui.wait_for_widgets(lambda w: w["labelBalance"]["text"] == balance, "the balance after the restart",
                             window="OverviewPage")
        address = gui.rpc.getnewaddress()
        assert_rpc_error(-13, NEEDS_PASSPHRASE, gui.rpc.dumpprivkey, address)

        wallet.unlock_for_staking(OLD)
        assert_rpc_error(-13, STAKING_ONLY, gui.rpc.dumpprivkey, address)
        session.screenshot("unlocked-staking.png")

        wallet.change_passphrase(OLD, NEW)
        assert_rpc_error(-14, WRONG_PASSPHRASE, gui.rpc.walletpassphrase, OLD, 60)
        wallet.lock()
        assert_rpc_error(-13, NEEDS_PASSPHRASE, gui.rpc.dumpprivkey, address)
        session.screenshot("locked.png")

    def messages(self):
        gui, wallet = self.gui, self.wallet
        address = gui.rpc.getnewaddress()
        message = "Received with thanks."
        # The wallet is locked: signing asks for the passphrase and locks again afterwards.
        signature = wallet.sign_message(address, message, passphrase=NEW)
        assert_true(gui.rpc.verifymessage(address, signature, message), "the dialog's signature verifies over RPC")
        wallet.wait_encryption(LOCKED_TIP, "locked again after signing")
        wallet.close_message_dialog()

        other = "Paid in full on delivery."
        gui.rpc.walletpassphrase(NEW, 60)
        rpc_signature = gui.rpc.signmessage(address, other)
        gui.rpc.walletlock()
        wallet.verify_message(address, other, rpc_signature)
        wallet.close_message_dialog()


if __name__ == "__main__":
    GuiWalletRoadTest().main()
