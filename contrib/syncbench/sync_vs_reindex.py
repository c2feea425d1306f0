#!/usr/bin/env python3
"""Sync benchmark: how long a node takes to fetch and connect a chain of signature-heavy blocks from a peer over
loopback, against how long the same node takes to connect the same blocks again from its own block files with
-reindex-chainstate. The sync should take at most 1.2 times the reindex; the script prints both times, their ratio,
and the header rate of the sync (headers accepted per second between the first getheaders and the first block
request).

The chain (blocks filled with single-key P2PKH spends, see corvane-chaingen -fillspends) is mined once and cached
outside the tree, in $CORVANE_BENCH_CACHE (default ~/.cache/corvane-bench); mining a few hundred blocks takes a
while. All nodes run on regtest on 127.0.0.1 and are stopped by the script.

Usage: contrib/syncbench/sync_vs_reindex.py [--builddir build] [--blocks 200] [--chain FILE] [--keep]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"
TIMESTAMP = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(?:\.\d+)?) ")


def cached_chain(builddir, blocks, inputs=100):
    """The filled chain of this many blocks whose spends gather up to `inputs` inputs each, mined once."""
    cache = os.environ.get("CORVANE_BENCH_CACHE", os.path.expanduser("~/.cache/corvane-bench"))
    os.makedirs(cache, exist_ok=True)
    path = os.path.join(cache, "fill-%d.dat" % blocks if inputs == 100 else "fill%d-%d.dat" % (inputs, blocks))
    if not os.path.exists(path):
        tool = os.path.join(builddir, "test", "tools", "corvane-chaingen")
        print("mining %d filled blocks into %s (once)..." % (blocks, path), flush=True)
        tmp = path + ".partial"
        subprocess.run([tool, "-out=" + tmp, "-index=" + tmp + ".json", "-blocks=%d" % blocks, "-fillspends",
                        "-fillinputs=%d" % inputs],
                       check=True, stdout=subprocess.DEVNULL)
        os.replace(tmp, path)
    return path


def log_time(line):
    """Seconds since the epoch of a log line's timestamp (local time, as the log writes it), or None."""
    m = TIMESTAMP.match(line)
    if not m:
        return None
    whole, _, fraction = m.group(1).partition(".")
    return time.mktime(time.strptime(whole, "%Y-%m-%d %H:%M:%S")) + float("0." + (fraction or "0"))


def first_line_time(log, needle):
    for line in log.splitlines():
        if needle in line:
            return log_time(line)
    return None


def timed_until_tip(node, args, height, since):
    start = time.time()
    node.start(args)
    wait_until(lambda: node.tip(since) is not None and node.tip(since)[1] == height, timeout=3600,
               what="height %d" % height)
    elapsed = time.time() - start
    # Start-up may still be under way while the chain is connected: a stop before its end cuts it short.
    node.wait_for_log("init message: Done loading", since=since, timeout=300)
    node.stop(timeout=300)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--blocks", type=int, default=200)
    parser.add_argument("--chain", help="a block file to use instead of the cached chain")
    parser.add_argument("--portseed", type=int, default=900 + os.getpid() % 90)
    parser.add_argument("--keep", action="store_true", help="keep the data directories")
    options = parser.parse_args()
    set_port_seed(options.portseed)
    binary = os.path.join(options.builddir, "src", "corvaned")

    chain = options.chain or cached_chain(options.builddir, options.blocks)
    records = read_record_file(chain)
    height = len(records)
    size = sum(len(r.data) for r in records)
    print("chain: %s, %d blocks, %.1f MB" % (chain, height, size / 1e6), flush=True)

    tmpdir = tempfile.mkdtemp(prefix="syncbench-")
    source = TestNode(0, tmpdir, binary)
    node = TestNode(1, tmpdir, binary)
    try:
        source.start([MAX_TIP_AGE, "-loadblock=" + chain])
        wait_until(lambda: source.tip() is not None and source.tip()[1] == height, timeout=3600,
                   what="the source node to import the chain")
        source.wait_for_rpc()

        mark = node.log_mark()
        sync_seconds = timed_until_tip(
            node, [MAX_TIP_AGE, "-debug=net", "-logtimemicros", "-connect=127.0.0.1:%d" % source.p2p_port],
            height, mark)
        log = node.log_since(mark)
        t_getheaders = first_line_time(log, "initial getheaders")
        t_request = first_line_time(log, "Requesting block")
        source.stop(timeout=300)

        mark = node.log_mark()
        reindex_seconds = timed_until_tip(node, [MAX_TIP_AGE, "-reindex-chainstate", "-connect=127.0.0.1:%d" % source.p2p_port], height, mark)

        print("sync from peer:      %.2f s" % sync_seconds)
        print("-reindex-chainstate: %.2f s" % reindex_seconds)
        print("ratio sync/reindex:  %.2f (target <= 1.20)" % (sync_seconds / reindex_seconds))
        if t_getheaders is not None and t_request is not None and t_request > t_getheaders:
            print("header sync:         %d headers in %.3f s, %.0f headers/s" % (
                height, t_request - t_getheaders, height / (t_request - t_getheaders)))
        return 0 if sync_seconds <= 1.2 * reindex_seconds else 1
    finally:
        source.kill()
        node.kill()
        if not options.keep:
            shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
