#!/usr/bin/env python3
"""Reindex benchmark: how close block connection comes to the machine's signature limit.

Imports the cached signature-heavy chain (see contrib/syncbench/sync_vs_reindex.py and corvane-chaingen
-fillspends) into a scratch node once, then runs `corvaned -reindex-chainstate` over it with one script-check
thread and with sixteen, with the transaction index on and off, at the default -dbcache. In the same run it times
bare secp256k1_ecdsa_verify on a parsed key (the bench_corvane benchmark BM_Secp256k1VerifyParsed, before and
after the reindexes) and prints for each reindex:

  - signatures per second (inputs verified between the first and the last new tip, from the node's own log);
  - the ratio to sixteen times the bare one-core rate (the target is >= 0.7 with -par=16), and to the rate of
    sixteen bare verifications running at once, which is what the machine's cores give together;
  - with -par=1, the cost of one signature against a bare verification (the target is <= 1.15);
  - the same against bare verification over a ring of distinct signatures, one core and sixteen at once: what the
    library itself does on inputs like a chain's, the ceiling of any node on this machine;
  - the peak resident memory of the node (VmHWM).
  - where the connecting thread's time goes, in milliseconds per block, from the node's own stage timings:
    the duplicate-transaction lookups, the connection loop, the wait for the block's last script checks,
    verification (from the start of the loop to the block's last check), the undo and index writes, the flush into
    the coin cache, post-processing and the whole; then the connecting thread's CPU time per block, which the
    machine's other load does not inflate as it does wall times.

The load average of the machine is printed beside the figures, as the machine may be shared, and so is the share of
the time the cores wanted to run that the host of a virtual machine gave to its other guests ("steal") during each
reindex and each ceiling run, with the ratio to the ceiling once it is taken out of both. All nodes run on regtest on
127.0.0.1 and are stopped by the script.

Usage: contrib/reindexbench/reindex_par.py [--builddir build] [--blocks 200] [--inputs 100] [--chain FILE]
       [--pars 1,16]
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SRCDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SRCDIR, "test", "functional"))
sys.path.insert(0, os.path.join(SRCDIR, "contrib", "syncbench"))
from sync_vs_reindex import CHostClock, cached_chain, log_time  # noqa: E402
from test_framework.blockfile import read_record_file  # noqa: E402
from test_framework.node import TestNode  # noqa: E402
from test_framework.util import set_port_seed, wait_until  # noqa: E402

MAX_TIP_AGE = "-maxtipage=2000000000"
# The thread that imports the block files and connects the blocks (its name as the kernel keeps it).
CONNECTING_THREAD = "corvane-loadcor"
CORES = 16
UPDATE_TIP = re.compile(r"UpdateTip: new best=[0-9a-f]{64} height=(\d+)")
VERIFY = re.compile(r"- Verify (\d+) txins")
# The node's stage timings (-debug=bench): "  - Flush: 10.75ms [2.16s]" and the like.
STAGE = re.compile(r"- (Fork checks|Connect \d+ transactions|Verify \d+ txins|Wait for scripts|Index writing|Flush|"
                   r"Connect postprocess|Connect block): ([0-9.]+)ms")
# Printed per block, in this order, under these names. "wait" is the connecting thread's wait for the block's last
# script checks (near zero when the threads keep up with it); "verify" and "block" span a block from its start to its
# end, which overlaps the next block's start.
STAGES = [("Fork checks", "dup-tx"), ("Connect", "loop"), ("Wait for scripts", "wait"), ("Verify", "verify"),
          ("Index writing", "undo+index"), ("Flush", "flush"), ("Connect postprocess", "post"),
          ("Connect block", "block")]


BARE_VERIFY = "^BM_Secp256k1VerifyParsed/1$"
# The same over a ring of different keys and signatures, as a chain's are: the library itself is slower at that.
BARE_VERIFY_DISTINCT = "^BM_Secp256k1VerifyParsedDistinct$"
# The same on sixteen threads of one process at once: the machine's ceiling at the moment it runs.
CEILING = "^BM_Secp256k1VerifyParsedDistinct/real_time/threads:16$"
TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def bare_verify_command(binary, min_time, repetitions=1, pattern=BARE_VERIFY):
    return [binary, "--benchmark_filter=" + pattern, "--benchmark_format=json",
            "--benchmark_min_time=%d" % min_time, "--benchmark_repetitions=%d" % repetitions]


def bare_verify_runs(out):
    """(wall, CPU) seconds of each iteration run in the benchmark's JSON output."""
    return [(b["real_time"] * TIME_UNITS[b["time_unit"]], b["cpu_time"] * TIME_UNITS[b["time_unit"]])
            for b in json.loads(out)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]


