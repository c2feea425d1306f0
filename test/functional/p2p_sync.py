#!/usr/bin/env python3
"""Nodes follow each other over loopback: a node syncs the fixture chain from a peer and a third node from it, a
restarted node resumes from its own tip, a peer that withholds a block it announced is dropped when the
download times out, the block then coming from another peer, and blocks that arrive together are all connected
even when the last of them cannot be read."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.chains import Fixture, write_branch  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import RawPeer, compact_size, frame  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402

# The fixture's tip is from January 2024: without a large -maxtipage a node stays in initial block download and
# serves no headers.
MAX_TIP_AGE = "-maxtipage=2000000000"
# The regtest block spacing: a block asked of the only downloading peer times out after this many seconds.
SPACING = 64


def connect_to(node):
    return "-connect=127.0.0.1:%d" % node.p2p_port


class SyncTest(CorvaneTestFramework):
    num_nodes = 6

    def run_test(self):
        main = Fixture(self.options.srcdir, "chain-main")
        a, b, c, d, e, f = self.nodes

        a.start([MAX_TIP_AGE, "-loadblock=" + main.path])
        a.wait_for_tip(main.tip)
        a.wait_for_rpc()

        # B from A, C from B: each serves what it has just fetched.
        b.start([MAX_TIP_AGE, "-debug=net", connect_to(a)])
        b.wait_for_tip(main.tip, timeout=120)
        log = b.debug_log()
        assert_in("initial getheaders (0) to peer=", log)
        assert_in("Requesting block %s (1) peer=" % main.block_at(1)["hash"], log)
        c.start([MAX_TIP_AGE, connect_to(b)])
        c.wait_for_tip(main.tip, timeout=120)

        self.check_resume(main, a, d)
        self.check_withheld_block(main, a, e)
        self.check_run_of_blocks(main, f)

        for node in self.nodes:
            node.stop()

    def check_resume(self, main, source, node):
        """A node that stopped halfway goes on from its own tip: it asks for no block it already has."""
        half = os.path.join(self.options.tmpdir, "half.dat")
        write_branch(half, [(main, 60)])
        node.start([MAX_TIP_AGE, "-loadblock=" + half])
        node.wait_for_tip(main.block_at(60))
        node.stop()
        mark = node.log_mark()
        node.start([MAX_TIP_AGE, "-debug=net", connect_to(source)])
        node.wait_for_tip(main.tip, since=mark, timeout=120)
        log = node.log_since(mark)
        assert_in("Requesting block %s (61) peer=" % main.block_at(61)["hash"], log)
        assert_true("Requesting block %s (60)" % main.block_at(60)["hash"] not in log, "block 60 was not asked for")
        node.stop()

    def check_withheld_block(self, main, source, node):
        """A raw peer announces the whole chain and serves every block asked of it but block 5; once the download
        of block 5 times out it is dropped, and block 5 comes from the other peer."""
        blocks = [r.data for r in read_record_file(main.path)]
        by_hash = {}
        for height, data in enumerate(blocks, start=1):
            assert_equal(main.block_at(height)["hash"], main.blocks[height - 1]["hash"])
            by_hash[bytes.fromhex(main.block_at(height)["hash"])[::-1]] = (height, data)
        withheld = bytes.fromhex(main.block_at(5)["hash"])[::-1]

        node.start([MAX_TIP_AGE, "-debug=net"])
        node.wait_for_rpc()
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        peer.wait_for("getheaders")
        headers = b"".join(data[:80] + b"\0\0" for data in blocks)
        peer.send("headers", compact_size(len(blocks)) + headers)

        served = set()

        def serve():
            peer.poll()
            for i, m in enumerate(list(peer.received)):
                if m[1] != "getdata":
                    continue
                peer.received.remove(m)
                payload = m[2]
                count, pos = payload[0], 1
                for _ in range(count):
                    inv_type, = struct.unpack_from("<I", payload, pos)
                    h = payload[pos + 4:pos + 36]
                    pos += 36
                    if inv_type == 2 and h != withheld:
                        served.add(by_hash[h][0])
                        peer.send("block", by_hash[h][1])
            return served >= set(range(6, len(blocks) + 1)) and {1, 2, 3, 4} <= served

        wait_until(serve, timeout=60, what="every block but the withheld one asked for")
        # Block 5 is still in flight from the raw peer: the other peer joins now, and gets no request until the
        # raw peer is gone.
        source.stop()
        mark = node.log_mark()
        source.start([MAX_TIP_AGE, connect_to(node)])
        node.wait_for_log("Timeout downloading block %s from peer=" % main.block_at(5)["hash"], since=mark,
                          timeout=SPACING + 60)
        peer.wait_closed(timeout=30)
        node.wait_for_tip(main.tip, since=mark, timeout=120)
        peer.close()
        node.stop()

    def check_run_of_blocks(self, main, node):
        """Blocks queued one behind the other are stored and the chain moved once for the run: a run whose last
        message is not a block that can be read still ends with every good block of it connected."""
        blocks = [r.data for r in read_record_file(main.path)]
        run = 9
        node.start([MAX_TIP_AGE, "-debug=net"])
        node.wait_for_rpc()
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        peer.wait_for("getheaders")
        peer.send("headers", compact_size(run) + b"".join(data[:80] + b"\0\0" for data in blocks[:run]))
        peer.wait_for("getdata")
        # One write, so that the node finds the whole run queued at once.
        peer.send_raw(b"".join(frame("block", data) for data in blocks[:run]) + frame("block", b"\x01\x02"))
        node.wait_for_tip(main.block_at(run), timeout=60)
        peer.close()
        node.stop()


if __name__ == "__main__":
    SyncTest().main()
