#!/usr/bin/env python3
"""peers.dat and banlist.dat between runs, read and written by this test's own python code: the files a fresh node
creates, files written here and loaded by the node (a ban refusing a connection, an expired one swept), the node's
rewrite of them at shutdown, and a peers file of another network replaced by a fresh one."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import netfiles  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import REGTEST_MAGIC, RawPeer  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, read_file, wait_until  # noqa: E402

MAIN_MAGIC = bytes.fromhex("e7e3e2e1")


class P2PFilesTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.write_conf("debug=net\n")
        self.peers_path = os.path.join(node.netdir, "peers.dat")
        self.banlist_path = os.path.join(node.netdir, "banlist.dat")

        self.check_fresh_files(node)
        self.check_files_written_here(node)
        self.check_foreign_network(node)

    def check_fresh_files(self, node):
        node.start()
        node.wait_for_log("init message: Done loading")
        log = node.debug_log()
        assert_in("ERROR: Read: Failed to open file %s" % os.path.realpath(self.peers_path), log)
        assert_in("Invalid or missing peers.dat; recreating", log)
        assert_in("Flushed 0 addresses to peers.dat", log)
        assert_in("Invalid or missing banlist.dat; recreating", log)
        assert_in("Flushed 0 banned node ips/subnets to banlist.dat", log)
        node.stop()

        peers = read_file(self.peers_path, "rb")
        assert_equal(len(peers), 4178, "size of an empty peers file")
        parsed = netfiles.read_peers(peers, REGTEST_MAGIC)
        assert_equal((parsed["version"], parsed["key_size"], len(parsed["new"]), len(parsed["tried"])), (1, 32, 0, 0))
        assert_equal(parsed["buckets"], [[]] * 1024, "1024 empty buckets")
        assert_true(parsed["key"] != b"\0" * 32, "a random bucket key")
        banlist = read_file(self.banlist_path, "rb")
        assert_equal(len(banlist), 37, "size of an empty ban list")
        assert_equal(netfiles.read_banlist(banlist, REGTEST_MAGIC), [], "no bans")

    def check_files_written_here(self, node):
        now = int(time.time())
        key = bytes(range(32))
        new = [{"ip": "%d.%d.0.1" % (20 + n, n), "port": 35714, "source": "%d.9.0.1" % (40 + n), "time": now - 3600,
                "services": 1} for n in range(20)]
        # Without bucket lists the node places each entry in its own source's bucket.
        with open(self.peers_path, "wb") as f:
            f.write(netfiles.write_peers(REGTEST_MAGIC, key, new))
        bans = [
            {"base": "127.0.0.1", "bits": 32, "created": now - 10, "until": now + 100000, "reason": 2},
            {"base": "10.0.0.0", "bits": 8, "created": now - 1000, "until": now - 10, "reason": 1},
            {"base": "1.2.3.0", "bits": 24, "created": now - 20, "until": now + 5000, "reason": 1},
        ]
        with open(self.banlist_path, "wb") as f:
            f.write(netfiles.write_banlist(REGTEST_MAGIC, bans))

        mark = node.log_mark()
        node.start()
        node.wait_for_log("init message: Done loading", since=mark)
        log = node.log_since(mark)
        assert_in("Loaded 20 addresses from peers.dat", log)
        assert_in("Loaded 3 banned node ips/subnets from banlist.dat", log)
        assert_in("SweepBanned: Removed banned node ip/subnet from banlist.dat: 10.0.0.0/8", log)

        # The ban on 127.0.0.1 refuses this peer.
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.wait_closed()
        wait_until(lambda: "dropped (banned)" in node.log_since(mark), what="the banned connection line")
        assert_in("connection from 127.0.0.1:", node.log_since(mark))
        node.stop()

        # The node wrote both back: the same key and addresses, and the bans still in force, field for field.
        parsed = netfiles.read_peers(read_file(self.peers_path, "rb"), REGTEST_MAGIC)
        assert_equal(parsed["key"], key, "bucket key kept")
        assert_equal(sorted(r["ip"] for r in parsed["new"]), sorted(r["ip"] for r in new), "addresses")
        assert_equal(parsed["tried"], [], "tried table")
        listed = sorted(i for bucket in parsed["buckets"] for i in bucket)
        assert_equal(listed, list(range(20)), "each new record in one bucket")
        for rec in parsed["new"]:
            want = next(r for r in new if r["ip"] == rec["ip"])
            assert_equal((rec["version"], rec["port"], rec["source"], rec["time"], rec["services"]),
                         (130200, 35714, want["source"], want["time"], 1), "record of %s" % rec["ip"])
        entries = netfiles.read_banlist(read_file(self.banlist_path, "rb"), REGTEST_MAGIC)
        got = sorted((e["base"], e["mask"], e["valid"], e["version"], e["created"], e["until"], e["reason"])
                     for e in entries)
        want = sorted((b["base"], netfiles.prefix_mask(b["base"], b["bits"]), 1, 1, b["created"], b["until"],
                       b["reason"]) for b in bans if b["until"] > now)
        assert_equal(got, want, "ban entries")

    def check_foreign_network(self, node):
        with open(self.peers_path, "wb") as f:
            f.write(netfiles.write_peers(MAIN_MAGIC, bytes(32), []))
        mark = node.log_mark()
        node.start()
        node.wait_for_log("init message: Done loading", since=mark)
        log = node.log_since(mark)
        assert_in("ERROR: Read: Invalid network magic number", log)
        assert_in("Invalid or missing peers.dat; recreating", log)
        node.stop()
        peers = read_file(self.peers_path, "rb")
        assert_equal(len(peers), 4178, "recreated empty")
        assert_equal(peers[:4], REGTEST_MAGIC, "under this network's message start")


if __name__ == "__main__":
    P2PFilesTest().main()
