#!/usr/bin/env python3
"""Raw peers of the test's own against a node over loopback: the version handshake, the framing of what the node
sends and how it cuts what it receives (whole and partial messages, the 2 MiB payload limit, a foreign message
start, a bad checksum), and a second bind on the node's port."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import NODE_NETWORK, RawPeer, frame, sha256d  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402

MAX_PAYLOAD = 2 * 1024 * 1024
NODE_BLOOM = 4


class P2PFramingTest(CorvaneTestFramework):
    num_nodes = 2

    def run_test(self):
        node = self.nodes[0]
        node.write_conf("debug=net\n")
        node.start()
        node.wait_for_log("init message: Done loading")
        port = node.p2p_port

        self.check_handshake(node, port)
        self.check_cutting(node, port)
        self.check_limits(node, port)
        self.check_second_bind(port)
        node.stop()

    def connect(self, port):
        peer = RawPeer("127.0.0.1", port)
        return peer

    def check_handshake(self, node, port):
        peer = self.connect(port)
        theirs = peer.handshake()
        assert_equal(theirs["version"], 70015, "protocol version")
        assert_equal(theirs["services"], NODE_NETWORK | NODE_BLOOM, "services")
        assert_equal(theirs["user_agent"], b"/Corvane:13.2.0/", "user agent")
        assert_equal(theirs["start_height"], 0, "height of a fresh regtest chain")
        assert_equal(theirs["relay"], 1, "relay flag")
        # A loopback peer is not routable: its address goes out blank, and ours always does.
        assert_equal(theirs["addr_recv"], b"\0" * 26, "their address")
        assert_equal(theirs["addr_from"], struct.pack("<Q", NODE_NETWORK | NODE_BLOOM) + b"\0" * 18, "our address")
        peer.send("ping", struct.pack("<Q", 0x1122334455667788))
        assert_equal(peer.wait_for("pong"), struct.pack("<Q", 0x1122334455667788), "pong nonce")
        self.handshaken = peer

    def check_cutting(self, node, port):
        peer = self.handshaken
        # Two whole messages and the first 10 bytes of a third in one write: two answers at once, the third
        # when its rest arrives.
        pings = [frame("ping", struct.pack("<Q", n)) for n in (1, 2, 3)]
        peer.send_raw(pings[0] + pings[1] + pings[2][:10])
        assert_equal(peer.wait_for("pong"), struct.pack("<Q", 1))
        assert_equal(peer.wait_for("pong"), struct.pack("<Q", 2))
        peer.send_raw(pings[2][10:])
        assert_equal(peer.wait_for("pong"), struct.pack("<Q", 3))

        # A damaged checksum costs the message, not the connection.
        mark = node.log_mark()
        bad = bytearray(frame("ping", struct.pack("<Q", 4)))
        bad[20] ^= 0xff
        peer.send_raw(bytes(bad) + frame("ping", struct.pack("<Q", 5)))
        assert_equal(peer.wait_for("pong"), struct.pack("<Q", 5))
        assert_in("ProcessMessages(ping, 8 bytes): CHECKSUM ERROR", node.log_since(mark))

        # Every message the node sent carried its checksum (the reader refuses bad ones).
        assert_true(not peer.closed, "still connected")

    def check_limits(self, node, port):
        # The largest payload is taken (and dropped, being of no known command); the connection goes on.
        peer = self.handshaken
        peer.send_raw(frame("nosuchcmd", b"\x00" * MAX_PAYLOAD))
        peer.send("ping", struct.pack("<Q", 6))
        assert_equal(peer.wait_for("pong", timeout=60), struct.pack("<Q", 6))

        # One byte more: the node drops the peer as soon as the header is in.
        mark = node.log_mark()
        big = self.connect(port)
        big.handshake()
        header = frame("block", b"")[:16] + struct.pack("<I", MAX_PAYLOAD + 1) + sha256d(b"")[:4]
        big.send_raw(header)
        big.wait_closed()
        wait_until(lambda: "Oversized message from peer=" in node.log_since(mark), what="the oversized line")
        assert_in(", disconnecting", node.log_since(mark))

        # Another network's message start ends the connection.
        mark = node.log_mark()
        foreign = self.connect(port)
        foreign.send_raw(frame("version", b"\x00" * 10, magic=bytes.fromhex("e7e3e2e1")))
        foreign.wait_closed()
        assert_in("PROCESSMESSAGE: INVALID MESSAGESTART version peer=", node.log_since(mark))

        # The first peer is unaffected by all of that.
        peer.send("ping", struct.pack("<Q", 7))
        assert_equal(peer.wait_for("pong"), struct.pack("<Q", 7))

    def check_second_bind(self, port):
        # A second node binding the first one's port gives up with the bind error.
        second = self.nodes[1]
        conf = os.path.join(second.datadir, "bind-only.conf")
        with open(os.path.join(second.datadir, "corvane.conf")) as f:
            lines = [line for line in f if not line.startswith("bind=")]
        with open(conf, "w") as f:
            f.writelines(lines)
        code, _, err = second.run_to_exit(["-conf=" + conf, "-bind=127.0.0.1:%d" % port])
        assert_equal(code, 1, "exit code of the second node")
        assert_in("Unable to bind to 127.0.0.1:%d on this computer. Corvane is probably already running." % port, err)
        assert_in("Failed to listen on any port. Use -listen=0 if you want this.", err)


if __name__ == "__main__":
    P2PFramingTest().main()
