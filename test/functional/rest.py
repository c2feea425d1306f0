#!/usr/bin/env python3
"""The REST interface on the committed main chain: transactions, blocks, headers, chain and pool summaries and
getutxos in binary, hex and JSON, with the error texts of each endpoint."""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true  # noqa: E402

FORMATS = "output format not found (available: .bin, .hex, .json)\r\n"
MAX_TIP_AGE = ["-maxtipage=4000000000"]


def outpoint_bytes(txid_hex, n):
    return bytes.fromhex(txid_hex)[::-1] + struct.pack("<I", n)


class RESTTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.main = Fixture(self.options.srcdir, "chain-main")
        self.records = {self.main.blocks[i]["hash"]: r.data for i, r in enumerate(read_record_file(self.main.path))}
        node.start(MAX_TIP_AGE + ["-loadblock=" + self.main.path, "-rest"])
        node.wait_for_tip(self.main.tip)
        node.wait_for_rpc()
        self.node = node
        self.check_formats()
        self.check_blocks()
        self.check_headers()
        self.check_tx()
        self.check_summaries()
        self.check_getutxos()
        node.stop()

        # Without -rest no REST path answers.
        node.start(MAX_TIP_AGE)
        node.wait_for_rpc()
        assert_equal(self.get("/rest/chaininfo.json")[0], 404, "REST off by default")
        node.stop()

    def get(self, path, method="GET", body=None):
        reply = self.node.rpc.http(method=method, path=path, body=body, auth=False)
        return reply.status, reply.body, reply.header("Content-Type")

    def get_bytes(self, path, body=None):
        import http.client
        conn = http.client.HTTPConnection("127.0.0.1", self.node.rpcport, timeout=60)
        try:
            conn.request("POST" if body is not None else "GET", path, body=body)
            resp = conn.getresponse()
            return resp.status, resp.read()
        finally:
            conn.close()

    def check_formats(self):
        txid = self.main.tip["txids"][0]
        for path in ("/rest/tx/%s" % txid, "/rest/tx/%s." % txid, "/rest/block/%s" % self.main.tip["hash"]):
            assert_equal(self.get(path)[:3], (404, FORMATS, "text/plain"), path)
        # An unknown suffix stays part of the parameter, which then is no hash.
        assert_equal(self.get("/rest/tx/%s.xml" % txid)[:2], (400, "Invalid hash: %s.xml\r\n" % txid), ".xml")
        assert_equal(self.get("/rest/tx/1234.json")[:2], (400, "Invalid hash: 1234\r\n"), "short hash")
        # The hash is checked before the format, and a missing block before the format.
        assert_equal(self.get("/rest/block/xyz")[:2], (400, "Invalid hash: xyz\r\n"), "bad hash, no format")
        missing = "00" * 32
        assert_equal(self.get("/rest/block/%s" % missing)[:2], (404, missing + " not found\r\n"), "no block")
        assert_equal(self.get("/rest/tx/%s.json" % missing)[:2], (404, missing + " not found\r\n"), "no tx")

    def check_blocks(self):
        tip = self.main.tip
        status, data = self.get_bytes("/rest/block/%s.bin" % tip["hash"])
        assert_equal((status, data), (200, self.records[tip["hash"]]), "block .bin is the stored block")
        status, text, ctype = self.get("/rest/block/%s.hex" % tip["hash"])
        assert_equal((status, text, ctype), (200, self.records[tip["hash"]].hex() + "\n", "text/plain"), "block .hex")

        spend_block = self.main.block_at(20)
        status, text, ctype = self.get("/rest/block/%s.json" % spend_block["hash"])
        block = json.loads(text)
        assert_equal((status, ctype), (200, "application/json"), "block .json")
        assert_equal([tx["txid"] for tx in block["tx"]], spend_block["txids"], "full transactions")
        assert_equal((block["height"], block["confirmations"], block["flags"]), (20, 101, "proof-of-work"), "keys")
        assert_equal(list(block)[:8], ["hash", "confirmations", "size", "height", "version", "versionHex",
                                       "merkleroot", "tx"], "key order")
        assert_equal(block["nextblockhash"], self.main.block_at(21)["hash"], "next block")
        assert_true("blockhash" not in block["tx"][0], "transactions inside a block carry no block hash")
        assert_equal(block["tx"][0]["vout"][0]["value"], 5420.002, "coinbase value: subsidy and two fees")
        assert_in('"value":5420.00200000', text, "amounts written with eight decimals")

        status, text, _ = self.get("/rest/block/notxdetails/%s.json" % spend_block["hash"])
        assert_equal(json.loads(text)["tx"], spend_block["txids"], "transaction ids only")
        tip_json = json.loads(self.get("/rest/block/%s.json" % tip["hash"])[1])
        assert_true(tip_json["confirmations"] == 1 and "nextblockhash" not in tip_json, "the tip's object")

    def check_headers(self):
        below = self.main.block_at(self.main.tip["height"] - 2)
        status, text, _ = self.get("/rest/headers/5/%s.json" % below["hash"])
        assert_equal([h["hash"] for h in json.loads(text)],
                     [self.main.block_at(below["height"] + i)["hash"] for i in range(3)], "3 headers up to the tip")
        status, data = self.get_bytes("/rest/headers/2/%s.bin" % below["hash"])
        want = self.records[below["hash"]][:80] + self.records[self.main.block_at(below["height"] + 1)["hash"]][:80]
        assert_equal((status, data), (200, want), "two 80-byte headers")
        assert_equal(self.get("/rest/headers/1/%s.hex" % below["hash"])[1], want[:80].hex() + "\n", "hex header")
        assert_equal(self.get("/rest/headers/0/%s.bin" % below["hash"])[:2], (400, "Header count out of range: 0\r\n"))
        assert_equal(self.get("/rest/headers/2001/%s.bin" % below["hash"])[0], 400, "count above 2000")
        assert_equal(self.get("/rest/headers/%s.bin" % below["hash"])[:2],
                     (400, "No header count specified. Use /rest/headers/<count>/<hash>.<ext>.\r\n"), "no count")
        assert_equal(self.get("/rest/headers/1/%s" % below["hash"])[:2],
                     (404, "output format not found (available: .bin, .hex)\r\n"), "headers formats")
        assert_equal(self.get("/rest/headers/5/%s.json" % ("11" * 32))[:2], (200, "[]\n"), "unknown hash")

    def check_tx(self):
        block = self.main.block_at(20)
        txid = block["txids"][2]
        status, text, _ = self.get("/rest/tx/%s.json" % txid)
        tx = json.loads(text)
        assert_equal((status, tx["txid"], tx["blockhash"]), (200, txid, block["hash"]), "transaction .json")
        assert_equal((tx["confirmations"], tx["blocktime"]), (101, block["time"]), "confirmations and block time")
        assert_equal(list(tx)[:5], ["txid", "size", "version", "time", "locktime"], "key order")
        status, data = self.get_bytes("/rest/tx/%s.bin" % txid)
        assert_true(status == 200 and self.records[block["hash"]].find(data) > 80, "the transaction's bytes")
        assert_equal(self.get("/rest/tx/%s.hex" % txid)[1], data.hex() + "\n", "transaction .hex")

    def check_summaries(self):
        for path in ("/rest/chaininfo.json", "/rest/chaininfoX.json"):
            info = json.loads(self.get(path)[1])
            assert_equal((info["chain"], info["blocks"], info["bestblockhash"]),
                         ("regtest", 120, self.main.tip["hash"]), path)
        assert_equal(list(info), ["chain", "blocks", "headers", "bestblockhash", "difficulty", "mediantime",
                                  "verificationprogress", "chainwork", "pruned", "softforks", "bip9_softforks"])
        assert_equal(self.get("/rest/chaininfo.bin")[:2], (404, "output format not found (available: json)\r\n"))
        pool = json.loads(self.get("/rest/mempool/info.json")[1])
        assert_equal((pool["size"], pool["bytes"], pool["maxmempool"]), (0, 0, 300000000), "empty pool")
        assert_equal(self.get("/rest/mempool/contents.json")[:2], (200, "{}\n"), "no pool entries")
        assert_equal(self.get("/rest/mempool/contents.hex")[0], 404, "pool contents are JSON only")

    def check_getutxos(self):
        spent = (self.main.block_at(1)["txids"][0], 0)  # spent at height 20
        split = self.main.block_at(20)["txids"][1]
        unspent = (split, 1)  # output 0 is spent in the same block
        path = "/rest/getutxos/%s-%d/%s-%d.json" % (spent + unspent)
        status, text, _ = self.get(path)
        answer = json.loads(text)
        assert_equal((status, answer["bitmap"], answer["chainHeight"], answer["chaintipHash"]),
                     (200, "01", 120, self.main.tip["hash"]), "URI outpoints")
        assert_equal(len(answer["utxos"]), 1, "one coin")
        assert_equal((answer["utxos"][0]["height"], answer["utxos"][0]["txvers"]), (20, 1), "the coin")
        assert_equal(answer["utxos"][0]["scriptPubKey"]["hex"], "76a914d8606d2e8d4a98ae03d4cb44ae12cc1ffc3cf1bb88ac")
        assert_equal(json.loads(self.get("/rest/getutxos/checkmempool/%s-%d.json" % unspent)[1])["bitmap"], "1")
        # The body of a JSON request is ignored.
        assert_equal(self.get(path, method="POST", body="ff")[0], 200, "JSON ignores the body")

        body = b"\x01\x02" + outpoint_bytes(*spent) + outpoint_bytes(*unspent)
        status, data = self.get_bytes("/rest/getutxos.bin", body)
        assert_equal(status, 200, "binary POST")
        height, tiphash = struct.unpack("<i32s", data[:36])
        assert_equal((height, tiphash[::-1].hex()), (120, self.main.tip["hash"]), "tip of the answer")
        assert_equal(data[36:39], b"\x01\x02\x01", "bitmap length, bitmap 0x02, one coin")
        version, coin_height, value = struct.unpack("<IIq", data[39:55])
        assert_equal((version, coin_height), (1, 20), "coin version and height")
        assert_equal(data[55:], b"\x19" + bytes.fromhex("76a914d8606d2e8d4a98ae03d4cb44ae12cc1ffc3cf1bb88ac"), "script")
        status, text, _ = self.get("/rest/getutxos.hex", method="POST", body=body.hex())
        assert_equal((status, text), (200, data.hex() + "\n"), "hex POST")

        errors = [
            ("/rest/getutxos.bin", None, "Error: empty request"),
            ("/rest/getutxos/checkmempool.json", None, "Error: empty request"),
            ("/rest/getutxos.json", "00", "Error: empty request"),
            ("/rest/getutxos/%s-x.json" % split, None, "Parse error"),
            ("/rest/getutxos/zz-1.json", None, "Parse error"),
            ("/rest/getutxos/%s-1.bin" % split, "ff", "Combination of URI scheme inputs and raw post data is not "
                                                      "allowed"),
            ("/rest/getutxos.bin", body[:-3].hex(), "Parse error"),
            ("/rest/getutxos/" + "/".join("%s-%d" % (split, i) for i in range(16)) + ".json", None,
             "Error: max outpoints exceeded (max: 15, tried: 16)"),
        ]
        for path, req_body, message in errors:
            status, text, _ = self.get(path, method="POST" if req_body is not None else "GET",
                                       body=bytes.fromhex(req_body) if req_body else None)
            assert_equal((status, text), (500, message + "\r\n"), path)
        status, text, _ = self.get("/rest/getutxos/" + "/".join("%s-%d" % (split, i) for i in range(15)) + ".json")
        assert_equal((status, json.loads(text)["bitmap"]), (200, "010000000000000"), "15 outpoints are allowed")
        status, text, _ = self.get("/rest/getutxos/12.json")
        assert_equal((status, json.loads(text)["bitmap"]), (200, "0"), "one text for both parts")
        assert_equal(self.get("/rest/getutxos/%s-1" % split)[:2], (404, FORMATS), "getutxos formats")


if __name__ == "__main__":
    RESTTest().main()