def bare_verify_seconds(binary, pattern=BARE_VERIFY):
    """Seconds one bare verification of a parsed compressed key takes on one core."""
    out = subprocess.run(bare_verify_command(binary, 1, 3, pattern), check=True, capture_output=True,
                         text=True).stdout
    runs = bare_verify_runs(out)
    # Wall time, as the reindexes are timed: on a loaded machine both get the same share of a core.
    return min(wall for wall, _ in runs), min(cpu for _, cpu in runs)


def parallel_bare_verify_seconds(binary, copies, pattern=BARE_VERIFY):
    """Seconds one bare verification takes on each core while `copies` cores verify at once: shared caches, memory
    and the clock speed the processor holds under full load make this slower than one core alone."""
    procs = [subprocess.Popen(bare_verify_command(binary, 2, 1, pattern), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True) for _ in range(copies)]
    times = []
    for p in procs:
        times += [wall for wall, _ in bare_verify_runs(p.communicate()[0])]
    return sum(times) / len(times)


def ceiling_rate(binary):
    """Distinct signatures a second that sixteen threads verify together right now (one short run: the ceiling
    moves with the machine's load, so it is taken around each reindex rather than once per series), and the share
    of the machine's time the host took meanwhile."""
    clock = CHostClock()
    out = subprocess.run(bare_verify_command(binary, 1, 1, CEILING), check=True, capture_output=True,
                         text=True).stdout
    return 1.0 / min(wall for wall, _ in bare_verify_runs(out)), clock.steal()


