#!/usr/bin/env python3
"""Runs corvane-chaingen on the committed main chain without mining (a block that must fail its proof of work) and
checks what it wrote: one record on the main tip holding a mature spend, and an index that agrees with it.

usage: chaingen_check.py <corvane-chaingen> <source dir> <scratch dir>
"""
import json
import os
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(TOOLS, "..", "functional"))
from test_framework.blockfile import check_pow, hash_hex, parse_block, read_record_file  # noqa: E402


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
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
