#!/usr/bin/env python3
"""A payment made in corvane-qt's window while its node connects one block after another: the wallet holds the key
that the thousand-block fixture chain's coinbases pay and holds the first 200 blocks; then the rest arrive over
submitblock from a thread of the test while a person fills the send page, presses Send, waits out the countdown of
the confirmation's Yes and confirms. The preparation and the commit wait for the node's locks on the core thread:
the payment lands in the wallet and the memory pool exactly as asked, the page is left with one empty entry, the
node went on connecting blocks during the send, and once the whole chain is in the payment is still there, unspent
by anything else."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import BlockFeeder, Fixture, submit_blocks, write_wallet_holding_test_key  # noqa: E402
from test_framework.gui import MAX_TIP_AGE, GuiTestFramework, WalletWindow  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

CHAIN = "chain-pow1000"
# The blocks the wallet holds before the payment: the coinbases of the first of them are mature.
FIRST_BLOCKS = 200
# The pause between two blocks handed over during the send: the rest of the chain takes well beyond the send.
BLOCK_PAUSE_S = 0.02
AMOUNT = "12.5"


def sends(rpc):
    """The wallet's payments out; every block brings a coinbase of its own, so the whole list is read."""
    return [t for t in rpc.listtransactions("*", 100000) if t["category"] == "send"]


class GuiSendDuringBlocksTest(GuiTestFramework):
    def run_gui_test(self, session):
        chain = Fixture(self.options.srcdir, CHAIN)
        gui = session.add_node()
        gui.enable_widget_report()
        write_wallet_holding_test_key(gui)
        # The wallet's first coins come before the window: a plain corvaned on the same data directory takes the
        # first blocks.
        daemon = TestNode(gui.index, session.tmpdir, self.options.corvaned)
        daemon.start([MAX_TIP_AGE])
        daemon.wait_for_rpc()
        submit_blocks(daemon.rpc, chain, FIRST_BLOCKS)
        daemon.stop()

        wallet = WalletWindow(session, gui)
        wallet.start(("-server=1", "-staking=0", MAX_TIP_AGE))
        assert_true(gui.rpc.getbalance() > 0, "mature coinbases in the wallet")
        wallet.hide_sync_overlay()
        payee = gui.rpc.getnewaddress()

        session.key(wallet.window, "alt+2")
        gui.wait_for_widgets(lambda w: w["sendButton"]["visible"], "the send page", window="SendCoinsDialog")
        wallet.fill_recipient(payee, AMOUNT)
        feeder = BlockFeeder(gui, chain, FIRST_BLOCKS, BLOCK_PAUSE_S).start()
        try:
            wait_until(lambda: feeder.submitted > 0, timeout=60, what="the first block handed over")
            before = feeder.submitted
            wallet.confirm_send()
            wait_until(lambda: sends(gui.rpc), timeout=120, what="the payment in the wallet")
            during = feeder.submitted - before
        finally:
            feeder.stop(wait_for_end=True)
        print("blocks handed over during the send: %d" % during)
        assert_true(during > 0, "the node connected blocks while the payment was made")

        sent = sends(gui.rpc)
        assert_equal([(t["address"], t["amount"]) for t in sent], [(payee, -float(AMOUNT))], "the payment")
        txid = sent[0]["txid"]
        assert_true(txid in gui.rpc.getrawmempool(), "the payment in the memory pool")
        entry = gui.wait_for_widgets(lambda w: w["payTo"]["visible"], "the page after the send",
                                     window="SendCoinsEntry")
        assert_equal((entry["payTo"]["text"], entry["payAmount"]["text"]), ("", ""), "the page left empty")
        session.screenshot("sent.png")

        wait_until(lambda: gui.rpc.getblockcount() == chain.tip["height"], timeout=300, what="the whole chain")
        assert_equal(gui.rpc.gettransaction(txid)["confirmations"], 0, "the payment still waiting for a block")
        gui.rpc_stop()
        assert_equal(gui.wait_for_exit(timeout=60, expected_code=None), 0, "exit status")


if __name__ == "__main__":
    GuiSendDuringBlocksTest().main()
