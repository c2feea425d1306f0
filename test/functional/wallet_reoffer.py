#!/usr/bin/env python3
"""A payment committed just before a kill goes out again once the restarted node has caught up.

The paying node is handed the wallet chain's twelve blocks and keeps their index and coins in memory only (it writes
them at most once an hour, and nothing asks for a flush), pays out of the coinbases of heights 1 and 2 and is
killed. It comes back at genesis: its start-up offer of the payment to the memory pool fails, as the coins it spends
are in blocks it no longer has. A peer that holds the blocks then connects; once the node has fetched them again,
the payment is back in its memory pool, reaches the peer, and counts in the balance again. Run both with a node in
initial download until it has caught up (mock time near the fixture's tip) and with one that is out of it all along
(a large -maxtipage), where the peer is heard before its headers and the offer must wait for the blocks."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import WALLET_CHAIN, Fixture, submit_blocks, write_wallet_holding_key  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import TEST_SECRET, Key  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

SUBSIDY = 5420.0
# More than one coinbase: the payment spends those of heights 1 and 2, both in the blocks the kill takes away.
AMOUNT = 6000
OFFERED_AGAIN = "ReofferOnceCaughtUp: offered"


class WalletReofferTest(CorvaneTestFramework):
    num_nodes = 4

    def run_test(self):
        chain = Fixture(self.options.srcdir, WALLET_CHAIN)
        cases = [
            # The default -maxtipage (a day) against a clock a minute past the fixture's tip: genesis is years old.
            ("in initial download until caught up", ["-mocktime=%d" % (chain.tip["time"] + 60)]),
            ("out of initial download all along", ["-maxtipage=4000000000"]),
        ]
        for i, (name, options) in enumerate(cases):
            self.check_case(name, options, chain, self.nodes[2 * i], self.nodes[2 * i + 1])

    def check_case(self, name, options, chain, payer, peer):
        write_wallet_holding_key(payer)
        payer.start(options)
        payer.wait_for_rpc()
        submit_blocks(payer.rpc, chain)
        assert_equal(payer.rpc.getbalance(), 2 * SUBSIDY, "%s: two mature coinbases" % name)
        txid = payer.rpc.sendtoaddress(Key(TEST_SECRET).address(), AMOUNT)
        fee = -payer.rpc.gettransaction(txid)["fee"]
        change = 2 * SUBSIDY - AMOUNT - fee
        assert_equal(payer.rpc.getbalance(), change, "%s: the change before the kill" % name)
        payer.kill()

        payer.start(options)
        assert_true(payer.wait_for_startup(60), "%s: the restarted node ends its start-up" % name)
        payer.wait_for_rpc()
        assert_equal(payer.rpc.getblockcount(), 0, "%s: the kill took the blocks away" % name)
        assert_equal(payer.rpc.getrawmempool(), [], "%s: the start-up offer failed" % name)
        assert_equal(payer.rpc.getbalance(), 0.0, "%s: nothing counts before the blocks are back" % name)

        # Connected only now, so that the start-up offer surely came first.
        peer.start(options + ["-loadblock=" + chain.path])
        peer.wait_for_tip(chain.tip)
        peer.wait_for_rpc()
        peer.rpc.addnode("127.0.0.1:%d" % payer.p2p_port, "onetry")
        wait_until(lambda: payer.rpc.getblockcount() == chain.tip["height"], timeout=60,
                   what="%s: the payer fetches the blocks again" % name)
        wait_until(lambda: txid in payer.rpc.getrawmempool(), timeout=60,
                   what="%s: the payment in the payer's pool again" % name)
        wait_until(lambda: txid in peer.rpc.getrawmempool(), timeout=60, what="%s: the payment at the peer" % name)
        assert_equal(payer.rpc.getbalance(), change, "%s: the change counts again" % name)
        # Once, not on every pass of the send loop nor for every block.
        log = payer.log_since(payer.start_mark)
        assert_equal(log.count(OFFERED_AGAIN), 1, "%s: one offer after the catch-up" % name)
        assert_true("%s 1 unconfirmed transactions again at height %d\n" % (OFFERED_AGAIN, chain.tip["height"]) in log,
                    "%s: the offer waited for the last block" % name)
        peer.stop()
        payer.stop()


if __name__ == "__main__":
    WalletReofferTest().main()
