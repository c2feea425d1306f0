#!/usr/bin/env python3
"""Compact blocks between two nodes and raw peers.

Two nodes with the same pool pass new blocks as compact blocks without asking for transactions: the first new block
the receiver fetches directly is asked for compact and makes the sender a high-bandwidth peer, which then pushes the
next block unasked. The short ids of a pushed compact block match an independent SipHash-2-4. A raw peer's compact
block completes from the pool, or with one getblocktxn round trip for a transaction the pool lacks. Selecting a
fourth high-bandwidth peer tells the oldest to stop (a disconnected oldest is dropped silently); selecting a listed
one again sends nothing. A compact block of an unknown branch brings a getheaders; one that cannot describe a
block costs 100 points; transactions for a block asked of another peer are ignored; one three blocks above the tip
counts as a header announcement. getblocktxn at depth 10 is answered with blocktxn, at depth 11 with the whole block."""
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import RawPeer, compact_size  # noqa: E402
from test_framework.miner import mine_blocks  # noqa: E402
from test_framework.siphash import check_published_vector, short_id  # noqa: E402
from test_framework.txtools import (COINBASE_VALUE, TEST_ADDRESS, Reader, parse_block, read_tx,  # noqa: E402
                                    serialize_tx, spend_hex)
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
# Automatic connections only to a port where nobody listens: the test makes every connection itself.
NO_AUTO_CONNECT = "-connect=127.0.0.1:1"
FEE = 100000
INV_BLOCK = 2
INV_COMPACT_BLOCK = 4


def sendcmpct_payload(announce, version=1):
    return bytes([1 if announce else 0]) + struct.pack("<Q", version)


def parse_sendcmpct(payload):
    return (payload[0] != 0, struct.unpack_from("<Q", payload, 1)[0])


def pack_short_id(sid):
    return struct.pack("<IH", sid & 0xFFFFFFFF, sid >> 32)


def cmpctblock_payload(block, nonce, prefilled=(0,)):
    """The compact form of a parsed block: the transactions at the given positions whole, the others as short ids."""
    header = block["header"]
    ids = [short_id(header, nonce, tx["txid"]) for i, tx in enumerate(block["tx"]) if i not in prefilled]
    out = header + struct.pack("<Q", nonce) + compact_size(len(block["signature"])) + block["signature"]
    out += compact_size(len(ids)) + b"".join(pack_short_id(i) for i in ids)
    out += compact_size(len(prefilled))
    last = -1
    for index in prefilled:
        out += compact_size(index - last - 1) + serialize_tx(block["tx"][index])
        last = index
    return out


def parse_cmpctblock(payload):
    r = Reader(payload)
    header = r.take(80)
    nonce = struct.unpack("<Q", r.take(8))[0]
    signature = r.var_bytes()
    ids = []
    for _ in range(r.compact()):
        low, high = struct.unpack("<IH", r.take(6))
        ids.append(low | (high << 32))
    prefilled = []
    last = -1
    for _ in range(r.compact()):
        last += r.compact() + 1
        prefilled.append((last, read_tx(r)))
    assert_equal(r.pos, len(payload), "the whole compact block is read")
    return {"header": header, "nonce": nonce, "signature": signature, "ids": ids, "prefilled": prefilled}


def getblocktxn_payload(block_hash, indexes):
    out = bytes.fromhex(block_hash)[::-1] + compact_size(len(indexes))
    last = -1
    for index in indexes:
        out += compact_size(index - last - 1)
        last = index
    return out


def parse_blocktxn(payload):
    r = Reader(payload)
    block_hash = r.take(32)[::-1].hex()
    txs = [read_tx(r) for _ in range(r.compact())]
    return block_hash, txs


def parse_getblocktxn(payload):
    r = Reader(payload)
    block_hash = r.take(32)[::-1].hex()
    indexes = []
    last = -1
    for _ in range(r.compact()):
        last += r.compact() + 1
        indexes.append(last)
    return block_hash, indexes


