"""The committed regtest chains (test/functional/data) and what the node keeps of them on disk.

Fixture chains come with a JSON index (height, hash, prev of every block); see data/README.md. The coin database is
read with python3-plyvel while the node is stopped: every coin record ('c' + txid) with its value XORed back with
the database's own obfuscation key, so that two nodes' coin sets can be compared byte for byte.
"""
import hashlib
import json
import os
import shutil
import threading
import time

from .blockfile import REGTEST_MAGIC, parse_block, read_record_file, write_record
from .rpc import RPCClient
from .txtools import TEST_SECRET, p2pkh_address, pubkey_of
from .walletfile import key_record, make_wallet_file, ser_string

OBFUSCATE_KEY_KEY = b"\x0e\x00obfuscate_key"
COIN_PREFIX = b"c"
BEST_BLOCK_KEY = b"B"
TX_POSITION_PREFIX = b"t"


# chain-wallet12: twelve blocks from genesis whose coinbases pay this key, for tests whose wallet holds it.
WALLET_CHAIN = "chain-wallet12"
WALLET_CHAIN_BLOCKS = 12
WALLET_SECRET = hashlib.sha256(b"corvane wallet test key").digest()


class Fixture:
    """One .dat file of the data directory with its index."""

    def __init__(self, srcdir, name):
        self.path = os.path.join(srcdir, "test", "functional", "data", name + ".dat")
        with open(os.path.join(srcdir, "test", "functional", "data", name + ".json")) as f:
            self.index = json.load(f)
        self.blocks = self.index["blocks"]

    @property
    def tip(self):
        return self.blocks[-1]

    def block_at(self, height):
        return next(b for b in self.blocks if b["height"] == height)

    def height_of(self, block_hash):
        return next(b["height"] for b in self.blocks if b["hash"] == block_hash)


def fixture_path(srcdir, name):
    return os.path.join(srcdir, "test", "functional", "data", name)


def write_branch(path, parts):
    """Writes a record file of (fixture, highest height kept) parts, in order."""
    with open(path, "wb") as out:
        for fixture, last_height in parts:
            heights = {b["hash"]: b["height"] for b in fixture.blocks}
            for record in read_record_file(fixture.path):
                block = parse_block(record.data)
                if heights[block.hash[::-1].hex()] <= last_height:
                    write_record(out, record.data, REGTEST_MAGIC)


def submit_blocks(rpc, fixture, last_height=None):
    """Hands the node the fixture's blocks in order over submitblock, up to last_height; returns their hashes."""
    hashes = []
    for record in read_record_file(fixture.path):
        block = parse_block(record.data)
        block_hash = block.hash[::-1].hex()
        if last_height is not None and fixture.height_of(block_hash) > last_height:
            continue
        result = rpc.submitblock(record.data.hex())
        if result is not None:
            raise AssertionError("fixture block %s refused: %s" % (block_hash, result))
        hashes.append(block_hash)
    return hashes


def write_wallet_holding_key(node):
    """A wallet file for a node that has never started, holding the wallet chain's key with an address-book entry
    in the default account, as getnewaddress would leave it. Returns the key's address."""
    pubkey = pubkey_of(WALLET_SECRET)
    address = p2pkh_address(pubkey)
    os.makedirs(node.netdir, exist_ok=True)
    make_wallet_file(os.path.join(node.netdir, "wallet.dat"), [
        key_record(WALLET_SECRET, pubkey),
        (ser_string("name") + ser_string(address), ser_string("")),
        (ser_string("purpose") + ser_string(address), ser_string("receive")),
    ])
    return address


def write_wallet_holding_test_key(node):
    """A wallet file for a node that has never started, holding only the test key, which every coinbase of
    chain-pow1000 pays."""
    os.makedirs(node.netdir, exist_ok=True)
    make_wallet_file(os.path.join(node.netdir, "wallet.dat"), [key_record(TEST_SECRET, pubkey_of(TEST_SECRET))])


class BlockFeeder:
    """Hands a node the fixture's blocks above a height over submitblock, from a thread of its own and a connection
    of its own, one block after another with a pause between them, until the fixture ends or stop() is called: for
    tests that act while the node connects blocks. submitted is the count handed over so far."""

    def __init__(self, node, fixture, after_height, pause):
        self.rpc = RPCClient(node.rpcport, cookie_path=os.path.join(node.netdir, ".cookie"))
        self.fixture, self.after_height, self.pause = fixture, after_height, pause
        self.submitted = 0
        self._stop = threading.Event()
        self._errors = []
        self._thread = threading.Thread(target=self._run)

    def _run(self):
        try:
            for record in read_record_file(self.fixture.path):
                if self._stop.is_set():
                    return
                block_hash = parse_block(record.data).hash[::-1].hex()
                if self.fixture.height_of(block_hash) <= self.after_height:
                    continue
                result = self.rpc.submitblock(record.data.hex())
                if result is not None:
                    raise AssertionError("fixture block %s refused: %s" % (block_hash, result))
                self.submitted += 1
                time.sleep(self.pause)
        except Exception as e:  # raised again by stop() in the test's thread
            self._errors.append(e)

    def start(self):
        self._thread.start()
        return self

    def stop(self, wait_for_end=False):
        """Stops the thread (after the last block when wait_for_end), and raises what it met."""
        if not wait_for_end:
            self._stop.set()
        self._thread.join()
        if self._errors:
            raise self._errors[0]


def copy_into_blocks(node, src, file_number):
    """Places a record file among the node's own block files as blocks/corvNNNNN.dat."""
    dest = os.path.join(node.netdir, "blocks", "corv%05d.dat" % file_number)
    shutil.copyfile(src, dest)
    return dest


def read_coin_database(node):
    """(best block hex, {txid hex: record bytes}) of a stopped node's chainstate."""
    import plyvel  # Debian's python3-plyvel, present for /usr/bin/python3 only

    db = plyvel.DB(os.path.join(node.netdir, "chainstate"), create_if_missing=False)
    try:
        stored_key = db.get(OBFUSCATE_KEY_KEY) or b"\x00"
        key = stored_key[1:1 + stored_key[0]] or b"\x00"

        def plain(value):
            return bytes(b ^ key[i % len(key)] for i, b in enumerate(value))

        coins = {k[1:][::-1].hex(): plain(v) for k, v in db.iterator(prefix=COIN_PREFIX)}
        best = db.get(BEST_BLOCK_KEY)
        best_hex = plain(best)[::-1].hex() if best is not None else None
    finally:
        db.close()
    return best_hex, coins


def read_tx_index(node):
    """The txids (hex) that a stopped node's transaction index holds (blocks/index has no obfuscation)."""
    import plyvel

    db = plyvel.DB(os.path.join(node.netdir, "blocks", "index"), create_if_missing=False)
    try:
        return {k[1:][::-1].hex() for k, _ in db.iterator(prefix=TX_POSITION_PREFIX)}
    finally:
        db.close()
