#!/usr/bin/env python3
"""Transaction relay: a transaction given to one node's pool crosses a line of three nodes; a child that arrives
before its parent waits as an orphan, its parent is asked of the same peer, and both enter the pool when the parent
comes; an inv of 50,000 entries is handled and one of 50,001 costs 20 points; in blocks-only mode a transaction
inv is logged and not asked for."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import RawPeer, compact_size, read_compact_size  # noqa: E402
from test_framework.txtools import COINBASE_VALUE, TEST_ADDRESS, TEST_WIF, corv, sha256d, spend_hex  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_stays, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=4000000000"
FEE = 100000
INV_TX = 1


def connect_to(node):
    return "-connect=127.0.0.1:%d" % node.p2p_port


def txid_of(tx_hex):
    return sha256d(bytes.fromhex(tx_hex))[::-1].hex()


def inv_payload(entries):
    return compact_size(len(entries)) + b"".join(struct.pack("<i", t) + h for t, h in entries)


def parse_inv(payload):
    count, pos = read_compact_size(payload, 0)
    out = []
    for _ in range(count):
        out.append((struct.unpack_from("<i", payload, pos)[0], payload[pos + 4:pos + 36]))
        pos += 36
    return out


class TxRelayTest(CorvaneTestFramework):
    num_nodes = 4

    def run_test(self):
        self.main = Fixture(self.options.srcdir, "chain-main")
        a, b, c, d = self.nodes
        a.start([MAX_TIP_AGE, "-debug=net", "-debug=mempool", "-loadblock=" + self.main.path])
        a.wait_for_tip(self.main.tip)
        a.wait_for_rpc()
        b.start([MAX_TIP_AGE, connect_to(a)])
        b.wait_for_tip(self.main.tip, timeout=120)
        c.start([MAX_TIP_AGE, connect_to(b)])
        c.wait_for_tip(self.main.tip, timeout=120)
        c.wait_for_rpc()

        self.check_line(a, c)
        self.check_orphan(a)
        self.check_inv_size(a)
        self.check_blocks_only(d)
        for node in self.nodes:
            if node.is_running():
                node.stop()

    def misbehaving(self, node, peer_name, mark):
        out = []
        prefix = "Misbehaving: %s (" % peer_name
        for line in node.log_since(mark).splitlines():
            pos = line.find(prefix)
            if pos >= 0:
                old, _, new = line[pos + len(prefix):].partition(")")[0].partition(" -> ")
                out.append((int(old), int(new)))
        return out

    def connect(self, node):
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.name = "127.0.0.1:%d" % peer.sock.getsockname()[1]
        peer.handshake()
        return peer

    def check_line(self, first, last):
        """A transaction sent to the first node reaches the pool of the third through the second."""
        coinbase = self.main.block_at(32)["txids"][0]
        tx = spend_hex(first.rpc, [(coinbase, 0)], {TEST_ADDRESS: COINBASE_VALUE - FEE})
        txid = first.rpc.sendrawtransaction(tx)
        wait_until(lambda: txid in last.rpc.getrawmempool(), timeout=60, what="the transaction at the third node")

    def check_orphan(self, node):
        """The child first: held, its parent asked of the same peer; the parent then frees it."""
        rpc = node.rpc
        coinbase = self.main.block_at(33)["txids"][0]
        parent = spend_hex(rpc, [(coinbase, 0)], {TEST_ADDRESS: COINBASE_VALUE - FEE})
        parent_id = txid_of(parent)
        out = rpc.decoderawtransaction(parent)["vout"][0]
        raw = rpc.createrawtransaction([{"txid": parent_id, "vout": 0}], {TEST_ADDRESS: corv(COINBASE_VALUE - 2 * FEE)})
        prevtx = [{"txid": parent_id, "vout": 0, "scriptPubKey": out["scriptPubKey"]["hex"], "amount": out["value"]}]
        signed = rpc.signrawtransaction(raw, prevtx, [TEST_WIF])
        assert_true(signed["complete"], "the child is signed")
        child = signed["hex"]
        child_id = txid_of(child)

        peer = self.connect(node)
        mark = node.log_mark()
        peer.send("tx", bytes.fromhex(child))
        asked = parse_inv(peer.wait_for("getdata"))
        assert_equal(asked, [(INV_TX, bytes.fromhex(parent_id)[::-1])], "the parent is asked of the child's sender")
        before = set(rpc.getrawmempool())
        assert_true(child_id not in before, "the child waits outside the pool")
        peer.send("tx", bytes.fromhex(parent))
        wait_until(lambda: set(rpc.getrawmempool()) == before | {parent_id, child_id}, timeout=30,
                   what="parent and child in the pool")
        log = node.log_since(mark)
        assert_in("accepted orphan tx %s" % child_id, log)
        peer.close()

    def check_inv_size(self, node):
        """50,000 entries are handled at no cost; 50,001 cost 20 points and none of them is handled."""
        peer = self.connect(node)
        mark = node.log_mark()
        # Of a type the node never asks for, so that the handled inv sends nothing back.
        entries = [(5, os.urandom(32)) for _ in range(50001)]
        peer.send("inv", inv_payload(entries[:50000]))
        node.wait_for_log("got inv: unknown type=5 %s  have" % entries[49999][1][::-1].hex(), since=mark, timeout=60)
        assert_equal(self.misbehaving(node, peer.name, mark), [], "50,000 entries cost nothing")
        mark = node.log_mark()
        peer.send("inv", inv_payload(entries))
        node.wait_for_log("message inv size() = 50001", since=mark, timeout=60)
        wait_until(lambda: self.misbehaving(node, peer.name, mark) == [(0, 20)], timeout=30, what="score 20")
        assert_true("got inv:" not in node.log_since(mark), "nothing of the oversized inv is handled")
        peer.close()

    def check_blocks_only(self, node):
        """Blocks-only: a transaction inv is logged as a violation and not asked for."""
        node.start([MAX_TIP_AGE, "-debug=net", "-blocksonly"])
        node.wait_for_rpc()
        peer = self.connect(node)
        mark = node.log_mark()
        hash_ = os.urandom(32)
        peer.send("inv", inv_payload([(INV_TX, hash_)]))
        node.wait_for_log("transaction (%s) inv sent in violation of protocol peer=" % hash_[::-1].hex(), since=mark)
        # A ping round trip after the inv, and longer than the request delay of an announced transaction.
        peer.send("ping", struct.pack("<Q", 7))
        peer.wait_for("pong")

        def no_getdata():
            peer.poll(0.01)
            return all(m[1] != "getdata" for m in peer.received)
        assert_stays(no_getdata, 3, "no getdata for the transaction")
        peer.poll()
        assert_true(all(m[1] != "getdata" for m in peer.received), "no getdata for the transaction")
        peer.close()
        node.stop()


if __name__ == "__main__":
    TxRelayTest().main()
