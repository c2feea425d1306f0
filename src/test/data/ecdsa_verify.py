#!/usr/bin/env python3
"""Checks ECDSA signatures over secp256k1 with the cryptography package, independently of the node's own code.

Reads lines "<compressed or uncompressed public key hex> <DER signature hex> <32-byte digest hex>" from standard
input; prints "ok" or "bad" per line.
"""
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, utils


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        pub_hex, sig_hex, digest_hex = line.split()
        key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256K1(), bytes.fromhex(pub_hex))
        try:
            key.verify(bytes.fromhex(sig_hex), bytes.fromhex(digest_hex), ec.ECDSA(utils.Prehashed(hashes.SHA256())))
            print("ok")
        except InvalidSignature:
            print("bad")


if __name__ == "__main__":
    main()
