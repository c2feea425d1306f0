#!/usr/bin/env python3
"""A raw peer of the test's own drives the version handshake and the misbehaviour rules: damaged, malformed,
early, duplicate and obsolete messages, unconnecting and repeated headers, oversized address messages and bad
command names, each with its score, reject and log line."""
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import (RawPeer, compact_size, frame, net_address, read_compact_size,  # noqa: E402
                                 version_payload)
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"

REJECT_MALFORMED = 1
REJECT_OBSOLETE = 0x11
REJECT_DUPLICATE = 0x12


def parse_reject(payload):
    length, pos = read_compact_size(payload, 0)
    command = payload[pos:pos + length].decode()
    pos += length
    code = payload[pos]
    length, pos = read_compact_size(payload, pos + 1)
    return command, code, payload[pos:pos + length].decode()


def ping(nonce):
    return struct.pack("<Q", nonce)


class MisbehaveTest(CorvaneTestFramework):
    def run_test(self):
        self.main = Fixture(self.options.srcdir, "chain-main")
        self.blocks = [r.data for r in read_record_file(self.main.path)]
        node = self.node = self.nodes[0]
        node.start([MAX_TIP_AGE, "-debug=net", "-loadblock=" + self.main.path])
        node.wait_for_tip(self.main.tip)
        node.wait_for_rpc()

        self.check_bad_checksum()
        self.check_long_user_agent()
        self.check_truncated_version()
        self.check_message_before_version()
        self.check_duplicate_version()
        self.check_old_version()
        self.check_unconnecting_headers()
        self.check_header_spam()
        self.check_oversized_addr()
        self.check_bad_command_name()
        node.stop()

    # --- helpers ---

    def connect(self):
        peer = RawPeer("127.0.0.1", self.node.p2p_port)
        peer.name = "127.0.0.1:%d" % peer.sock.getsockname()[1]
        return peer

    def misbehaving(self, peer, mark):
        """The score changes of the peer's Misbehaving lines since the mark, as (old, new) pairs."""
        out = []
        prefix = "Misbehaving: %s (" % peer.name
        for line in self.node.log_since(mark).splitlines():
            pos = line.find(prefix)
            if pos >= 0:
                old, _, new = line[pos + len(prefix):].partition(")")[0].partition(" -> ")
                out.append((int(old), int(new)))
        return out

    def wait_misbehaving(self, peer, mark, want):
        wait_until(lambda: self.misbehaving(peer, mark) == want, timeout=30,
                   what="scores %s of %s (have %s)" % (want, peer.name, self.misbehaving(peer, mark)))

    def no_message(self, peer, command, seconds=1.0):
        end = time.time() + seconds
        while time.time() < end:
            peer.poll()
        assert_true(all(m[1] != command for m in peer.received), "no %r from the node" % command)

    def pong_for(self, peer, nonce):
        peer.send("ping", ping(nonce))
        assert_equal(peer.wait_for("pong"), ping(nonce), "pong nonce")

    # --- cases ---

    def check_bad_checksum(self):
        """A damaged message is dropped without score, and the message behind it is handled."""
        peer = self.connect()
        peer.handshake()
        mark = self.node.log_mark()
        damaged = bytearray(frame("ping", ping(1)))
        damaged[20] ^= 0xFF
        peer.send_raw(bytes(damaged) + frame("ping", ping(2)))
        assert_equal(peer.wait_for("pong"), ping(2), "the message after the damaged one is answered")
        self.no_message(peer, "pong", 0.5)
        assert_in("ProcessMessages(ping, 8 bytes): CHECKSUM ERROR", self.node.log_since(mark))
        assert_equal(self.misbehaving(peer, mark), [], "no score for a damaged message")
        peer.close()

    def check_long_user_agent(self):
        """A user agent of 257 bytes makes the version malformed: rejected, no verack, and the peer is left without
        a version, so that its next message costs a point and a correct version is still taken."""
        peer = self.connect()
        mark = self.node.log_mark()
        peer.send("version", version_payload(user_agent=b"u" * 257))
        assert_equal(parse_reject(peer.wait_for("reject")), ("version", REJECT_MALFORMED, "error parsing message"))
        self.no_message(peer, "verack", 0.5)
        self.node.wait_for_log("ProcessMessages(version, ", since=mark)
        peer.send("ping", ping(3))
        self.wait_misbehaving(peer, mark, [(0, 1)])
        self.no_message(peer, "pong", 0.5)
        # A user agent of 256 bytes is the longest taken.
        peer.send("version", version_payload(user_agent=b"u" * 256))
        peer.wait_for("verack")
        peer.close()

    def check_truncated_version(self):
        """A version that breaks off after its version number is no version."""
        peer = self.connect()
        mark = self.node.log_mark()
        peer.send("version", struct.pack("<i", 70015))
        assert_equal(parse_reject(peer.wait_for("reject")), ("version", REJECT_MALFORMED, "error parsing message"))
        self.node.wait_for_log("normally caused by a message being shorter than its stated length", since=mark)
        peer.send("ping", ping(4))
        self.wait_misbehaving(peer, mark, [(0, 1)])
        self.no_message(peer, "pong", 0.5)
        assert_true(not peer.closed, "the peer stays connected")
        peer.close()

    def check_message_before_version(self):
        """Anything but a version first costs a point and is not answered; a version that ends after the receiver
        address is complete enough."""
        peer = self.connect()
        mark = self.node.log_mark()
        peer.send("verack")
        self.wait_misbehaving(peer, mark, [(0, 1)])
        short = struct.pack("<iQq", 70015, 1, int(time.time())) + net_address()
        peer.send("version", short)
        peer.wait_for("version")
        peer.wait_for("verack")
        self.pong_for(peer, 5)
        peer.close()

    def check_duplicate_version(self):
        peer = self.connect()
        peer.handshake()
        mark = self.node.log_mark()
        peer.send("version", version_payload())
        assert_equal(parse_reject(peer.wait_for("reject")), ("version", REJECT_DUPLICATE, "Duplicate version message"))
        self.wait_misbehaving(peer, mark, [(0, 1)])
        self.pong_for(peer, 6)
        peer.close()

    def check_old_version(self):
        peer = self.connect()
        mark = self.node.log_mark()
        peer.send("version", version_payload(version=70011))
        assert_equal(parse_reject(peer.wait_for("reject")),
                     ("version", REJECT_OBSOLETE, "Version must be 70012 or greater"))
        peer.wait_closed()
        assert_in("using obsolete version 70011; disconnecting", self.node.log_since(mark))

    def check_unconnecting_headers(self):
        """Short headers messages that do not connect are answered with getheaders; only every tenth in a row
        costs 20 points."""
        peer = self.connect()
        peer.handshake()
        mark = self.node.log_mark()
        for n in range(1, 11):
            header = self.blocks[0][:4] + random.randbytes(32) + self.blocks[0][36:80]
            peer.send("headers", compact_size(1) + header + b"\0\0")
            peer.wait_for("getheaders")
            if n == 9:
                assert_equal(self.misbehaving(peer, mark), [], "nine unconnecting announcements cost nothing")
        self.wait_misbehaving(peer, mark, [(0, 20)])
        peer.close()

    def check_header_spam(self):
        """The same 10 headers again and again: the 15th message trips the spam filter, which costs 100 points,
        the ban threshold; a loopback peer is disconnected rather than banned."""
        peer = self.connect()
        peer.handshake()
        mark = self.node.log_mark()
        message = compact_size(10) + b"".join(data[:80] + b"\0\0" for data in self.blocks[:10])
        for n in range(1, 15):
            peer.send("headers", message)
            self.pong_for(peer, 100 + n)
        assert_equal(self.misbehaving(peer, mark), [], "14 repeats cost nothing")
        peer.send("headers", message)
        self.wait_misbehaving(peer, mark, [(0, 100)])
        peer.wait_closed()
        log = self.node.log_since(mark)
        assert_in("Misbehaving: %s (0 -> 100) BAN THRESHOLD EXCEEDED" % peer.name, log)
        assert_in("ERROR: header spam protection", log)
        assert_in("Warning: not banning local peer %s!" % peer.name, log)
        # Not banned: the address may connect again.
        again = self.connect()
        again.handshake()
        again.close()

    def check_oversized_addr(self):
        peer = self.connect()
        peer.handshake()
        mark = self.node.log_mark()
        entry = struct.pack("<I", int(time.time())) + net_address("10.0.0.1", 31242, services=1)
        peer.send("addr", compact_size(1001) + entry * 1001)
        self.wait_misbehaving(peer, mark, [(0, 20)])
        self.node.wait_for_log("message addr size() = 1001", since=mark)
        # 1,000 entries are taken without score.
        peer.send("addr", compact_size(1000) + entry * 1000)
        self.pong_for(peer, 7)
        assert_equal(self.misbehaving(peer, mark), [(0, 20)], "no score for 1000 entries")
        peer.close()

    def check_bad_command_name(self):
        """A command with a newline and a control character is dropped, and only its sanitized form is logged."""
        peer = self.connect()
        peer.handshake()
        mark = self.node.log_mark()
        peer.send_raw(frame(b"bad\ncmd\x07", b""))
        self.pong_for(peer, 8)
        log = self.node.log_since(mark)
        assert_in("PROCESSMESSAGE: ERRORS IN HEADER badcmd peer=", log)
        assert_true("bad\ncmd" not in log and "\x07" not in log, "no raw command bytes in the log")
        peer.close()


if __name__ == "__main__":
    MisbehaveTest().main()
