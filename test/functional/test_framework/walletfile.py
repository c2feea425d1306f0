"""Wallet files made and read without the node: records written with Berkeley DB's own db5.3_load, read back with
src/test/data/wallet_reader.py (db5.3_dump and an independent decoder).

A record's key is the serialised type string followed by the type's key fields; values are serialised as the wallet
writes them (compact-size lengths, little-endian integers). See wallet_reader.py for the record layouts."""
import hashlib
import json
import os
import struct
import subprocess
import sys

from .txtools import compact_size


def ser_bytes(data):
    return compact_size(len(data)) + data


def ser_string(text):
    return ser_bytes(text.encode())


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def key_record(secret, pubkey):
    """A plain "key" record: the ECPrivateKey DER of the secret (version 1, no optional fields) with its check hash,
    SHA-256d of the public key's bytes followed by the DER bytes."""
    der = bytes([0x30, 0x81, 0x25, 0x02, 0x01, 0x01, 0x04, 0x20]) + secret
    return ser_string("key") + ser_bytes(pubkey), ser_bytes(der) + sha256d(pubkey + der)


def int_record(name, value):
    return ser_string(name), struct.pack("<i", value)


def make_wallet_file(path, records):
    """Writes a new wallet file holding exactly the (key bytes, value bytes) records."""
    dump = path + ".txt"
    with open(dump, "w") as f:
        f.write("VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\nHEADER=END\n")
        for key, value in records:
            f.write(" %s\n %s\n" % (key.hex(), value.hex()))
        f.write("DATA=END\n")
    subprocess.run(["db5.3_load", "-f", dump, path], check=True, capture_output=True)
    os.remove(dump)


def read_wallet_records(srcdir, path):
    """Every record of a wallet file that no node has open, decoded, as dicts with at least "type"."""
    reader = os.path.join(srcdir, "src", "test", "data", "wallet_reader.py")
    out = subprocess.run([sys.executable, reader, "records", path], check=True, capture_output=True, text=True)
    return [json.loads(line) for line in out.stdout.splitlines() if line.strip()]
