#!/usr/bin/env python3
"""Raw transactions built, decoded, shown and normalised by the node, each checked against python's own reading of
the bytes; the argument errors of every command, and amounts too large for the amount type."""
import hashlib
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import (COINBASE_VALUE, TEST_ADDRESS, hash160, multisig_script, p2pkh_address,  # noqa: E402
                                    p2sh_address, parse_tx, pubkey_of, serialize_tx, sha256d, spend_hex)
from test_framework.util import assert_equal, assert_rpc_error, assert_true  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
TXID1 = "aa" * 31 + "01"
TXID2 = "bb" * 31 + "02"


class RawTransactionTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.main = Fixture(self.options.srcdir, "chain-main")
        node.start([MAX_TIP_AGE, "-loadblock=" + self.main.path])
        node.wait_for_tip(self.main.tip)
        node.wait_for_rpc()
        rpc = node.rpc
        self.keys = [hashlib.sha256(b"raw key %d" % i).digest() for i in range(12)]
        self.addresses = [p2pkh_address(pubkey_of(k)) for k in self.keys]
        self.check_create(rpc)
        self.check_create_errors(rpc)
        self.check_decode(rpc)
        self.check_decodescript(rpc)
        self.check_getraw(rpc)
        self.check_normalized(rpc)
        node.stop()

        # The version of new raw transactions follows -txversion; version 2 carries no time.
        node.start([MAX_TIP_AGE, "-txversion=2"])
        node.wait_for_rpc()
        tx = parse_tx(bytes.fromhex(node.rpc.createrawtransaction([], {})))
        assert_equal((tx["version"], tx["time"], tx["size"]), (2, 0, 10), "version-2 transaction")
        node.stop()

    def check_create(self, rpc):
        before = int(time.time())
        raw = rpc.createrawtransaction([{"txid": TXID1, "vout": 1}, {"txid": TXID2, "vout": 0, "sequence": 7}],
                                       {self.addresses[0]: "1.5", self.addresses[1]: 0.25, "data": "00010203"})
        tx = parse_tx(bytes.fromhex(raw))
        assert_equal((tx["version"], tx["locktime"]), (1, 0), "version and lock time")
        assert_true(before - 60 <= tx["time"] <= time.time() + 60, "time is the adjusted time")
        assert_equal([(i["txid"], i["vout"], i["scriptSig"], i["sequence"]) for i in tx["vin"]],
                     [(TXID1, 1, b"", 0xffffffff), (TXID2, 0, b"", 7)], "inputs")
        want_out = [(150000000, b"\x76\xa9\x14" + hash160(pubkey_of(self.keys[0])) + b"\x88\xac"),
                    (25000000, b"\x76\xa9\x14" + hash160(pubkey_of(self.keys[1])) + b"\x88\xac"),
                    (0, bytes.fromhex("6a0400010203"))]
        assert_equal([(o["value"], o["script"]) for o in tx["vout"]], want_out, "outputs in key order")

        tx = parse_tx(bytes.fromhex(rpc.createrawtransaction([{"txid": TXID1, "vout": 0}], {}, 1)))
        assert_equal((tx["locktime"], tx["vin"][0]["sequence"]), (1, 0xfffffffe), "lock time enables the lock")
        assert_equal(parse_tx(bytes.fromhex(rpc.createrawtransaction([], {}, 4294967295)))["locktime"], 4294967295,
                     "largest lock time")
        assert_equal(parse_tx(bytes.fromhex(rpc.createrawtransaction([], {}, None)))["locktime"], 0, "null lock time")
        tx = parse_tx(bytes.fromhex(rpc.createrawtransaction([], {"data": "ff" * 80})))
        assert_equal(tx["vout"][0]["script"], b"\x6a\x4c\x50" + b"\xff" * 80, "long data push")

        # The largest amounts that fit the reader, as long as their sum fits the amount type.
        nine = {a: "9999999999.99999999" for a in self.addresses[:9]}
        tx = parse_tx(bytes.fromhex(rpc.createrawtransaction([], nine)))
        assert_equal(sum(o["value"] for o in tx["vout"]), 9 * 999999999999999999, "nine outputs near the limit")

    def check_create_errors(self, rpc):
        a0, a1 = self.addresses[:2]
        ok_in = [{"txid": TXID1, "vout": 0}]
        cases = [
            (([], None), -8, "Invalid parameter, arguments 1 and 2 must be non-null"),
            ((None, {}), -8, "Invalid parameter, arguments 1 and 2 must be non-null"),
            (({}, {}), -3, "Expected type array, got object"),
            (([], []), -3, "Expected type object, got array"),
            (([], {}, "1"), -3, "Expected type number, got string"),
            (([1], {}), -1, "JSON value is not an object as expected"),
            (([{"txid": TXID1}], {}), -8, "Invalid parameter, missing vout key"),
            (([{"txid": TXID1, "vout": "0"}], {}), -8, "Invalid parameter, missing vout key"),
            (([{"txid": TXID1, "vout": -1}], {}), -8, "Invalid parameter, vout must be positive"),
            (([{"vout": 0}], {}), -8, "txid must be hexadecimal string (not '')"),
            (([{"txid": "ab", "vout": 0}], {}), -8, "txid must be of length 64 (not 2)"),
            (([{"txid": TXID1, "vout": 0, "sequence": 4294967296}], {}), -8,
             "Invalid parameter, sequence number is out of range"),
            (([{"txid": TXID1, "vout": 0, "sequence": -1}], {}), -8,
             "Invalid parameter, sequence number is out of range"),
            ((ok_in, {}, 4294967296), -8, "Invalid parameter, locktime out of range"),
            ((ok_in, {}, -1), -8, "Invalid parameter, locktime out of range"),
            (([], {"xyz": 1}), -5, "Invalid Corvane address: xyz"),
            (([], {a0: 1, a1: 0}), -3, "Invalid amount"),
            (([], {a0: "1.123456789"}), -3, "Invalid amount"),
            (([], {a0: "abc"}), -3, "Invalid amount"),
            (([], {a0: True}), -3, "Amount is not a number or string"),
            (([], {a0: -1}), -3, "Amount out of range"),
            # Too large to count in mirells: a range error, not a malformed amount.
            (([], {a0: "10000000000"}), -3, "Amount out of range"),
            (([], {a0: 1e30}), -3, "Amount out of range"),
            (([], {a: "9999999999.99999999" for a in self.addresses[:10]}), -3, "Amount out of range"),
            (([], {"data": "0"}), -8, "Data must be hexadecimal string (not '0')"),
            (([], {"data": ""}), -8, "Data must be hexadecimal string (not '')"),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.createrawtransaction, *args)
        # An address written twice (JSON objects may repeat a key) is refused at its second occurrence.
        body = '{"method": "createrawtransaction", "params": [[], {"%s": 1, "%s": 2, "%s": 3}], "id": 1}' % (a0, a1, a0)
        error = rpc.http(body=body).json()["error"]
        assert_equal((error["code"], error["message"]), (-8, "Invalid parameter, duplicated address: " + a0),
                     "duplicated address")

    def check_decode(self, rpc):
        raw = rpc.createrawtransaction([{"txid": TXID1, "vout": 3}], {self.addresses[2]: 2, "data": "beef"}, 9)
        data = bytes.fromhex(raw)
        tx = parse_tx(data)
        d = rpc.decoderawtransaction(raw)
        assert_equal(list(d), ["txid", "size", "version", "time", "locktime", "vin", "vout"], "keys")
        assert_equal((d["txid"], d["size"], d["version"], d["time"], d["locktime"]),
                     (sha256d(data)[::-1].hex(), len(data), 1, tx["time"], 9), "fields")
        assert_equal(d["vin"], [{"txid": TXID1, "vout": 3, "scriptSig": {"asm": "", "hex": ""},
                                 "sequence": 0xfffffffe}], "input")
        assert_equal(d["vout"][0]["scriptPubKey"]["addresses"], [self.addresses[2]], "output address")
        assert_equal((d["vout"][0]["value"], d["vout"][1]["scriptPubKey"]["type"], d["vout"][1]["n"]),
                     (2, "nulldata", 1), "outputs")

        # A version-2 transaction written by python: no time field, size four bytes less.
        v2 = dict(tx, version=2)
        d2 = rpc.decoderawtransaction(serialize_tx(v2).hex())
        assert_equal((d2["size"], d2["time"], d2["version"]), (len(data) - 4, 0, 2), "version 2")

        coinbase = rpc.getrawtransaction(self.main.block_at(5)["txids"][0])
        vin = rpc.decoderawtransaction(coinbase)["vin"]
        assert_equal(list(vin[0]), ["coinbase", "sequence"], "coinbase input")
        assert_equal(vin[0]["coinbase"], parse_tx(bytes.fromhex(coinbase))["vin"][0]["scriptSig"].hex(), "script")

        for bad in ("", "0", "zz", raw + "00", raw[:-2]):
            assert_rpc_error(-22, "TX decode failed", rpc.decoderawtransaction, bad)
        assert_rpc_error(-3, "Expected type string, got number", rpc.decoderawtransaction, 5)

    def check_decodescript(self, rpc):
        empty = rpc.decodescript("")
        assert_equal(empty, {"asm": "", "type": "nonstandard", "p2sh": p2sh_address(b"")}, "empty script")
        pubkeys = [pubkey_of(k) for k in self.keys[:3]]
        ms = multisig_script(2, pubkeys)
        d = rpc.decodescript(ms.hex())
        assert_equal((d["type"], d["reqSigs"], d["addresses"], d["p2sh"]),
                     ("multisig", 2, self.addresses[:3], p2sh_address(ms)), "multisig")
        p2sh = "a914" + hash160(ms).hex() + "87"
        d = rpc.decodescript(p2sh)
        assert_equal((d["type"], d["addresses"], "p2sh" in d), ("scripthash", [p2sh_address(ms)], False),
                     "pay-to-script-hash")
        assert_rpc_error(-8, "argument must be hexadecimal string (not '0')", rpc.decodescript, "0")
        assert_rpc_error(-3, "Expected type string, got number", rpc.decodescript, 0)

    def check_getraw(self, rpc):
        block = self.main.block_at(60)
        txid = block["txids"][1]
        raw = rpc.getrawtransaction(txid)
        assert_equal(parse_tx(bytes.fromhex(raw))["txid"], txid, "confirmed transaction through the index")
        v = rpc.getrawtransaction(txid, 1)
        assert_equal(list(v)[:2], ["hex", "txid"], "hex first")
        assert_equal((v["hex"], v["blockhash"], v["confirmations"], v["blocktime"]),
                     (raw, block["hash"], 61, block["time"]), "block keys")

        pool = rpc.sendrawtransaction(spend_hex(rpc, [(self.main.block_at(61)["txids"][0], 0)],
                                                {TEST_ADDRESS: COINBASE_VALUE - 100000}))
        v = rpc.getrawtransaction(pool, 7)
        assert_true("blockhash" not in v and "confirmations" not in v and v["txid"] == pool, "pool transaction")
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.getrawtransaction, pool, True)
        assert_rpc_error(-1, "JSON integer out of range", rpc.getrawtransaction, pool, 4294967296)
        assert_rpc_error(-5, "No information available about transaction", rpc.getrawtransaction, "11" * 32)
        assert_rpc_error(-8, "parameter 1 must be of length 64 (not 2)", rpc.getrawtransaction, "11")

    def check_normalized(self, rpc):
        coinbase = self.main.block_at(62)["txids"][0]
        unsigned = rpc.createrawtransaction([{"txid": coinbase, "vout": 0}], {TEST_ADDRESS: 5000})
        signed = spend_hex(rpc, [(coinbase, 0)], {TEST_ADDRESS: 5000 * 10 ** 8})
        assert_true(parse_tx(bytes.fromhex(signed))["txid"] != parse_tx(bytes.fromhex(unsigned))["txid"], "signed")
        # The time field differs between the two calls unless they fall in the same second: compare like with like.
        tx_unsigned = parse_tx(bytes.fromhex(unsigned))
        tx_signed = parse_tx(bytes.fromhex(signed))
        stripped = dict(tx_signed, vin=[dict(i, scriptSig=b"") for i in tx_signed["vin"]])
        assert_equal(rpc.getnormalizedtxid(signed), rpc.getnormalizedtxid(serialize_tx(stripped).hex()),
                     "independent of signatures")
        assert_true(rpc.getnormalizedtxid(unsigned) != "" and tx_unsigned["vin"], "an id")
        assert_equal(rpc.getnormalizedtxid(rpc.createrawtransaction([], {})), "0" * 63 + "1", "no inputs")
        assert_rpc_error(-22, "TX decode failed", rpc.getnormalizedtxid, "00")
        assert_rpc_error(-1, "JSON value is not a string as expected", rpc.getnormalizedtxid, 1)
        assert_equal(rpc.help("getnormalizedtxid"), "getnormalizedtxid \"hexstring\"\n\nReturn the normalized "
                     "transaction ID.\n", "two lines of help")


if __name__ == "__main__":
    RawTransactionTest().main()
