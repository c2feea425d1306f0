#!/usr/bin/env python3
"""Mining information and estimates: getmininginfo on a fresh node and after a template was built, the network hash
rate of the fixture chain computed again in python3 from its blocks' targets and times, and the fee and priority
estimators' targets, -1 answers and argument checks."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.p2p import RawPeer  # noqa: E402
from test_framework.rpc_util import assert_rpc_error, help_text_of  # noqa: E402
from test_framework.util import assert_equal, assert_true  # noqa: E402

MAX_TIP_AGE = ["-maxtipage=2000000000"]
MININGINFO_KEYS = ["blocks", "currentblocksize", "currentblocktx", "difficulty", "errors", "networkhashps",
                   "pooledtx", "testnet", "chain"]


def block_work(bits):
    """The work of one block: 2^256 / (target + 1)."""
    size, mantissa = bits >> 24, bits & 0x007FFFFF
    target = mantissa << (8 * (size - 3))
    return (2 ** 256 - 1 - target) // (target + 1) + 1


class MiningInfoTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        info = rpc.getmininginfo()
        assert_equal(list(info), MININGINFO_KEYS, "keys in order")
        assert_equal({k: info[k] for k in MININGINFO_KEYS if k not in ("difficulty", "errors")},
                     {"blocks": 0, "currentblocksize": 0, "currentblocktx": 0, "networkhashps": 0, "pooledtx": 0,
                      "testnet": False, "chain": "regtest"}, "a fresh node")
        assert_rpc_error(-1, help_text_of("getmininginfo"), rpc.getmininginfo, 1)
        assert_equal(rpc.getnetworkhashps(), 0, "no blocks to measure")
        self.check_estimates(rpc)
        node.stop()

        main = Fixture(self.options.srcdir, "chain-main")
        node.start(MAX_TIP_AGE + ["-loadblock=" + main.path])
        node.wait_for_rpc()
        node.wait_for_tip(main.tip)
        self.check_hash_rate(rpc, main)

        peer = RawPeer("127.0.0.1", node.p2p_port)
        peer.handshake()
        rpc.getblocktemplate()
        info = rpc.getmininginfo()
        assert_equal((info["blocks"], info["currentblocksize"], info["currentblocktx"]), (120, 1000, 0),
                     "the last template: the coinbase's reserved share only")
        assert_equal(info["difficulty"], 0xFFFF / 0x00FFFF * 256 ** (29 - 0x1F), "difficulty of bits 1f00ffff")
        peer.close()
        node.stop()

    def check_hash_rate(self, rpc, main):
        # Every fixture block carries the same target and lies 64 s after its parent.
        work = block_work(0x1F00FFFF)
        times = {b["height"]: b["time"] for b in main.blocks}

        def expected(lookup, height):
            span = [times[h] for h in range(height - lookup, height + 1)]
            return lookup * work / (max(span) - min(span))

        for args, (lookup, height) in (((100,), (100, 120)), ((10, 50), (10, 50)), ((-1, 33), (33 % 15 + 1, 33)),
                                       ((0, 40), (40 % 15 + 1, 40)), ((5, 500), (5, 120)), ((5, -7), (5, 120))):
            got = rpc.getnetworkhashps(*args)
            want = expected(lookup, height)
            assert_true(abs(got - want) <= want * 1e-9, "getnetworkhashps%r: %r, want %r" % (args, got, want))
        assert_equal(rpc.getnetworkhashps(120, 0), 0, "at height 0")
        assert_equal(rpc.getmininginfo()["networkhashps"], rpc.getnetworkhashps(), "the summary's figure")
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.getnetworkhashps, "1")
        assert_rpc_error(-1, "JSON integer out of range", rpc.getnetworkhashps, 1.5)
        assert_rpc_error(-1, "JSON integer out of range", rpc.getnetworkhashps, 1, 2 ** 31)

    def check_estimates(self, rpc):
        for target in (1, 0, -5, 2, 25, 26):
            assert_equal(rpc.estimatefee(target), -1, "estimatefee(%d) without data" % target)
            assert_equal(rpc.estimatepriority(target), -1, "estimatepriority(%d) without data" % target)
        assert_equal(rpc.estimatesmartfee(0), {"feerate": -1, "blocks": 0}, "estimatesmartfee(0)")
        assert_equal(rpc.estimatesmartfee(30), {"feerate": -1, "blocks": 30}, "estimatesmartfee(30)")
        assert_equal(rpc.estimatesmartpriority(0), {"priority": -1, "blocks": 0}, "estimatesmartpriority(0)")
        assert_equal(rpc.estimatesmartpriority(-3), {"priority": -1, "blocks": -3}, "estimatesmartpriority(-3)")
        for command in ("estimatefee", "estimatepriority", "estimatesmartfee", "estimatesmartpriority"):
            call = getattr(rpc, command)
            for value, type_name in (("6", "string"), (True, "bool"), (None, "null"), ([6], "array"),
                                     ({}, "object")):
                assert_rpc_error(-3, "Expected type number, got %s" % type_name, call, value)
            assert_rpc_error(-1, "JSON integer out of range", call, 2.5)
            assert_rpc_error(-1, help_text_of(command + " nblocks"), call)


if __name__ == "__main__":
    MiningInfoTest().main()
