#!/usr/bin/env python3
"""Signing raw transactions with keys given in the call (no wallet) and submitting them: a 2-of-3 multisig spend
signed in two halves and merged, the per-input errors, the previous-output checks, and the pool's answers to
sendrawtransaction (high fees, repeats, confirmed transactions, missing inputs)."""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import (COINBASE_VALUE, TEST_ADDRESS, TEST_SCRIPT, TEST_SECRET, TEST_WIF, corv,  # noqa: E402
                                    hash160, multisig_script, p2sh_address, parse_tx, pubkey_of, spend_hex, wif)
from test_framework.util import assert_equal, assert_rpc_error, assert_true  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
FEE = 100000


class SigningTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.main = Fixture(self.options.srcdir, "chain-main")
        node.start([MAX_TIP_AGE, "-loadblock=" + self.main.path])
        node.wait_for_tip(self.main.tip)
        node.wait_for_rpc()
        rpc = node.rpc
        self.check_multisig(rpc)
        self.check_sign_errors(rpc)
        self.check_send(rpc)
        node.stop()

    def coinbase(self, height):
        return self.main.block_at(height)["txids"][0]

    def check_multisig(self, rpc):
        secrets = [TEST_SECRET, hashlib.sha256(b"second").digest(), hashlib.sha256(b"third").digest()]
        redeem = multisig_script(2, [pubkey_of(s) for s in secrets])
        address = p2sh_address(redeem)
        assert_equal(rpc.decodescript(redeem.hex())["p2sh"], address, "the node agrees on the script address")
        value = COINBASE_VALUE - FEE
        fund = rpc.sendrawtransaction(spend_hex(rpc, [(self.coinbase(41), 0)], {address: value}))

        raw = rpc.createrawtransaction([{"txid": fund, "vout": 0}], {TEST_ADDRESS: corv(value - FEE)})
        prevtxs = [{"txid": fund, "vout": 0, "scriptPubKey": "a914" + hash160(redeem).hex() + "87",
                    "redeemScript": redeem.hex(), "amount": corv(value)}]
        halves = [rpc.signrawtransaction(raw, prevtxs, [wif(s)]) for s in secrets[1:]]
        for half in halves:
            assert_equal((half["complete"], len(half["errors"])), (False, 1), "one signature is not enough")
            assert_equal(half["errors"][0]["txid"], fund, "the error names the input")
        # The two copies back to back; no key is needed to merge them.
        merged = rpc.signrawtransaction(halves[0]["hex"] + halves[1]["hex"], prevtxs, [])
        assert_equal((merged["complete"], "errors" in merged), (True, False), "merged")
        script_sig = parse_tx(bytes.fromhex(merged["hex"]))["vin"][0]["scriptSig"]
        assert_true(script_sig.endswith(bytes([len(redeem)]) + redeem) if len(redeem) < 76 else
                    script_sig.endswith(redeem), "the redeem script is pushed last")
        txid = rpc.sendrawtransaction(merged["hex"])
        assert_equal(rpc.getrawmempool().count(txid), 1, "the multisig spend enters the pool")

    def check_sign_errors(self, rpc):
        unknown = "cc" * 32
        raw = rpc.createrawtransaction([{"txid": unknown, "vout": 0}, {"txid": unknown, "vout": 1}],
                                       {TEST_ADDRESS: 1})
        r = rpc.signrawtransaction(raw, None, [TEST_WIF])
        assert_equal((r["hex"], r["complete"]), (raw, False), "nothing to sign")
        assert_equal([(e["vout"], e["error"], e["scriptSig"], e["sequence"]) for e in r["errors"]],
                     [(0, "Input not found or already spent", "", 4294967295),
                      (1, "Input not found or already spent", "", 4294967295)], "one error per input")
        assert_equal(list(r["errors"][0]), ["txid", "vout", "scriptSig", "sequence", "error"], "error keys")
        r = rpc.signrawtransaction(rpc.createrawtransaction([], {TEST_ADDRESS: 1}))
        assert_equal((r["complete"], "errors" in r), (True, False), "no inputs")

        # A previous output the node knows must be given with its own script.
        cb = self.coinbase(42)
        other_script = "76a914" + "00" * 20 + "88ac"
        spend = rpc.createrawtransaction([{"txid": cb, "vout": 0}], {TEST_ADDRESS: 1})
        message = ("Previous output scriptPubKey mismatch:\nOP_DUP OP_HASH160 %s OP_EQUALVERIFY OP_CHECKSIG\nvs:\n"
                   "OP_DUP OP_HASH160 %s OP_EQUALVERIFY OP_CHECKSIG" % (TEST_SCRIPT[6:46], "00" * 20))
        assert_rpc_error(-22, message, rpc.signrawtransaction, spend,
                         [{"txid": cb, "vout": 0, "scriptPubKey": other_script}], [TEST_WIF])
        same = rpc.signrawtransaction(spend, [{"txid": cb, "vout": 0, "scriptPubKey": TEST_SCRIPT,
                                               "amount": corv(COINBASE_VALUE)}], [TEST_WIF])
        assert_equal(same["complete"], True, "the same script is accepted")

        p2sh = "a914" + "11" * 20 + "87"
        cases = [
            (("zz",), -8, "argument 1 must be hexadecimal string (not 'zz')"),
            (("00",), -22, "TX decode failed"),
            ((spend + "00",), -22, "TX decode failed"),
            ((1,), -3, "Expected type string, got number"),
            ((spend, {}), -3, "Expected type array, got object"),
            ((spend, [1]), -22, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}"),
            ((spend, [{"txid": cb, "scriptPubKey": TEST_SCRIPT}]), -3, "Missing vout"),
            ((spend, [{"txid": cb, "vout": "0", "scriptPubKey": TEST_SCRIPT}]), -3,
             "Expected type number for vout, got string"),
            ((spend, [{"txid": cb, "vout": -1, "scriptPubKey": TEST_SCRIPT}]), -22, "vout must be positive"),
            ((spend, [{"txid": "xx", "vout": 0, "scriptPubKey": TEST_SCRIPT}]), -8,
             "txid must be hexadecimal string (not 'xx')"),
            ((spend, [{"txid": cb, "vout": 0, "scriptPubKey": TEST_SCRIPT, "amount": 0}]), -3, "Invalid amount"),
            ((spend, [{"txid": cb, "vout": 0, "scriptPubKey": TEST_SCRIPT, "amount": "1e11"}]), -3,
             "Amount out of range"),
            ((spend, [{"txid": unknown, "vout": 5, "scriptPubKey": p2sh}], [TEST_WIF]), -3, "Missing redeemScript"),
            ((spend, None, ["notakey"]), -5, "Invalid private key"),
            ((spend, None, [5]), -1, "JSON value is not a string as expected"),
            ((spend, None, [TEST_WIF], "all"), -8, "Invalid sighash param"),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.signrawtransaction, *args)
        # Without keys the redeem script is not asked for.
        r = rpc.signrawtransaction(spend, [{"txid": unknown, "vout": 5, "scriptPubKey": p2sh}])
        assert_equal(r["complete"], False, "no keys, no redeem script needed")

        # SINGLE signs an input only where an output of its index exists.
        two_in = rpc.createrawtransaction([{"txid": self.coinbase(43), "vout": 0},
                                           {"txid": self.coinbase(44), "vout": 0}], {TEST_ADDRESS: 1})
        r = rpc.signrawtransaction(two_in, None, [TEST_WIF], "SINGLE")
        assert_equal([e["vout"] for e in r["errors"]] + [e["txid"] for e in r["errors"]],
                     [0, self.coinbase(44)], "the second input stays unsigned")
        for name in ("ALL|ANYONECANPAY", "NONE", "NONE|ANYONECANPAY", "SINGLE|ANYONECANPAY"):
            r = rpc.signrawtransaction(spend, None, [TEST_WIF], name)
            assert_equal(r["complete"], True, name)

    def check_send(self, rpc):
        high = spend_hex(rpc, [(self.coinbase(45), 0)], {TEST_ADDRESS: COINBASE_VALUE - 2 * 10 ** 8})
        assert_rpc_error(-26, "256: absurdly-high-fee", rpc.sendrawtransaction, high)
        assert_rpc_error(-3, "Expected type bool, got number", rpc.sendrawtransaction, high, 1)
        txid = rpc.sendrawtransaction(high, True)
        assert_equal(txid, parse_tx(bytes.fromhex(high))["txid"], "accepted with high fees allowed")
        assert_equal(rpc.sendrawtransaction(high), txid, "a pool transaction is sent again without error")

        # A confirmed transaction with an unspent output (the split at height 120 keeps output 1).
        confirmed = rpc.getrawtransaction(self.main.tip["txids"][1])
        assert_rpc_error(-27, "transaction already in block chain", rpc.sendrawtransaction, confirmed)
        missing = rpc.createrawtransaction([{"txid": "dd" * 32, "vout": 0}], {TEST_ADDRESS: 1})
        assert_rpc_error(-25, "Missing inputs", rpc.sendrawtransaction, missing)
        assert_rpc_error(-22, "TX decode failed", rpc.sendrawtransaction, "00")
        # Spending what the pool already spends is a conflict.
        double = spend_hex(rpc, [(self.coinbase(45), 0)], {TEST_ADDRESS: COINBASE_VALUE - FEE})
        assert_rpc_error(-26, "258: txn-mempool-conflict", rpc.sendrawtransaction, double)


if __name__ == "__main__":
    SigningTest().main()
