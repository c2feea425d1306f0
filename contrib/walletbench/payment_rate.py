#!/usr/bin/env python3
"""Wallet payments a second: `sendtoaddress` from several RPC clients at once, on a small and a large wallet history.

Mines once, into the benchmark cache (~/.cache/corvane-bench, or $CORVANE_BENCH_CACHE), a chain whose blocks, once
the first coinbase is mature, are full of one-input, one-output spends of the chain tool's test key (about 5,000 a
block). A wallet that holds the test key holds every one of those transactions, so the history of a wallet is
chosen by how many blocks of the chain its node imports: the small template imports enough for --small
transactions, the large one for --large. Each template node imports its blocks with the key already in its wallet
and is stopped; every round then copies each template into a fresh data directory, starts it on regtest (RPC on
127.0.0.1 only, no peers) and sends --payments payments of 0.01 to an address of its own wallet from --clients
client processes, each on one kept-alive connection. The small and the large wallet alternate which goes first.
Prints per round the payments a second of each, their ratio and the load average before and after, then the
ranges over the rounds.

With --against, a second binary (labelled b; the first is a) runs in the same rounds, the order alternating, so that
a change can be compared with the tree before it on a machine whose load moves.

Usage: contrib/walletbench/payment_rate.py [--builddir build] [--binary corvaned] [--against other-corvaned]
       [--small 10000] [--large 100000] [--rounds 3] [--clients 4] [--payments 400]
"""
import argparse
import base64
import http.client
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.blockfile import parse_block, read_record_file, write_record  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.rpc import RPCClient  # noqa: E402
from test_framework.txtools import TEST_WIF  # noqa: E402
from test_framework.util import set_port_seed, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"
# Enough filled blocks for a history of 100,000 transactions and some over.
CHAIN_BLOCKS = 36
RPC_USER = "bench"
RPC_PASSWORD = "paymentbench"


def cache_dir():
    path = os.environ.get("CORVANE_BENCH_CACHE", os.path.expanduser("~/.cache/corvane-bench"))
    os.makedirs(path, exist_ok=True)
    return path


def cached_chain(builddir):
    path = os.path.join(cache_dir(), "payments1-%d.dat" % CHAIN_BLOCKS)
    if not os.path.exists(path):
        tool = os.path.join(builddir, "test", "tools", "corvane-chaingen")
        print("mining %d blocks into %s (once)..." % (CHAIN_BLOCKS, path), flush=True)
        tmp = path + ".partial"
        subprocess.run([tool, "-out=" + tmp, "-index=" + tmp + ".json", "-blocks=%d" % CHAIN_BLOCKS, "-fillspends",
                        "-fillinputs=1", "-threads=4"],
                       check=True, stdout=subprocess.DEVNULL)
        os.replace(tmp, path)
    return path


def chain_prefix(chain, ntxs, tmpdir):
    """A block file of the chain's first blocks that hold at least ntxs transactions, and its height."""
    out_path = os.path.join(tmpdir, "prefix-%d.dat" % ntxs)
    total = 0
    height = 0
    with open(out_path, "wb") as out:
        for record in read_record_file(chain):
            write_record(out, record.data)
            height += 1
            total += len(parse_block(record.data).txs)
            if total >= ntxs:
                return out_path, height, total
    raise SystemExit("the chain holds only %d transactions, not %d" % (total, ntxs))


class Client:
    """One kept-alive JSON-RPC connection with fixed credentials."""

    def __init__(self, port):
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        auth = base64.b64encode(("%s:%s" % (RPC_USER, RPC_PASSWORD)).encode()).decode()
        self.headers = {"Content-Type": "application/json", "Authorization": "Basic " + auth}

    def call(self, method, *params):
        self.conn.request("POST", "/", json.dumps({"method": method, "params": list(params), "id": 1}),
                          self.headers)
        reply = json.loads(self.conn.getresponse().read())
        if reply.get("error") is not None:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply["result"]


def pay_share(port, address, count, ready, go, results):
    client = Client(port)
    client.call("getblockcount")  # the connection is open before the clock starts
    ready.release()
    go.wait()
    for _ in range(count):
        client.call("sendtoaddress", address, 0.01)
    results.put(time.time())


