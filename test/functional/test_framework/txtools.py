"""Transactions, keys and addresses in python alone, so that tests can check what the node builds and decodes without
asking the node: a transaction parser and writer, base58 addresses and private-key texts, compressed public keys
(python3-cryptography) and a reader of partial Merkle trees."""
import hashlib
import struct

from .serialize import compact_size, sha256d

B58_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
REGTEST_PUBKEY_PREFIX = 111
REGTEST_SCRIPT_PREFIX = 196
REGTEST_SECRET_PREFIX = 239
COIN = 100000000


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


def b58encode(data):
    n = int.from_bytes(data, "big")
    out = ""
    while n:
        n, r = divmod(n, 58)
        out = B58_ALPHABET[r] + out
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + out


def b58check(payload):
    return b58encode(payload + sha256d(payload)[:4])


def b58decode_check(text):
    n = 0
    for c in text:
        n = n * 58 + B58_ALPHABET.index(c)
    raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
    raw = b"\0" * (len(text) - len(text.lstrip("1"))) + raw
    payload, check = raw[:-4], raw[-4:]
    if sha256d(payload)[:4] != check:
        raise ValueError("bad checksum")
    return payload


def p2pkh_address(pubkey):
    return b58check(bytes([REGTEST_PUBKEY_PREFIX]) + hash160(pubkey))


def p2sh_address(script):
    return b58check(bytes([REGTEST_SCRIPT_PREFIX]) + hash160(script))


def p2pkh_script(pubkey):
    return b"\x76\xa9\x14" + hash160(pubkey) + b"\x88\xac"


def wif(secret, compressed=True):
    return b58check(bytes([REGTEST_SECRET_PREFIX]) + secret + (b"\x01" if compressed else b""))


def pubkey_of(secret):
    """The compressed public key of a 32-byte secret."""
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.hazmat.primitives import serialization
    key = ec.derive_private_key(int.from_bytes(secret, "big"), ec.SECP256K1())
    return key.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.CompressedPoint)


def multisig_script(m, pubkeys):
    script = bytes([0x50 + m])
    for pk in pubkeys:
        script += bytes([len(pk)]) + pk
    return script + bytes([0x50 + len(pubkeys), 0xae])


