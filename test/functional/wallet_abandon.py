#!/usr/bin/env python3
"""Abandoning unconfirmed wallet transactions. A parent, its child and its grandchild, each paying the wallet's own
new address, wait unconfirmed outside the memory pool (a restart with -walletbroadcast=0 does not give them back to
it). abandontransaction of the parent marks all three abandoned: each is listed so, the coin the parent spent is
spendable again, the flag survives a restart, and abandoning again changes nothing. Transactions in the pool or in a
block are refused."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc_util import assert_rpc_error  # noqa: E402
from test_framework.txtools import COINBASE_VALUE, TEST_SECRET, corv  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402
from test_framework.walletfile import key_record, make_wallet_file  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
FEE = 100000
TEST_PUBKEY = bytes.fromhex("02cb0477f34bc8c34e93b4df1d446f7188804ff35526cb8630e6ea603d9cb11de4")
NOT_ELIGIBLE = "Transaction not eligible for abandonment"


class WalletAbandonTest(CorvaneTestFramework):
    num_nodes = 1

    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        node = self.nodes[0]
        os.makedirs(node.netdir, exist_ok=True)
        make_wallet_file(os.path.join(node.netdir, "wallet.dat"), [key_record(TEST_SECRET, TEST_PUBKEY)])
        node.start([MAX_TIP_AGE, "-loadblock=" + main.path])
        node.wait_for_tip(main.tip)
        node.wait_for_rpc()
        rpc = node.rpc

        balance_start = rpc.getbalance()
        # Each generation spends the one before it, signed with the wallet's own keys.
        coin = (main.block_at(50)["txids"][0], 0)
        value = COINBASE_VALUE
        family = []
        for _ in range(3):
            value -= FEE
            raw = rpc.createrawtransaction([{"txid": coin[0], "vout": coin[1]}], {rpc.getnewaddress(): corv(value)})
            signed = rpc.signrawtransaction(raw)
            assert_true(signed["complete"], "signed with the wallet's keys")
            coin = (rpc.sendrawtransaction(signed["hex"]), 0)
            family.append(coin[0])
        assert_equal(sorted(rpc.getrawmempool()), sorted(family), "all three in the pool")
        parent, child, grandchild = family
        assert_rpc_error(-5, NOT_ELIGIBLE, rpc.abandontransaction, parent)
        assert_rpc_error(-5, NOT_ELIGIBLE, rpc.abandontransaction, main.block_at(120)["txids"][0])

        node.stop()
        node.start([MAX_TIP_AGE, "-walletbroadcast=0"])
        node.wait_for_rpc()
        assert_equal(rpc.getrawmempool(), [], "nothing given back to the pool")
        for txid in family:
            assert_equal(rpc.gettransaction(txid)["confirmations"], 0, "%s waits unconfirmed" % txid)

        assert_equal(rpc.abandontransaction(parent), None)
        for txid in family:
            assert_equal(self.abandoned(rpc, txid), True, "%s is abandoned" % txid)
        # The parent's input is the wallet's again: the coinbase it spent counts in the balance once more.
        assert_equal(rpc.getbalance(), balance_start, "the balance as before the three were made")
        # Abandoning an abandoned transaction again changes nothing.
        assert_equal(rpc.abandontransaction(child), None)
        assert_equal([self.abandoned(rpc, t) for t in family], [True] * 3, "still all abandoned")

        node.stop()
        node.start([MAX_TIP_AGE])
        node.wait_for_rpc()
        assert_equal([self.abandoned(rpc, t) for t in family], [True] * 3, "abandoned after a restart")
        assert_equal(rpc.getrawmempool(), [], "abandoned transactions are not given back to the pool")
        node.stop()

    @staticmethod
    def abandoned(rpc, txid):
        entries = [e for e in rpc.listtransactions("*", 1000) if e["txid"] == txid and e["category"] == "send"]
        assert_true(entries, "a send entry for %s" % txid)
        flags = {e["abandoned"] for e in entries}
        assert_equal(len(flags), 1, "one flag for every entry of %s" % txid)
        return flags.pop()


if __name__ == "__main__":
    WalletAbandonTest().main()
