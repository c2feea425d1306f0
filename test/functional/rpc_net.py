#!/usr/bin/env python3
"""Peer information and connection management over RPC, with raw python3 peers on loopback: the peer list before and
after a peer's version message, traffic totals, the network summary, added nodes, disconnection, and the ban list
(a banned address's connections are dropped and refused until the ban is cleared)."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.p2p import RawPeer, compact_size, version_payload  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_true, wait_until  # noqa: E402

NOT_STRING = "JSON value is not a string as expected"
NO_PING = ("pingtime", "minping", "pingwait")
STATE_KEYS = ("banscore", "synced_headers", "synced_blocks", "inflight")


class RPCNetTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        self.check_without_peers(rpc)
        self.check_peer_info(node, rpc)
        self.check_added_nodes(rpc)
        self.check_ban_list(rpc)
        self.check_banned_connections(node, rpc)
        node.stop()

    def check_without_peers(self, rpc):
        assert_equal(rpc.getconnectioncount(), 0, "connections")
        assert_equal(rpc.getpeerinfo(), [], "peer list")
        assert_equal(rpc.ping(), None, "ping")
        for command in ("getconnectioncount", "ping", "getpeerinfo", "getnettotals", "getnetworkinfo"):
            assert_rpc_error(-1, help_text_of(command), getattr(rpc, command), 1)

        totals = rpc.getnettotals()
        assert_equal(list(totals), ["totalbytesrecv", "totalbytessent", "timemillis", "uploadtarget"], "keys")
        assert_true(abs(totals["timemillis"] - time.time() * 1000) < 60000, "timemillis is now")
        assert_equal(totals["uploadtarget"], {"timeframe": 86400, "target": 0, "target_reached": False,
                                              "serve_historical_blocks": True, "bytes_left_in_cycle": 0,
                                              "time_left_in_cycle": 0}, "no upload target")

        info = rpc.getnetworkinfo()
        assert_equal(list(info), ["version", "subversion", "protocolversion", "localservices", "localrelay",
                                  "timeoffset", "connections", "networks", "relayfee", "localaddresses",
                                  "warnings"], "network info keys")
        assert_equal((info["version"], info["protocolversion"], info["connections"]), (130200, 70015, 0), "info")
        assert_equal(info["subversion"], "/Corvane:13.2.0/", "subversion")
        assert_equal(len(info["localservices"]), 16, "services as 16 hex digits")
        assert_equal([n["name"] for n in info["networks"]], ["ipv4", "ipv6", "onion"], "networks in order")
        for n in info["networks"]:
            assert_equal(list(n), ["name", "limited", "reachable", "proxy", "proxy_randomize_credentials"], "keys")
            assert_equal((n["proxy"], n["proxy_randomize_credentials"]), ("", False), "no proxy")
        assert_equal(info["localaddresses"], [], "no own address without discovery")
        assert_equal(info["relayfee"], 0.0001, "relay fee per kB")

    def peer_entry(self, rpc):
        peers = rpc.getpeerinfo()
        assert_equal(len(peers), 1, "one peer")
        return peers[0]

    def check_peer_info(self, node, rpc):
        peer = RawPeer("127.0.0.1", node.p2p_port)
        wait_until(lambda: rpc.getconnectioncount() == 1, what="the raw peer to be counted")
        entry = self.peer_entry(rpc)
        # Before the peer's version message.
        assert_equal((entry["version"], entry["startingheight"], entry["services"], entry["subver"]),
                     (0, -1, "0000000000000000", ""), "a peer without version message")
        assert_equal(entry["inbound"], True, "inbound")
        assert_true(entry["addr"].startswith("127.0.0.1:"), "address name %r" % entry["addr"])
        for key in NO_PING + ("addrlocal",):
            assert_true(key not in entry, "%s absent before any ping or version" % key)
        assert_equal(list(entry), ["id", "addr", "services", "relaytxes", "lastsend", "lastrecv", "bytessent",
                                   "bytesrecv", "conntime", "timeoffset", "version", "subver", "inbound",
                                   "startingheight", "banscore", "synced_headers", "synced_blocks", "inflight",
                                   "whitelisted", "bytessent_per_msg", "bytesrecv_per_msg"],
                     "keys of a fresh peer")
        assert_equal([entry[k] for k in STATE_KEYS], [0, -1, -1, []], "the state of a peer that sent nothing")
        assert_equal((entry["bytessent_per_msg"], entry["bytesrecv_per_msg"]), ({}, {}), "no traffic yet")

        peer.handshake()
        wait_until(lambda: "verack" in self.peer_entry(rpc)["bytesrecv_per_msg"], what="the handshake to show")
        entry = self.peer_entry(rpc)
        assert_equal((entry["subver"], entry["startingheight"], entry["services"]),
                     ("/raw-test-peer:0.1/", 0, "0000000000000001"), "from the version message")
        assert_true(set(entry["bytesrecv_per_msg"]) >= {"version", "verack"}, "received per command")
        assert_true(set(entry["bytessent_per_msg"]) >= {"version", "verack"}, "sent per command")
        # Each command counts its 24-byte header with the payload.
        assert_equal(entry["bytesrecv_per_msg"]["verack"], 24, "an empty verack")
        assert_equal(sum(entry["bytesrecv_per_msg"].values()), entry["bytesrecv"], "per-command sums")
        self.check_peer_state(node, rpc, peer)
        entry = self.peer_entry(rpc)
        totals = rpc.getnettotals()
        assert_true(totals["totalbytesrecv"] >= entry["bytesrecv"] and totals["totalbytessent"] > 0, "totals")
        assert_equal(rpc.getnetworkinfo()["connections"], 1, "counted by getnetworkinfo")

        assert_rpc_error(-29, "Node not found in connected nodes", rpc.disconnectnode, "127.0.0.1:1")
        assert_rpc_error(-1, NOT_STRING, rpc.disconnectnode, 5)
        assert_equal(rpc.disconnectnode(entry["addr"]), None, "disconnect by address name")
        peer.wait_closed()
        wait_until(lambda: rpc.getconnectioncount() == 0, what="the peer to leave the list")

    def check_peer_state(self, node, rpc, peer):
        """The misbehaviour score and the best header the peer announced, as message processing keeps them."""
        # A second version message costs one point and changes nothing else.
        peer.send("version", version_payload())
        peer.wait_for("reject")
        wait_until(lambda: self.peer_entry(rpc)["banscore"] == 1, what="the score of a second version message")

        # Headers of the first three fixture blocks: the peer is known to have height 3, and nothing is shared
        # beyond the genesis block yet. The blocks the node asks for in reply are the ones it lists in flight.
        main = Fixture(self.options.srcdir, "chain-main")
        records = [r.data for r in read_record_file(main.path)][:3]
        peer.send("headers", compact_size(3) + b"".join(r[:80] + b"\x00\x00" for r in records))
        wait_until(lambda: self.peer_entry(rpc)["synced_headers"] == 3, what="the announced headers")
        entry = self.peer_entry(rpc)
        assert_equal(entry["banscore"], 1, "headers that connect cost nothing")
        assert_true(entry["synced_blocks"] in (-1, 0), "no block in common beyond genesis: %r" % entry)
        if entry["inflight"]:
            assert_equal(entry["inflight"], [1, 2, 3][:len(entry["inflight"])], "heights in request order")

    def check_added_nodes(self, rpc):
        assert_rpc_error(-24, "Error: Node has not been added.", rpc.getaddednodeinfo, True, "10.0.0.1")
        assert_equal(rpc.addnode("10.0.0.1:31242", "add"), None, "add")
        assert_rpc_error(-23, "Error: Node already added", rpc.addnode, "10.0.0.1:31242", "add")
        # Another text for the same host is another entry.
        rpc.addnode("10.0.0.1", "add")
        assert_rpc_error(-1, help_text_of('addnode "node" "add|remove|onetry"'), rpc.addnode, "10.0.0.2", "Add")
        assert_rpc_error(-1, NOT_STRING, rpc.addnode, "10.0.0.2", 1)
        assert_rpc_error(-1, NOT_STRING, rpc.addnode, 1, "add")
        # One try to a port nobody listens on returns null and is not listed.
        assert_equal(rpc.addnode("127.0.0.1:1", "onetry"), None, "onetry")

        for dummy in (True, "x", None, 3):
            listed = rpc.getaddednodeinfo(dummy)
            assert_equal([e["addednode"] for e in listed], ["10.0.0.1:31242", "10.0.0.1"], "list in order")
        one = rpc.getaddednodeinfo(True, "10.0.0.1")
        assert_equal(one, [{"addednode": "10.0.0.1", "connected": False, "addresses": []}], "one entry")
        assert_rpc_error(-24, "Error: Node has not been added.", rpc.getaddednodeinfo, True, "10.0.0.9")

        rpc.addnode("10.0.0.1:31242", "remove")
        assert_rpc_error(-24, "Error: Node has not been added.", rpc.addnode, "10.0.0.1:31242", "remove")
        rpc.addnode("10.0.0.1", "remove")
        assert_equal(rpc.getaddednodeinfo(True), [], "empty list")

    def bans(self, rpc):
        return {b["address"]: b for b in rpc.listbanned()}

    def check_ban_list(self, rpc):
        assert_equal(rpc.listbanned(), [], "no bans")
        # The node's seconds come from time(), whose coarse clock can trail the one Python reads by a tick: a second
        # of slack below.
        before = int(time.time()) - 1
        rpc.setban("1.2.3.4", "add")
        entry = self.bans(rpc)["1.2.3.4/32"]
        assert_equal(list(entry), ["address", "banned_until", "ban_created", "ban_reason"], "keys")
        assert_equal(entry["ban_reason"], "manually added", "reason")
        assert_true(before <= entry["ban_created"] <= before + 60,
                    "created now (%d, test clock %d)" % (entry["ban_created"], before + 1))
        assert_equal(entry["banned_until"] - entry["ban_created"], 86400, "the default ban time")

        rpc.setban("1.2.3.4/24", "add")
        assert_true("1.2.3.0/24" in self.bans(rpc), "the subnet lists by its network address")
        for args in (("1.2.3.7", "add"), ("1.2.3.4", "add"), ("1.2.3.0/24", "add")):
            assert_rpc_error(-23, "Error: IP/Subnet already banned", rpc.setban, *args)
        # A subnet holding a banned address is banned on its own.
        rpc.setban("1.2.0.0/16", "add")
        assert_rpc_error(-1, "Error: Unban failed", rpc.setban, "1.2.3.7", "remove")
        for args in (("notanip", "add"), ("notanip", "remove"), ("1.2.3.4/99", "add"), ("", "add")):
            assert_rpc_error(-23, "Error: Invalid IP/Subnet", rpc.setban, *args)
        assert_rpc_error(-1, help_text_of('setban "ip(/netmask)" "add|remove" (bantime) (absolute)'),
                         rpc.setban, "1.2.3.4", "delete")
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.setban, "7.7.7.7", "add", "10")
        rpc.setban("1.2.3.4", "remove")
        assert_true("1.2.3.4/32" not in self.bans(rpc), "removed")

        now = int(time.time()) - 1  # the slack of the coarse clock, as above
        rpc.setban("5.6.7.8", "add", 2000000000, True)
        rpc.setban("5.6.7.9", "add", 0, True)
        rpc.setban("5.6.7.10", "add", None)
        rpc.setban("5.6.7.11", "add", 1000, True, "ignored")
        rpc.setban("5.6.7.12", "add", 1000)
        rpc.setban("2001:db8::1/32", "add")
        bans = self.bans(rpc)
        assert_true("2001:db8::/32" in bans, "an IPv6 subnet: %r" % list(bans))
        assert_equal(bans["5.6.7.8/32"]["banned_until"], 2000000000, "absolute end")
        for addr, length in (("5.6.7.9", 86400), ("5.6.7.10", 86400), ("5.6.7.11", 1000), ("5.6.7.12", 1000)):
            until = bans[addr + "/32"]["banned_until"]
            assert_true(now + length <= until <= now + length + 60, "%s banned for %d s (until %d, now %d)"
                        % (addr, length, until, now))
        assert_equal(rpc.clearbanned(), None, "clearbanned")
        assert_equal(rpc.listbanned(), [], "empty after clearbanned")

    def check_banned_connections(self, node, rpc):
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        rpc.setban("127.0.0.1", "add")
        peer.wait_closed()
        # A new connection from the banned address is dropped at once.
        refused = RawPeer("127.0.0.1", node.p2p_port)
        refused.wait_closed()
        wait_until(lambda: rpc.getconnectioncount() == 0, what="no peer while banned")

        rpc.clearbanned()
        welcome = RawPeer("127.0.0.1", node.p2p_port)
        welcome.handshake()
        assert_equal(rpc.getconnectioncount(), 1, "connected again after clearbanned")
        welcome.close()


if __name__ == "__main__":
    RPCNetTest().main()