class Reader:
    """A cursor over serialized bytes, for the transaction and proof readers here and for the unit tests' readers
    of the node's files (src/test/data). Integers are little-endian; a read past the end raises ValueError."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("out of data")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def rest(self):
        return self.take(len(self.data) - self.pos)

    def done(self):
        return self.pos == len(self.data)

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def i64(self):
        return struct.unpack("<q", self.take(8))[0]

    def compact(self):
        first = self.take(1)[0]
        if first < 253:
            return first
        return struct.unpack({253: "<H", 254: "<I", 255: "<Q"}[first], self.take({253: 2, 254: 4, 255: 8}[first]))[0]

    def var_bytes(self):
        return self.take(self.compact())

    def varint(self):
        # The databases' integers: base-128 digits, most significant first; every continued digit is one less
        # than written.
        n = 0
        while True:
            b = self.u8()
            n = (n << 7) | (b & 0x7f)
            if not b & 0x80:
                return n
            n += 1

    def string(self):
        return self.var_bytes().decode("latin-1")

    def string_map(self):
        return {self.string(): self.string() for _ in range(self.compact())}

    def hash32(self):
        """32 bytes as hex, in stored byte order."""
        return self.take(32).hex()

    def hash20(self):
        return self.take(20).hex()


def read_tx(r):
    """One transaction from a reader, as a dict with the fields of its network form."""
    start = r.pos
    tx = {"version": r.i32()}
    tx["time"] = r.u32() if tx["version"] < 2 else 0
    tx["vin"] = []
    for _ in range(r.compact()):
        txid = r.take(32)[::-1].hex()
        tx["vin"].append({"txid": txid, "vout": r.u32(), "scriptSig": r.var_bytes(), "sequence": r.u32()})
    tx["vout"] = [{"value": r.i64(), "script": r.var_bytes()} for _ in range(r.compact())]
    tx["locktime"] = r.u32()
    raw = r.data[start:r.pos]
    tx["size"] = len(raw)
    tx["txid"] = sha256d(raw)[::-1].hex()
    return tx


def parse_tx(data):
    r = Reader(data)
    tx = read_tx(r)
    if r.pos != len(data):
        raise ValueError("bytes after the transaction")
    return tx


def parse_block(data):
    r = Reader(data)
    header = r.take(80)
    txs = [read_tx(r) for _ in range(r.compact())]
    signature = r.var_bytes()
    return {"header": header, "hash": sha256d(header)[::-1].hex(), "merkleroot": header[36:68][::-1].hex(),
            "tx": txs, "signature": signature}


def serialize_tx(tx):
    out = struct.pack("<i", tx["version"])
    if tx["version"] < 2:
        out += struct.pack("<I", tx["time"])
    out += compact_size(len(tx["vin"]))
    for i in tx["vin"]:
        out += bytes.fromhex(i["txid"])[::-1] + struct.pack("<I", i["vout"]) + compact_size(len(i["scriptSig"]))
        out += i["scriptSig"] + struct.pack("<I", i["sequence"])
    out += compact_size(len(tx["vout"]))
    for o in tx["vout"]:
        out += struct.pack("<q", o["value"]) + compact_size(len(o["script"])) + o["script"]
    return out + struct.pack("<I", tx["locktime"])


def read_merkle_proof(data):
    """(block hash, header Merkle root, root the tree computes, matched txids in block order) of a serialized proof:
    the 80-byte header, the transaction count, the hashes and the flag bits, walked depth first. The computed root is
    None when the tree is malformed."""
    r = Reader(data)
    header = r.take(80)
    total = r.u32()
    hashes = [r.take(32) for _ in range(r.compact())]
    flag_bytes = r.var_bytes()
    bits = [(flag_bytes[i // 8] >> (i % 8)) & 1 for i in range(len(flag_bytes) * 8)]
    state = {"bit": 0, "hash": 0}
    matches = []

    def width(height):
        return (total + (1 << height) - 1) >> height

    def walk(height, pos):
        if state["bit"] >= len(bits):
            raise ValueError("out of flag bits")
        flag = bits[state["bit"]]
        state["bit"] += 1
        if height == 0 or not flag:
            if state["hash"] >= len(hashes):
                raise ValueError("out of hashes")
            h = hashes[state["hash"]]
            state["hash"] += 1
            if height == 0 and flag:
                matches.append(h[::-1].hex())
            return h
        left = walk(height - 1, pos * 2)
        right = walk(height - 1, pos * 2 + 1) if pos * 2 + 1 < width(height - 1) else left
        return sha256d(left + right)

    height = 0
    while width(height) > 1:
        height += 1
    try:
        if total == 0:
            raise ValueError("no transactions")
        root = walk(height, 0)
        # Every hash and every flag byte must be used.
        if state["hash"] != len(hashes) or (state["bit"] + 7) // 8 != len(flag_bytes):
            raise ValueError("data left over")
        computed = root[::-1].hex()
    except ValueError:
        computed, matches = None, []
    return {"hash": sha256d(header)[::-1].hex(), "merkleroot": header[36:68][::-1].hex(), "computed": computed,
            "matches": matches}


# The key every output of the committed chains pays (see data/README.md).
TEST_SECRET = hashlib.sha256(b"corvane chaingen test key").digest()
TEST_WIF = "cS1zakTgzDAqsEHXu6MPCGmWBaoMLYM39sM8qzsMQoMEVu1X5XzZ"
TEST_ADDRESS = "n1F3mKUzVB1FbneZxZxrrRooGwa8bWJrbP"
TEST_SCRIPT = "76a914d8606d2e8d4a98ae03d4cb44ae12cc1ffc3cf1bb88ac"
COINBASE_VALUE = 542000000000


def corv(mirells):
    """An amount as the exact decimal text a client sends."""
    return "%d.%08d" % divmod(mirells, COIN)


def spend_hex(rpc, inputs, outputs, keys=(TEST_WIF,)):
    """A transaction spending [(txid, vout)] to {address: mirells}, built and signed by the node with the given keys."""
    raw = rpc.createrawtransaction([{"txid": t, "vout": n} for t, n in inputs],
                                   {a: corv(v) for a, v in outputs.items()})
    signed = rpc.signrawtransaction(raw, None, list(keys))
    if not signed["complete"]:
        raise ValueError("signing failed: %r" % signed.get("errors"))
    return signed["hex"]
