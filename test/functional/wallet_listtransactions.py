#!/usr/bin/env python3
"""Wallet transaction listing: listtransactions pages through the newest entries (the coinbases of the wallet
chain's twelve blocks, a payment to a labelled address of the wallet's own, account moves) oldest first, for every
account or one; gettransaction, listsinceblock and abandontransaction with their errors; resendwallettransactions."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import WALLET_CHAIN, Fixture, submit_blocks, write_wallet_holding_key  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc_util import assert_rpc_error  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

MATURITY = 10
BLOCKS = MATURITY + 2
INT_MAX = 2 ** 31 - 1
ZERO_HASH = "0" * 64
MAX_TIP_AGE = "-maxtipage=4000000000"


class WalletListTransactionsTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        # The wallet holds the key that the fixture's coinbases pay, as an address of the default account.
        write_wallet_holding_key(node)
        # A large -maxtipage keeps the node out of initial download on the fixture's old tip.
        node.start(["-iknowaccountsarebroken=1", "-staking=0", MAX_TIP_AGE])
        node.wait_for_rpc()
        rpc = self.rpc = node.rpc

        assert_equal(rpc.listtransactions(), [], "an empty wallet lists nothing")
        self.hashes = submit_blocks(rpc, Fixture(self.options.srcdir, WALLET_CHAIN))
        assert_equal(len(self.hashes), BLOCKS, "the fixture's blocks")
        self.coinbases = [rpc.getblock(h)["tx"][0] for h in self.hashes]
        self.check_coinbases()

        own = rpc.getnewaddress("mine")
        self.payment = rpc.sendtoaddress(own, 7, "to myself")
        assert_equal(rpc.move("", "savings", 2, 0, "put away"), True)
        assert_equal(rpc.move("savings", "", 1), True)
        self.check_paging()
        self.check_accounts(own)
        self.check_gettransaction()
        self.check_sinceblock()
        self.check_abandon()
        node.stop()

    def check_coinbases(self):
        entries = self.rpc.listtransactions("*", 100)
        assert_equal([e["txid"] for e in entries], self.coinbases, "one entry per coinbase, oldest first")
        categories = [e["category"] for e in entries]
        assert_equal(categories, ["generate"] * 2 + ["immature"] * MATURITY, "the matured and the immature")
        assert_true(all(e["generated"] for e in entries), "generated")

    def check_paging(self):
        rpc = self.rpc
        full = rpc.listtransactions("*", INT_MAX)
        total = len(full)
        # 12 coinbases, the payment's send and receive, two moves of two entries each.
        assert_equal(total, BLOCKS + 2 + 4, "every entry")
        assert_equal([e["category"] for e in full[-6:]], ["receive", "send", "move", "move", "move", "move"],
                     "the newest entries: one transaction's receive before its send, then the moves")
        assert_equal(rpc.listtransactions(), full[-10:], "ten by default")
        for count, start in ((0, 0), (1, 0), (3, 2), (5, 5), (4, total - 2), (10, total), (5, total + 10),
                             (INT_MAX, 1), (INT_MAX, INT_MAX), (1, INT_MAX)):
            first = max(0, total - start - count)
            last = max(0, total - start)
            assert_equal(rpc.listtransactions("*", count, start), full[first:last], "count %d from %d" % (count, start))

        assert_rpc_error(-8, "Negative count", rpc.listtransactions, "*", -1)
        assert_rpc_error(-8, "Negative from", rpc.listtransactions, "*", 1, -1)
        assert_rpc_error(-8, "Negative count", rpc.listtransactions, "*", -1, -1)
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.listtransactions, "*", "1")
        assert_rpc_error(-1, "JSON integer out of range", rpc.listtransactions, "*", 2 ** 31)
        assert_rpc_error(-1, "JSON value is not a string as expected", rpc.listtransactions, 1)
        assert_rpc_error(-1, "JSON value is not a boolean as expected", rpc.listtransactions, "*", 1, 0, 1)

    def check_accounts(self, own):
        rpc = self.rpc
        mine = rpc.listtransactions("mine")
        assert_equal([(e["category"], e["amount"], e["address"]) for e in mine], [("receive", 7.0, own)],
                     "the receipt at the labelled address")
        savings = rpc.listtransactions("savings")
        assert_equal([(e["category"], e["amount"], e["otheraccount"]) for e in savings],
                     [("move", 2.0, ""), ("move", -1.0, "")], "the moves of the account")
        assert_equal(savings[0]["comment"], "put away", "the move's comment")
        default = rpc.listtransactions("", 100)
        send = [e for e in default if e["category"] == "send"]
        assert_equal(len(send), 1, "the payment was sent from the default account")
        assert_equal((send[0]["amount"], send[0]["label"], send[0]["comment"]), (-7.0, "mine", "to myself"),
                     "the send entry")
        assert_equal(send[0]["abandoned"], False, "not abandoned")
        assert_true(send[0]["fee"] < 0, "with its fee")

    def check_gettransaction(self):
        rpc = self.rpc
        tx = rpc.gettransaction(self.payment)
        assert_equal(tx["amount"], 0.0, "a payment to oneself moves nothing but the fee")
        assert_true(tx["fee"] < 0, "the fee")
        assert_equal([(d["category"], d["amount"]) for d in tx["details"]], [("send", -7.0), ("receive", 7.0)],
                     "details in creation order")
        assert_true("confirmations" not in tx["details"][0], "details are short")
        assert_equal(rpc.decoderawtransaction(tx["hex"])["txid"], self.payment, "the raw form")
        coinbase = rpc.gettransaction(self.coinbases[-1])
        assert_true("fee" not in coinbase, "a receipt has no fee")
        assert_equal((coinbase["confirmations"], coinbase["blockhash"], coinbase["blockindex"]),
                     (1, self.hashes[-1], 0), "the block of the newest coinbase")
        for bad in ("nothex", self.payment[:-1] + "x", ZERO_HASH):
            assert_rpc_error(-5, "Invalid or non-wallet transaction id", rpc.gettransaction, bad)

    def check_sinceblock(self):
        rpc = self.rpc
        tip = rpc.getbestblockhash()
        everything = rpc.listsinceblock()
        assert_equal(everything["lastblock"], tip, "the tip")
        assert_equal(len(everything["transactions"]), BLOCKS + 2, "every transaction entry")
        since = rpc.listsinceblock(self.hashes[-3])
        txids = sorted(set(e["txid"] for e in since["transactions"]))
        assert_equal(txids, sorted(self.coinbases[-2:] + [self.payment]), "the younger blocks and the pool")
        assert_equal(rpc.listsinceblock(tip, 3)["lastblock"], self.hashes[-3], "three confirmations back")
        assert_equal(rpc.listsinceblock(tip, 1000)["lastblock"], ZERO_HASH, "beyond the chain")
        assert_equal(len(rpc.listsinceblock("unknown")["transactions"]), BLOCKS + 2, "an unknown block is omitted")
        assert_rpc_error(-8, "Invalid parameter", rpc.listsinceblock, tip, 0)

    def check_abandon(self):
        rpc = self.rpc
        assert_rpc_error(-5, "Transaction not eligible for abandonment", rpc.abandontransaction, self.coinbases[0])
        assert_rpc_error(-5, "Transaction not eligible for abandonment", rpc.abandontransaction, self.payment)
        assert_rpc_error(-5, "Invalid or non-wallet transaction id", rpc.abandontransaction, ZERO_HASH)
        assert_equal(rpc.resendwallettransactions(), [self.payment], "the unconfirmed payment is relayed again")


if __name__ == "__main__":
    WalletListTransactionsTest().main()
