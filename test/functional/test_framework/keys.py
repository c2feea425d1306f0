"""Keys, addresses and signed messages written in python3 from their formats, so that the node's answers can be
checked independently: Base58Check texts, hash160, secp256k1 keys (Debian's python3-ecdsa) and the compact
recoverable signature of a message (header byte 27 + recovery id, + 4 for a compressed key; then r and s, 32 bytes
each, big-endian)."""
import base64
import hashlib

import ecdsa
from ecdsa.util import sigdecode_string, sigencode_der

from .p2p import compact_size, sha256d

B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
MESSAGE_MAGIC = b"SabreLon Signed Message:\n"
CURVE = ecdsa.SECP256k1
ORDER = CURVE.order

# Prefixes of the regression-test network and, for texts of another network, of the main network.
REGTEST_PUBKEY, REGTEST_SCRIPT, REGTEST_SECRET = 111, 196, 239
MAIN_PUBKEY, MAIN_SECRET = 43, 171

# The fixture chains' test key (test/functional/data/README.md).
TEST_SECRET = hashlib.sha256(b"corvane chaingen test key").digest()


def b58encode(data):
    n = int.from_bytes(data, "big")
    out = ""
    while n:
        n, r = divmod(n, 58)
        out = B58[r] + out
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + out


def b58decode(text):
    n = 0
    for c in text:
        n = n * 58 + B58.index(c)
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return b"\0" * (len(text) - len(text.lstrip("1"))) + body


def b58check(payload):
    return b58encode(payload + sha256d(payload)[:4])


def b58check_decode(text):
    raw = b58decode(text)
    if sha256d(raw[:-4])[:4] != raw[-4:]:
        raise ValueError("bad checksum")
    return raw[:-4]


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


class Key:
    def __init__(self, secret, compressed=True):
        self.secret = secret
        self.compressed = compressed
        self.signing = ecdsa.SigningKey.from_string(secret, curve=CURVE)

    @property
    def pubkey(self):
        point = self.signing.get_verifying_key()
        return point.to_string("compressed" if self.compressed else "uncompressed")

    def address(self, prefix=REGTEST_PUBKEY):
        return b58check(bytes([prefix]) + hash160(self.pubkey))

    def wif(self, prefix=REGTEST_SECRET):
        return b58check(bytes([prefix]) + self.secret + (b"\x01" if self.compressed else b""))

    def sign_der(self, digest):
        """The DER signature of a 32-byte digest with the low s that peers must send."""
        r, s = sigdecode_string(self.signing.sign_digest_deterministic(digest, hashfunc=hashlib.sha256), ORDER)
        return sigencode_der(r, min(s, ORDER - s), ORDER)

    def sign_compact(self, digest):
        """The 65-byte recoverable signature of a 32-byte digest, with the low s the node's signer gives."""
        r, s = sigdecode_string(self.signing.sign_digest_deterministic(digest, hashfunc=hashlib.sha256), ORDER)
        if s > ORDER // 2:
            s = ORDER - s
        for recid in range(4):
            if recover_pubkey(digest, r, s, recid) == self.signing.get_verifying_key().pubkey.point:
                rs = r.to_bytes(32, "big") + s.to_bytes(32, "big")
                return bytes([27 + recid + (4 if self.compressed else 0)]) + rs
        raise AssertionError("no recovery id reproduces the key")


def recover_pubkey(digest, r, s, recid):
    """Q = r^-1 (s R - e G), where R has the x coordinate r (+ n for recovery ids 2 and 3) and the y parity of the
    recovery id's low bit; None when there is no such R."""
    curve = CURVE.curve
    p = curve.p()
    x = r + (recid >> 1) * ORDER
    if x >= p:
        return None
    alpha = (pow(x, 3, p) + curve.a() * x + curve.b()) % p
    y = pow(alpha, (p + 1) // 4, p)
    if y * y % p != alpha:
        return None
    if y & 1 != recid & 1:
        y = p - y
    point_r = ecdsa.ellipticcurve.PointJacobi(curve, x, y, 1, ORDER)
    e = int.from_bytes(digest, "big")
    rinv = pow(r, -1, ORDER)
    return point_r * (s * rinv % ORDER) + CURVE.generator * (-e * rinv % ORDER)


def message_hash(message):
    msg = message.encode() if isinstance(message, str) else message
    return sha256d(compact_size(len(MESSAGE_MAGIC)) + MESSAGE_MAGIC + compact_size(len(msg)) + msg)


def sign_message(key, message):
    return base64.b64encode(key.sign_compact(message_hash(message))).decode()


def script_address(script, prefix=REGTEST_SCRIPT):
    return b58check(bytes([prefix]) + hash160(script))
