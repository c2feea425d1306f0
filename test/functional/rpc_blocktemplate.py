#!/usr/bin/env python3
"""Block templates and submitted blocks: a python3 miner builds the coinbase and the Merkle root from the template,
has the node check the block as a proposal, grinds the scrypt proof of work with hashlib and submits it; a long poll
on the old tip returns when that block arrives, and one still waiting ends when the node stops. Fixture blocks give
the other BIP 22 answers of submitblock without mining."""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.miner import TemplateBlock  # noqa: E402
from test_framework.p2p import RawPeer  # noqa: E402
from test_framework.rpc import JSONRPCException, RPCClient  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_stays, assert_true  # noqa: E402

TEST_SCRIPT = bytes.fromhex("76a914d8606d2e8d4a98ae03d4cb44ae12cc1ffc3cf1bb88ac")
MAX_TIP_AGE = ["-maxtipage=2000000000"]
SUBSIDY = 542000000000
TEMPLATE_KEYS = ["capabilities", "version", "rules", "vbavailable", "vbrequired", "previousblockhash",
                 "transactions", "coinbaseaux", "coinbasevalue", "longpollid", "target", "mintime", "mutable",
                 "noncerange", "sigoplimit", "sizelimit", "curtime", "bits", "height"]


class LongPoll(threading.Thread):
    """One getblocktemplate long poll on a connection of its own."""

    def __init__(self, node, longpollid):
        super().__init__(daemon=True)
        self.rpc = RPCClient(node.rpcport, cookie_path=node.rpc.cookie_path, timeout=600)
        self.longpollid = longpollid
        self.result = None
        self.error = None

    def run(self):
        try:
            self.result = self.rpc.getblocktemplate({"longpollid": self.longpollid})
        except JSONRPCException as e:
            self.error = (e.code, e.message)
        except OSError as e:
            self.error = e


class BlockTemplateTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.check_refusals(node)
        node.start(MAX_TIP_AGE)
        node.wait_for_rpc()
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        rpc = node.rpc
        self.check_request_errors(rpc)
        template = self.check_template(rpc)
        self.mine_and_submit(node, rpc, template)
        self.check_fixture_submissions(rpc)
        self.check_longpoll_at_stop(node, rpc)

    def check_refusals(self, node):
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        assert_rpc_error(-9, "Corvane is not connected!", rpc.getblocktemplate)
        # The proposal mode needs no peer.
        assert_rpc_error(-22, "Block decode failed", rpc.getblocktemplate, {"mode": "proposal", "data": "00"})
        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        # A fresh node's tip is the genesis block of 2014: it is still catching up.
        assert_rpc_error(-10, "Corvane is downloading blocks...", rpc.getblocktemplate)
        peer.close()
        node.stop()

    def check_request_errors(self, rpc):
        assert_rpc_error(-1, "JSON value is not an object as expected", rpc.getblocktemplate, "template")
        for request in ({"mode": 5}, {"mode": "Template"}, {"mode": "Template", "rules": []}):
            assert_rpc_error(-8, "Invalid mode", rpc.getblocktemplate, request)
        # The rules are read before the mode is judged.
        assert_rpc_error(-1, "JSON value is not a string as expected", rpc.getblocktemplate,
                         {"mode": "Template", "rules": [1]})
        assert_rpc_error(-1, "JSON integer out of range", rpc.getblocktemplate, {"maxversion": 1.5})
        for request in ({"mode": "proposal"}, {"mode": "proposal", "data": 5}):
            assert_rpc_error(-3, "Missing data String key for proposal", rpc.getblocktemplate, request)
        assert_rpc_error(-22, "Block decode failed", rpc.getblocktemplate, {"mode": "proposal", "data": "zz"})
        assert_rpc_error(-1, None, rpc.getblocktemplate, {"longpollid": "ab" * 31 + "a"})
        assert_rpc_error(-1, help_text_of("getblocktemplate ( TemplateRequest )"), rpc.getblocktemplate, {}, 1)

    def check_template(self, rpc):
        template = rpc.getblocktemplate()
        assert_equal(list(template), TEMPLATE_KEYS, "template keys in order")
        for request in ({}, {"mode": "template"}, {"mode": None}):
            same = rpc.getblocktemplate(request)
            assert_equal(same["previousblockhash"], template["previousblockhash"], "same tip for %r" % request)
            assert_equal(same["longpollid"], template["longpollid"], "same cached template for %r" % request)
        fixed = {k: template[k] for k in ("capabilities", "version", "rules", "vbavailable", "vbrequired",
                                          "transactions", "coinbaseaux", "coinbasevalue", "mutable", "noncerange",
                                          "sigoplimit", "sizelimit", "bits", "height", "target")}
        assert_equal(fixed, {"capabilities": ["proposal"], "version": 0x20000000, "rules": [], "vbavailable": {},
                             "vbrequired": 0, "transactions": [], "coinbaseaux": {"flags": ""},
                             "coinbasevalue": SUBSIDY, "mutable": ["time", "transactions", "prevblock"],
                             "noncerange": "00000000ffffffff", "sigoplimit": 20000, "sizelimit": 1000000,
                             "bits": "1f00ffff", "height": 1, "target": "0000ffff" + "0" * 56}, "fixed fields")
        assert_true(template["longpollid"].startswith(template["previousblockhash"]), "long-poll id starts with tip")
        assert_true(template["longpollid"][64:].isdigit(), "then the pool's counter")
        assert_true(template["mintime"] <= template["curtime"] <= time.time() + 60, "times")
        assert_equal(rpc.getblocktemplate({"maxversion": 2})["mutable"][-1], "version/force", "old client")
        assert_true("version/force" not in rpc.getblocktemplate({"maxversion": 2, "rules": []})["mutable"],
                    "a client with rules")
        # A long poll on a tip that is not the current one answers at once.
        assert_equal(rpc.getblocktemplate({"longpollid": "00" * 32 + "7"})["height"], 1, "stale long poll")
        return template

    def mine_and_submit(self, node, rpc, template):
        block = TemplateBlock(template, TEST_SCRIPT)
        # The proof of work is not part of a proposal's check, so the unground block passes.
        assert_equal(rpc.getblocktemplate({"mode": "proposal", "data": block.hex()}), None, "valid proposal")
        bad = TemplateBlock(template, TEST_SCRIPT)
        bad.merkle = bytes(32)
        assert_equal(rpc.getblocktemplate({"mode": "proposal", "data": bad.hex()}), "bad-txnmrklroot",
                     "bad Merkle root")

        poll = LongPoll(node, template["longpollid"])
        poll.start()
        block.solve()
        assert_true(poll.is_alive(), "the long poll waits while the tip stands")
        assert_equal(rpc.submitblock(block.hex()), None, "the mined block is accepted")
        poll.join(30)
        assert_true(not poll.is_alive(), "the long poll returned on the new tip")
        assert_equal((poll.error, poll.result["previousblockhash"], poll.result["height"]), (None, block.hash, 2),
                     "the long poll's template builds on the mined block")

        assert_equal(rpc.getmininginfo()["blocks"], 1, "the chain grew")
        assert_equal(rpc.getblocktemplate()["previousblockhash"], block.hash, "python3's hash is the node's")
        assert_equal(rpc.submitblock(block.hex()), "duplicate", "submitted twice")
        assert_equal(rpc.submitblock(block.hex(), {"workid": 1}), "duplicate", "second parameter ignored")
        assert_equal(rpc.getblocktemplate({"mode": "proposal", "data": block.hex()}), "duplicate", "proposed again")
        # A block on the old tip can no longer be checked as a proposal.
        stale = TemplateBlock(template, TEST_SCRIPT, tag=b"stale")
        assert_equal(rpc.getblocktemplate({"mode": "proposal", "data": stale.hex()}),
                     "inconclusive-not-best-prevcorv", "proposal on an old tip")
        assert_rpc_error(-22, "Block decode failed", rpc.submitblock, "zz")
        assert_rpc_error(-1, "JSON value is not a string as expected", rpc.submitblock, 5)
        assert_rpc_error(-1, help_text_of('submitblock "hexdata" ( "jsonparametersobject" )'), rpc.submitblock)

    def check_fixture_submissions(self, rpc):
        # The fixtures build on genesis: their first blocks form a side branch beside the mined block.
        main = Fixture(self.options.srcdir, "chain-main")
        records = read_record_file(main.path)
        assert_equal(rpc.submitblock(records[0].data.hex()), "inconclusive", "a side branch of equal work")
        for record in records[1:3]:
            assert_equal(rpc.submitblock(record.data.hex()), None, "the branch with more work")
        assert_equal(rpc.getmininginfo()["blocks"], 3, "reorganised to the fixture branch")
        assert_equal(rpc.submitblock(records[0].data.hex()), "duplicate", "a connected fixture block")

    def check_longpoll_at_stop(self, node, rpc):
        template = rpc.getblocktemplate()
        poll = LongPoll(node, template["longpollid"])
        poll.start()
        assert_stays(poll.is_alive, 1, "the long poll waiting on an unchanged tip and pool")
        assert_true(poll.is_alive(), "waiting on an unchanged tip and pool")
        started = time.time()
        node.stop()
        poll.join(30)
        assert_true(not poll.is_alive(), "the long poll ended with the server")
        assert_true(time.time() - started < 30, "the node stopped promptly")
        if isinstance(poll.error, tuple):
            assert_equal(poll.error, (-9, "Shutting down"), "the long poll's answer at shutdown")


if __name__ == "__main__":
    BlockTemplateTest().main()
