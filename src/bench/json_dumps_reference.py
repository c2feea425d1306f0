#!/usr/bin/env python3
"""The reference for the JSON-reply benchmarks: python3's json.dumps of the same objects the node wrote.

    CORVANE_BENCH_JSON_DIR=/tmp/j build/src/bench/bench_corvane --benchmark_filter="JSON|ListTransactions"
    /usr/bin/python3 src/bench/json_dumps_reference.py /tmp/j

prints, per reply, the mean time of json.dumps (compact separators, as the node writes) over repeated runs."""
import json
import os
import sys
import time


def main(directory):
    for name in ("block.json", "mempool.json", "listtransactions.json"):
        if not os.path.exists("%s/%s" % (directory, name)):
            continue
        with open("%s/%s" % (directory, name)) as f:
            text = f.read()
        obj = json.loads(text)
        runs = 0
        start = time.perf_counter()
        while time.perf_counter() - start < 2.0:
            out = json.dumps(obj, separators=(",", ":"))
            runs += 1
        elapsed = (time.perf_counter() - start) / runs
        print("%-13s %9d bytes  json.dumps %8.3f ms  (%d runs)" % (name, len(out), elapsed * 1000, runs))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
