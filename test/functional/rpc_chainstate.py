#!/usr/bin/env python3
"""Chain-state commands on two nodes that imported the same main chain: the chain summary, branch tips while a block
is invalidated and reconsidered, single unspent outputs in and out of the pool, the coin-set statistics against a
coin set python builds from the blocks, and the chain verification."""
import json
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import COINBASE_VALUE, TEST_ADDRESS, TEST_SCRIPT, parse_block, spend_hex  # noqa: E402
from test_framework.util import assert_equal, assert_rpc_error, assert_true  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"


def utxo_from_blocks(rpc):
    """{(txid, n): value} of the active chain, built from the raw blocks alone."""
    coins = {}
    for h in range(1, rpc.getblockcount() + 1):
        block = parse_block(bytes.fromhex(rpc.getblock(rpc.getblockhash(h), False)))
        for tx in block["tx"]:
            for i in tx["vin"]:
                coins.pop((i["txid"], i["vout"]), None)
            for n, out in enumerate(tx["vout"]):
                coins[(tx["txid"], n)] = out["value"]
    return coins


class ChainStateTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        self.main = Fixture(self.options.srcdir, "chain-main")
        for node in self.nodes:
            node.start([MAX_TIP_AGE, "-loadblock=" + self.main.path])
        for node in self.nodes:
            node.wait_for_tip(self.main.tip)
            node.wait_for_rpc()
        rpc = self.nodes[0].rpc
        self.check_info(rpc)
        self.check_coin_set()
        self.check_txout(rpc)
        self.check_tips(rpc)
        self.check_verify(rpc)
        for node in self.nodes:
            node.stop()

    def check_info(self, rpc):
        info = rpc.getblockchaininfo()
        assert_equal(list(info), ["chain", "blocks", "headers", "bestblockhash", "difficulty", "mediantime",
                                  "verificationprogress", "chainwork", "pruned", "softforks", "bip9_softforks"],
                     "keys without pruning")
        assert_equal((info["chain"], info["blocks"], info["headers"], info["bestblockhash"]),
                     ("regtest", 120, 120, self.main.tip["hash"]), "chain summary")
        assert_equal((info["pruned"], info["softforks"], info["bip9_softforks"]), (False, [], {}), "fixed keys")
        assert_equal(info["difficulty"], rpc.getdifficulty(), "difficulty object")

    def check_coin_set(self):
        stats = [node.rpc.gettxoutsetinfo() for node in self.nodes]
        assert_equal(stats[0], stats[1], "both nodes hold the same coin set")
        s = stats[0]
        assert_equal(list(s), ["height", "bestblock", "transactions", "txouts", "bytes_serialized",
                               "hash_serialized", "total_amount"], "keys")
        coins = utxo_from_blocks(self.nodes[0].rpc)
        total = sum(coins.values())
        assert_equal(Decimal(str(s["total_amount"])), Decimal(total) / 10 ** 8, "total amount summed from the blocks")
        raw = self.nodes[0].rpc.http(body=json.dumps({"method": "gettxoutsetinfo", "id": 1})).body
        assert_true(('"total_amount":%d.%08d' % divmod(total, 10 ** 8)) in raw, "written with eight decimals")
        assert_equal((s["height"], s["bestblock"]), (120, self.main.tip["hash"]), "best block")
        assert_equal(s["txouts"], len(coins), "unspent outputs")
        assert_equal(s["transactions"], len({txid for txid, _ in coins}), "transactions with unspent outputs")

    def check_txout(self, rpc):
        tip_coinbase = self.main.tip["txids"][0]
        out = rpc.gettxout(tip_coinbase, 0)
        assert_equal(list(out), ["bestblock", "confirmations", "value", "scriptPubKey", "version", "coinbase",
                                 "coinstake"], "keys")
        assert_equal((out["bestblock"], out["confirmations"], out["coinbase"], out["coinstake"], out["version"]),
                     (self.main.tip["hash"], 1, True, False, 1), "tip coinbase")
        assert_equal((out["scriptPubKey"]["hex"], out["scriptPubKey"]["addresses"]), (TEST_SCRIPT, [TEST_ADDRESS]),
                     "script")
        assert_equal(rpc.gettxout(self.main.block_at(100)["txids"][0], 0)["confirmations"], 21, "depth 21")
        spent = self.main.block_at(1)["txids"][0]
        for txid, n in ((spent, 0), (tip_coinbase, 1), (tip_coinbase, -1), ("11" * 32, 0), ("xyz", 0)):
            assert_equal(rpc.gettxout(txid, n), None, "no unspent output %s:%d" % (txid, n))

        # An output spent by a pool transaction is gone only when the pool counts.
        coinbase = self.main.block_at(50)["txids"][0]
        txid = rpc.sendrawtransaction(spend_hex(rpc, [(coinbase, 0)], {TEST_ADDRESS: COINBASE_VALUE - 100000}))
        assert_equal(rpc.gettxout(coinbase, 0), None, "spent in the pool")
        assert_equal(rpc.gettxout(coinbase, 0, False)["confirmations"], 71, "unspent in the chain")
        pool_out = rpc.gettxout(txid, 0)
        assert_equal((pool_out["confirmations"], pool_out["bestblock"], pool_out["coinbase"]),
                     (0, self.main.tip["hash"], False), "pool output")
        assert_equal(rpc.gettxout(txid, 0, False), None, "pool output without the pool")
        assert_rpc_error(-1, "JSON value is not a boolean as expected", rpc.gettxout, txid, 0, 1)
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.gettxout, txid, "0")

    def check_tips(self, rpc):
        assert_equal(rpc.getchaintips(), [{"height": 120, "hash": self.main.tip["hash"], "branchlen": 0,
                                           "status": "active"}], "one tip")
        below = self.main.block_at(119)["hash"]
        assert_equal(rpc.invalidateblock(self.main.tip["hash"]), None, "invalidateblock")
        assert_equal(rpc.getbestblockhash(), below, "tip stepped back")
        assert_equal(rpc.getchaintips(), [
            {"height": 120, "hash": self.main.tip["hash"], "branchlen": 1, "status": "invalid"},
            {"height": 119, "hash": below, "branchlen": 0, "status": "active"}], "invalid tip")
        assert_equal(rpc.gettxoutsetinfo()["height"], 119, "coin set follows")
        assert_equal(rpc.reconsiderblock(self.main.tip["hash"]), None, "reconsiderblock")
        assert_equal(rpc.getchaintips()[0]["status"], "active", "back")
        assert_equal(rpc.gettxoutsetinfo()["hash_serialized"], self.nodes[1].rpc.gettxoutsetinfo()["hash_serialized"],
                     "same coin set again")
        for fn in (rpc.invalidateblock, rpc.reconsiderblock):
            assert_rpc_error(-5, "Block not found", fn, "11" * 32)

    def check_verify(self, rpc):
        for args in ((), (4, 0), (9, 0), (0, 1), (3, -5)):
            assert_equal(rpc.verifychain(*args), True, "verifychain %r" % (args,))
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.verifychain, "3")


if __name__ == "__main__":
    ChainStateTest().main()
