"""Proof-of-stake blocks of the test's own, built on the node's kernel template (`checkkernel` with a template):
the template's header and coinbase at the kernel's time, a coinstake the test writes (output 0 empty, then the
staker's outputs) and has the node's wallet sign, the Merkle root, and the block signature: the DER signature, with
a low s, of the block hash by the key that the coinstake's second output pays to."""
import struct

from .blockfile import sha256d
from .keys import Key, b58check_decode
from .miner import merkle_root, push
from .p2p import compact_size
from .txtools import parse_block, parse_tx, serialize_tx

OP_CHECKSIG = b"\xac"
# The stake subsidy of a proof-of-stake block, all the staker's on a network without a development fund.
STAKE_SUBSIDY = 200000000


def pay_to_key_script(pubkey):
    return push(pubkey) + OP_CHECKSIG


def wallet_key(rpc, address):
    """The key of a wallet address, from the wallet's own dump of it."""
    raw = b58check_decode(rpc.dumpprivkey(address))
    return Key(raw[1:33], compressed=len(raw) == 34)


def coinstake(time, inputs, outputs):
    """A version-1 coinstake spending [(txid, vout)] to [(value, script)], unsigned, as a transaction dict."""
    return {"version": 1, "time": time,
            "vin": [{"txid": t, "vout": n, "scriptSig": b"", "sequence": 0xFFFFFFFF} for t, n in inputs],
            "vout": [{"value": 0, "script": b""}] + [{"value": v, "script": s} for v, s in outputs], "locktime": 0}


def signed(rpc, tx):
    """The transaction dict signed by the node's wallet."""
    reply = rpc.signrawtransaction(serialize_tx(tx).hex())
    if not reply["complete"]:
        raise ValueError("signing failed: %r" % reply.get("errors"))
    return parse_tx(bytes.fromhex(reply["hex"]))


class StakeBlock:
    """The template block of a `checkkernel` reply, with transactions to add after its coinbase."""

    def __init__(self, reply):
        template = parse_block(bytes.fromhex(reply["blocktemplate"]))
        self.version, prev, _, self.time, self.bits, self.nonce = struct.unpack("<i32s32sIII", template["header"])
        self.prev = prev[::-1].hex()
        self.kernel = reply["kernel"]
        self.txs = [serialize_tx(tx) for tx in template["tx"]]
        self.signature = b""

    def header(self):
        merkle = merkle_root([sha256d(tx) for tx in self.txs])
        return struct.pack("<i32s32sIII", self.version, bytes.fromhex(self.prev)[::-1], merkle, self.time, self.bits,
                           self.nonce)

    @property
    def hash(self):
        return sha256d(self.header())[::-1].hex()

    def sign(self, key):
        self.signature = key.sign_der(sha256d(self.header()))
        return self

    def serialize(self):
        return (self.header() + compact_size(len(self.txs)) + b"".join(self.txs) + compact_size(len(self.signature))
                + self.signature)

    def hex(self):
        return self.serialize().hex()
