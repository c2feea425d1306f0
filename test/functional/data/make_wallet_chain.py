#!/usr/bin/env python3
"""Writes chain-wallet12.dat and .json: twelve regtest proof-of-work blocks from genesis whose coinbases pay the
wallet test key, for the wallet tests that want coins of their own wallet (a test gives its node a wallet file
holding the key before the first start).

usage: make_wallet_chain.py [--builddir DIR] [--out DIR]

A regtest node (with a second one as its peer, which block templates want) mines the blocks with the tests' own
miner under a mock clock: block 1 at 1704067200, then 64 s apart, each coinbase paying the key's P2PKH script with
the tag `wallet`. Nothing in a block depends on the run, so a second run writes the same bytes (about 25 s of
mining on 16 cores).
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from test_framework.blockfile import REGTEST_MAGIC, parse_block, write_record  # noqa: E402
from test_framework.chains import WALLET_CHAIN, WALLET_CHAIN_BLOCKS, WALLET_SECRET  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.miner import TemplateBlock  # noqa: E402
from test_framework.txtools import p2pkh_address, p2pkh_script, pubkey_of, wif  # noqa: E402
from test_framework.util import wait_until  # noqa: E402

FIRST_TIME = 1704067200
SPACING = 64


class MakeWalletChain(CorvaneTestFramework):
    num_nodes = 2

    def add_options(self, parser):
        parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)),
                            help="where the two files go (default: this directory)")

    def run_test(self):
        node, peer = self.nodes
        rpc = node.rpc
        clock = FIRST_TIME
        node.start(["-maxtipage=4000000000", "-mocktime=%d" % clock])
        node.wait_for_rpc()
        peer.start(["-maxtipage=4000000000", "-mocktime=%d" % clock, "-connect=127.0.0.1:%d" % node.p2p_port])
        peer.wait_for_rpc()
        wait_until(lambda: rpc.getconnectioncount() > 0, what="a peer")

        pubkey = pubkey_of(WALLET_SECRET)
        blocks = []
        for height in range(1, WALLET_CHAIN_BLOCKS + 1):
            rpc.setmocktime(clock)
            block = TemplateBlock(rpc.getblocktemplate(), p2pkh_script(pubkey), b"wallet")
            block.solve()
            if rpc.submitblock(block.hex()) is not None:
                raise AssertionError("block %d refused" % height)
            raw = bytes.fromhex(rpc.getblock(block.hash, False))
            blocks.append((height, block, raw, [tx.txid[::-1].hex() for tx in parse_block(raw).txs]))
            clock += SPACING
        for n in self.nodes:
            n.stop()

        out = os.path.join(self.options.out, WALLET_CHAIN)
        with open(out + ".dat", "wb") as f:
            for _, _, raw, _ in blocks:
                write_record(f, raw, REGTEST_MAGIC)
        rows = [json.dumps({"height": h, "hash": b.hash, "prev": b.prev, "time": b.time, "txids": txids},
                           separators=(",", ":")) for h, b, _, txids in blocks]
        with open(out + ".json", "w") as f:
            f.write('{\n "network": "regtest",\n "address": "%s",\n "wif": "%s",\n "fork_height": 0,\n'
                    % (p2pkh_address(pubkey), wif(WALLET_SECRET)))
            f.write(' "blocks": [\n  %s\n ]\n}\n' % ",\n  ".join(rows))
        print("wrote %s.dat (%d bytes) and %s.json" % (out, os.path.getsize(out + ".dat"), out))


if __name__ == "__main__":
    MakeWalletChain().main()
