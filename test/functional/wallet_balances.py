#!/usr/bin/env python3
"""Wallet balances and received amounts: a payment from a foreign key into wallet addresses of three accounts shows
as unconfirmed, then, once mined, in every balance and received total at the depths each command counts;
listreceivedbyaddress and listreceivedbyaccount list addresses and accounts in their orders with the right keys;
amounts of addresses the wallet does not own are 0."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture, submit_blocks  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import TEST_SECRET, Key, b58check_decode  # noqa: E402
from test_framework.miner import mine_blocks  # noqa: E402
from test_framework.p2p import RawPeer  # noqa: E402
from test_framework.rpc_util import assert_rpc_error  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

MATURITY = 10
MAX_TIP_AGE = "-maxtipage=4000000000"


def book_order(addresses):
    return sorted(addresses, key=lambda a: b58check_decode(a)[1:])


class WalletBalancesTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        # getblocktemplate asks for a peer and a tip (the fixture's is old) within -maxtipage.
        node.start(["-iknowaccountsarebroken=1", MAX_TIP_AGE])
        node.wait_for_rpc()
        rpc = node.rpc
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        key = Key(TEST_SECRET)
        foreign = key.address()

        # The fixture's coinbases pay the test key, which the wallet does not hold; the first one is mature.
        hashes = submit_blocks(rpc, Fixture(self.options.srcdir, "chain-main"), MATURITY + 1)
        coinbase = rpc.getblock(hashes[0])["tx"][0]
        value = rpc.getrawtransaction(coinbase, 1)["vout"][0]["value"]

        self.alice = [rpc.getnewaddress("alice"), rpc.getnewaddress("alice")]
        self.bob = rpc.getnewaddress("bob")
        self.carol = rpc.getnewaddress("carol")
        outputs = {self.alice[0]: 10, self.alice[1]: 20, self.bob: 5, foreign: "%.8f" % (value - 35.01)}
        raw = rpc.createrawtransaction([{"txid": coinbase, "vout": 0}], outputs)
        signed = rpc.signrawtransaction(raw, [], [key.wif()])
        assert_true(signed["complete"], "the coinbase spend is signed")
        self.txid = rpc.sendrawtransaction(signed["hex"])

        self.check_unconfirmed(rpc, foreign)
        mine_blocks(rpc, 1, foreign)
        peer.close()
        self.check_confirmed(rpc, foreign)
        self.check_lists(rpc)
        node.stop()

    def check_unconfirmed(self, rpc, foreign):
        assert_equal(rpc.getunconfirmedbalance(), 35.0, "the payment waits in the pool")
        assert_equal(rpc.getbalance(), 0.0, "untrusted: not in the balance")
        assert_equal(rpc.getbalance("*", 0), 35.0, "counted from depth 0")
        assert_equal(rpc.getbalance("*"), 0.0, "but not with one confirmation asked")
        assert_equal(rpc.getreceivedbyaddress(self.alice[0], 0), 10.0, "received at depth 0")
        assert_equal(rpc.getreceivedbyaddress(self.alice[0]), 0.0, "not yet confirmed")
        assert_equal(rpc.listreceivedbyaddress(), [], "nothing confirmed yet")

    def check_confirmed(self, rpc, foreign):
        assert_equal(rpc.getunconfirmedbalance(), 0.0, "mined")
        assert_equal(rpc.getbalance(), 35.0, "the wallet's balance")
        assert_equal(rpc.getbalance("*", 1, True), 35.0, "all accounts")
        for account, amount in (("alice", 30.0), ("bob", 5.0), ("carol", 0.0), ("nobody", 0.0)):
            assert_equal(rpc.getbalance(account), amount, "balance of %s" % account)
            assert_equal(rpc.getreceivedbyaccount(account), amount, "received by %s" % account)
        assert_equal(rpc.getreceivedbyaccount("alice", 2), 0.0, "one confirmation only")
        assert_equal(rpc.getreceivedbyaddress(self.alice[1]), 20.0, "received by the address")
        # An address the wallet does not own is 0 before its minimum depth is even read.
        assert_equal(rpc.getreceivedbyaddress(foreign, "x"), 0.0, "a foreign address")
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.getreceivedbyaddress, self.bob, "x")
        assert_rpc_error(-5, "Invalid Corvane address", rpc.getreceivedbyaddress, "notanaddress")
        assert_rpc_error(-11, "Invalid account name", rpc.getreceivedbyaccount, "*")
        assert_rpc_error(-1, "JSON value is not a boolean as expected", rpc.getbalance, "*", 1, 1)
        accounts = rpc.listaccounts()
        for account, amount in (("alice", 30.0), ("bob", 5.0), ("carol", 0.0)):
            assert_equal(accounts[account], amount, "listaccounts %s" % account)
        assert_equal(list(accounts), sorted(accounts), "names in byte order")

    def check_lists(self, rpc):
        paid = {self.alice[0]: 10.0, self.alice[1]: 20.0, self.bob: 5.0}
        labels = {self.alice[0]: "alice", self.alice[1]: "alice", self.bob: "bob", self.carol: "carol"}

        def row(address):
            amount = paid.get(address, 0.0)
            return {"address": address, "account": labels[address], "amount": amount,
                    "confirmations": 1 if amount else 0, "label": labels[address],
                    "txids": [self.txid] if amount else []}

        assert_equal(rpc.listreceivedbyaddress(), [row(a) for a in book_order(paid)], "paid addresses")
        every = [e for e in rpc.listreceivedbyaddress(0, True) if e["address"] in labels]
        assert_equal(every, [row(a) for a in book_order(labels)], "with the empty ones")
        assert_equal(rpc.listreceivedbyaddress(2), [], "two confirmations asked")

        assert_equal(rpc.listreceivedbyaccount(), [
            {"account": "alice", "amount": 30.0, "confirmations": 1},
            {"account": "bob", "amount": 5.0, "confirmations": 1}], "per account, without a label")
        accounts = {e["account"]: e for e in rpc.listreceivedbyaccount(0, True)}
        assert_equal(accounts["carol"], {"account": "carol", "amount": 0.0, "confirmations": 0}, "an empty account")


if __name__ == "__main__":
    WalletBalancesTest().main()
