#!/usr/bin/env python3
"""The node's command tables seen from a client: the help listing with its headings and without the hidden
commands, full help texts and their example lines, the arity and type errors every handler reports the same way,
and the safe-mode refusal of the two commands that change the pool."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_rpc_error, assert_true  # noqa: E402

HIDDEN = ("invalidateblock", "reconsiderblock")
# Each command with the category it is listed under.
LISTED = {
    "Blockchain": ["getbestblockhash", "getblock", "getblockchaininfo", "getblockcount", "getblockhash",
                   "getblockheader", "getchaintips", "getdifficulty", "getmempoolancestors",
                   "getmempooldescendants", "getmempoolentry", "getmempoolinfo", "getrawmempool", "gettxout",
                   "gettxoutproof", "gettxoutsetinfo", "verifychain", "verifytxoutproof"],
    "Control": ["help", "stop", "uptime"],
    "Rawtransactions": ["createrawtransaction", "decoderawtransaction", "decodescript", "getnormalizedtxid",
                        "getrawtransaction", "sendrawtransaction", "signrawtransaction"],
}


class CommandTablesTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        node.start(["-checklevel=2", "-checkblocks=7"])
        node.wait_for_rpc()
        rpc = node.rpc
        self.check_listing(rpc)
        self.check_texts(rpc)
        node.stop()

        # A warning in force refuses only the rows not allowed in safe mode, unless -disablesafemode is set.
        node.start(["-testsafemode"])
        node.wait_for_rpc()
        for method in ("sendrawtransaction", "signrawtransaction"):
            assert_rpc_error(-2, "Safe mode: testsafemode enabled", getattr(node.rpc, method), "00")
        assert_equal(node.rpc.getblockcount(), 0, "other commands still run")
        assert_equal(node.rpc.decodescript("")["type"], "nonstandard", "raw-transaction reads still run")
        node.stop()
        node.start(["-testsafemode", "-disablesafemode"])
        node.wait_for_rpc()
        assert_rpc_error(-22, "TX decode failed", node.rpc.sendrawtransaction, "00")
        node.stop()

    def check_listing(self, rpc):
        text = rpc.help()
        assert_true(not text.endswith("\n"), "the final line feed is removed")
        blocks = text.split("\n\n")
        headings = [b.split("\n")[0] for b in blocks]
        for category, commands in LISTED.items():
            heading = "== %s ==" % category
            assert_in(heading, headings, "heading")
            block = blocks[headings.index(heading)].split("\n")[1:]
            names = [line.split(" ")[0] for line in block]
            for name in commands:
                assert_in(name, names, "%s under %s" % (name, heading))
            assert_equal(names, sorted(names), "sorted within %s" % heading)
        assert_equal(headings, sorted(headings), "categories in order")
        for name in HIDDEN:
            assert_true(("\n" + name) not in text, "%s is not listed" % name)
        assert_in("\ngetblockheader \"hash\" ( verbose )\n", text, "usage lines only")
        assert_in("\ngetrawmempool ( verbose )\n", text, "usage line of getrawmempool")

    def check_texts(self, rpc):
        text = rpc.help("getblockcount")
        assert_true(text.startswith("getblockcount\n\nReturns the number of blocks in the longest block chain."),
                    "usage line and description")
        assert_in("\n> corvane-cli getblockcount \n", text, "cli example with its blank")
        rpc_line = ("> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", "
                    "\"method\": \"getblockcount\", \"params\": [] }' -H 'content-type: text/plain;' "
                    "http://127.0.0.1:31240/\n")
        assert_true(text.endswith(rpc_line), "json-rpc example")
        # A wrong parameter count answers the whole help text.
        e = assert_rpc_error(-1, "getblockcount...", rpc.getblockcount, 1)
        assert_equal(e.message, text, "arity error carries the help text")
        for name, args in (("getblockhash", ()), ("getmempoolentry", ("00" * 32, 1)), ("gettxout", ("00",)),
                           ("verifytxoutproof", ()), ("gettxoutproof", ([], "", 1))):
            e = assert_rpc_error(-1, name + "...", getattr(rpc, name), *args)
            assert_equal(e.message, rpc.help(name), "%s arity" % name)
        hidden = rpc.help("invalidateblock")
        assert_true(hidden.startswith("invalidateblock \"hash\"\n\nPermanently marks a block as invalid"),
                    "hidden commands have their help")
        assert_equal(rpc.help("nosuchcommand"), "help: unknown command: nosuchcommand", "unknown command")
        assert_rpc_error(-32601, "Method not found", rpc.call, "nosuchcommand")
        # Option values in force show as defaults.
        assert_in("default=2)", rpc.help("verifychain"), "-checklevel default")
        assert_in("default=7, 0=all)", rpc.help("verifychain"), "-checkblocks default")
        assert_rpc_error(-1, "JSON value is not an integer as expected", rpc.getblockhash, "1")
        # Help texts of the two families only: the first line names the command.
        for names in LISTED.values():
            for name in names:
                assert_true(rpc.help(name).split("\n")[0].split(" ")[0] == name, "help of %s" % name)
        # A batch reaches the same handlers.
        body = json.dumps([{"method": "getblockcount", "id": 1}, {"method": "getblockhash", "params": [0], "id": 2}])
        replies = rpc.http(body=body).json()
        assert_equal([r["result"] for r in replies], [0, "8d820c891d0e256bef46d86cd6804e16c1461a0e49adadbe7b0f86c83238c99b"],
                     "batch")


if __name__ == "__main__":
    CommandTablesTest().main()
