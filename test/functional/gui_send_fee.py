#!/usr/bin/env python3
"""The send page's fee section across two starts of corvane-qt, with a corvaned peer over 127.0.0.1 that pays and
mines. A first start with no GUI settings shows the section collapsed (an empty frame) with the smart fee chosen and
sets the wallet's pay-tx fee to 0 over the one of the command line; File > Exit stores the section's six settings
with their first-start values. A store that then holds a custom fee and no choice of policy, with coin control on,
starts with the selection shown, the custom fee chosen as a total at least and the pay-tx fee at that fee; a payment
made on the send page pays exactly that total, far above the network's minimum for its size, and reaches the peer."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.gui import (MATURITY, MAX_TIP_AGE, SETTINGS_FILE, GuiTestFramework, WalletWindow,  # noqa: E402
                                read_settings, start_paying_peer)
from test_framework.miner import mine_blocks  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_true, wait_until  # noqa: E402

COIN = 100000000
# The node's own pay-tx fee, which the page replaces as soon as the wallet is attached to it.
COMMAND_LINE_PAY_TX_FEE = "-paytxfee=0.0005"
# What the peer pays the GUI's wallet, and what the GUI then pays back, in whole coins.
FUNDING = 20
PAYMENT = "1"
# The network's minimum fee rate on regtest, whose fourth protocol switch lies in 2099: mirells a kilobyte of the
# transaction's size.
MIN_FEE_PER_KB = 10000
# The custom fee written into the settings store, in mirells: paid as a total at least.
CUSTOM_FEE = 300000
# The section's keys as the first start stores them.
FIRST_START = {"fFeeSectionMinimized": "true", "nFeeRadio": "0", "nCustomFeeRadio": "0",
               "nSmartFeeSliderPosition": "0", "nTransactionFee": "10000", "fPayOnlyMinFee": "false"}
# The options model's key of "Enable coin control features".
COIN_CONTROL_KEY = "fCoinControlFeatures"


def edit_settings(path, values, removed=()):
    """Rewrites the [General] section of a Qt settings file: the keys of values set to their texts, the removed keys
    dropped, the other lines kept."""
    with open(path) as f:
        lines = f.read().splitlines()
    kept = []
    section = None
    for line in lines:
        if line.startswith("["):
            section = line
        elif section == "[General]" and line.split("=", 1)[0] in set(values) | set(removed):
            continue
        kept.append(line)
    if "[General]" not in kept:
        kept[:0] = ["[General]", ""]
    at = kept.index("[General]") + 1
    kept[at:at] = ["%s=%s" % item for item in values.items()]
    with open(path, "w") as f:
        f.write("\n".join(kept) + "\n")


def mirells(coins):
    return round(coins * COIN)


def min_fee(size):
    """The network's minimum fee for a transaction of that many bytes."""
    return max(MIN_FEE_PER_KB * size // 1000, 1)


class GuiSendFeeTest(GuiTestFramework):
    def run_gui_test(self, session):
        self.session = session
        self.peer = peer = start_paying_peer(self)

        self.gui = gui = session.add_node()
        gui.enable_widget_report()
        self.settings_path = os.path.join(session.env["XDG_CONFIG_HOME"], SETTINGS_FILE)
        assert_true(not os.path.exists(self.settings_path), "no GUI settings before the first start")
        self.args = ("-server=1", "-staking=0", MAX_TIP_AGE, COMMAND_LINE_PAY_TX_FEE,
                     "-connect=127.0.0.1:%d" % peer.p2p_port)
        self.wallet = WalletWindow(session, gui)

        self.first_start()
        self.custom_fee_start()
        peer.stop()

    def first_start(self):
        """No GUI settings: the section collapsed, the smart fee chosen and the pay-tx fee 0; its six keys stored
        on exit. The peer funds the wallet meanwhile."""
        gui, peer, session, wallet = self.gui, self.peer, self.session, self.wallet
        wallet.start(self.args)
        wait_until(lambda: gui.rpc.getblockcount() == MATURITY + 1, timeout=120, what="the GUI node synced")
        # The fixture's blocks are old: the node counts as behind until the next block, and its overlay stands
        # over the wallet until the person hides it.
        wallet.hide_sync_overlay()

        session.key(wallet.window, "alt+2")
        widgets = gui.wait_for_widgets(lambda w: w["frameFee"]["visible"], "the send page", window="SendCoinsDialog")
        assert_equal({name: widgets[name]["visible"] for name in ("frameFeeSelection", "buttonMinimizeFee")},
                     {"frameFeeSelection": False, "buttonMinimizeFee": False}, "the fee section collapsed")
        self.open_and_close_fee_section(widgets)
        assert_equal((widgets["radioSmartFee"]["checked"], widgets["radioCustomFee"]["checked"]), (True, False),
                     "the smart fee chosen")
        assert_equal(widgets["frameCoinControl"]["visible"], False, "coin control off")
        wait_until(lambda: gui.rpc.getwalletinfo()["paytxfee"] == 0, timeout=30,
                   what="the page's pay-tx fee of 0 over the command line's")

        # Funds for the second start, confirmed in a block of the peer: the wallet is then in step with the network.
        address = gui.rpc.getnewaddress()
        funding = peer.rpc.sendtoaddress(address, FUNDING)
        wait_until(lambda: funding in gui.rpc.getrawmempool(), timeout=60, what="the funding relayed")
        mine_blocks(peer.rpc, 1, peer.rpc.getnewaddress())
        wait_until(lambda: gui.rpc.getbalance() == float(FUNDING), timeout=60, what="the funding confirmed")
        # The peer's wallet paid the network's minimum: the rate this test takes for it.
        paid = -mirells(peer.rpc.gettransaction(funding)["fee"])
        size = len(peer.rpc.gettransaction(funding)["hex"]) // 2
        assert_true(min_fee(size) <= paid <= min_fee(size + 2),
                    "the peer's payment of %d bytes paid the minimum fee (%d mirells)" % (size, paid))
        # The send page shows the balance the overview's report shows, from the same poll of the wallet.
        gui.wait_for_widgets(lambda w: w["labelBalance"]["text"] == "%.8f CORV" % FUNDING, "the balance shown",
                             window="OverviewPage")
        session.screenshot("send-page-first-start.png")

        wallet.exit()
        stored = read_settings(self.settings_path)
        assert_equal({key: stored.get(key) for key in FIRST_START}, FIRST_START, "the fee section's stored keys")

    def open_and_close_fee_section(self, widgets):
        """The collapsed line shows the fee in use beside "Choose..."; that opens the choice, Hide closes it again."""
        gui, session, wallet = self.gui, self.session, self.wallet
        assert_equal((widgets["buttonChooseFee"]["visible"], widgets["labelFeeMinimized"]["visible"]), (True, True),
                     "the collapsed line")
        assert_true(widgets["labelFeeMinimized"]["text"].endswith(" CORV/kB"),
                    "the fee in use shown: %r" % widgets["labelFeeMinimized"]["text"])
        wallet.click(widgets["buttonChooseFee"])
        opened = gui.wait_for_widgets(lambda w: w["frameFeeSelection"]["visible"], "the choice opened",
                                      window="SendCoinsDialog")
        assert_equal((opened["buttonMinimizeFee"]["visible"], opened["buttonChooseFee"]["visible"]), (True, False),
                     "Hide instead of Choose...")
        session.screenshot("send-page-fee-open.png")
        wallet.click(opened["buttonMinimizeFee"])
        closed = gui.wait_for_widgets(lambda w: not w["frameFeeSelection"]["visible"], "the choice closed",
                                      window="SendCoinsDialog")
        assert_equal(closed["buttonChooseFee"]["visible"], True, "Choose... again")

    def custom_fee_start(self):
        """A stored custom fee without the radio keys, the selection shown and coin control on: the custom fee as a
        total at least, which a payment made on the page then pays."""
        gui, peer, session, wallet = self.gui, self.peer, self.session, self.wallet
        edit_settings(self.settings_path,
                      {"nTransactionFee": str(CUSTOM_FEE), "fFeeSectionMinimized": "false", COIN_CONTROL_KEY: "true"},
                      removed=("nFeeRadio", "nCustomFeeRadio"))
        for report in ("CorvaneGUI", "SendCoinsDialog", "SendCoinsEntry"):
            os.remove(gui.widget_report_path(report))
        wallet.start(self.args)
        wait_until(lambda: gui.rpc.getwalletinfo()["paytxfee"] == CUSTOM_FEE / COIN, timeout=30,
                   what="the custom fee as the pay-tx fee")

        session.key(wallet.window, "alt+2")
        widgets = gui.wait_for_widgets(lambda w: w["frameFeeSelection"]["visible"], "the fee section shown",
                                       window="SendCoinsDialog")
        assert_equal(widgets["buttonMinimizeFee"]["visible"], True, "Hide shown with the selection")
        assert_equal((widgets["radioSmartFee"]["checked"], widgets["radioCustomFee"]["checked"]), (False, True),
                     "the custom fee chosen")
        at_least = widgets["radioCustomAtLeast"]
        assert_equal((widgets["radioCustomPerKilobyte"]["checked"], at_least["checked"]), (False, True),
                     "a total at least")
        # Without chosen outputs "total at least" is shown but cannot be picked; it holds all the same.
        assert_equal((at_least["visible"], at_least["enabled"]), (True, False), "total at least shown, disabled")
        assert_equal(widgets["frameCoinControl"]["visible"], True, "coin control on")

        payee = peer.rpc.getnewaddress()
        wallet.fill_recipient(payee, PAYMENT)
        # The report may come before the page is painted; after the typing the screen shows it.
        session.screenshot("send-page-custom-fee.png")
        wallet.confirm_send()
        sent = [t for t in gui.rpc.listtransactions() if t["category"] == "send"]
        assert_equal([(t["address"], t["amount"]) for t in sent], [(payee, -float(PAYMENT))], "the payment sent")
        txid = sent[0]["txid"]
        transaction = gui.rpc.gettransaction(txid)
        size = len(transaction["hex"]) // 2
        assert_equal(transaction["fee"], -CUSTOM_FEE / COIN, "the fee paid")
        # Neither the minimum for its size nor the custom fee per kilobyte would pay as much: the total decided.
        for what, fee in (("the minimum", min_fee(size)), ("the custom fee per kilobyte", CUSTOM_FEE * size // 1000)):
            if fee >= CUSTOM_FEE:
                raise TestFailure("%s for %d bytes (%d mirells) is not below the custom total" % (what, size, fee))
        print("paid %d mirells for %d bytes, whose minimum is %d" % (CUSTOM_FEE, size, min_fee(size)))
        wait_until(lambda: txid in peer.rpc.getrawmempool(), timeout=60, what="the payment at the peer")
        assert_equal(peer.rpc.gettransaction(txid)["amount"], float(PAYMENT), "the peer's view of the payment")
        session.screenshot("sent.png")

        wallet.exit()
        stored = read_settings(self.settings_path)
        assert_equal({key: stored.get(key) for key in ("fFeeSectionMinimized", "nFeeRadio", "nCustomFeeRadio",
                                                       "nTransactionFee")},
                     {"fFeeSectionMinimized": "false", "nFeeRadio": "1", "nCustomFeeRadio": "1",
                      "nTransactionFee": str(CUSTOM_FEE)}, "the custom fee stored again")


if __name__ == "__main__":
    GuiSendFeeTest().main()
