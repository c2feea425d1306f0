"""Reads a wallet file on its own, for the unit tests to compare with what the node wrote.

  wallet_reader.py records FILE             every record, decoded, as one JSON object per line (sorted by key)
  wallet_reader.py decrypt FILE PASSPHRASE  with the passphrase (hex), the master key of every "mkey" record and
                                            the secret of every "ckey" record, one JSON object per line
  wallet_reader.py derive PASSPHRASE SALT ROUNDS
                                            key and IV (hex) that the passphrase derivation gives

The records come from Berkeley DB's own db5.3_dump (-p, sub-database "main"); hashes come from hashlib, the
AES-256-CBC decryption from the openssl command and the elliptic-curve check from python3-ecdsa. Nothing of the
node is used.
"""
import hashlib
import json
import os
import struct
import subprocess
import sys

import ecdsa

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'test', 'functional'))
from test_framework.txtools import Reader  # noqa: E402 (found through the path above)


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def dump_pairs(path):
    """The key/value pairs of the "main" sub-database, in the order db5.3_dump prints them."""
    text = subprocess.run(['db5.3_dump', '-p', '-s', 'main', path], check=True, capture_output=True).stdout
    lines = text.split(b'\n')
    start = lines.index(b'HEADER=END') + 1
    items = []
    for line in lines[start:]:
        if line == b'DATA=END':
            break
        items.append(unprint(line[1:]))
    return list(zip(items[0::2], items[1::2]))


