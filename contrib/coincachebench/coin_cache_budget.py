#!/usr/bin/env python3
"""Coin cache budget benchmark: whether the coin cache keeps to -dbcache while the chain's unspent set grows past it.

A chain whose blocks each leave many unspent outputs (corvane-chaingen -growoutputs, every k-th block spending
outputs picked at random instead, -spendrandom) is mined once and cached outside the tree, in $CORVANE_BENCH_CACHE
(default ~/.cache/corvane-bench); the default, 200 blocks of 19,000 outputs with every fourth block spending, leaves
1.62 million. A template node imports it once; then, for each -dbcache, a copy of the template rebuilds its
chain state from the block files (-reindex, or with --mode import a fresh node imports the chain file with
-loadblock) and stops. For each run the script prints, beside the load average at its start and end: the node's
logged limit of the in-memory coin set, the largest cache= of its UpdateTip lines and the ratio of the two, the
peak resident memory of the process (its maxrss) and how far it lies above that limit, the mean time per block in
each third of the chain, the longest block, the bytes the process wrote and the size of the chain-state folder left
behind. Timings are noisy on a shared machine: compare runs side by side, with the load average.

All nodes run on regtest on 127.0.0.1, without peers, and are stopped by the script.

Usage: contrib/coincachebench/coin_cache_budget.py [--builddir build] [--dbcache 4,16,450] [--mode reindex|import]
                                                  [--blocks 200] [--grow 19000] [--spend 4] [--keep]
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
from test_framework.bench import MAX_TIP_AGE, cached_chain, loadavg  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed  # noqa: E402

UPDATE_TIP = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)(\.\d+)? UpdateTip: new best=\w+ height=(\d+) .*"
                        r"cache=([\d.]+)MiB")
LIMIT = re.compile(r"Using ([\d.]+)MiB for in-memory UTXO set")
MIB = 1 << 20


def log_seconds(date, fraction):
    return time.mktime(time.strptime(date, "%Y-%m-%d %H:%M:%S")) + float(fraction or "0")


def folder_bytes(path):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(path) for f in files)


def write_bytes(pid):
    try:
        with open("/proc/%d/io" % pid) as f:
            return int(dict(line.split(": ") for line in f.read().splitlines())["write_bytes"])
    except (OSError, KeyError, ValueError):
        return None


def run_to_exit(node, args, timeout):
    """Starts the node, waits until it stops by itself, and returns (peak RSS in bytes, bytes written)."""
    node.start(args)
    pid = node.process.pid
    written = 0
    deadline = time.time() + timeout
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done == pid:
            break
        # The last reading before the exit: /proc/<pid>/io goes with the process.
        written = write_bytes(pid) or written
        if time.time() > deadline:
            node.kill()
            raise RuntimeError("the node did not finish within %d s" % timeout)
        time.sleep(0.2)
    node.process.returncode = os.waitstatus_to_exitcode(status)
    if node.process.returncode != 0:
        raise RuntimeError("the node exited with %d; see %s" % (node.process.returncode, node.debug_log_path))
    return usage.ru_maxrss * 1024, written


def tip_lines(log):
    """(seconds, height, cache MiB) of each UpdateTip line."""
    tips = []
    for line in log.splitlines():
        m = UPDATE_TIP.match(line)
        if m:
            tips.append((log_seconds(m.group(1), m.group(2)), int(m.group(3)), float(m.group(4))))
    return tips


def block_times(tips, blocks):
    """Milliseconds a block, by height, from the tip before it; the first block (which follows the reading of the
    block files in a reindex) and the genesis block are left out."""
    by_height = {height: t for t, height, _ in tips}
    return {h: 1000 * (by_height[h] - by_height[h - 1]) for h in range(2, blocks + 1)
            if h in by_height and h - 1 in by_height}


def report(dbcache, mode, log, peak, written, chainstate, load_start, blocks):
    limits = LIMIT.findall(log)
    tips = [tip for tip in tip_lines(log) if tip[1] > 0]
    if not limits or not tips or tips[-1][1] != blocks:
        raise RuntimeError("-dbcache=%d: the log lacks the limit or the tips up to height %d" % (dbcache, blocks))
    limit = float(limits[-1])
    largest = max(cache for _, _, cache in tips)
    times = block_times(tips, blocks)
    thirds = []
    for i in range(3):
        lo, hi = 2 + i * (blocks - 1) // 3, 2 + (i + 1) * (blocks - 1) // 3
        part = [times[h] for h in range(lo, hi) if h in times]
        thirds.append(sum(part) / len(part) if part else 0.0)
    slowest = max(times, key=times.get)
    print("-dbcache=%-4d %-7s limit %6.1f MiB  largest cache= %6.1f MiB (%.2fx)  peak RSS %6.1f MiB (limit + %.1f)"
          % (dbcache, mode, limit, largest, largest / limit, peak / MIB, peak / MIB - limit))
    print("              ms a block by thirds %s (last/first %.2f)  slowest %.0f ms at height %d" % (
        " / ".join("%.1f" % t for t in thirds), thirds[2] / thirds[0] if thirds[0] else 0, times[slowest], slowest))
    print("              wrote %.2f GB, chain state %.1f MB  load %s -> %s" % (
        written / 1e9, chainstate / 1e6, load_start, loadavg()), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--dbcache", default="4,16,450", help="comma-separated -dbcache values (MiB)")
    parser.add_argument("--mode", choices=["reindex", "import"], default="reindex")
    parser.add_argument("--blocks", type=int, default=200)
    parser.add_argument("--grow", type=int, default=19000, help="-growoutputs of the chain")
    parser.add_argument("--spend", type=int, default=4, help="-spendrandom of the chain")
    parser.add_argument("--seed", type=int, default=0, help="-seed of the chain")
    parser.add_argument("--portseed", type=int, default=900 + os.getpid() % 90)
    parser.add_argument("--timeout", type=int, default=1800, help="seconds one run may take")
    parser.add_argument("--debug", action="append", default=[], help="log categories for the nodes (-debug=)")
    parser.add_argument("--keep", action="store_true", help="keep the data directories")
    options = parser.parse_args()
    set_port_seed(options.portseed)
    binary = os.path.join(options.builddir, "src", "corvaned")
    name = "grow%d-spend%d-seed%d" % (options.grow, options.spend, options.seed)
    chain = cached_chain(options.builddir, name, options.blocks,
                         ["-growoutputs=%d" % options.grow, "-spendrandom=%d" % options.spend,
                          "-seed=%d" % options.seed])
    tmpdir = tempfile.mkdtemp(prefix="coincachebench-")
    base = [MAX_TIP_AGE, "-logtimemicros", "-stopafterblockimport", "-listen=0"] + [
        "-debug=" + c for c in options.debug]
    print("chain %s (%d blocks), %s, load %s" % (chain, options.blocks, options.mode, loadavg()), flush=True)
    try:
        template = TestNode(0, tmpdir, binary)
        if options.mode == "reindex":
            run_to_exit(template, base + ["-loadblock=" + chain], options.timeout)
        for i, dbcache in enumerate(int(v) for v in options.dbcache.split(",")):
            node = TestNode(1 + i, tmpdir, binary)
            if options.mode == "reindex":
                shutil.rmtree(node.datadir)
                shutil.copytree(template.datadir, node.datadir, ignore=shutil.ignore_patterns("debug.log"))
                node.write_conf()
                args = ["-reindex"]
            else:
                args = ["-loadblock=" + chain]
            load_start = loadavg()
            peak, written = run_to_exit(node, base + args + ["-dbcache=%d" % dbcache], options.timeout)
            chainstate = folder_bytes(os.path.join(node.netdir, "chainstate"))
            report(dbcache, options.mode, node.debug_log(), peak, written, chainstate, load_start, options.blocks)
    finally:
        if options.keep:
            print("data directories kept in %s" % tmpdir)
        else:
            shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