def stat_cpu(path):
    """(name, user and system seconds) of a process's or thread's /proc stat file."""
    with open(path) as f:
        text = f.read()
    fields = text.rsplit(")", 1)[1].split()
    return text[text.index("(") + 1:text.rindex(")")], (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    return stat_cpu("/proc/%d/stat" % pid)[1]


def thread_cpu_seconds(pid, prefix):
    """User and system time used so far by the process's threads whose names begin with prefix."""
    total = 0.0
    for path in glob.glob("/proc/%d/task/*/stat" % pid):
        try:
            name, seconds = stat_cpu(path)
        except OSError:
            continue  # the thread ended since the listing
        if name.startswith(prefix):
            total += seconds
    return total


def reindex(node, par, txindex, height):
    """Runs one -reindex-chainstate; returns (signatures, seconds, peak KiB, CPU seconds of the whole process, the
    connecting thread's stages in milliseconds per block, the host's steal between the first and the last tip)."""
    mark = node.log_mark()
    node.start([MAX_TIP_AGE, "-reindex-chainstate", "-par=%d" % par, "-txindex=%d" % txindex, "-debug=bench",
                "-logtimemicros"])
    # The import thread's CPU time, sampled while it runs (it is gone once the chain is connected): unlike the wall
    # times of the stages it leaves out the time the machine gives to others, so it compares across busy hours.
    connecting_cpu = [0.0]
    # (time, machine clock) at each poll, to take the host's steal over the span the rate is measured on.
    clocks = []

    def at_height():
        clocks.append((time.time(), CHostClock.read()))
        connecting_cpu[0] = max(connecting_cpu[0], thread_cpu_seconds(node.process.pid, CONNECTING_THREAD))
        return node.tip(mark) is not None and node.tip(mark)[1] == height

    wait_until(at_height, timeout=3600, what="height %d" % height)
    # Start-up goes on while the chain is connected and may still be under way: a stop before its end cuts it short.
    node.wait_for_log("init message: Done loading", since=mark, timeout=300)
    _, peak = node.memory_kib()
    cpu = cpu_seconds(node.process.pid)
    node.stop(timeout=300)
    first = last = None
    signatures = 0
    stages = {}
    for line in node.log_since(mark).splitlines():
        m = VERIFY.search(line)
        if m and first is not None:
            signatures += int(m.group(1))
        m = STAGE.search(line)
        if m:
            name = re.sub(r" \d+ (transactions|txins)$", "", m.group(1))
            stages.setdefault(name, []).append(float(m.group(2)))
        if UPDATE_TIP.search(line):
            t = log_time(line)
            if first is None:
                first = t
            last = t
    # Milliseconds per block of each stage of the connecting thread; "verify" runs from the start of the loop.
    per_block = ", ".join("%s %.1f" % (label, sum(stages[name]) / len(stages[name]))
                          for name, label in STAGES if stages.get(name))
    per_block += ", connecting thread CPU %.1f" % (1000 * connecting_cpu[0] / height)
    # The polls closest inside the span, or the whole run's when it is shorter than a poll.
    inside = [c for t, c in clocks if first <= t <= last] or [c for _, c in clocks]
    steal = CHostClock.share(inside[0], inside[-1])
    return signatures, last - first, peak, cpu, per_block, steal


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builddir", default=os.path.join(SRCDIR, "build"))
    parser.add_argument("--blocks", type=int, default=200)
    parser.add_argument("--chain", help="a block file to use instead of the cached chain")
    parser.add_argument("--inputs", type=int, default=100,
                        help="inputs per spend of the cached chain (1 makes the one-input chain: signature hashes "
                        "of large spends cost the one-thread figure more than connection does)")
    parser.add_argument("--bench", help="the bench_corvane binary (default: the one in --builddir)")
    parser.add_argument("--pars", default="1,16", help="script-check thread counts to run, comma-separated")
    parser.add_argument("--portseed", type=int, default=800 + os.getpid() % 90)
    parser.add_argument("--keep", action="store_true", help="keep the data directory")
    options = parser.parse_args()
    set_port_seed(options.portseed)
    binary = os.path.join(options.builddir, "src", "corvaned")
    bench = options.bench or os.path.join(options.builddir, "src", "bench", "bench_corvane")

    chain = options.chain or cached_chain(options.builddir, options.blocks, options.inputs)
    height = len(read_record_file(chain))
    print("chain: %s, %d blocks; load average %s" % (chain, height, loadavg()), flush=True)

    bare_before, bare_cpu_before = bare_verify_seconds(bench)
    print("bare verify (parsed key, one core): %.1f us wall, %.1f us CPU" % (bare_before * 1e6, bare_cpu_before * 1e6),
          flush=True)

    tmpdir = tempfile.mkdtemp(prefix="reindexbench-")
    node = TestNode(0, tmpdir, binary)
    results = []
    try:
        node.start([MAX_TIP_AGE, "-loadblock=" + chain])
        wait_until(lambda: node.tip() is not None and node.tip()[1] == height, timeout=3600,
                   what="the node to import the chain")
        node.stop(timeout=300)
        for txindex in (1, 0):
            for par in [int(p) for p in options.pars.split(",")]:
                load = loadavg()
                ceiling_before, steal_before = ceiling_rate(bench)
                one_before, _ = bare_verify_seconds(bench, BARE_VERIFY_DISTINCT) if par == 1 else (None, None)
                signatures, seconds, peak, cpu, per_block, steal = reindex(node, par, txindex, height)
                ceiling_after, steal_after = ceiling_rate(bench)
                one_after, _ = bare_verify_seconds(bench, BARE_VERIFY_DISTINCT) if par == 1 else (None, None)
                ceiling = (ceiling_before + ceiling_after) / 2
                # Each rate as if the host had taken nothing: what the cores this guest was given did.
                fair = (signatures / seconds / (1 - steal)) / (
                    (ceiling_before / (1 - steal_before) + ceiling_after / (1 - steal_after)) / 2)
                one = (one_before + one_after) / 2 if par == 1 else None
                results.append((par, txindex, signatures, seconds, peak, cpu, ceiling, one, fair))
                rate = signatures / seconds
                print("  -par=%-2d -txindex=%d: %d signatures in %.2f s (%.0f/s), %.1f CPU s, peak %.1f MiB (load %s)"
                      % (par, txindex, signatures, seconds, rate, cpu, peak / 1024, load), flush=True)
                print("    ceiling just before %.0f/s, just after %.0f/s: reindex at %.2f of their mean%s; load %s" % (
                    ceiling_before, ceiling_after, rate / ceiling,
                    "; one core on distinct signatures %.1f us before, %.1f us after: %.2fx per signature" % (
                        one_before * 1e6, one_after * 1e6, (seconds / signatures) / one) if par == 1 else "",
                    loadavg()), flush=True)
                print("    host's steal: %.1f %% of the cores' busy time during the ceiling before, %.1f %% during the reindex, "
                      "%.1f %% during the ceiling after: reindex at %.2f of the ceiling with it taken out" % (
                          100 * steal_before, 100 * steal, 100 * steal_after, fair), flush=True)
                print("    per block (ms): " + per_block, flush=True)
    finally:
        node.kill()
        if not options.keep:
            shutil.rmtree(tmpdir, ignore_errors=True)

    bare_after, bare_cpu_after = bare_verify_seconds(bench)
    bare_parallel = parallel_bare_verify_seconds(bench, CORES)
    distinct, _ = bare_verify_seconds(bench, BARE_VERIFY_DISTINCT)
    distinct_parallel = parallel_bare_verify_seconds(bench, CORES, BARE_VERIFY_DISTINCT)
    bare = (bare_before + bare_after) / 2
    bare_cpu = (bare_cpu_before + bare_cpu_after) / 2
    limit = CORES / bare
    print("bare verify after: %.1f us wall; mean %.1f us wall (%.1f us CPU), 16-core limit %.0f signatures/s; "
          "load average %s" % (bare_after * 1e6, bare * 1e6, bare_cpu * 1e6, limit, loadavg()))
    print("bare verify on %d cores at once: %.1f us each, %.0f signatures/s in all (%.2f of the 16-core limit): the "
          "column 'of all-core' compares with this" % (CORES, bare_parallel * 1e6, CORES / bare_parallel,
                                                       (CORES / bare_parallel) / limit))
    print("bare verify of distinct signatures: %.1f us on one core (%.2f of the bare time), %.1f us each on %d cores "
          "at once, %.0f signatures/s in all (%.2f of the 16-core limit): the library alone, with no node around it, on "
          "inputs like a chain's; the columns 'of ceiling' and 'vs distinct' compare with the same measured just "
          "before and after each run instead" % (
              distinct * 1e6, distinct / bare, distinct_parallel * 1e6, CORES, CORES / distinct_parallel,
              (CORES / distinct_parallel) / limit))
    print("cost/sig: wall time per signature of the one-thread reindex over the bare wall time; CPU: the node's CPU "
          "time per signature (start-up included) over the bare CPU time")
    print("steal out: the share of the ceiling with the host's steal taken out of both rates")
    print("%-6s %-8s %10s %9s %12s %11s %10s %9s %12s %9s %9s" % (
        "-par", "-txindex", "sigs/s", "of limit", "of all-core", "of ceiling", "steal out", "cost/sig", "vs distinct",
        "CPU", "peak MiB"))
    fMet = True
    fFairMet = True
    for par, txindex, signatures, seconds, peak, cpu, ceiling, one, fair in results:
        rate = signatures / seconds
        cost = (seconds / signatures) / bare if par == 1 else None
        cpu_cost = (cpu / signatures) / bare_cpu
        print("%-6d %-8d %10.0f %9.2f %12.2f %11.2f %10.2f %9s %12s %9.2f %9.1f" % (
            par, txindex, rate, rate / limit, rate * bare_parallel / CORES, rate / ceiling, fair,
            "%.2f" % cost if cost is not None else "-", "%.2f" % ((seconds / signatures) / one) if one else "-",
            cpu_cost, peak / 1024))
        if par == CORES and rate / ceiling < 0.9:
            fMet = False
        if par == CORES and fair < 0.9:
            fFairMet = False
        if one is not None and (seconds / signatures) / one > 1.15:
            fMet = False
    print("targets (>= 0.90 of the ceiling with -par=16, <= 1.15x one core on distinct signatures with -par=1): %s; "
          "the ceiling's with the host's steal taken out: %s" % ("met" if fMet else "not met",
                                                                 "met" if fFairMet else "not met"))
    return 0 if fMet else 1


if __name__ == "__main__":
    sys.exit(main())
