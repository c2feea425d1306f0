"""Reads the node's chain-state files on its own, for the unit tests to compare with what the node wrote.

  storage_reader.py db DIR              every record of a block-tree or coin database, decoded, one per line
  storage_reader.py undo FILE POS HASH  checks the undo record whose data starts at POS of FILE against the
                                        parent hash HASH (hex, stored byte order); prints "ok" or "mismatch"
  storage_reader.py blocks FILE         the records of a block file: offset of the data, magic and size

Uses Debian's python3-plyvel for LevelDB and nothing of the node.
"""
import hashlib
import os
import struct
import sys

import plyvel

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'test', 'functional'))
from test_framework.txtools import Reader  # noqa: E402 (found through the path above)


def decompress_amount(x):
    if x == 0:
        return 0
    x -= 1
    e = x % 10
    x //= 10
    if e < 9:
        d = x % 9 + 1
        x //= 9
        n = x * 10 + d
    else:
        n = x + 1
    return n * 10 ** e


def compressed_output(r):
    value = decompress_amount(r.varint())
    kind = r.varint()
    if kind == 0:
        script = b'\x76\xa9\x14' + r.take(20) + b'\x88\xac'
    elif kind == 1:
        script = b'\xa9\x14' + r.take(20) + b'\x87'
    elif kind in (2, 3):
        script = b'\x21' + bytes([kind]) + r.take(32) + b'\xac'
    elif kind in (4, 5):
        script = b'?' + r.take(32)  # needs point decompression; the tests do not store these
    else:
        script = r.take(kind - 6)
    return '%d:%s' % (value, script.hex())


def signed32(n):
    return n - (1 << 32) if n >= 1 << 31 else n


def coins_record(r):
    version = signed32(r.varint())
    code = r.varint()
    avail = [bool(code & 2), bool(code & 4)]
    nonzero = code // 16 + (0 if code & 6 else 1)
    while nonzero > 0:
        mask = r.u8()
        avail += [bool(mask >> i & 1) for i in range(8)]
        if mask:
            nonzero -= 1
    outs = ['%d=%s' % (i, compressed_output(r)) for i, a in enumerate(avail) if a]
    height = signed32(r.varint())
    time = r.u32() if version < 2 else 0
    return 'version=%d coinbase=%d coinstake=%d height=%d time=%d outs=%s' % (
        version, code & 1, code >> 3 & 1, height, time, ','.join(outs))


def block_index_record(r):
    r.varint()  # the writer's client version
    height, status = signed32(r.varint()), r.varint()
    modifier, hash_block, n_tx = r.take(32), r.take(32), r.varint()
    n_file = signed32(r.varint()) if status & 0x18 else 0
    data_pos = r.varint() if status & 0x08 else 0
    undo_pos = r.varint() if status & 0x10 else 0
    version, parent, merkle = r.i32(), r.take(32), r.take(32)
    time, bits, nonce = r.u32(), r.u32(), r.u32()
    return ('hash=%s height=%d status=%d modifier=%s tx=%d file=%d data=%d undo=%d version=%d parent=%s '
            'merkle=%s time=%d bits=%d nonce=%d') % (hash_block.hex(), height, status, modifier.hex(), n_tx, n_file,
                                                      data_pos, undo_pos, version, parent.hex(), merkle.hex(), time,
                                                      bits, nonce)


def file_info_record(r):
    return 'blocks=%d size=%d undo=%d heights=%d..%d times=%d..%d' % tuple(r.varint() for _ in range(7))


def decode(key, value):
    prefix, rest = key[:1], key[1:]
    r = Reader(value)
    if prefix == b'c':
        text = 'c %s %s' % (rest.hex(), coins_record(r))
    elif prefix == b'b':
        text = 'b %s %s' % (rest.hex(), block_index_record(r))
    elif prefix == b'f':
        text = 'f %d %s' % (struct.unpack('<i', rest)[0], file_info_record(r))
    elif prefix == b'l':
        text = 'l %d' % r.i32()
    elif prefix == b'B':
        text = 'B %s' % r.take(32).hex()
    elif prefix == b'F':
        name = Reader(rest)
        text = 'F %s %s' % (name.take(name.compact()).decode(), chr(r.u8()))
    else:
        text = '%s %s' % (key.hex(), value.hex())
        r.pos = len(value)
    if not r.done():
        raise ValueError('trailing bytes in ' + key.hex())
    return text


def list_db(path):
    db = plyvel.DB(path)
    entry = db.get(b'\x0e\x00obfuscate_key')
    xor = entry[1:1 + entry[0]] if entry else b'\x00'
    for key, value in db:
        if key == b'\x0e\x00obfuscate_key':
            continue
        print(decode(key, bytes(b ^ xor[i % len(xor)] for i, b in enumerate(value))))
    db.close()


def check_undo(path, pos, parent_hex):
    with open(path, 'rb') as f:
        f.seek(pos - 4)
        size = struct.unpack('<I', f.read(4))[0]
        payload = f.read(size)
        checksum = f.read(32)
    digest = hashlib.sha256(hashlib.sha256(bytes.fromhex(parent_hex) + payload).digest()).digest()
    print('ok' if digest == checksum else 'mismatch')


def list_blocks(path):
    with open(path, 'rb') as f:
        data = f.read()
    pos = 0
    while pos + 8 <= len(data) and data[pos:pos + 4] != b'\x00' * 4:
        size = struct.unpack('<I', data[pos + 4:pos + 8])[0]
        print('%d %s %d' % (pos + 8, data[pos:pos + 4].hex(), size))
        pos += 8 + size


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'db':
        list_db(sys.argv[2])
    elif command == 'undo':
        check_undo(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif command == 'blocks':
        list_blocks(sys.argv[2])
