#!/usr/bin/env python3
"""Transaction inclusion proofs on the main chain overtaken by the side branch: proofs read back by python's own
partial-Merkle walk, the ways the block is found, the node's verification, and proofs that are tampered with,
truncated or of blocks off the active chain."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import COINBASE_VALUE, TEST_ADDRESS, read_merkle_proof, spend_hex  # noqa: E402
from test_framework.util import assert_equal, assert_rpc_error  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"


class TxOutProofTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        node = self.nodes[0]
        main = Fixture(self.options.srcdir, "chain-main")
        side = Fixture(self.options.srcdir, "chain-side")
        node.start([MAX_TIP_AGE, "-loadblock=" + main.path, "-loadblock=" + side.path])
        node.wait_for_tip(side.tip)
        node.wait_for_rpc()
        rpc = node.rpc

        # Three transactions at height 120 of the active branch; two of them proven, asked for out of order.
        block = side.block_at(120)
        t0, t1, t2 = block["txids"]
        proof = rpc.gettxoutproof([t2, t0])
        read = read_merkle_proof(bytes.fromhex(proof))
        root = rpc.getblockheader(block["hash"])["merkleroot"]
        assert_equal((read["hash"], read["merkleroot"]), (block["hash"], root), "the proof carries the block header")
        assert_equal(read["computed"], root, "python's walk reproduces the root")
        assert_equal(read["matches"], [t0, t2], "matches in block order")
        assert_equal(rpc.verifytxoutproof(proof), [t0, t2], "the node agrees")
        assert_equal(rpc.gettxoutproof([t0, t2], block["hash"]), proof, "the same proof by block hash")
        assert_equal(rpc.gettxoutproof([t1.upper()], block["hash"]), rpc.gettxoutproof([t1]), "upper case")

        # Spent coinbases are found through the transaction index; one-transaction blocks give trivial trees.
        old = main.block_at(3)
        read = read_merkle_proof(bytes.fromhex(rpc.gettxoutproof([old["txids"][0]])))
        assert_equal((read["hash"], read["matches"], read["computed"]), (old["hash"], old["txids"],
                                                                         read["merkleroot"]), "spent coinbase")

        # No ids with a block hash: a valid proof without matches.
        empty = rpc.gettxoutproof([], block["hash"])
        assert_equal(read_merkle_proof(bytes.fromhex(empty))["matches"], [], "no matches")
        assert_equal(rpc.verifytxoutproof(empty), [], "verified, nothing matched")

        # A block of the overtaken branch still gives a proof, which no longer verifies.
        stale = main.block_at(118)
        stale_proof = rpc.gettxoutproof([stale["txids"][0]], stale["hash"])
        assert_equal(read_merkle_proof(bytes.fromhex(stale_proof))["matches"], [stale["txids"][0]], "stale proof")
        assert_rpc_error(-5, "Block not found in chain", rpc.verifytxoutproof, stale_proof)

        pool = rpc.sendrawtransaction(spend_hex(rpc, [(main.block_at(61)["txids"][0], 0)],
                                                {TEST_ADDRESS: COINBASE_VALUE - 100000}))
        cases = [
            (([],), -5, "Transaction not yet in block"),
            (([pool],), -5, "Transaction not yet in block"),
            ((["11" * 32],), -5, "Transaction not yet in block"),
            (([t0], "11" * 32), -5, "Block not found"),
            (([t0], "xyz"), -5, "Block not found"),
            (([t0, old["txids"][0]], block["hash"]), -5, "(Not all) transactions not found in specified block"),
            (([t0, t0.upper()],), -8, "Invalid parameter, duplicated txid: " + t0.upper()),
            ((["abc"],), -8, "Invalid txid abc"),
            ((["zz" * 32],), -8, "Invalid txid " + "zz" * 32),
            (([5],), -1, "JSON value is not a string as expected"),
            ((t0,), -1, "JSON value is not an array as expected"),
            (([t0], 5), -1, "JSON value is not a string as expected"),
        ]
        for args, code, message in cases:
            assert_rpc_error(code, message, rpc.gettxoutproof, *args)

        data = bytearray(bytes.fromhex(proof))
        # A changed tree hash: the tree proves another root, which is no error.
        tree = bytearray(data)
        tree[80 + 4 + 1] ^= 1
        assert_equal(rpc.verifytxoutproof(tree.hex()), [], "changed tree hash")
        # A changed nonce: the root still matches the header, whose block is unknown.
        header = bytearray(data)
        header[76] ^= 1
        assert_rpc_error(-5, "Block not found in chain", rpc.verifytxoutproof, header.hex())
        assert_rpc_error(-1, "CDataStream::read(): end of data...", rpc.verifytxoutproof, data[:-3].hex())
        assert_equal(rpc.verifytxoutproof(proof + "00"), [t0, t2], "bytes after the proof are ignored")
        for bad in ("zz", "abc", ""):
            assert_rpc_error(-8, "proof must be hexadecimal string (not '%s')" % bad, rpc.verifytxoutproof, bad)
        assert_rpc_error(-8, "proof must be hexadecimal string (not '')", rpc.verifytxoutproof, 5)
        node.stop()

        # Without the transaction index only the coin set leads to a block: once the coins are on disk (after a
        # restart), a transaction whose outputs are all spent needs its block hash.
        plain = self.nodes[1]
        plain.start([MAX_TIP_AGE, "-txindex=0", "-loadblock=" + main.path])
        plain.wait_for_tip(main.tip)
        plain.wait_for_rpc()
        plain.stop()
        plain.start([MAX_TIP_AGE, "-txindex=0"])
        plain.wait_for_rpc()
        spent = main.block_at(1)
        assert_rpc_error(-5, "Transaction not yet in block", plain.rpc.gettxoutproof, [spent["txids"][0]])
        proof = plain.rpc.gettxoutproof([spent["txids"][0]], spent["hash"])
        assert_equal(plain.rpc.verifytxoutproof(proof), spent["txids"], "found by block hash")
        unspent = main.block_at(90)
        assert_equal(read_merkle_proof(bytes.fromhex(plain.rpc.gettxoutproof([unspent["txids"][0]])))["hash"],
                     unspent["hash"], "found through the coin set")
        plain.stop()


if __name__ == "__main__":
    TxOutProofTest().main()
