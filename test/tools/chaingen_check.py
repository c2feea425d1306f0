#!/usr/bin/env python3
"""Runs corvane-chaingen on the committed main chain without mining (a block that must fail its proof of work) and
checks what it wrote: one record on the main tip holding a mature spend, and an index that agrees with it; then a
growing block of -growoutputs on the main tip, and on that a block of -spendrandom spends, the same for a seed and
another for another seed.

usage: chaingen_check.py <corvane-chaingen> <source dir> <scratch dir>
"""
import json
import os
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(TOOLS, "..", "functional"))
from test_framework.blockfile import check_pow, hash_hex, parse_block, read_record_file, write_record  # noqa: E402
from test_framework.txtools import hash160  # noqa: E402


def main(tool, srcdir, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    main_chain = os.path.join(srcdir, "test", "functional", "data", "chain-main.dat")
    tip = parse_block(read_record_file(main_chain)[-1].data)
    out = os.path.join(scratch, "high-hash.dat")
    subprocess.run([tool, "-base=" + main_chain, "-out=" + out, "-blocks=1", "-invalid=high-hash",
                    "-spendevery=121", "-tag=check", "-threads=1"], check=True, stdout=subprocess.DEVNULL)

    records = read_record_file(out)
    assert len(records) == 1, records
    block = parse_block(records[0].data)
    assert not check_pow(records[0].data), "the block must fail its proof of work"
    assert block.header.prev == tip.hash
    assert len(block.txs) == 3, "a coinbase and two spends at height 121"
    assert block.txs[0].vin[0].script[:2] == bytes([1, 121]), "the coinbase opens with its height"
    assert block.txs[2].vin[0].prev_hash == block.txs[1].txid, "the second spend takes the first one's output"
    assert block.txs[0].vout[0].value == 542000000000 + 2 * 100000, "the coinbase claims the subsidy and both fees"

    with open(os.path.join(scratch, "high-hash.json")) as f:
        index = json.load(f)
    assert index["fork_height"] == 120
    entry = index["blocks"][0]
    assert (entry["height"], entry["hash"], entry["invalid"]) == (121, hash_hex(block.hash), "high-hash"), entry
    assert entry["txids"] == [hash_hex(tx.txid) for tx in block.txs]

    bad = subprocess.run([tool, "-out=" + out, "-invalid=no-such-kind"], capture_output=True, text=True)
    assert bad.returncode != 0 and "unknown kind" in bad.stderr, bad
    check_growth(tool, main_chain, tip, scratch)
    print("ok")


def p2sh_of_true():
    """The output script of -growoutputs: pay to the hash of the script OP_TRUE."""
    return bytes([0xa9, 0x14]) + hash160(b"\x51") + bytes([0x87])


def unmined_block(tool, base, out, *args):
    subprocess.run([tool, "-base=" + base, "-out=" + out, "-blocks=1", "-invalid=high-hash", "-tag=check",
                    "-threads=1"] + list(args), check=True, stdout=subprocess.DEVNULL)
    records = read_record_file(out)
    assert len(records) == 1, records
    return records[0].data, parse_block(records[0].data)


def check_growth(tool, main_chain, tip, scratch):
    # 25 outputs: the mature coinbase fans out into one output per growing transaction of at most ten outputs.
    grow_data, grow = unmined_block(tool, main_chain, os.path.join(scratch, "grow.dat"), "-growoutputs=25")
    assert grow.header.prev == tip.hash
    fan, grown = grow.txs[1], grow.txs[2:]
    assert len(fan.vout) == 3 and all(out.script == p2sh_of_true() for out in fan.vout), fan
    assert [len(tx.vout) for tx in grown] == [10, 10, 5], grown
    for n, tx in enumerate(grown):
        assert [(i.prev_hash, i.prev_n, i.script) for i in tx.vin] == [(fan.txid, n, bytes([1, 0x51]))], tx.vin
        assert all(out.script == p2sh_of_true() and out.value > 0 for out in tx.vout), tx.vout

    # On top of it, a block of random spends: every one of the 25 outputs, in an order the seed picks.
    grown_chain = os.path.join(scratch, "grown-chain.dat")
    shutil.copyfile(main_chain, grown_chain)
    with open(grown_chain, "ab") as f:
        write_record(f, grow_data)
    picks = {}
    for seed in (1, 1, 2):
        data, spend = unmined_block(tool, grown_chain, os.path.join(scratch, "spend%d.dat" % seed),
                                    "-growoutputs=25", "-spendrandom=2", "-seed=%d" % seed)
        assert len(spend.txs) == 2 and len(spend.txs[1].vout) == 1, spend.txs
        inputs = [(i.prev_hash, i.prev_n) for i in spend.txs[1].vin]
        assert sorted(inputs) == sorted((tx.txid, n) for tx in grown for n in range(len(tx.vout))), inputs
        assert seed not in picks or picks[seed] == data, "the same seed picks the same outputs"
        picks[seed] = data
    assert picks[1] != picks[2], "another seed picks in another order"


if __name__ == "__main__":
    main(*sys.argv[1:])
