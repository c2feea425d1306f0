#!/usr/bin/python3
"""SipHash-2-4 and compact-block short ids, written from the published algorithm.

As a program: `siphash.py <80-byte header hex> <nonce> <txid> ...` prints the short id of each txid (hex, as shown
by RPC: display order) under the keys of that header and nonce, one per line. It checks itself on the published
test vector first.
"""
import hashlib
import struct
import sys

MASK = (1 << 64) - 1


def _rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def _round(v0, v1, v2, v3):
    v0 = (v0 + v1) & MASK
    v1 = _rotl(v1, 13) ^ v0
    v0 = _rotl(v0, 32)
    v2 = (v2 + v3) & MASK
    v3 = _rotl(v3, 16) ^ v2
    v0 = (v0 + v3) & MASK
    v3 = _rotl(v3, 21) ^ v0
    v2 = (v2 + v1) & MASK
    v1 = _rotl(v1, 17) ^ v2
    v2 = _rotl(v2, 32)
    return v0, v1, v2, v3


def siphash24(k0, k1, data):
    v0 = k0 ^ 0x736F6D6570736575
    v1 = k1 ^ 0x646F72616E646F6D
    v2 = k0 ^ 0x6C7967656E657261
    v3 = k1 ^ 0x7465646279746573
    tail = len(data) % 8
    for i in range(0, len(data) - tail, 8):
        m = struct.unpack_from("<Q", data, i)[0]
        v3 ^= m
        v0, v1, v2, v3 = _round(v0, v1, v2, v3)
        v0, v1, v2, v3 = _round(v0, v1, v2, v3)
        v0 ^= m
    last = bytes(data[len(data) - tail:]) + bytes(7 - tail)
    m = ((len(data) & 0xFF) << 56) | int.from_bytes(last, "little")
    v3 ^= m
    v0, v1, v2, v3 = _round(v0, v1, v2, v3)
    v0, v1, v2, v3 = _round(v0, v1, v2, v3)
    v0 ^= m
    v2 ^= 0xFF
    for _ in range(4):
        v0, v1, v2, v3 = _round(v0, v1, v2, v3)
    return v0 ^ v1 ^ v2 ^ v3


def check_published_vector():
    # The reference vector: key 00 01 .. 0f, message 00 01 .. 0e.
    key = bytes(range(16))
    k0, k1 = struct.unpack("<QQ", key)
    assert siphash24(k0, k1, bytes(range(15))) == 0xA129CA6149BE45E5, "SipHash-2-4 test vector"


def short_id_keys(header80, nonce):
    digest = hashlib.sha256(header80 + struct.pack("<Q", nonce)).digest()
    return struct.unpack_from("<QQ", digest)


def short_id(header80, nonce, txid_display_hex):
    k0, k1 = short_id_keys(header80, nonce)
    return siphash24(k0, k1, bytes.fromhex(txid_display_hex)[::-1]) & 0xFFFFFFFFFFFF


if __name__ == "__main__":
    check_published_vector()
    header = bytes.fromhex(sys.argv[1])
    assert len(header) == 80
    nonce = int(sys.argv[2])
    for txid in sys.argv[3:]:
        print("%012x" % short_id(header, nonce, txid))
