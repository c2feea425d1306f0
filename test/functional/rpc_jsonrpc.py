#!/usr/bin/env python3
"""The JSON-RPC forms: single requests and batches, parse errors and their HTTP statuses, ids, the help text, stop,
and the warm-up answer while start-up still runs."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc import JSONRPCException  # noqa: E402
from test_framework.util import assert_equal, assert_in, assert_true, wait_until  # noqa: E402


class RPCJSONTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.check_warmup(node)
        node.start()
        node.wait_for_rpc()
        self.check_forms(node)
        self.check_help(node)
        self.check_stop(node)

    def post(self, node, body):
        reply = node.rpc.http(body=body)
        return reply.status, reply.body

    def check_forms(self, node):
        # A batch answers every element, in order; a bad element fails alone and the status stays 200.
        status, body = self.post(node, '[{"method":"uptime","id":"a"},{"params":[],"id":"b"},'
                                       '{"method":"uptime","id":"c"}]')
        assert_equal(status, 200, "batch status")
        replies = json.loads(body)
        assert_equal([r["id"] for r in replies], ["a", "b", "c"], "batch ids")
        assert_equal(replies[1], {"result": None, "error": {"code": -32600, "message": "Missing method"}, "id": "b"})
        assert_true(replies[0]["error"] is None and replies[2]["error"] is None, "the other elements run")

        assert_equal(self.post(node, "[]"), (200, "[]\n"), "empty batch")
        assert_equal(self.post(node, "[1]")[1], '[{"result":null,"error":{"code":-32600,"message":'
                                                '"Invalid Request object"},"id":null}]\n', "element not an object")

        # Batches are answered element by element from their text: separators inside strings and nested values,
        # white space, and a body that is no JSON as a whole.
        help_stop = '"result":"stop\\n\\nStop Corvane server.","error":null'
        parse_error = '{"result":null,"error":{"code":-32700,"message":"Parse error"},"id":null}\n'
        batches = [
            ('\t[ {"method":"help","params":["stop"],"id":"],[\\"{"} ,\n{"method":"x","id":[1,{"a":"}"}]} ]\r\n',
             200, '[{%s,"id":"],[\\"{"},{"result":null,"error":{"code":-32601,"message":"Method not found"},'
                  '"id":[1,{"a":"}"}]}]\n' % help_stop),
            ('[{"method":"help","params":["stop"]},]', 500, parse_error),
            ('[{"method":"help","params":["stop"]}] x', 500, parse_error),
            ('[{"method":"help","params":["stop"]}]]', 500, parse_error),
            ('[{"method":"help","params":["stop"],"id":"\\\\"}]', 200, '[{%s,"id":"\\\\"}]\n' % help_stop),
        ]
        for body, want_status, want_text in batches:
            assert_equal(self.post(node, body), (want_status, want_text), body)

        status, body = self.post(node, "42")
        assert_equal((status, json.loads(body)["error"]["code"]), (500, -32700), "a number as the body")
        status, body = self.post(node, '{"method":"uptime"')
        assert_equal((status, json.loads(body)["error"]), (500, {"code": -32700, "message": "Parse error"}), "bad JSON")

        cases = [
            ('{"method":"uptime","params":{},"id":5}', 400, -32600, "Params must be an array", 5),
            ('{"method":7,"id":[1]}', 400, -32600, "Method must be a string", [1]),
            ('{"method":null,"id":{"x":1}}', 400, -32600, "Missing method", {"x": 1}),
            ('{"method":"nosuchcommand","id":"q"}', 404, -32601, "Method not found", "q"),
            ('{"method":"help","params":[1,2],"id":null}', 500, -1, None, None),
            ('{"method":"help","params":[3]}', 500, -1, "JSON value is not a string as expected", None),
        ]
        for body, want_status, code, message, want_id in cases:
            status, text = self.post(node, body)
            reply = json.loads(text)
            assert_equal((status, reply["error"]["code"], reply["id"], reply["result"]),
                         (want_status, code, want_id, None), body)
            if message is not None:
                assert_equal(reply["error"]["message"], message, body)
        status, text = self.post(node, '{"method":"uptime","params":null,"jsonrpc":"2.0"}')
        assert_equal((status, json.loads(text)["id"], json.loads(text)["error"]), (200, None, None), "params null")
        assert_true(text.endswith("}\n") and "\n" not in text[:-1], "a reply is one compact line")

    def check_help(self, node):
        assert_equal(node.rpc.help("stop"), "stop\n\nStop Corvane server.", "help stop")
        uptime_help = node.rpc.help("uptime")
        assert_true(uptime_help.startswith("uptime\n\nReturns the total uptime of the server.\n"), "help uptime")
        assert_true(uptime_help.endswith("http://127.0.0.1:31240/\n"), "the example line ends the help")
        assert_in("> corvane-cli uptime \n", uptime_help, "the cli example keeps its blank")
        listing = node.rpc.help()
        assert_equal(listing, node.rpc.help(""), "no name and an empty name")
        # The server's own rows stand under Control among the node's commands, each block sorted by name.
        blocks = listing.split("\n\n")
        control = [block for block in blocks if block.startswith("== Control ==\n")]
        assert_equal(len(control), 1, "one Control block")
        rows = control[0].split("\n")[1:]
        assert_equal([line for line in rows if line.split(" ")[0] in ("help", "stop", "uptime")],
                     ['help ( "command" )', "stop", "uptime"], "the server's rows")
        for block in blocks:
            names = [line.split(" ")[0] for line in block.split("\n")[1:]]
            assert_equal(names, sorted(names), "sorted within %s" % block.split("\n")[0])
        assert_true(not listing.endswith("\n"), "no final line feed")
        assert_equal(node.rpc.help("nosuch"), "help: unknown command: nosuch", "an unknown name")

    def check_stop(self, node):
        try:
            node.rpc.stop(1, 2)
            raise AssertionError("stop with two parameters ran")
        except JSONRPCException as e:
            assert_equal((e.code, e.message), (-1, "stop\n\nStop Corvane server."), "stop's help as the error")
        assert_true(node.is_running(), "still running")
        assert_equal(node.rpc.stop("ignored"), "Corvane server stopping", "stop's answer")
        node.wait_for_exit(expected_code=0)

    def warmup_text(self, node):
        try:
            node.rpc.help()
        except JSONRPCException as e:
            assert_equal((e.status, e.code), (500, -28), "warm-up error")
            return e.message
        raise AssertionError("a call during warm-up ran")

    def check_warmup(self, node):
        # A block file that is a pipe holds the start-up at its block verification until something writes to it:
        # the servers already answer, every call with -28 and the latest progress text.
        blocks = os.path.join(node.netdir, "blocks")
        os.makedirs(blocks)
        fifo = os.path.join(blocks, "corv00000.dat")
        os.mkfifo(fifo)
        node.start(["-reindex", "-rest"])
        wait_until(lambda: os.path.exists(node.rpc.cookie_path), what="the cookie")
        try:
            # The cookie is written when the servers start, before the first step of start-up says what it does:
            # until then the answer is the servers' own text.
            wait_until(lambda: self.warmup_text(node).endswith("..."), what="a progress text during warm-up")
            status, body = self.post(node, '[{"method":"uptime","id":1},{"method":"help","id":2}]')
            assert_equal([r["error"]["code"] for r in json.loads(body)], [-28, -28], "each batch element")
            reply = node.rpc.http(method="GET", path="/rest/chaininfo.json", auth=False)
            assert_equal(reply.status, 503, "REST during warm-up")
            assert_true(reply.body.startswith("Service temporarily unavailable: ") and reply.body.endswith("\r\n"),
                        "REST warm-up text")
        finally:
            # Let the start-up go on: it cannot store blocks in a pipe and ends with an error.
            deadline = time.time() + 60
            while node.is_running() and time.time() < deadline:
                try:
                    os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
                except OSError:
                    pass
                time.sleep(0.05)
            node.wait_for_exit(expected_code=None)
        os.remove(fifo)


if __name__ == "__main__":
    RPCJSONTest().main()
