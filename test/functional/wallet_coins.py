#!/usr/bin/env python3
"""Wallet coins: the fixture chain's coins enter the wallet with the test key; listunspent lists them with their
scripts and filters by address; lockunspent hides and restores them, listlockunspent shows the locked set in its own
order; fundrawtransaction completes a transaction that signrawtransaction signs and sendrawtransaction relays, and
refuses bad transactions and options with the exact errors."""
import os
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import Key, b58check_decode  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.txtools import COIN, TEST_ADDRESS, TEST_SCRIPT, TEST_WIF, parse_tx, serialize_tx  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"


def mirells(value):
    return int(Decimal(str(value)) * COIN)


def outpoints(entries):
    return sorted((e["txid"], e["vout"]) for e in entries)


class WalletCoinsTest(CorvaneTestFramework):
    num_nodes = 1

    def run_test(self):
        node = self.nodes[0]
        main = Fixture(self.options.srcdir, "chain-main")
        node.start([MAX_TIP_AGE, "-loadblock=" + main.path])
        node.wait_for_tip(main.tip)
        node.wait_for_rpc()
        rpc = node.rpc
        assert_equal(rpc.listunspent(), [], "an empty wallet has no coins")
        rpc.importprivkey(TEST_WIF, "test")

        self.check_listunspent(rpc)
        self.check_locks(rpc)
        self.check_funding(rpc)
        node.stop()

        # Locks live in memory only.
        node.start([MAX_TIP_AGE, "-usecashaddr=1"])
        node.wait_for_rpc()
        rpc = node.rpc
        assert_equal(rpc.listlockunspent(), [], "no lock survives a restart")

        # One destination in its two written forms is a duplicate.
        cash = rpc.getnewaddress()
        raw = b58check_decode(rpc.dumpprivkey(cash))
        legacy = Key(raw[1:33], compressed=len(raw) == 34).address()
        assert_true(cash != legacy, "two forms")
        assert_rpc_error(-8, "Invalid parameter, duplicated address: " + legacy, rpc.listunspent, 1, 2, [cash, legacy])
        node.stop()

    def check_listunspent(self, rpc):
        coins = rpc.listunspent()
        assert_true(len(coins) > 50, "the mature coins of the test key are listed")
        for coin in coins:
            assert_equal(list(coin), ["txid", "vout", "address", "account", "scriptPubKey", "amount",
                                      "confirmations", "spendable", "solvable"], "keys in order")
            assert_equal((coin["address"], coin["account"], coin["scriptPubKey"], coin["spendable"],
                          coin["solvable"]), (TEST_ADDRESS, "test", TEST_SCRIPT, True, True), "the test key's coin")
            assert_true(coin["confirmations"] >= 1, "confirmed only by default")
        assert_equal(outpoints(rpc.listunspent(1, 9999999, [])), outpoints(coins), "an empty filter filters nothing")
        assert_equal(outpoints(rpc.listunspent(1, 9999999, [TEST_ADDRESS])), outpoints(coins), "own address")
        assert_equal(rpc.listunspent(1, 9999999, [rpc.getnewaddress()]), [], "an address without coins")
        deep = [c for c in coins if c["confirmations"] >= 100]
        assert_equal(outpoints(rpc.listunspent(100)), outpoints(deep), "minconf")
        assert_equal(outpoints(rpc.listunspent(-5, 99)), outpoints([c for c in coins if c["confirmations"] <= 99]),
                     "a negative minconf lists like 0")

        cases = [
            (("1",), -3, "Expected type number, got string"),
            ((1, 2, "x"), -3, "Expected type array, got string"),
            ((1, 2, ["nonsense"]), -5, "Invalid Corvane address: nonsense"),
            ((1, 2, [TEST_ADDRESS, TEST_ADDRESS]), -8, "Invalid parameter, duplicated address: " + TEST_ADDRESS),
            ((1, 2, [5]), -1, "JSON value is not a string as expected"),
            ((2 ** 31,), -1, "JSON integer out of range"),
            ((1, 2, [], 4), -1, help_text_of("listunspent ( minconf maxconf  [\"address\",...] )")),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.listunspent, *args)

    def check_locks(self, rpc):
        coins = rpc.listunspent()
        first, second = coins[0], coins[1]
        locked = [{"txid": first["txid"], "vout": first["vout"]}, {"txid": second["txid"], "vout": second["vout"]}]
        assert_equal(rpc.lockunspent(False), True, "lock without outputs")
        assert_equal(rpc.listlockunspent(), [], "locks nothing")
        assert_equal(rpc.lockunspent(False, locked), True, "lock two")
        assert_equal(outpoints(rpc.listunspent()), outpoints(coins[2:]), "locked coins are not listed")
        # The locked set is ordered by the hash's stored bytes, the reverse of the displayed text.
        want = sorted(locked, key=lambda o: (bytes.fromhex(o["txid"])[::-1], o["vout"]))
        assert_equal(rpc.listlockunspent(), want, "the locked set in its order")
        assert_equal(rpc.getbalance(), rpc.getbalance(), "balance readable while locked")

        assert_equal(rpc.lockunspent(True, locked[:1]), True, "unlock one")
        assert_equal(outpoints(rpc.listunspent()), outpoints(coins[:1] + coins[2:]), "it is listed again")
        assert_equal(rpc.lockunspent(False, [{"txid": "ab", "vout": 0, "other": 1}]), True, "short hex is a number")
        assert_true({"txid": "0" * 62 + "ab", "vout": 0} in rpc.listlockunspent(), "read as the number 0xab")
        assert_equal(rpc.lockunspent(True), True, "unlock everything")
        assert_equal(rpc.listlockunspent(), [], "nothing locked")
        assert_equal(outpoints(rpc.listunspent()), outpoints(coins), "every coin back")

        txid = first["txid"]
        cases = [
            ((), -1, help_text_of("lockunspent unlock ([{\"txid\":\"txid\",\"vout\":n},...])")),
            (("true",), -3, "Expected type bool, got string"),
            ((False, {}), -3, "Expected type array, got object"),
            ((False, [1]), -8, "Invalid parameter, expected object"),
            ((False, [{"vout": 0}]), -3, "Missing txid"),
            ((False, [{"txid": txid}]), -3, "Missing vout"),
            ((False, [{"txid": txid, "vout": "0"}]), -3, "Expected type number for vout, got string"),
            ((False, [{"txid": "zz", "vout": 0}]), -8, "Invalid parameter, expected hex txid"),
            ((False, [{"txid": "abc", "vout": 0}]), -8, "Invalid parameter, expected hex txid"),
            ((False, [{"txid": txid, "vout": -1}]), -8, "Invalid parameter, vout must be positive"),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.lockunspent, *args)
        # An error part-way leaves the earlier elements locked.
        assert_rpc_error(-8, "Invalid parameter, expected object", rpc.lockunspent, False, [locked[0], 1])
        assert_equal(rpc.listlockunspent(), locked[:1], "the element before the error stays locked")
        rpc.lockunspent(True)
        assert_rpc_error(-1, help_text_of("listlockunspent"), rpc.listlockunspent, 1)

    def check_funding(self, rpc):
        dest = rpc.getnewaddress()
        raw = rpc.createrawtransaction([], {dest: "1.5"})
        funded = rpc.fundrawtransaction(raw)
        assert_equal(list(funded), ["hex", "changepos", "fee"], "result keys in order")
        tx = parse_tx(bytes.fromhex(funded["hex"]))
        assert_true(len(tx["vin"]) >= 1 and all(i["scriptSig"] == b"" for i in tx["vin"]), "unsigned inputs added")
        assert_true(funded["changepos"] in (0, 1) and len(tx["vout"]) == 2, "one change output")
        pay = tx["vout"][1 - funded["changepos"]]
        assert_equal(pay["value"], 150000000, "the payment kept")
        assert_true(mirells(funded["fee"]) > 0, "a fee")
        spent = [(i["txid"], i["vout"]) for i in tx["vin"]]
        value_in = sum(mirells(c["amount"]) for c in rpc.listunspent() if (c["txid"], c["vout"]) in spent)
        assert_equal(value_in - sum(o["value"] for o in tx["vout"]), mirells(funded["fee"]), "the fee reported")

        # With no keys given, signrawtransaction signs with the wallet's, which hold the test key; given keys sign
        # the same transaction alike (the signatures are deterministic).
        signed = rpc.signrawtransaction(funded["hex"])
        assert_true(signed["complete"], "the funded transaction signs from the wallet")
        assert_equal(rpc.signrawtransaction(funded["hex"], None, [TEST_WIF])["hex"], signed["hex"],
                     "the given key signs the same")
        txid = rpc.sendrawtransaction(signed["hex"])
        assert_true(txid in rpc.getrawmempool(), "relayed into the pool")
        pending = [c for c in rpc.listunspent(0) if c["txid"] == txid]
        assert_equal(sorted(c["vout"] for c in pending), [0, 1], "its outputs listed unconfirmed with minconf 0")
        assert_true(all(c["confirmations"] == 0 for c in pending), "at depth 0")
        assert_equal([c for c in rpc.listunspent() if c["txid"] == txid], [], "not with the default minconf")

        # Options: change appended last, to a given address, with the added inputs locked.
        change = rpc.getnewaddress()
        raw = rpc.createrawtransaction([], {dest: "1", rpc.getnewaddress(): "2"})
        funded = rpc.fundrawtransaction(raw, {"changePosition": 2, "changeAddress": change, "lockUnspents": True,
                                              "feeRate": "0.001"})
        tx = parse_tx(bytes.fromhex(funded["hex"]))
        assert_equal(funded["changepos"], 2, "change appended")
        assert_equal(tx["vout"][2]["script"].hex(), rpc.validateaddress(change)["scriptPubKey"], "to changeAddress")
        assert_equal(outpoints(rpc.listlockunspent()), outpoints(tx["vin"]), "added inputs locked")
        rpc.lockunspent(True)

        # Existing inputs stay first and unchanged.
        coin = rpc.listunspent()[0]
        raw = rpc.createrawtransaction([{"txid": coin["txid"], "vout": coin["vout"]}],
                                       {dest: str(Decimal(str(coin["amount"])) + 1)})
        funded = rpc.fundrawtransaction(raw, True)
        tx = parse_tx(bytes.fromhex(funded["hex"]))
        assert_equal((tx["vin"][0]["txid"], tx["vin"][0]["vout"]), (coin["txid"], coin["vout"]),
                     "the given input first")
        assert_true(len(tx["vin"]) >= 2, "more inputs added after it")

        no_outputs = rpc.createrawtransaction([], {})
        # Outputs whose sum passes the amount type, and a negative one: refused, never wrapped.
        template = parse_tx(bytes.fromhex(rpc.createrawtransaction([], {dest: "1"})))
        template["vout"] = [dict(template["vout"][0], value=2 ** 62), dict(template["vout"][0], value=2 ** 62)]
        overflowing = serialize_tx(template).hex()
        template["vout"] = [dict(template["vout"][0], value=-1)]
        negative = serialize_tx(template).hex()
        cases = [
            ((), -1, help_text_of("fundrawtransaction \"hexstring\" ( options )")),
            ((5,), -3, "Expected type string, got number"),
            (("zz",), -22, "TX decode failed"),
            ((no_outputs,), -8, "TX must have at least one output"),
            ((raw, {"changePosition": 3}), -8, "changePosition out of bounds"),
            ((raw, {"changePosition": -2}), -8, "changePosition out of bounds"),
            ((raw, {"unknown": 1}), -3, "Unexpected keys unknown"),
            ((raw, "x"), -3, "Expected type object, got string"),
            ((raw, None), -3, "Expected type object, got null"),
            ((raw, {"changeAddress": "nonsense"}), -8, "changeAddress must be a valid corvane address"),
            ((raw, {"changeAddress": None}), -1, "JSON value is not a string as expected"),
            ((raw, {"changePosition": None}), -1, "JSON value is not an integer as expected"),
            ((raw, {"lockUnspents": None}), -1, "JSON value is not a boolean as expected"),
            ((raw, {"feeRate": None}), -3, "Amount is not a number or string"),
            ((raw, {"feeRate": 0}), -3, "Invalid amount"),
            ((raw, {"feeRate": -1}), -3, "Amount out of range"),
            ((raw, {"includeWatching": 1}), -3, "Expected type bool for includeWatching, got number"),
            ((rpc.createrawtransaction([], {dest: "99999999"}),), -32603, "Insufficient funds"),
            ((overflowing,), -32603, "Transaction amounts must be positive"),
            ((negative,), -32603, "Transaction amounts must be positive"),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.fundrawtransaction, *args)


if __name__ == "__main__":
    WalletCoinsTest().main()
