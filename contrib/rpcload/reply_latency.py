#!/usr/bin/env python3
"""Reply latency of RPC calls on one keep-alive connection: whether a reply waits for the client's acknowledgement.

Starts a regtest corvaned whose wallet holds over a hundred transactions (the coinbases of the blocks it mines), then
times `listtransactions "*" 100` (a reply of some tens of kilobytes) and `getblockcount` (a short one) from two
clients in alternating rounds: one that acknowledges as the kernel does by default (delayed acknowledgements, up to
40 ms), and one that asks for immediate acknowledgements (TCP_QUICKACK before every read). A reply that leaves the
server in pieces held back by Nagle's algorithm waits for the first client's delayed acknowledgement; with none,
both clients see the same times. Prints the median and 90th percentile of each, their ratio and the load average.
All traffic stays on 127.0.0.1; the node is stopped by the script.

Usage: contrib/rpcload/reply_latency.py [--builddir build] [--calls 200] [--rounds 4]
"""
import argparse
import base64
import json
import os
import shutil
import socket
import statistics
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed  # noqa: E402


class KeepAliveClient:
    """JSON-RPC over one persistent connection, read by hand so that the acknowledgement mode stays in our control."""

    def __init__(self, port, auth, quickack):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.auth = "Basic " + base64.b64encode(auth.encode()).decode()
        self.quickack = quickack
        self.buf = b""

    def recv(self):
        if self.quickack:
            # The kernel leaves quick-acknowledgement mode on its own; asked again before each read.
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        data = self.sock.recv(1 << 20)
        if not data:
            raise RuntimeError("the node closed the connection")
        self.buf += data

    def call(self, method, *params):
        body = json.dumps({"method": method, "params": list(params), "id": 1}).encode()
        head = ("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: %s\r\nContent-Type: application/json\r\n"
                "Content-Length: %d\r\n\r\n" % (self.auth, len(body))).encode()
        self.sock.sendall(head + body)
        while b"\r\n\r\n" not in self.buf:
            self.recv()
        header, _, self.buf = self.buf.partition(b"\r\n\r\n")
        length = None
        for line in header.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        if length is None:
            raise RuntimeError("a reply without Content-Length: %r" % header)
        while len(self.buf) < length:
            self.recv()
        reply, self.buf = self.buf[:length], self.buf[length:]
        obj = json.loads(reply)
        if obj.get("error"):
            raise RuntimeError("%s failed: %s" % (method, obj["error"]))
        return obj["result"]

    def close(self):
        self.sock.close()


def timed(client, calls, method, *params):
    times = []
    for _ in range(calls):
        begin = time.perf_counter()
        client.call(method, *params)
        times.append(time.perf_counter() - begin)
    return times


def p90(values):
    return sorted(values)[int(len(values) * 0.9)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--calls", type=int, default=200, help="calls per client, method and round")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--blocks", type=int, default=120, help="blocks mined, one wallet transaction each")
    parser.add_argument("--portseed", type=int, default=800 + os.getpid() % 90)
    options = parser.parse_args()
    binary = os.path.join(options.builddir, "src", "corvaned")
    if not os.access(binary, os.X_OK):
        parser.error("no corvaned at %s: build it first" % binary)
    set_port_seed(options.portseed)

    tmpdir = tempfile.mkdtemp(prefix="corvane-replylatency-")
    node = TestNode(0, tmpdir, binary)
    try:
        node.start()
        node.wait_for_rpc()
        node.rpc.timeout = 600
        for done in range(0, options.blocks, 20):
            node.rpc.generate(min(20, options.blocks - done))
        auth = node.rpc.auth_value()
        sample = KeepAliveClient(node.rpcport, auth, False)
        size = len(json.dumps(sample.call("listtransactions", "*", 100)))
        sample.close()
        print("listtransactions \"*\" 100: a reply of about %d bytes" % size)

        results = {}
        for r in range(options.rounds):
            for quickack in (False, True) if r % 2 == 0 else (True, False):
                client = KeepAliveClient(node.rpcport, auth, quickack)
                for label, method, params in (("listtransactions", "listtransactions", ("*", 100)),
                                              ("getblockcount", "getblockcount", ())):
                    results.setdefault((label, quickack), []).extend(timed(client, options.calls, method, *params))
                client.close()
        print("load average: %.2f %.2f %.2f" % os.getloadavg())
        for label in ("listtransactions", "getblockcount"):
            delayed, quick = results[(label, False)], results[(label, True)]
            print("%-17s delayed acks: median %6.2f ms, p90 %6.2f ms   quick acks: median %6.2f ms, p90 %6.2f ms"
                  "   ratio of medians %.2f" % (label, statistics.median(delayed) * 1000, p90(delayed) * 1000,
                                                statistics.median(quick) * 1000, p90(quick) * 1000,
                                                statistics.median(delayed) / statistics.median(quick)))
        node.stop()
    finally:
        node.kill()
        shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
