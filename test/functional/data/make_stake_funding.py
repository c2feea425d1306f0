#!/usr/bin/env python3
"""Writes chain-stake-funding.dat and .json: the last eleven proof-of-work blocks (heights 990 to 1000) on
chain-pow1000's height 989, which pay most of the fixture's coinbases to keys of their own for the staking tests.

usage: make_stake_funding.py [--builddir DIR] [--out DIR]

One regtest node loads chain-pow1000 to height 989 under a mock clock (a second one is its peer, which block
templates want); 30 payments, each spending 30 coinbases of
the test key (heights 1 to 900, in order) to 30 outputs, one funding key an output, wait in its pool for block 990;
a 31st payment spends the coinbase of height 901 to one more key in block 1000. The blocks are mined with the
tests' own miner, 64 s apart from the clock's start at height 989's time + 64, their coinbases paying the test key.
The node signs deterministically and the clock is fixed, so a second run writes the same bytes (about 30 s, most
of it mining on 16 cores).
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from test_framework.blockfile import REGTEST_MAGIC, parse_block, write_record  # noqa: E402
from test_framework.chains import Fixture, write_branch  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.funding import (FUNDING_FIXTURE, FUNDING_FORK_HEIGHT, INPUTS_PER_PAYMENT,  # noqa: E402
                                    LAST_POW_HEIGHT, PAYMENT_FEE_PER_INPUT, PAYMENT_TXS, POW_FIXTURE, YOUNG_KEY,
                                    funding_address)
from test_framework.miner import TemplateBlock  # noqa: E402
from test_framework.txtools import COINBASE_VALUE, TEST_ADDRESS, TEST_SCRIPT, TEST_WIF, spend_hex  # noqa: E402
from test_framework.util import wait_until  # noqa: E402

OUTPUT_VALUE = COINBASE_VALUE - PAYMENT_FEE_PER_INPUT


class MakeStakeFunding(CorvaneTestFramework):
    num_nodes = 2

    def add_options(self, parser):
        parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)),
                            help="where the two files go (default: this directory)")

    def run_test(self):
        pow_chain = Fixture(self.options.srcdir, POW_FIXTURE)
        node = self.nodes[0]
        rpc = node.rpc
        clock = pow_chain.block_at(FUNDING_FORK_HEIGHT)["time"] + 64
        first = os.path.join(self.options.tmpdir, "first.dat")
        write_branch(first, [(pow_chain, FUNDING_FORK_HEIGHT)])
        node.start(["-maxtipage=2000000000", "-mocktime=%d" % clock, "-loadblock=" + first])
        node.wait_for_tip(pow_chain.block_at(FUNDING_FORK_HEIGHT), timeout=300)
        node.wait_for_rpc()
        peer = self.nodes[1]
        peer.start(["-maxtipage=2000000000", "-mocktime=%d" % clock, "-connect=127.0.0.1:%d" % node.p2p_port])
        peer.wait_for_rpc()
        wait_until(lambda: rpc.getconnectioncount() > 0, what="a peer")

        payments = []

        def pay(heights, keys):
            inputs = [(pow_chain.block_at(h)["txids"][0], 0) for h in heights]
            outputs = {funding_address(k): OUTPUT_VALUE for k in keys}
            txid = rpc.sendrawtransaction(spend_hex(rpc, inputs, outputs))
            # The outputs in the order the transaction holds them.
            addresses = [o["scriptPubKey"]["addresses"][0] for o in rpc.getrawtransaction(txid, 1)["vout"]]
            by_address = {funding_address(k): k for k in keys}
            payments.append({"txid": txid, "keys": [by_address[a] for a in addresses], "value": OUTPUT_VALUE})

        for k in range(PAYMENT_TXS):
            first_key = k * INPUTS_PER_PAYMENT
            pay(range(1 + first_key, 1 + first_key + INPUTS_PER_PAYMENT),
                range(first_key, first_key + INPUTS_PER_PAYMENT))
        blocks = []
        for height in range(FUNDING_FORK_HEIGHT + 1, LAST_POW_HEIGHT + 1):
            if height == LAST_POW_HEIGHT:
                pay([YOUNG_KEY + 1], [YOUNG_KEY])
            clock += 64
            rpc.setmocktime(clock)
            block = TemplateBlock(rpc.getblocktemplate(), bytes.fromhex(TEST_SCRIPT), b"funding")
            block.solve()
            if rpc.submitblock(block.hex()) is not None:
                raise AssertionError("block %d refused" % height)
            raw = bytes.fromhex(rpc.getblock(block.hash, False))
            txids = [tx.txid[::-1].hex() for tx in parse_block(raw).txs]
            blocks.append((height, block, raw, txids))
            for payment in payments:
                if payment["txid"] in txids and "height" not in payment:
                    payment["height"] = height
        if rpc.getblockcount() != LAST_POW_HEIGHT or any("height" not in p for p in payments):
            raise AssertionError("not every payment confirmed by height %d" % LAST_POW_HEIGHT)
        for n in self.nodes:
            n.stop()
        self.write(blocks, payments)

    def write(self, blocks, payments):
        out = os.path.join(self.options.out, FUNDING_FIXTURE)
        with open(out + ".dat", "wb") as f:
            for _, _, raw, _ in blocks:
                write_record(f, raw, REGTEST_MAGIC)
        rows = [json.dumps({"height": h, "hash": b.hash, "prev": b.prev, "time": b.time, "txids": txids},
                           separators=(",", ":")) for h, b, _, txids in blocks]
        pays = [json.dumps({"height": p["height"], "txid": p["txid"], "keys": p["keys"], "value": p["value"]},
                           separators=(",", ":")) for p in payments]
        with open(out + ".json", "w") as f:
            f.write('{\n "network": "regtest",\n "address": "%s",\n "wif": "%s",\n "fork_height": %d,\n'
                    % (TEST_ADDRESS, TEST_WIF, FUNDING_FORK_HEIGHT))
            f.write(' "blocks": [\n  %s\n ],\n' % ",\n  ".join(rows))
            f.write(' "payments": [\n  %s\n ]\n}\n' % ",\n  ".join(pays))
        print("wrote %s.dat (%d bytes) and %s.json" % (out, os.path.getsize(out + ".dat"), out))


if __name__ == "__main__":
    MakeStakeFunding().main()
