#!/usr/bin/env python3
"""A peer that connects and says nothing is dropped once it has been connected for more than 60 seconds; a peer
that completed the handshake stays."""
import os
import re
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import RawPeer  # noqa: E402
from test_framework.util import assert_equal, assert_stays, assert_true, wait_until  # noqa: E402


class P2PTimeoutTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.write_conf("debug=net\n")
        node.start()
        node.wait_for_log("init message: Done loading")

        mark = node.log_mark()
        started = time.time()
        silent = RawPeer("127.0.0.1", node.p2p_port)
        talking = RawPeer("127.0.0.1", node.p2p_port)
        talking.handshake()
        wait_until(lambda: node.log_since(mark).count(" accepted\n") == 2, what="both connections accepted")
        silent_id = re.findall(r"Added connection peer=(\d+)", node.log_since(mark))[0]

        # Still there at 55 seconds.
        def silent_kept():
            silent.poll(0.01)
            return not silent.closed
        assert_stays(silent_kept, max(0, 55 - (time.time() - started)), "the silent peer's connection", interval=0.5)
        silent.poll(0.01)
        assert_true(not silent.closed, "kept for the first minute")

        silent.wait_closed(timeout=30)
        elapsed = time.time() - started
        assert_true(60 < elapsed < 75, "dropped after 60 s (%.1f s)" % elapsed)
        line = "socket no message in first 60 seconds, 0 0 from %s" % silent_id
        wait_until(lambda: line in node.log_since(mark), what=line)

        talking.send("ping", struct.pack("<Q", 9))
        assert_equal(talking.wait_for("pong"), struct.pack("<Q", 9), "the talking peer stays")
        node.stop()


if __name__ == "__main__":
    P2PTimeoutTest().main()
