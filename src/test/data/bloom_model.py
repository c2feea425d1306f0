# An independent model of the connection Bloom filter: its size, its hash functions (32-bit MurmurHash3
# with the seed i * 0xFBA4C795 + tweak) and its wire form. Reads lines
#   <elements> <false-positive rate> <tweak> <flags> <item hex>,<item hex>,...   ("-" for no items)
# and prints the wire form of the filter with those items inserted, in hex.
import math
import struct
import sys

LN2SQUARED = 0.4804530139182014246671025263266649717305529515945455
LN2 = 0.6931471805599453094172321214581765680755001343602552
MASK = 0xFFFFFFFF


def rotl(x, r):
    return ((x << r) | (x >> (32 - r))) & MASK


def murmur3(seed, data):
    h = seed
    c1, c2 = 0xCC9E2D51, 0x1B873593
    blocks = len(data) // 4
    for i in range(blocks):
        k = struct.unpack_from("<I", data, 4 * i)[0]
        k = rotl((k * c1) & MASK, 15) * c2 & MASK
        h = (rotl(h ^ k, 13) * 5 + 0xE6546B64) & MASK
    tail = data[4 * blocks:]
    k = 0
    for i, b in enumerate(tail):
        k |= b << (8 * i)
    if tail:
        h ^= rotl((k * c1) & MASK, 15) * c2 & MASK
    h ^= len(data)
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & MASK
    h ^= h >> 13
    h = (h * 0xC2B2AE35) & MASK
    return h ^ (h >> 16)


def compact_size(n):
    if n < 253:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + struct.pack("<H", n)
    return b"\xfe" + struct.pack("<I", n)


for line in sys.stdin:
    if not line.strip():
        continue
    elements, rate, tweak, flags, items = line.split()
    elements, rate, tweak, flags = int(elements), float(rate), int(tweak), int(flags)
    nbits = int(-1 / LN2SQUARED * elements * math.log(rate))
    field = bytearray(min(nbits, 36000 * 8) // 8)
    funcs = min(int(len(field) * 8 // elements * LN2), 50)
    for item in ([] if items == "-" else items.split(",")):
        data = bytes.fromhex(item)
        for i in range(funcs):
            bit = murmur3((i * 0xFBA4C795 + tweak) & MASK, data) % (len(field) * 8)
            field[bit >> 3] |= 1 << (bit & 7)
    print((compact_size(len(field)) + bytes(field) + struct.pack("<IIB", funcs, tweak, flags)).hex())
