#!/usr/bin/env python3
"""Hardened BIP32 derivation from a seed, written from the BIP32 text alone, as an independent check of the
wallet's HD keys.

Usage: bip32_model.py <seed hex> <path> [<path> ...]
Each path is "m" followed by "/<n>'" steps (hardened only). Prints, one line per path, the path and the compressed
public key of the derived key in hex.
"""
import hashlib
import hmac
import sys

# secp256k1
P = 2**256 - 2**32 - 977
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
     0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)


def point_add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % P == 0:
        return None
    if a == b:
        lam = 3 * a[0] * a[0] * pow(2 * a[1], P - 2, P) % P
    else:
        lam = (b[1] - a[1]) * pow(b[0] - a[0], P - 2, P) % P
    x = (lam * lam - a[0] - b[0]) % P
    return (x, (lam * (a[0] - x) - a[1]) % P)


def point_mul(k):
    result, addend = None, G
    while k:
        if k & 1:
            result = point_add(result, addend)
        addend = point_add(addend, addend)
        k >>= 1
    return result


def compressed(k):
    x, y = point_mul(k)
    return bytes([2 + (y & 1)]) + x.to_bytes(32, "big")


def master(seed):
    digest = hmac.new(b"Bitcoin seed", seed, hashlib.sha512).digest()
    return int.from_bytes(digest[:32], "big"), digest[32:]


def child_hardened(k, chain, index):
    data = b"\x00" + k.to_bytes(32, "big") + (index | 0x80000000).to_bytes(4, "big")
    digest = hmac.new(chain, data, hashlib.sha512).digest()
    tweak = int.from_bytes(digest[:32], "big")
    child = (tweak + k) % N
    if tweak >= N or child == 0:
        raise ValueError("invalid child key")
    return child, digest[32:]


def derive(seed, path):
    steps = path.split("/")
    if steps[0] != "m":
        raise ValueError("path must start with m")
    k, chain = master(seed)
    for step in steps[1:]:
        if not step.endswith("'"):
            raise ValueError("only hardened steps are supported")
        k, chain = child_hardened(k, chain, int(step[:-1]))
    return k


def main():
    seed = bytes.fromhex(sys.argv[1])
    for path in sys.argv[2:]:
        print(path, compressed(derive(seed, path)).hex())


if __name__ == "__main__":
    main()
