#!/usr/bin/env python3
"""Writes a damaged copy of a chain's block file, for tests of block import and reindex.

usage: make_damaged.py <chain.dat> <damaged.dat>

The source must hold at least 120 records, heights 1 up in file order. The copy keeps them but adds, in this order:
garbage before the first record; garbage after height 10; a cut-off message start after height 20; record heads
with a size below the least (after 30) and above the most (after 40) that an import reads; a record of junk after
50; heights 100 and 101 swapped (a child stored before its parent); and the last record cut in half. Every byte
is fixed, so the copy is the same on every run.
"""
import hashlib
import io
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from test_framework.blockfile import REGTEST_MAGIC, read_record_file, write_record  # noqa: E402

MIN_RECORDS = 120
SWAPPED_HEIGHT = 100


def garbage(label, size):
    """Fixed bytes without the message start's first byte, so no scan starts inside them."""
    out = b""
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(b"%s %d" % (label, counter)).digest().replace(REGTEST_MAGIC[:1], b"")
        counter += 1
    return out[:size]


# Bytes written after the record of each height.
DAMAGE_AFTER = {
    10: garbage(b"between", 37),
    20: REGTEST_MAGIC[:3],
    30: REGTEST_MAGIC + struct.pack("<I", 50),
    40: REGTEST_MAGIC + struct.pack("<I", 2000000),
    50: REGTEST_MAGIC + struct.pack("<I", 120) + garbage(b"junk block", 120),
}


def damaged_bytes(records):
    blocks = [r.data for r in records]
    i = SWAPPED_HEIGHT - 1
    blocks[i], blocks[i + 1] = blocks[i + 1], blocks[i]

    out = io.BytesIO()
    out.write(garbage(b"leading", 13))
    for height, block in enumerate(blocks, start=1):
        write_record(out, block)
        out.write(DAMAGE_AFTER.get(height, b""))
    data = out.getvalue()
    return data[:len(data) - len(blocks[-1]) // 2]


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    records = read_record_file(argv[1])
    if len(records) < MIN_RECORDS:
        sys.exit("%s: %d records, need at least %d" % (argv[1], len(records), MIN_RECORDS))
    with open(argv[2], "wb") as f:
        f.write(damaged_bytes(records))


if __name__ == "__main__":
    main(sys.argv)
