#!/usr/bin/env python3
"""Memory of a large JSON-RPC batch: a batch of getblockcount calls just under the 32 MiB body limit, sent over
loopback, must be answered in full, element by element, and the node's resident memory is printed against the body
size: the peak while the request runs (VmHWM, reset before the request through /proc/PID/clear_refs) and the
resident size a second after the reply, beside the idle figure. The goal is a peak of at most four times the body
above idle and, a second after the reply, no more than 64 MiB above idle.

Under CTest a smaller batch only checks the replies and prints the figures; --full sends the 32 MiB batch several
times in a row and then from four clients at once, and prints the measurement:

    /usr/bin/python3 test/functional/rpc_batch_memory.py --full
"""
import http.client
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.rpc import basic_auth  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_true  # noqa: E402

BODY_LIMIT = 32 * 1024 * 1024
MIB = 1024 * 1024


def batch_body(limit):
    """A batch of getblockcount calls with distinct ids, as long as fits in limit bytes; (body, count)."""
    parts, size, n = [], 1, 0
    while True:
        element = '{"method":"getblockcount","id":%d}' % n
        if size + len(element) + 1 > limit:
            break
        parts.append(element)
        size += len(element) + 1
        n += 1
    return ("[" + ",".join(parts) + "]").encode(), n


class RPCBatchMemoryTest(CorvaneTestFramework):
    def add_options(self, parser):
        parser.add_argument("--full", action="store_true", help="the 32 MiB measurement, in a row and in parallel")
        parser.add_argument("--rounds", type=int, default=6, help="batches in a row with --full")
        parser.add_argument("--parallel", type=int, default=4, help="clients at once with --full")

    def run_test(self):
        node = self.nodes[0]
        node.start()
        node.wait_for_rpc()
        self.node = node
        self.height = node.rpc.getblockcount()
        self.auth = basic_auth(node.rpc.auth_value())

        limit = BODY_LIMIT - 1024 if self.options.full else 2 * MIB
        body, count = batch_body(limit)
        time.sleep(1)
        idle = self.rss_mib()
        print("body %.1f MiB (%d bytes, %d calls); idle resident %.1f MiB" % (len(body) / MIB, len(body), count, idle))
        rounds = self.options.rounds if self.options.full else 2
        for i in range(rounds):
            self.measure("in a row, request %d" % (i + 1), [body], count, idle)
        if self.options.full:
            for i in range(2):
                self.measure("%d at once, round %d" % (self.options.parallel, i + 1), [body] * self.options.parallel,
                             count, idle)

    def rss_mib(self):
        return self.node.memory_kib()[0] / 1024

    def measure(self, label, bodies, count, idle):
        """Sends the bodies at once, checks every reply; prints the peak and, a second later, the resident size."""
        with open("/proc/%d/clear_refs" % self.node.process.pid, "w") as f:
            f.write("5")
        replies = [None] * len(bodies)

        def send(i):
            replies[i] = self.post(bodies[i])

        threads = [threading.Thread(target=send, args=(i,)) for i in range(len(bodies))]
        begin = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.monotonic() - begin
        peak = self.node.memory_kib()[1] / 1024
        for status, text in replies:
            assert_equal(status, 200, "batch status")
            self.check_replies(text, count)
        time.sleep(1)
        retained = self.rss_mib()
        body_mib = len(bodies[0]) * len(bodies) / MIB
        print("%-22s %5.1f s  peak %7.1f MiB (+%6.1f, %.2f x the body)  after 1 s %7.1f MiB (+%6.1f)"
              % (label, elapsed, peak, peak - idle, (peak - idle) / body_mib, retained, retained - idle))

    def post(self, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.node.rpcport, timeout=600)
        try:
            conn.request("POST", "/", body=body, headers={"Authorization": self.auth})
            resp = conn.getresponse()
            return resp.status, resp.read().decode()
        finally:
            conn.close()

    def check_replies(self, text, count):
        assert_true(text.endswith("]\n"), "the reply is one line")
        replies = json.loads(text)
        assert_equal(len(replies), count, "one reply per call")
        for i, reply in enumerate(replies):
            if reply != {"result": self.height, "error": None, "id": i}:
                raise TestFailure("reply %d is %r" % (i, reply))


if __name__ == "__main__":
    RPCBatchMemoryTest().main()
