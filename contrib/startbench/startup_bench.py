#!/usr/bin/env python3
"""Start-up and shutdown time of corvaned with the fixture chain (test/functional/data/chain-main.dat, 120 blocks).

The chain is imported once into a fresh regtest data directory; then each round starts the node on it and measures
the time from the start of the process to its first RPC answer (the end of start-up, when RPC leaves its warm-up),
and from the RPC stop to the end of the process. Prints every round and the median, minimum and maximum.

    /usr/bin/python3 contrib/startbench/startup_bench.py [--builddir build] [--rounds 10] [--dbcache 450]
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.chains import Fixture  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed, wait_until  # noqa: E402

# The fixture's tip is from January 2024: without a large tip age the node would count as catching up.
ARGS = ["-maxtipage=2000000000"]


def summary(name, values):
    return "%-28s median %7.1f ms   min %7.1f ms   max %7.1f ms" % (
        name, statistics.median(values) * 1000, min(values) * 1000, max(values) * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--dbcache", type=int, default=450, help="-dbcache in MiB")
    parser.add_argument("--portseed", type=int, default=900 + os.getpid() % 90)
    options = parser.parse_args()
    binary = os.path.join(options.builddir, "src", "corvaned")
    if not os.access(binary, os.X_OK):
        parser.error("no corvaned at %s: build it first" % binary)
    set_port_seed(options.portseed)

    tmpdir = tempfile.mkdtemp(prefix="corvane-startbench-")
    node = TestNode(0, tmpdir, binary)
    args = ARGS + ["-dbcache=%d" % options.dbcache]
    try:
        fixture = Fixture(SRCDIR, "chain-main")
        node.start(args + ["-loadblock=" + fixture.path, "-stopafterblockimport"])
        node.wait_for_exit(timeout=300)
        if "height=%d" % fixture.tip["height"] not in node.debug_log():
            sys.exit("the import did not reach the fixture's tip")

        starts, stops = [], []
        for i in range(options.rounds):
            begin = time.monotonic()
            node.start(args)
            wait_until(lambda: node.rpc_ready() or not node.is_running(), timeout=300, interval=0.002,
                       what="the node to answer RPC")
            if not node.is_running():
                sys.exit("the node ended during start-up; see %s" % node.debug_log_path)
            ready = time.monotonic()
            node.rpc.stop()
            node.wait_for_exit(timeout=300)
            ended = time.monotonic()
            starts.append(ready - begin)
            stops.append(ended - ready)
            print("round %2d: start-up to RPC ready %7.1f ms, shutdown %7.1f ms"
                  % (i + 1, starts[-1] * 1000, stops[-1] * 1000))
        print(summary("start-up to RPC ready", starts))
        print(summary("shutdown (stop to exit)", stops))
    finally:
        node.kill()
        shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
