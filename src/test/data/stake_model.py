# An independent model of the stake kernel test and of target retargeting, with Python's big integers.
# Reads commands on standard input, one per line, and answers the queries on standard output:
#   K <modifier hex> <prev time> <txid hex> <n> <time> <bits> <value>  ->  <kernel hash hex> <0|1>
#   M <kernel hex> <previous modifier hex>                              ->  <stake modifier hex>
#   P <spacing v1> <spacing> <timespan> <v1 fix> <v2> <v3> <pow limit hex> <pos limit hex> <pos limit v2 hex>
#                                                                           sets the retarget parameters
#   B <time> <0|1 proof of stake> <bits>                                 appends a block to the chain
#   R                                       ->  <next proof-of-work bits> <next proof-of-stake bits>
# Hashes are given and printed as their bytes in stored order.
import hashlib
import struct
import sys

MOD = 1 << 256


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def expand(bits):
    size, word = bits >> 24, bits & 0x7FFFFF
    if size <= 3:
        return word >> (8 * (3 - size))
    return (word << (8 * (size - 3))) % MOD


def compact(n):
    size = (n.bit_length() + 7) // 8
    word = (n << (8 * (3 - size))) if size <= 3 else (n >> (8 * (size - 3)))
    word &= 0xFFFFFFFF
    if word & 0x800000:
        word >>= 8
        size += 1
    return (word | (size << 24)) & 0xFFFFFFFF


def kernel(args):
    modifier, prev_time, txid, n, tx_time, bits, value = args
    blob = struct.pack("<32sI32sII", bytes.fromhex(modifier), int(prev_time), bytes.fromhex(txid), int(n),
                       int(tx_time))
    assert len(blob) == 76
    proof = sha256d(blob)
    value = int(value) % (1 << 64)
    weighted = expand(int(bits)) * value % MOD
    ok = int(tx_time) >= int(prev_time) and value != 0 and int.from_bytes(proof, "little") <= weighted
    return "%s %d" % (proof.hex(), ok)


# Switches are strict, with the same exempt times on every network.
def after(t, switch, exempt):
    return t > switch and t != exempt


class Retarget:
    def __init__(self, args):
        (self.spacing_v1, self.spacing, self.timespan, self.v1, self.v2, self.v3) = map(int, args[:6])
        self.pow_limit, self.pos_limit, self.pos_limit_v2 = (int(a, 16) for a in args[6:9])
        self.chain = []  # (time, pos, bits)

    def limit(self, pos, t):
        if not pos:
            return self.pow_limit
        return self.pos_limit_v2 if after(t, self.v2, 1407053678) else self.pos_limit

    def last_of_kind(self, height, pos):
        while height > 0 and self.chain[height][1] != pos:
            height -= 1
        return height

    def next_bits(self, pos):
        last = len(self.chain) - 1
        limit = compact(self.limit(pos, self.chain[last][0]))
        p = self.last_of_kind(last, pos)
        if p == 0:
            return limit
        pp = self.last_of_kind(p - 1, pos)
        if pp == 0:
            return limit
        t, first = self.chain[p][0], self.chain[pp][0]
        s = self.spacing if after(t, self.v2, 1407053678) else self.spacing_v1
        actual = t - first
        if after(t, self.v1, 1395631999) and actual < 0:
            actual = s
        if after(t, self.v3, 1444028400) and actual > 10 * s:
            actual = 10 * s
        n = self.timespan // s
        target = expand(self.chain[p][2]) * (((n - 1) * s + 2 * actual) % (1 << 32)) % MOD // ((n + 1) * s)
        bound = self.limit(pos, t)
        if target == 0 or target > bound:
            target = bound
        return compact(target)


def main():
    retarget = None
    for line in sys.stdin:
        word = line.split()
        if not word:
            continue
        if word[0] == "K":
            print(kernel(word[1:]))
        elif word[0] == "M":
            print(sha256d(bytes.fromhex(word[1]) + bytes.fromhex(word[2])).hex())
        elif word[0] == "P":
            retarget = Retarget(word[1:])
        elif word[0] == "B":
            retarget.chain.append((int(word[1]), word[2] == "1", int(word[3])))
        elif word[0] == "R":
            print(retarget.next_bits(False), retarget.next_bits(True))
    sys.stdout.flush()


main()
