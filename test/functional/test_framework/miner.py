"""A proof-of-work miner of the test's own, from the getblocktemplate reply and the block format: it writes the
coinbase, the Merkle root and the header, and grinds the scrypt proof of work with hashlib on every core.

Transaction (version 1): int32 version, uint32 time, CompactSize input count, inputs (32-byte previous txid, uint32
index, CompactSize script length and script, uint32 sequence), CompactSize output count, outputs (int64 value,
script), uint32 lock time. Block: the 80-byte header, CompactSize transaction count, the transactions, and the block
signature (CompactSize length, empty for proof of work). The txid and the block hash (version 7 and above) are
double SHA-256, shown reversed."""
import multiprocessing
import struct

from .blockfile import bits_to_target, scrypt_hash, sha256d
from .p2p import compact_size

CHUNK = 512


def script_int(n):
    """A number as a script pushes it: small-number opcodes for 0 to 16, else the minimal sign-magnitude bytes."""
    if n == 0:
        return b"\x00"
    if 1 <= n <= 16:
        return bytes([0x50 + n])
    data = b""
    while n:
        data += bytes([n & 0xFF])
        n >>= 8
    if data[-1] & 0x80:
        data += b"\x00"
    return bytes([len(data)]) + data


def push(data):
    return bytes([len(data)]) + data


def coinbase_tx(height, value, script_pubkey, ntime, tag=b"pyminer"):
    script_sig = script_int(height) + push(tag)
    return (struct.pack("<iI", 1, ntime) + compact_size(1) + b"\0" * 32 + struct.pack("<I", 0xFFFFFFFF)
            + compact_size(len(script_sig)) + script_sig + struct.pack("<I", 0xFFFFFFFF) + compact_size(1)
            + struct.pack("<q", value) + compact_size(len(script_pubkey)) + script_pubkey + struct.pack("<I", 0))


def merkle_root(txids):
    """The root over stored-order txids; an odd level repeats its last hash."""
    level = list(txids)
    while len(level) > 1:
        if len(level) % 2:
            level.append(level[-1])
        level = [sha256d(level[i] + level[i + 1]) for i in range(0, len(level), 2)]
    return level[0]


def header_bytes(version, prev_hex, merkle, ntime, bits, nonce):
    return struct.pack("<i32s32sIII", version, bytes.fromhex(prev_hex)[::-1], merkle, ntime, bits, nonce)


class TemplateBlock:
    """A block built from a template reply: its coinbase pays script_pubkey, then the template's transactions."""

    def __init__(self, template, script_pubkey, tag=b"pyminer"):
        self.version = template["version"]
        self.prev = template["previousblockhash"]
        self.time = template["curtime"]
        self.bits = int(template["bits"], 16)
        self.target = int(template["target"], 16)
        coinbase = coinbase_tx(template["height"], template["coinbasevalue"], script_pubkey, self.time, tag)
        self.txs = [coinbase] + [bytes.fromhex(t["data"]) for t in template["transactions"]]
        self.merkle = merkle_root([sha256d(tx) for tx in self.txs])
        self.nonce = 0

    def header(self):
        return header_bytes(self.version, self.prev, self.merkle, self.time, self.bits, self.nonce)

    def serialize(self):
        return self.header() + compact_size(len(self.txs)) + b"".join(self.txs) + compact_size(0)

    def hex(self):
        return self.serialize().hex()

    @property
    def hash(self):
        return sha256d(self.header())[::-1].hex()

    def solve(self):
        self.nonce = grind(self.header()[:76], self.target)
        assert int.from_bytes(scrypt_hash(self.header()), "little") <= bits_to_target(self.bits)


def _search(args):
    head, target, start = args
    for nonce in range(start, start + CHUNK):
        h = head + struct.pack("<I", nonce)
        if int.from_bytes(scrypt_hash(h), "little") <= target:
            return nonce
    return None


def grind(head76, target):
    """The first nonce found (chunks run on all cores) whose scrypt hash of the header is at most the target."""
    with multiprocessing.Pool() as pool:
        starts = ((head76, target, start) for start in range(0, 1 << 32, CHUNK))
        for nonce in pool.imap(_search, starts):
            if nonce is not None:
                pool.terminate()
                return nonce
    raise AssertionError("no nonce meets the target")


def mine_blocks(rpc, count, address, tag=b"pyminer"):
    """Mines count blocks on the node's tip paying the address, each from a fresh template (so it takes the pool's
    transactions), with the test's own miner on every core; returns their hashes. The node's own generate commands
    grind on one thread, which makes a dozen blocks take minutes. getblocktemplate asks for a peer and a tip within
    -maxtipage."""
    script = bytes.fromhex(rpc.validateaddress(address)["scriptPubKey"])
    hashes = []
    for _ in range(count):
        block = TemplateBlock(rpc.getblocktemplate(), script, tag)
        block.solve()
        result = rpc.submitblock(block.hex())
        if result is not None:
            raise AssertionError("block %s refused: %s" % (block.hash, result))
        hashes.append(block.hash)
    return hashes