def unprint(text):
    """db_dump's printable form: bytes as they are, a backslash before two hex digits or a second backslash."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == 0x5c:
            if text[i + 1] == 0x5c:
                out.append(0x5c)
                i += 2
            else:
                out.append(int(text[i + 1:i + 3], 16))
                i += 3
        else:
            out.append(c)
            i += 1
    return bytes(out)


def secret_from_der(der):
    """The 32-byte secret in an SEC1 private key: SEQUENCE { INTEGER 1, OCTET STRING secret, ... }."""
    r = Reader(der)
    if r.u8() != 0x30:
        raise ValueError('not a sequence')
    n = r.u8()
    if n & 0x80:
        r.take(n & 0x7f)
    if r.take(3) != b'\x02\x01\x01':
        raise ValueError('no version 1')
    if r.u8() != 0x04 or r.u8() != 0x20:
        raise ValueError('no 32-byte secret')
    return r.take(32)


def pubkey_of(secret, compressed):
    point = ecdsa.SigningKey.from_string(secret, curve=ecdsa.SECP256k1).get_verifying_key()
    return point.to_string('compressed' if compressed else 'uncompressed')


def transaction(r):
    start = r.pos
    tx = {'version': r.i32()}
    if tx['version'] < 2:
        tx['time'] = r.u32()
    vin = []
    for _ in range(r.compact()):
        vin.append({'prev_hash': r.hash32(), 'prev_n': r.u32(), 'script': r.var_bytes().hex(), 'sequence': r.u32()})
    tx['vin'] = vin
    tx['vout'] = [{'value': r.i64(), 'script': r.var_bytes().hex()} for _ in range(r.compact())]
    tx['locktime'] = r.u32()
    tx['txid'] = sha256d(r.data[start:r.pos]).hex()
    return tx


def merkle_tx(r):
    tx = transaction(r)
    tx['block_hash'] = r.hash32()
    tx['branch'] = [r.hash32() for _ in range(r.compact())]
    tx['pos'] = r.i32()
    return tx


def decode_value(kind, r, rec):
    if kind in ('name', 'purpose'):
        rec['text'] = r.string()
    elif kind == 'destdata':
        rec['value'] = r.string()
    elif kind in ('tx', 'zappedtx'):
        rec.update(merkle_tx(r))
        rec['earlier'] = [merkle_tx(r) for _ in range(r.compact())]
        rec['map'] = r.string_map()
        rec['order_form'] = [[r.string(), r.string()] for _ in range(r.compact())]
        rec['time_received_is_tx_time'] = r.u32()
        rec['time_received'] = r.u32()
        rec['from_me'] = r.u8()
        rec['spent'] = r.u8()
    elif kind == 'acentry':
        rec['stream_version'] = r.i32()
        rec['amount'] = r.i64()
        rec['time'] = r.i64()
        rec['other'] = r.string()
        field = r.var_bytes()
        rec['comment_field'] = field.hex()
        zero = field.find(b'\0')
        rec['comment'] = (field if zero < 0 else field[:zero]).decode('latin-1')
        if zero >= 0:
            sub = Reader(field[zero + 1:])
            rec['values'] = sub.string_map()
            rec['extra'] = sub.rest().hex()
    elif kind == 'acc':
        rec['stream_version'] = r.i32()
        rec['pubkey'] = r.var_bytes().hex()
    elif kind in ('watchs', 'rescanpending'):
        rec['flag'] = r.take(1).hex()
    elif kind in ('key', 'wkey'):
        if kind == 'wkey':
            rec['stream_version'] = r.i32()
        der = r.var_bytes()
        rec['privkey'] = der.hex()
        if kind == 'wkey':
            rec['created'] = r.i64()
            rec['expires'] = r.i64()
            rec['comment'] = r.string()
        pub = bytes.fromhex(rec['pubkey'])
        if kind == 'key' and r.pos < len(r.data):
            rec['check'] = r.hash32()
            rec['check_ok'] = sha256d(pub + der).hex() == rec['check']
        secret = secret_from_der(der)
        rec['secret'] = secret.hex()
        rec['derives'] = pubkey_of(secret, len(pub) == 33) == pub
    elif kind == 'mkey':
        rec['encrypted'] = r.var_bytes().hex()
        rec['salt'] = r.var_bytes().hex()
        rec['method'] = r.u32()
        rec['iterations'] = r.u32()
        rec['params'] = r.var_bytes().hex()
    elif kind == 'ckey':
        rec['encrypted'] = r.var_bytes().hex()
    elif kind == 'keymeta':
        rec['meta_version'] = r.i32()
        rec['created'] = r.i64()
        if rec['meta_version'] >= 10:
            rec['path'] = r.string()
            rec['master_id'] = r.hash20()
    elif kind == 'defaultkey':
        rec['pubkey_value'] = r.var_bytes().hex()
    elif kind == 'pool':
        rec['stream_version'] = r.i32()
        rec['time'] = r.i64()
        rec['pubkey'] = r.var_bytes().hex()
    elif kind in ('version', 'minversion'):
        rec['number'] = r.i32()
    elif kind == 'cscript':
        rec['script'] = r.var_bytes().hex()
    elif kind == 'orderposnext':
        rec['number'] = r.i64()
    elif kind == 'hdchain':
        rec['chain_version'] = r.i32()
        rec['counter'] = r.u32()
        rec['master_id'] = r.hash20()
    elif kind in ('bestblock', 'bestblock_nomerkle'):
        rec['stream_version'] = r.i32()
        rec['hashes'] = [r.hash32() for _ in range(r.compact())]


def decode_key(kind, r, rec):
    if kind in ('name', 'purpose'):
        rec['address'] = r.string()
    elif kind == 'destdata':
        rec['address'] = r.string()
        rec['data_key'] = r.string()
    elif kind in ('tx', 'zappedtx'):
        rec['key_txid'] = r.hash32()
    elif kind == 'acentry':
        rec['account'] = r.string()
        rec['number'] = r.u64()
    elif kind == 'acc':
        rec['account'] = r.string()
    elif kind == 'watchs':
        rec['script'] = r.var_bytes().hex()
    elif kind in ('key', 'wkey', 'ckey', 'keymeta'):
        rec['pubkey'] = r.var_bytes().hex()
    elif kind == 'mkey':
        rec['id'] = r.u32()
    elif kind == 'pool':
        rec['index'] = r.i64()
    elif kind == 'cscript':
        rec['script_id'] = r.hash20()


def records(path):
    for key, value in dump_pairs(path):
        rk = Reader(key)
        kind = rk.string()
        rec = {'type': kind, 'key_hex': key.hex(), 'value_hex': value.hex()}
        decode_key(kind, rk, rec)
        rv = Reader(value)
        decode_value(kind, rv, rec)
        # Bytes neither form accounts for: a record of the wrong layout shows here.
        rec['key_rest'] = rk.rest().hex()
        rec['value_rest'] = rv.rest().hex()
        print(json.dumps(rec, sort_keys=True))


def derive(passphrase, salt, rounds):
    digest = hashlib.sha512(passphrase + salt).digest()
    for _ in range(rounds - 1):
        digest = hashlib.sha512(digest).digest()
    return digest[:32], digest[32:48]


def aes_decrypt(key, iv, data):
    return subprocess.run(['openssl', 'enc', '-aes-256-cbc', '-d', '-K', key.hex(), '-iv', iv.hex()], input=data,
                          check=True, capture_output=True).stdout


def decrypt(path, passphrase):
    recs = []
    for key, value in dump_pairs(path):
        rk, rv = Reader(key), Reader(value)
        kind = rk.string()
        rec = {'type': kind}
        decode_key(kind, rk, rec)
        decode_value(kind, rv, rec)
        recs.append(rec)
    masters = []
    for rec in recs:
        if rec['type'] != 'mkey':
            continue
        key, iv = derive(passphrase, bytes.fromhex(rec['salt']), rec['iterations'])
        master = aes_decrypt(key, iv, bytes.fromhex(rec['encrypted']))
        masters.append(master)
        print(json.dumps({'type': 'mkey', 'id': rec['id'], 'master': master.hex()}))
    for rec in recs:
        if rec['type'] != 'ckey':
            continue
        pub = bytes.fromhex(rec['pubkey'])
        secret = aes_decrypt(masters[0], sha256d(pub)[:16], bytes.fromhex(rec['encrypted']))
        print(json.dumps({'type': 'ckey', 'pubkey': rec['pubkey'], 'secret': secret.hex(),
                          'derives': pubkey_of(secret, len(pub) == 33) == pub}))


def main():
    if sys.argv[1] == 'records':
        records(sys.argv[2])
    elif sys.argv[1] == 'decrypt':
        decrypt(sys.argv[2], bytes.fromhex(sys.argv[3]))
    elif sys.argv[1] == 'derive':
        key, iv = derive(bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), int(sys.argv[4]))
        print(key.hex(), iv.hex())


if __name__ == '__main__':
    main()
