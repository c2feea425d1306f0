#!/usr/bin/env python3
"""Sending: a node whose wallet holds one mature coinbase (the first eleven blocks of the wallet chain) pays a second
node with sendtoaddress, sendmany (with the fee taken from one output) and sendfrom; it burns coins into data
outputs; the second node sees every payment, first in its pool and then confirmed; every argument error answers
with its exact code and text."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import WALLET_CHAIN, Fixture, submit_blocks, write_wallet_holding_key  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import TEST_SECRET, Key  # noqa: E402
from test_framework.miner import mine_blocks  # noqa: E402
from test_framework.rpc_util import assert_rpc_error  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

MATURITY = 10
SUBSIDY = 5420.0
NOT_STRING = "JSON value is not a string as expected"
MAX_TIP_AGE = "-maxtipage=4000000000"


def connect_to(node):
    return "-connect=127.0.0.1:%d" % node.p2p_port


class WalletSendTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        a, b = self.nodes
        # The first node's wallet holds the key that the fixture's coinbases pay.
        write_wallet_holding_key(a)
        # getblocktemplate refuses work while the tip (the fixture's is old) is older than -maxtipage, and a node
        # in initial download takes no transactions from its peers.
        a.start([MAX_TIP_AGE])
        a.wait_for_rpc()
        b.start([MAX_TIP_AGE, connect_to(a)])
        b.wait_for_rpc()
        self.a, self.b = a.rpc, b.rpc
        wait_until(lambda: len(self.a.getpeerinfo()) == 1, timeout=300, what="the nodes connected")

        submit_blocks(self.a, Fixture(self.options.srcdir, WALLET_CHAIN), MATURITY + 1)
        wait_until(lambda: self.b.getblockcount() == MATURITY + 1, timeout=300, what="the second node's chain")
        assert_equal(self.a.getbalance(), SUBSIDY, "one mature coinbase")

        self.check_errors()
        self.check_payments()
        self.check_burns()
        self.check_fee_rate()
        b.stop()
        a.stop()

    def check_errors(self):
        a = self.a
        there = self.b.getnewaddress()
        foreign = Key(TEST_SECRET).address()
        assert_rpc_error(-5, "Invalid address", a.sendtoaddress, "nothing", 1)
        assert_rpc_error(-3, "Invalid amount", a.sendtoaddress, there, 0)
        assert_rpc_error(-3, "Amount out of range", a.sendtoaddress, there, -1)
        assert_rpc_error(-6, "Insufficient funds", a.sendtoaddress, there, SUBSIDY + 1)
        assert_rpc_error(-1, NOT_STRING, a.sendtoaddress, there, 1, 5)
        assert_rpc_error(-1, "JSON value is not a boolean as expected", a.sendtoaddress, there, 1, "", "", "yes")

        assert_rpc_error(-11, "Invalid account name", a.sendfrom, "*", there, 1)
        assert_rpc_error(-5, "Invalid Corvane address", a.sendfrom, "", "nothing", 1)
        assert_rpc_error(-1, "JSON value is not an integer as expected", a.sendfrom, "", there, 1, "1")
        assert_rpc_error(-6, "Account has insufficient funds", a.sendfrom, "nobody", there, 1)

        assert_rpc_error(-1, "JSON value is not an object as expected", a.sendmany, "", [there])
        assert_rpc_error(-5, "Invalid Corvane address: nothing", a.sendmany, "", {there: 1, "nothing": 1})
        # The same destination twice: a JSON object with a repeated key, which the node reads as two keys.
        body = '{"method": "sendmany", "params": ["", {"%s": 1, "%s": 2}], "id": 1}' % (there, there)
        error = a.http(body=body).json()["error"]
        assert_equal((error["code"], error["message"]), (-8, "Invalid parameter, duplicated address: " + there),
                     "a repeated destination")
        assert_rpc_error(-3, "Amount out of range", a.sendmany, "", {there: 1, foreign: -1})
        assert_rpc_error(-1, "JSON value is not an array as expected", a.sendmany, "", {there: 1}, 1, "", there)
        assert_rpc_error(-1, NOT_STRING, a.sendmany, "", {there: 1}, 1, "", [5])
        assert_rpc_error(-6, "Transaction amounts must be positive", a.sendmany, "", {})
        assert_rpc_error(-6, "Account has insufficient funds", a.sendmany, "", {there: SUBSIDY + 1})
        assert_rpc_error(-3, "Amount out of range", a.sendmany, "",
                         {self.b.getnewaddress(): "9999999999" for _ in range(10)})

        assert_rpc_error(-8, "Invalid amount", a.burn, 0)
        assert_rpc_error(-3, "Amount out of range", a.burn, -1)
        assert_rpc_error(-8, "data must be hexadecimal string (not 'abc')", a.burn, 1, "abc")
        # The data is read before the amount.
        assert_rpc_error(-8, "data must be hexadecimal string (not 'zz')", a.burn, "x", "zz")
        assert_rpc_error(-1, "burn <amount> [hex string]\n<amount> is a real and is rounded to the nearest "
                             "0.00000001", a.burn)
        assert_rpc_error(-3, "Invalid amount", a.settxfee, 0)
        assert_rpc_error(-3, "Amount out of range", a.settxfee, -1)

    def check_payments(self):
        a, b = self.a, self.b
        one, two, three = b.getnewaddress(), b.getnewaddress(), b.getnewaddress()
        sent = a.sendtoaddress(one, 10, "for one", "Bob")
        tx = a.gettransaction(sent)
        assert_equal(tx["comment"], "for one", "the comment note")
        assert_equal(tx["to"], "Bob", "the to note")
        assert_equal(tx["amount"], -10.0, "minus the amount paid to others")
        assert_true(tx["fee"] < 0, "a payment shows a negative fee")
        plain = a.sendtoaddress(one, 1, "")
        assert_true("comment" not in a.gettransaction(plain), "an empty comment is not stored")

        many = a.sendmany("", {two: 2, three: 3}, 1, "many", [three, "not-a-key"])
        tx = a.gettransaction(many)
        assert_equal(tx["comment"], "many", "the sendmany comment")
        fee = -tx["fee"]
        assert_true(fee > 0, "a fee was paid")
        assert_equal(tx["amount"], -5.0 + fee, "the fee came out of the third output")

        for txid in (sent, plain, many):
            wait_until(lambda: txid in b.getrawmempool(), timeout=300, what="the payment at the second node")
        assert_equal(b.getunconfirmedbalance(), 16.0 - fee, "seen unconfirmed")
        mine_blocks(a, 1, a.getnewaddress())
        wait_until(lambda: b.getblockcount() == a.getblockcount(), timeout=300, what="the block at the second node")
        assert_equal(b.getbalance(), 16.0 - fee, "confirmed at the second node")
        assert_equal(b.getreceivedbyaddress(one), 11.0, "both payments to one")
        assert_equal(b.getreceivedbyaddress(two), 2.0, "the full amount")
        assert_equal(b.getreceivedbyaddress(three), 3.0 - fee, "the amount less the fee")
        received = [(e["address"], e["amount"]) for e in b.listtransactions() if e["category"] == "receive"]
        assert_equal(sorted(received), sorted([(one, 10.0), (one, 1.0), (two, 2.0), (three, 3.0 - fee)]),
                     "the second node lists the receipts")

        # sendfrom pays out of the default account, which the mined coins credit.
        fromed = a.sendfrom("", one, 4, 1, "from", "Bob again")
        wait_until(lambda: fromed in b.getrawmempool(), timeout=300, what="the sendfrom payment")
        assert_equal(a.gettransaction(fromed)["to"], "Bob again", "sendfrom's to note")

    def check_burns(self):
        a = self.a
        for data, script in (("", "6a00"), ("ab" * 3, "6a03" + "ab" * 3), ("cd" * 76, "6a4c4c" + "cd" * 76)):
            txid = a.burn(1, data)
            tx = a.decoderawtransaction(a.gettransaction(txid)["hex"])
            burned = [o for o in tx["vout"] if o["scriptPubKey"]["hex"] == script]
            assert_equal(len(burned), 1, "one burn output %s" % script)
            assert_equal(burned[0]["value"], 1.0, "the burned amount")
        txid = a.burn("0.5")
        tx = a.decoderawtransaction(a.gettransaction(txid)["hex"])
        assert_equal([o["value"] for o in tx["vout"] if o["scriptPubKey"]["hex"] == "6a"], [0.5], "a bare OP_RETURN")
        wait_until(lambda: txid in self.b.getrawmempool(), timeout=300, what="the burn at the second node")

    def check_fee_rate(self):
        a = self.a
        assert_equal(a.settxfee("0.001"), True)
        assert_equal(a.getwalletinfo()["paytxfee"], 0.001, "the fee rate per kB")


if __name__ == "__main__":
    WalletSendTest().main()
