"""Block files read without the node: records, 80-byte headers, their hashes and proof of work, transactions.

A block-file record is the 4-byte network message start, the block's size as a little-endian uint32, then the
block: the 80-byte header (version int32, previous hash, Merkle root, time, bits, nonce; integers little-endian,
hashes in stored byte order), a CompactSize transaction count, the transactions and the block signature (a
CompactSize length and its bytes). A header of version 7 or above is identified by its double SHA-256, an older
one by its scrypt hash (N=1024, r=1, p=1, the header as password and salt); the proof of work is always the
scrypt hash. Hashes are shown as reversed hex, as the node shows them.

Run as a script to list the records of a file: block-file path, one line per record.
"""
import hashlib
import os
import struct
import sys
from collections import namedtuple

if __package__:
    from .serialize import sha256d
    from .txtools import Reader
else:  # run as a script: the framework's parent folder is not on the path yet
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from test_framework.serialize import sha256d
    from test_framework.txtools import Reader

REGTEST_MAGIC = bytes.fromhex("70352206")
HEADER_SIZE = 80
RECORD_HEAD_SIZE = 8
# The node skips a record head whose size lies outside these bounds when it imports a file.
MIN_RECORD_SIZE = 80
MAX_RECORD_SIZE = 1000000

Header = namedtuple("Header", "version prev merkle time bits nonce")
TxIn = namedtuple("TxIn", "prev_hash prev_n script sequence")
TxOut = namedtuple("TxOut", "value script")
Transaction = namedtuple("Transaction", "version time vin vout locktime txid")
Block = namedtuple("Block", "header hash txs signature")
Record = namedtuple("Record", "offset data")


def scrypt_hash(header_bytes):
    return hashlib.scrypt(header_bytes, salt=header_bytes, n=1024, r=1, p=1, dklen=32)


def hash_hex(h):
    """The display form of a stored 32-byte hash."""
    return h[::-1].hex()


def parse_header(data):
    version, prev, merkle, time, bits, nonce = struct.unpack("<i32s32sIII", data[:HEADER_SIZE])
    return Header(version, prev, merkle, time, bits, nonce)


def header_hash(header_bytes):
    """The block hash of an 80-byte header, in stored byte order."""
    version = struct.unpack("<i", header_bytes[:4])[0]
    return sha256d(header_bytes[:HEADER_SIZE]) if version > 6 else scrypt_hash(header_bytes[:HEADER_SIZE])


def bits_to_target(bits):
    size, mantissa = bits >> 24, bits & 0x007fffff
    return mantissa >> (8 * (3 - size)) if size <= 3 else mantissa << (8 * (size - 3))


def check_pow(header_bytes):
    """Whether the header's scrypt hash meets its own compact target (the network's limit is not tested)."""
    bits = struct.unpack("<I", header_bytes[72:76])[0]
    target = bits_to_target(bits)
    return target > 0 and not bits & 0x00800000 and int.from_bytes(scrypt_hash(header_bytes[:HEADER_SIZE]), "little") <= target


def _parse_tx(r):
    start = r.pos
    version = r.i32()
    time = r.u32() if version < 2 else 0
    vin = [TxIn(r.take(32), r.u32(), r.var_bytes(), r.u32()) for _ in range(r.compact())]
    vout = [TxOut(r.i64(), r.var_bytes()) for _ in range(r.compact())]
    locktime = r.u32()
    return Transaction(version, time, vin, vout, locktime, sha256d(r.data[start:r.pos]))


def parse_block(data):
    r = Reader(data)
    header = parse_header(r.take(HEADER_SIZE))
    txs = [_parse_tx(r) for _ in range(r.compact())]
    signature = r.var_bytes()
    if r.pos != len(data):
        raise ValueError("%d bytes after the block" % (len(data) - r.pos))
    return Block(header, header_hash(data), txs, signature)


def read_records(data, magic=REGTEST_MAGIC):
    """Every record of a well-formed file, back to back from offset 0; raises ValueError on anything else."""
    records, pos = [], 0
    while pos < len(data):
        if data[pos:pos + 4] != magic:
            raise ValueError("no message start at offset %d" % pos)
        if pos + RECORD_HEAD_SIZE > len(data):
            raise ValueError("record head cut off at offset %d" % pos)
        size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if pos + RECORD_HEAD_SIZE + size > len(data):
            raise ValueError("record at offset %d cut off" % pos)
        records.append(Record(pos, data[pos + RECORD_HEAD_SIZE:pos + RECORD_HEAD_SIZE + size]))
        pos += RECORD_HEAD_SIZE + size
    return records


def read_record_file(path, magic=REGTEST_MAGIC):
    with open(path, "rb") as f:
        return read_records(f.read(), magic)


def write_record(out, block_bytes, magic=REGTEST_MAGIC):
    out.write(magic + struct.pack("<I", len(block_bytes)) + block_bytes)


def main(argv):
    for record in read_record_file(argv[1]):
        block = parse_block(record.data)
        print("%d %s %s %s %d" % (record.offset, hash_hex(block.hash), hash_hex(block.header.prev),
                                  "pow-ok" if check_pow(record.data) else "pow-bad", len(block.txs)))


if __name__ == "__main__":
    main(sys.argv)