def parse_inv(payload):
    r = Reader(payload)
    out = []
    for _ in range(r.compact()):
        kind = struct.unpack("<i", r.take(4))[0]
        out.append((kind, r.take(32)[::-1].hex()))
    return out


def inv_payload(entries):
    return compact_size(len(entries)) + b"".join(struct.pack("<i", t) + bytes.fromhex(h)[::-1] for t, h in entries)


class CompactBlocksTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        check_published_vector()
        self.main = Fixture(self.options.srcdir, "chain-main")
        # Unspent coinbases of the fixture chain, one per new transaction.
        self.coinbases = [self.main.block_at(h)["txids"][0] for h in range(40, 60)]
        self.a, self.b = self.nodes
        self.peers = []
        for node in self.nodes:
            node.start([MAX_TIP_AGE, NO_AUTO_CONNECT, "-debug=net", "-debug=cmpctblock",
                        "-loadblock=" + self.main.path])
        for node in self.nodes:
            node.wait_for_tip(self.main.tip)
            node.wait_for_rpc()
        self.a_address = "127.0.0.1:%d" % self.a.p2p_port
        self.b.rpc.addnode(self.a_address, "onetry")
        wait_until(lambda: len(self.a.rpc.getpeerinfo()) == 1, what="the nodes connected")
        # getblocktemplate, which the test's miner works from, asks for a peer: this one stays on A throughout, asks
        # for nothing and takes no part in the cases.
        self.keeper = RawPeer("127.0.0.1", self.a.p2p_port)
        self.keeper.handshake()

        self.check_node_to_node()
        self.check_short_ids()
        self.b.rpc.disconnectnode(self.a_address)
        wait_until(lambda: self.b.rpc.getpeerinfo() == [], what="the nodes apart")
        self.check_raw_cmpctblock()
        self.check_high_bandwidth_peers()
        self.check_refusals()
        self.check_far_ahead()
        self.check_getblocktxn_depth()
        for peer in self.peers + [self.keeper]:
            peer.close()
        for node in self.nodes:
            node.stop()

    # --- helpers ---

    def new_tx(self):
        coinbase = self.coinbases.pop(0)
        return spend_hex(self.a.rpc, [(coinbase, 0)], {TEST_ADDRESS: COINBASE_VALUE - FEE})

    def mine(self):
        """One block on A; (hash, parsed block)."""
        block_hash = mine_blocks(self.a.rpc, 1, TEST_ADDRESS)[0]
        return block_hash, parse_block(bytes.fromhex(self.a.rpc.getblock(block_hash, False)))

    def b_tip(self):
        return self.b.rpc.getbestblockhash()

    def connect(self, node):
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        # What every peer of a recent enough version hears after the handshake: serve compact blocks, push none.
        assert_equal(parse_sendcmpct(peer.wait_for("sendcmpct")), (False, 1), "sendcmpct after the handshake")
        self.peers.append(peer)
        return peer

    def sync_ping(self, peer, nonce):
        """Everything the node sent for the peer's earlier messages has arrived once the pong is back."""
        peer.send("ping", struct.pack("<Q", nonce))
        wait_until(lambda: self.pong_seen(peer, nonce), what="pong %d" % nonce)

    @staticmethod
    def pong_seen(peer, nonce):
        peer.poll()
        return any(m[1] == "pong" and m[2] == struct.pack("<Q", nonce) for m in peer.received)

    @staticmethod
    def commands(peer):
        peer.poll()
        return [m[1] for m in peer.received]

    def reconstructed_line(self, block_hash, prefilled, from_pool, requested):
        return "Successfully reconstructed block %s with %d txn prefilled, %d txn from mempool and %d txn requested" % (
            block_hash, prefilled, from_pool, requested)

    # --- cases ---

    def check_node_to_node(self):
        """B has A's transactions in its pool; A's new blocks reach B as compact blocks with nothing asked."""
        a, b = self.a, self.b
        # The first new block makes B's old tip recent; it is fetched whole by the download scheduler.
        first, _ = self.mine()
        wait_until(lambda: self.b_tip() == first, timeout=120, what="B at the first new block")

        # The second is fetched directly, as a compact block, and A becomes a high-bandwidth peer of B's.
        # The third A pushes unasked.
        for n in range(2):
            txid = a.rpc.sendrawtransaction(self.new_tx())
            wait_until(lambda: txid in b.rpc.getrawmempool(), timeout=60, what="the transaction in B's pool")
            mark = b.log_mark()
            block_hash, block = self.mine()
            wait_until(lambda: self.b_tip() == block_hash, timeout=60, what="B at the new block")
            assert_equal([t["txid"] for t in block["tx"]][1:], [txid], "the block holds the transaction")
            b.wait_for_log(self.reconstructed_line(block_hash, 1, 1, 0), since=mark)
            log = b.log_since(mark)
            assert_true("sending: getblocktxn" not in log, "no transaction asked for")
            if n == 0:
                assert_in("sending: sendcmpct", log, "A asked to push new blocks")
        peer_a = b.rpc.getpeerinfo()[0]
        assert_true("getblocktxn" not in peer_a["bytessent_per_msg"], "B never asked A for transactions")
        assert_in("cmpctblock", peer_a["bytesrecv_per_msg"], "the blocks came compact")

    def check_short_ids(self):
        """A raw peer that asks for compact announcements gets the next block pushed; its short ids are SipHash-2-4
        under the keys of the header and nonce."""
        peer = self.connect(self.a)
        peer.send("sendcmpct", sendcmpct_payload(True))
        # A then knows that the peer has our tip, so the new block connects to what the peer has.
        peer.send("getheaders", struct.pack("<I", 70015) + compact_size(1) + bytes.fromhex(
            self.a.rpc.getbestblockhash())[::-1] + b"\0" * 32)
        peer.wait_for("headers")
        txid = self.a.rpc.sendrawtransaction(self.new_tx())
        block_hash, block = self.mine()
        cmpct = parse_cmpctblock(peer.wait_for("cmpctblock", timeout=60))
        assert_equal(cmpct["header"], block["header"], "the header")
        assert_equal([(i, tx["txid"]) for i, tx in cmpct["prefilled"]], [(0, block["tx"][0]["txid"])],
                     "the coinbase travels whole")
        want = [short_id(block["header"], cmpct["nonce"], tx["txid"]) for tx in block["tx"][1:]]
        assert_equal(cmpct["ids"], want, "short ids")
        assert_equal(len(want), 1, "one short id, of %s" % txid)
        wait_until(lambda: self.b_tip() == block_hash, timeout=60, what="B at the new block")
        peer.close()

    def check_raw_cmpctblock(self):
        """A raw peer's compact block completes from B's pool without a round trip; one whose transaction B lacks
        takes one getblocktxn and its blocktxn."""
        a, b = self.a, self.b
        self.p2 = peer = self.connect(b)
        peer.send("sendcmpct", sendcmpct_payload(False))

        tx = self.new_tx()
        txid = a.rpc.sendrawtransaction(tx)
        b.rpc.sendrawtransaction(tx)
        block_hash, block = self.mine()
        mark = b.log_mark()
        peer.send("cmpctblock", cmpctblock_payload(block, random.getrandbits(64)))
        wait_until(lambda: self.b_tip() == block_hash, timeout=30, what="B at the raw peer's block")
        b.wait_for_log(self.reconstructed_line(block_hash, 1, 1, 0), since=mark)
        self.sync_ping(peer, 1)
        assert_true("getblocktxn" not in self.commands(peer), "nothing asked of the raw peer")
        # The peer brought a new block first: it is asked to push the next ones.
        assert_equal(parse_sendcmpct(peer.wait_for("sendcmpct")), (True, 1), "the raw peer becomes high-bandwidth")
        assert_in(txid, [t["txid"] for t in block["tx"]])

        # Only A knows this transaction: B asks for it by its index.
        txid = a.rpc.sendrawtransaction(self.new_tx())
        block_hash, block = self.mine()
        peer.send("cmpctblock", cmpctblock_payload(block, random.getrandbits(64)))
        asked_hash, indexes = parse_getblocktxn(peer.wait_for("getblocktxn"))
        assert_equal((asked_hash, indexes), (block_hash, [1]), "the missing transaction asked for")
        peer.send("blocktxn", bytes.fromhex(block_hash)[::-1] + compact_size(1) + serialize_tx(block["tx"][1]))
        wait_until(lambda: self.b_tip() == block_hash, timeout=30, what="B at the completed block")
        assert_equal(block["tx"][1]["txid"], txid, "the block holds the transaction only A had")
        # Chosen again while listed: nothing is sent.
        self.sync_ping(peer, 2)
        assert_true("sendcmpct" not in self.commands(peer), "no second sendcmpct")

    def check_high_bandwidth_peers(self):
        """B's list now holds A (gone) and P2. Two more raw peers fill it; the next pushes out A silently, the one
        after that pushes out P2, which is told to stop."""
        p2 = self.p2
        newcomers = []
        for n in range(3):
            peer = self.connect(self.b)
            peer.send("sendcmpct", sendcmpct_payload(False))
            block_hash, block = self.mine()
            peer.send("cmpctblock", cmpctblock_payload(block, random.getrandbits(64)))
            wait_until(lambda: self.b_tip() == block_hash, timeout=30, what="B at block %d of the newcomers" % n)
            assert_equal(parse_sendcmpct(peer.wait_for("sendcmpct")), (True, 1), "newcomer %d chosen" % n)
            newcomers.append(peer)
            self.sync_ping(p2, 10 + n)
            told = [parse_sendcmpct(m[2]) for m in p2.received if m[1] == "sendcmpct"]
            # After the third newcomer P2 is the oldest of four.
            assert_equal(told, [(False, 1)] if n == 2 else [], "what P2 was told after newcomer %d" % n)
        for n, peer in enumerate(newcomers[:2]):
            self.sync_ping(peer, 20 + n)
            assert_true("sendcmpct" not in self.commands(peer), "newcomer %d is not told to stop" % n)

    def check_refusals(self):
        """An unknown parent: getheaders. A prefilled position no block can have: 100 points, the request dropped.
        Transactions from a peer the block was not asked of: ignored, even though they fit."""
        b = self.b
        peer = self.connect(b)
        peer.wait_for("getheaders")  # the header sync every peer gets while our best header is recent
        header = (struct.pack("<i", 0x20000000) + os.urandom(64) + struct.pack("<III", int(time.time()), 0x1F00FFFF, 0))
        peer.send("cmpctblock", cmpctblock_payload({"header": header, "tx": [], "signature": b""}, 1, prefilled=()))
        peer.wait_for("getheaders")

        txid = self.a.rpc.sendrawtransaction(self.new_tx())
        block_hash, block = self.mine()
        assert_equal(block["tx"][1]["txid"], txid, "the block holds a transaction B lacks")
        nonce = random.getrandbits(64)
        # One short id and the coinbase at position 2: a block of two transactions has no position 2.
        bad = (block["header"] + struct.pack("<Q", nonce) + compact_size(0) + compact_size(1)
               + pack_short_id(short_id(block["header"], nonce, txid))
               + compact_size(1) + compact_size(2) + serialize_tx(block["tx"][0]))
        peer_id = self.peer_id(b, peer)
        mark = b.log_mark()
        peer.send("cmpctblock", bad)
        b.wait_for_log("Peer %d sent us invalid compact block" % peer_id, since=mark)
        assert_in("(0 -> 100) BAN THRESHOLD EXCEEDED", b.log_since(mark))
        peer.wait_closed()

        asked, other = self.connect(b), self.connect(b)
        asked.send("cmpctblock", cmpctblock_payload(block, nonce))
        assert_equal(parse_getblocktxn(asked.wait_for("getblocktxn")), (block_hash, [1]), "asked again, afresh")
        answer = bytes.fromhex(block_hash)[::-1] + compact_size(1) + serialize_tx(block["tx"][1])
        other_id = self.peer_id(b, other)
        mark = b.log_mark()
        other.send("blocktxn", answer)
        b.wait_for_log("Peer %d sent us block transactions for block we weren't expecting" % other_id, since=mark)
        assert_true(self.b_tip() != block_hash, "the block waits for the peer it was asked of")
        asked.send("blocktxn", answer)
        wait_until(lambda: self.b_tip() == block_hash, timeout=30, what="B at the block")

    def check_far_ahead(self):
        """Three blocks above B's tip, a compact block is only a header: handled as a headers message, which fetches
        the block whole."""
        b = self.b
        peer = self.connect(b)
        blocks = [self.mine() for _ in range(3)]
        headers = compact_size(2) + b"".join(block["header"] + b"\0\0" for _, block in blocks[:2])
        peer.send("headers", headers)
        asked = parse_inv(peer.wait_for("getdata"))
        assert_equal(asked, [(INV_BLOCK, h) for h, _ in blocks[:2]], "the first two fetched whole")
        mark = b.log_mark()
        peer.send("cmpctblock", cmpctblock_payload(blocks[2][1], random.getrandbits(64)))
        asked = parse_inv(peer.wait_for("getdata"))
        assert_equal(asked, [(INV_BLOCK, blocks[2][0])], "the third fetched whole, as after its header")
        log = b.log_since(mark)
        assert_in("received: headers", log, "the compact block went on as a header")
        assert_true("Initialized PartiallyDownloadedBlock" not in log, "no rebuild started")
        for block_hash, block in blocks:
            raw = block["header"] + compact_size(len(block["tx"])) + b"".join(serialize_tx(t) for t in block["tx"])
            peer.send("block", raw + compact_size(0))
        wait_until(lambda: self.b_tip() == blocks[2][0], timeout=30, what="B at the third block")

    def check_getblocktxn_depth(self):
        """At depth 10 the transactions come as blocktxn, at depth 11 the whole block comes; the same depth bounds a
        getdata for a compact block. An index past the block's end costs 100 points and gets no answer."""
        b = self.b
        peer = self.connect(b)
        height = b.rpc.getblockcount()
        for depth, want in ((10, "blocktxn"), (11, "block")):
            block_hash = b.rpc.getblockhash(height - depth)
            block = parse_block(bytes.fromhex(b.rpc.getblock(block_hash, False)))
            peer.send("getblocktxn", getblocktxn_payload(block_hash, [0]))
            self.sync_ping(peer, 30 + depth)
            got = [m for m in peer.received if m[1] in ("blocktxn", "block")]
            assert_equal([m[1] for m in got], [want], "answer at depth %d" % depth)
            if want == "blocktxn":
                assert_equal(parse_blocktxn(got[0][2]), (block_hash, [block["tx"][0]]), "the coinbase, index 0")
            else:
                assert_equal(parse_block(got[0][2])["hash"], block_hash, "the whole block")
            peer.received.remove(got[0])

            peer.send("getdata", inv_payload([(INV_COMPACT_BLOCK, block_hash)]))
            self.sync_ping(peer, 40 + depth)
            got = [m for m in peer.received if m[1] in ("cmpctblock", "block")]
            assert_equal([m[1] for m in got], ["cmpctblock" if depth == 10 else "block"],
                         "getdata for a compact block at depth %d" % depth)
            peer.received.remove(got[0])

        block_hash = b.rpc.getbestblockhash()
        count = len(parse_block(bytes.fromhex(b.rpc.getblock(block_hash, False)))["tx"])
        peer_id = self.peer_id(b, peer)
        mark = b.log_mark()
        peer.send("getblocktxn", getblocktxn_payload(block_hash, [count]))
        b.wait_for_log("Peer %d sent us a getblocktxn with out-of-bounds tx indices" % peer_id, since=mark)
        peer.wait_closed()
        assert_true("blocktxn" not in [m[1] for m in peer.received], "no answer")

    def peer_id(self, node, peer):
        port = peer.sock.getsockname()[1]
        for info in node.rpc.getpeerinfo():
            if info["addr"].endswith(":%d" % port):
                return info["id"]
        raise AssertionError("raw peer unknown to the node")


if __name__ == "__main__":
    CompactBlocksTest().main()