def rate(port, address, payments, clients):
    """Payments a second from this many client processes, from the common start to the last reply."""
    ctx = multiprocessing.get_context("fork")
    ready, go, results = ctx.Semaphore(0), ctx.Event(), ctx.Queue()
    shares = [payments // clients + (1 if i < payments % clients else 0) for i in range(clients)]
    procs = [ctx.Process(target=pay_share, args=(port, address, n, ready, go, results)) for n in shares]
    for p in procs:
        p.start()
    for _ in procs:
        ready.acquire()
    start = time.time()
    go.set()
    end = max(results.get(timeout=1800) for _ in procs)
    for p in procs:
        p.join()
        if p.exitcode != 0:
            raise RuntimeError("a client failed (exit code %d)" % p.exitcode)
    return payments / (end - start)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def bench_node(index, tmpdir, binary):
    node = TestNode(index, tmpdir, binary)
    # A node importing a large history answers late.
    node.rpc = RPCClient(node.rpcport, credentials="%s:%s" % (RPC_USER, RPC_PASSWORD), timeout=3600)
    return node


def node_args():
    return [MAX_TIP_AGE, "-rpcuser=" + RPC_USER, "-rpcpassword=" + RPC_PASSWORD, "-rpcthreads=8",
            "-rpcworkqueue=64", "-connect=0"]


def make_template(index, tmpdir, binary, prefix, height):
    """A stopped node whose wallet holds the test key and every transaction of the prefix."""
    node = bench_node(index, tmpdir, binary)
    try:
        node.start(node_args())
        node.wait_for_rpc()
        node.rpc.call("importprivkey", TEST_WIF, "", False)
        node.stop(timeout=300)
        node.start(node_args() + ["-loadblock=" + prefix])
        wait_until(lambda: node.tip() is not None and node.tip()[1] == height, timeout=3600,
                   what="the node to import the chain")
        node.wait_for_rpc(timeout=3600)
        ntxs = node.rpc.call("getwalletinfo")["txcount"]
        node.stop(timeout=600)
    except BaseException:
        node.kill()
        raise
    return node, ntxs


def rate_on_fresh_node(template, index, tmpdir, binary, payments, clients):
    """The rate of rate() on a copy of the template node, started for it and stopped after it."""
    datadir = os.path.join(tmpdir, "node%d" % index)
    shutil.rmtree(datadir, ignore_errors=True)
    shutil.copytree(template.datadir, datadir)
    node = bench_node(index, tmpdir, binary)
    node.write_conf()
    node.start(node_args())
    try:
        node.wait_for_rpc(timeout=600)
        address = node.rpc.call("getnewaddress")
        return rate(node.rpcport, address, payments, clients)
    finally:
        try:
            node.stop(timeout=600)
        finally:
            node.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--binary", help="the corvaned to measure (default: the one in --builddir)")
    parser.add_argument("--against", help="another corvaned measured in the same rounds, alternating with the first")
    parser.add_argument("--small", type=int, default=10000, help="transactions of the small wallet's history")
    parser.add_argument("--large", type=int, default=100000, help="transactions of the large wallet's history")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--clients", type=int, default=4)
    parser.add_argument("--payments", type=int, default=400, help="payments made on each wallet each round")
    parser.add_argument("--portseed", type=int, default=600 + os.getpid() % 90)
    options = parser.parse_args()
    set_port_seed(options.portseed)
    binary = options.binary or os.path.join(options.builddir, "src", "corvaned")

    chain = cached_chain(options.builddir)
    tmpdir = tempfile.mkdtemp(prefix="paymentbench-")
    templates = {}
    try:
        for index, size in ((0, options.small), (1, options.large)):
            prefix, height, total = chain_prefix(chain, size, tmpdir)
            node, ntxs = make_template(index, tmpdir, binary, prefix, height)
            templates[size] = node
            print("template %d: %d blocks, %d chain transactions, %d wallet transactions" % (
                size, height, total, ntxs), flush=True)
        binaries = [binary] + ([options.against] if options.against else [])
        print("%-6s %-8s %10s %10s %7s   %-16s %-16s" % ("round", "binary", "small/s", "large/s", "ratio",
                                                          "load before", "load after"), flush=True)
        results = {b: ([], []) for b in binaries}
        for n in range(options.rounds):
            for b in (binaries if n % 2 == 0 else binaries[::-1]):
                before = loadavg()
                order = [options.small, options.large]
                rates = {}
                for size in (order if n % 2 == 0 else order[::-1]):
                    rates[size] = rate_on_fresh_node(templates[size], 2, tmpdir, b, options.payments,
                                                     options.clients)
                small, large = rates[options.small], rates[options.large]
                results[b][0].append(small)
                results[b][1].append(large)
                print("%-6d %-8s %10.1f %10.1f %7.2f   %-16s %-16s" % (
                    n + 1, "ab"[binaries.index(b)], small, large, small / large, before, loadavg()), flush=True)
        for b in binaries:
            smalls, larges = results[b]
            print("%s (%s): payments/s with %d clients, small wallet %.1f-%.1f, large %.1f-%.1f, "
                  "small/large %.2f-%.2f" % (
                      "ab"[binaries.index(b)], b, options.clients, min(smalls), max(smalls), min(larges),
                      max(larges), min(s / l for s, l in zip(smalls, larges)),
                      max(s / l for s, l in zip(smalls, larges))))
    finally:
        for node in templates.values():
            node.kill()
        shutil.rmtree(tmpdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
