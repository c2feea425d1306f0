"""The committed regtest chains (test/functional/data) and what the node keeps of them on disk.

Fixture chains come with a JSON index (height, hash, prev of every block); see data/README.md. The coin database is
read with python3-plyvel while the node is stopped: every coin record ('c' + txid) with its value XORed back with
the database's own obfuscation key, so that two nodes' coin sets can be compared byte for byte.
"""
import json
import os
import shutil

from .blockfile import REGTEST_MAGIC, parse_block, read_record_file, write_record

OBFUSCATE_KEY_KEY = b"\x0e\x00obfuscate_key"
COIN_PREFIX = b"c"
BEST_BLOCK_KEY = b"B"
TX_POSITION_PREFIX = b"t"


class Fixture:
    """One .dat file of the data directory with its index."""

    def __init__(self, srcdir, name):
        self.path = os.path.join(srcdir, "test", "functional", "data", name + ".dat")
        with open(os.path.join(srcdir, "test", "functional", "data", name + ".json")) as f:
            self.index = json.load(f)
        self.blocks = self.index["blocks"]

    @property
    def tip(self):
        return self.blocks[-1]

    def block_at(self, height):
        return next(b for b in self.blocks if b["height"] == height)


def fixture_path(srcdir, name):
    return os.path.join(srcdir, "test", "functional", "data", name)


def write_branch(path, parts):
    """Writes a record file of (fixture, highest height kept) parts, in order."""
    with open(path, "wb") as out:
        for fixture, last_height in parts:
            heights = {b["hash"]: b["height"] for b in fixture.blocks}
            for record in read_record_file(fixture.path):
                block = parse_block(record.data)
                if heights[block.hash[::-1].hex()] <= last_height:
                    write_record(out, record.data, REGTEST_MAGIC)


def copy_into_blocks(node, src, file_number):
    """Places a record file among the node's own block files as blocks/corvNNNNN.dat."""
    dest = os.path.join(node.netdir, "blocks", "corv%05d.dat" % file_number)
    shutil.copyfile(src, dest)
    return dest


def read_coin_database(node):
    """(best block hex, {txid hex: record bytes}) of a stopped node's chainstate."""
    import plyvel  # Debian's python3-plyvel, present for /usr/bin/python3 only

    db = plyvel.DB(os.path.join(node.netdir, "chainstate"), create_if_missing=False)
    try:
        stored_key = db.get(OBFUSCATE_KEY_KEY) or b"\x00"
        key = stored_key[1:1 + stored_key[0]] or b"\x00"

        def plain(value):
            return bytes(b ^ key[i % len(key)] for i, b in enumerate(value))

        coins = {k[1:][::-1].hex(): plain(v) for k, v in db.iterator(prefix=COIN_PREFIX)}
        best = db.get(BEST_BLOCK_KEY)
        best_hex = plain(best)[::-1].hex() if best is not None else None
    finally:
        db.close()
    return best_hex, coins


def read_tx_index(node):
    """The txids (hex) that a stopped node's transaction index holds (blocks/index has no obfuscation)."""
    import plyvel

    db = plyvel.DB(os.path.join(node.netdir, "blocks", "index"), create_if_missing=False)
    try:
        return {k[1:][::-1].hex() for k, _ in db.iterator(prefix=TX_POSITION_PREFIX)}
    finally:
        db.close()
