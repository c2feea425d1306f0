#!/usr/bin/env python3
"""Load over loopback: 500 raw connections opened and dropped in rounds of 125 (more than the inbound slots, so
evictions happen on the way), then peers flooding random bytes and peers flooding well-framed junk messages. The
node must stay responsive, give back its sockets and keep its memory bounded; the figures are printed."""
import os
import random
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import RawPeer, frame, version_payload  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

ROUNDS = 4
PER_ROUND = 125
FLOOD_SECONDS = 15
# What the node may grow by under all of this: its peers' buffers and filters are bounded, the rest must not grow.
MAX_GROWTH_KIB = 256 * 1024


class P2PLoadTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        # Under AddressSanitizer freed memory waits in a quarantine (256 MiB by default) before it is reused; a
        # small one keeps the figure about the node rather than the sanitizer.
        asan = os.environ.get("ASAN_OPTIONS", "")
        os.environ["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=16"
        node.start()
        node.wait_for_log("init message: Done loading")
        self.port = node.p2p_port
        self.check_responsive()
        base_rss, _ = node.memory_kib()
        base_fds = node.open_fds()

        started = time.time()
        opened = 0
        for _ in range(ROUNDS):
            socks = []
            for _ in range(PER_ROUND):
                s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
                s.sendall(frame("version", version_payload()))
                socks.append(s)
                opened += 1
            time.sleep(0.5)
            for s in socks:
                s.close()
        churn_seconds = time.time() - started
        self.check_responsive()
        churn_rss, churn_hwm = node.memory_kib()

        stats = self.flood()
        self.check_responsive()
        flood_rss, flood_hwm = node.memory_kib()

        # Every socket of the load is given back.
        wait_until(lambda: node.open_fds() <= base_fds + 2, timeout=30,
                   what="the node's descriptors back to %d (now %d)" % (base_fds, node.open_fds()))
        print("load: %d connections opened and dropped in %.1f s; RSS %d KiB before, %d KiB after, peak %d KiB"
              % (opened, churn_seconds, base_rss, churn_rss, churn_hwm))
        print("flood: %d MiB of random bytes over %d connections and %d MiB of framed junk in %d s; RSS %d KiB "
              "after, peak %d KiB" % (stats["garbage"] >> 20, stats["reconnects"], stats["framed"] >> 20,
                                      FLOOD_SECONDS, flood_rss, flood_hwm))
        assert_equal(opened, ROUNDS * PER_ROUND, "connections opened")
        assert_true(flood_hwm - base_rss < MAX_GROWTH_KIB,
                    "memory bounded: peak %d KiB over a start of %d KiB" % (flood_hwm, base_rss))
        node.stop()

    def check_responsive(self):
        started = time.time()
        peer = RawPeer("127.0.0.1", self.port)
        peer.handshake(timeout=10)
        peer.send("ping", struct.pack("<Q", 77))
        assert_equal(peer.wait_for("pong", timeout=10), struct.pack("<Q", 77), "pong")
        peer.close()
        assert_true(time.time() - started < 10, "handshake answered in time")

    def flood(self):
        stop = time.time() + FLOOD_SECONDS
        stats = {"garbage": 0, "framed": 0, "reconnects": 0}
        lock = threading.Lock()

        def garbage():
            rng = random.Random()
            while time.time() < stop:
                try:
                    s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
                    with lock:
                        stats["reconnects"] += 1
                    while time.time() < stop:
                        chunk = rng.randbytes(65536)
                        s.sendall(chunk)
                        with lock:
                            stats["garbage"] += len(chunk)
                except OSError:
                    pass  # dropped by the node: connect again

        def framed():
            junk = frame("nosuchcmd", b"\x5a" * (1 << 20))
            while time.time() < stop:
                try:
                    s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
                    s.sendall(frame("version", version_payload()))
                    while time.time() < stop:
                        s.sendall(junk)
                        with lock:
                            stats["framed"] += len(junk)
                except OSError:
                    pass

        threads = [threading.Thread(target=garbage) for _ in range(4)] + [threading.Thread(target=framed)
                                                                          for _ in range(2)]
        for t in threads:
            t.start()
        # The node answers while it is flooded.
        time.sleep(FLOOD_SECONDS / 2)
        self.check_responsive()
        for t in threads:
            t.join()
        return stats


if __name__ == "__main__":
    P2PLoadTest().main()
