#!/usr/bin/env python3
"""Generation on the node's own thread and prioritisation: generatetoaddress mines a block paying the address, its
argument checks and its try budget; a stop during a long generation ends it promptly instead of waiting for the
grinding to finish; prioritisetransaction records deltas for any transaction id and checks its arguments."""
import os
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import REGTEST_MAGIC, parse_block  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import MAIN_PUBKEY, TEST_SECRET, Key  # noqa: E402
from test_framework.p2p import RawPeer  # noqa: E402
from test_framework.rpc import JSONRPCException, RPCClient  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

MAX_TIP_AGE = ["-maxtipage=2000000000"]
TEST_SCRIPT = bytes.fromhex("76a914d8606d2e8d4a98ae03d4cb44ae12cc1ffc3cf1bb88ac")
SUBSIDY = 542000000000


class GenerateTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.write_conf("debug=rpc\n")
        node.start(MAX_TIP_AGE)
        node.wait_for_rpc()
        rpc = node.rpc
        address = Key(TEST_SECRET).address()
        self.check_arguments(rpc, address)
        self.check_generation(node, rpc, address)
        self.check_generate_to_wallet(node, rpc)
        self.check_prioritise(rpc)
        self.check_stop_during_generation(node, address)
        self.check_mined_block(node)
        # Without a wallet there is no one to ask for a script.
        node.start(MAX_TIP_AGE + ["-disablewallet"])
        node.wait_for_rpc()
        assert_rpc_error(-12, "Error: Keypool ran out, please call keypoolrefill first", rpc.generate, 1)
        node.stop()

    def check_arguments(self, rpc, address):
        assert_equal(rpc.generatetoaddress(0, address), [], "no blocks asked")
        assert_equal(rpc.generatetoaddress(1, address, 0), [], "no tries allowed")
        for bad in ("notanaddress", Key(TEST_SECRET).address(prefix=MAIN_PUBKEY)):
            assert_rpc_error(-5, "Error: Invalid address", rpc.generatetoaddress, 1, bad)
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.generatetoaddress, "1", address)
        assert_rpc_error(-1, "JSON integer out of range", rpc.generatetoaddress, 1, address, 1.5)
        # The counts are read before the address.
        assert_rpc_error(-1, "JSON integer out of range", rpc.generatetoaddress, 1, "notanaddress", 2 ** 40)
        assert_rpc_error(-1, help_text_of("generatetoaddress numblocks address (maxtries)"), rpc.generatetoaddress, 1)
        assert_equal(rpc.getmininginfo()["blocks"], 0, "nothing mined yet")

    def check_generation(self, node, rpc, address):
        # One block takes some tens of thousands of hashes on one thread: more than the default client waits.
        patient = RPCClient(node.rpcport, cookie_path=node.rpc.cookie_path, timeout=600)
        hashes = patient.generatetoaddress(1, address, -1)
        assert_equal(len(hashes), 1, "one block")
        assert_equal(rpc.getmininginfo()["blocks"], 1, "the chain grew by one")
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        assert_equal(rpc.getblocktemplate()["previousblockhash"], hashes[0], "the mined block is the tip")
        peer.close()
        assert_true(hashes[0] in node.debug_log(), "the new tip is logged")
        self.mined = hashes[0]

    def check_generate_to_wallet(self, node, rpc):
        patient = RPCClient(node.rpcport, cookie_path=node.rpc.cookie_path, timeout=600)
        assert_equal(rpc.generate(0), [], "no blocks asked")
        assert_rpc_error(-1, help_text_of("generate numblocks ( maxtries )"), rpc.generate)

        def coinbase_script(block_hash):
            coinbase = rpc.getblock(block_hash)["tx"][0]
            return rpc.getrawtransaction(coinbase, 1)["vout"][0]["scriptPubKey"]["hex"]
        hashes = patient.generate(2, -1)
        assert_equal(len(hashes), 2, "two blocks")
        assert_equal(rpc.getblockcount(), 3, "the chain grew by two")
        scripts = [coinbase_script(h) for h in hashes]
        assert_equal(scripts[0], scripts[1], "one key for every block of a call")
        assert_true(len(scripts[0]) == 70 and scripts[0].startswith("21") and scripts[0].endswith("ac"),
                    "a public key and OP_CHECKSIG: %s" % scripts[0])
        # The key left the pool with the first block: the next call reserves another.
        assert_true(coinbase_script(patient.generate(1, -1)[0]) != scripts[0], "a new key for the next call")

    def check_prioritise(self, rpc):
        txid = "ab" * 32
        assert_equal(rpc.prioritisetransaction(txid, 0.0, 1000), True, "a txid not in the pool")
        assert_equal(rpc.prioritisetransaction(txid, 1.5, -400), True, "deltas add up")
        assert_equal(rpc.prioritisetransaction("abcd", 0, 0), True, "a short txid is padded")
        for bad in ("zz", "", "abc"):
            assert_rpc_error(-1, "txid must be hexadecimal string (not '%s')" % bad,
                             rpc.prioritisetransaction, bad, 0, 0)
        assert_rpc_error(-1, "JSON integer out of range", rpc.prioritisetransaction, txid, 0, 0.5)
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.prioritisetransaction, txid, 0, "1")
        assert_rpc_error(-1, "JSON value is not a number as expected", rpc.prioritisetransaction, txid, "1", 0)
        assert_rpc_error(-1, help_text_of("prioritisetransaction <txid> <priority delta> <fee delta>"),
                         rpc.prioritisetransaction, txid, 0)

    def check_stop_during_generation(self, node, address):
        outcome = {}

        def generate():
            client = RPCClient(node.rpcport, cookie_path=node.rpc.cookie_path, timeout=600)
            try:
                outcome["result"] = client.generatetoaddress(1000, address, -1)
            except (JSONRPCException, OSError) as e:
                outcome["error"] = e
        mark = node.log_mark()
        worker = threading.Thread(target=generate, daemon=True)
        worker.start()
        node.wait_for_log("method=generatetoaddress", since=mark)
        assert_true(worker.is_alive(), "generation of 1000 blocks is under way")
        started = time.time()
        node.stop(timeout=60)
        elapsed = time.time() - started
        worker.join(30)
        assert_true(elapsed < 15, "stop took %.1f s behind a running generation" % elapsed)
        assert_true(not worker.is_alive(), "the generation call ended")
        if "result" in outcome:
            assert_true(len(outcome["result"]) < 1000, "cut short by the stop")

    def check_mined_block(self, node):
        # Read back from the node's block file: the coinbase pays the address the subsidy, and its script is the
        # height and then the extra nonce as a data push (1 for the first template on the tip, one more for each
        # template whose nonces ran out).
        with open(os.path.join(node.netdir, "blocks", "corv00000.dat"), "rb") as f:
            data = f.read()
        # The records, up to the file's pre-allocated zeros.
        blocks, pos = [], 0
        while data[pos:pos + 4] == REGTEST_MAGIC:
            size = struct.unpack_from("<I", data, pos + 4)[0]
            blocks.append(parse_block(data[pos + 8:pos + 8 + size]))
            pos += 8 + size
        mined = [b for b in blocks if b.hash[::-1].hex() == self.mined]
        assert_equal(len(mined), 1, "the mined block is stored")
        coinbase = mined[0].txs[0]
        assert_equal((coinbase.vout[0].value, coinbase.vout[0].script), (SUBSIDY, TEST_SCRIPT), "pays the address")
        script = coinbase.vin[0].script
        assert_equal((len(script), script[:2]), (3, bytes([0x51, 0x01])), "height 1, then a one-byte push")
        assert_true(1 <= script[2] < 0x80, "a small positive extra nonce: %d" % script[2])
        assert_equal(len(mined[0].txs), 1, "nothing in the pool to include")


if __name__ == "__main__":
    GenerateTest().main()
