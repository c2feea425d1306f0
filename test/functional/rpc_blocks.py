#!/usr/bin/env python3
"""Block and header queries on the committed main chain with the side branch that overtakes it: heights, hashes,
headers hashed by python, the stored blocks byte for byte, the side branch's blocks, difficulty, and the same block
replies from a second node that imported the same files."""
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_rpc_error, assert_true  # noqa: E402

GENESIS = "8d820c891d0e256bef46d86cd6804e16c1461a0e49adadbe7b0f86c83238c99b"
MAX_TIP_AGE = "-maxtipage=4000000000"


def header_hash(header):
    """Double SHA-256 for header versions above 6, scrypt (N=1024, r=1, p=1, the header as salt) for older ones."""
    if int.from_bytes(header[:4], "little", signed=True) > 6:
        return hashlib.sha256(hashlib.sha256(header).digest()).digest()
    return hashlib.scrypt(header, salt=header, n=1024, r=1, p=1, dklen=32)


class BlockQueriesTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        side = Fixture(self.options.srcdir, "chain-side")
        self.records = {}
        for fixture in (main, side):
            for block, record in zip(fixture.blocks, read_record_file(fixture.path)):
                self.records[block["hash"]] = record.data
        for node in self.nodes:
            node.start([MAX_TIP_AGE, "-loadblock=" + main.path, "-loadblock=" + side.path])
        for node in self.nodes:
            node.wait_for_tip(side.tip)
            node.wait_for_rpc()
        self.main, self.side = main, side
        rpc = self.nodes[0].rpc

        self.check_heights(rpc)
        self.check_headers(rpc)
        self.check_blocks(rpc)
        self.check_second_node()
        for node in self.nodes:
            node.stop()

    def check_heights(self, rpc):
        tip = self.side.tip
        assert_equal(rpc.getblockcount(), 121, "tip height")
        assert_equal(rpc.getbestblockhash(), tip["hash"], "tip hash")
        assert_equal(rpc.getblockhash(0), GENESIS, "genesis")
        assert_equal(rpc.getblockhash(120), self.side.block_at(120)["hash"], "height on the active branch")
        for bad in (-1, 122):
            assert_rpc_error(-8, "Block height out of range", rpc.getblockhash, bad)
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.getblockhash, "1")
        difficulty = rpc.getdifficulty()
        assert_equal(list(difficulty), ["proof-of-work", "proof-of-stake"], "difficulty keys")
        # 0x1f00ffff: shift 31, mantissa 0xffff; no proof-of-stake block yet, so the genesis block is shown.
        assert_equal(difficulty["proof-of-work"], 65535.0 / 0xffff / 256 / 256, "regtest difficulty")
        assert_equal(difficulty["proof-of-stake"], difficulty["proof-of-work"], "genesis under proof of stake")

    def check_headers(self, rpc):
        for h in (0, 1, 115, 121):
            block_hash = rpc.getblockhash(h)
            hex_header = rpc.getblockheader(block_hash, False)
            assert_equal(len(hex_header), 160, "80 header bytes")
            assert_equal(header_hash(bytes.fromhex(hex_header))[::-1].hex(), block_hash, "header hashes to its hash")
            if h > 0:
                assert_equal(hex_header, self.records[block_hash][:80].hex(), "header as stored")
        assert_equal(rpc.getblockheader(GENESIS, False)[8:72], "0" * 64, "genesis has no predecessor")

        header = rpc.getblockheader(self.side.tip["hash"])
        assert_equal(list(header), ["hash", "confirmations", "height", "version", "versionHex", "merkleroot", "time",
                                    "mediantime", "nonce", "bits", "difficulty", "chainwork", "modifier",
                                    "previousblockhash"], "header keys of the tip")
        assert_equal((header["confirmations"], header["versionHex"], header["bits"]), (1, "20000000", "1f00ffff"),
                     "tip header values")
        # A block of the overtaken main branch is still known, off the active chain.
        stale = rpc.getblockheader(self.main.block_at(118)["hash"])
        assert_equal(stale["confirmations"], -1, "side block confirmations")
        assert_true("nextblockhash" not in stale and stale["previousblockhash"] == self.main.block_at(117)["hash"],
                    "a side block has a predecessor but no successor")
        for fn in (rpc.getblockheader, rpc.getblock):
            assert_rpc_error(-5, "Block not found", fn, "xyz")
            assert_rpc_error(-5, "Block not found", fn, "11" * 32)
            assert_rpc_error(-1, "JSON value is not a boolean as expected", fn, GENESIS, 0)

    def check_blocks(self, rpc):
        for block_hash in (self.main.block_at(20)["hash"], self.main.block_at(119)["hash"], self.side.tip["hash"]):
            assert_equal(rpc.getblock(block_hash, False), self.records[block_hash].hex(), "block as stored")
        block = rpc.getblock(self.main.block_at(20)["hash"])
        assert_equal(list(block), ["hash", "confirmations", "size", "height", "version", "versionHex", "merkleroot",
                                   "tx", "time", "mediantime", "nonce", "bits", "difficulty", "chainwork",
                                   "previousblockhash", "nextblockhash", "flags", "modifier"], "block keys")
        assert_equal(block["tx"], self.main.block_at(20)["txids"], "transaction ids")
        assert_equal(block["size"], len(self.records[block["hash"]]), "size of the stored block")
        assert_equal((block["confirmations"], block["flags"]), (102, "proof-of-work"), "confirmations and flags")
        genesis = rpc.getblock(GENESIS)
        assert_true("previousblockhash" not in genesis and genesis["nextblockhash"] == self.main.blocks[0]["hash"],
                    "genesis neighbours")
        assert_equal(rpc.getblock(self.main.block_at(120)["hash"])["confirmations"], -1, "overtaken tip")
        assert_rpc_error(-1, "getblock \"hash\" ( verbose )...", rpc.getblock)

    def check_second_node(self):
        # Both nodes hold the same blocks, so every reply is the same text, byte for byte.
        for h in (0, 1, 20, 60, 121):
            bodies = []
            for node in self.nodes:
                block_hash = node.rpc.getblockhash(h)
                for verbose in (True, False):
                    body = json.dumps({"method": "getblock", "params": [block_hash, verbose], "id": 1})
                    bodies.append(node.rpc.http(body=body).body)
            assert_equal(bodies[:2], bodies[2:], "getblock of height %d on both nodes" % h)


if __name__ == "__main__":
    BlockQueriesTest().main()
