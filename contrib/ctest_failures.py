#!/usr/bin/env python3
"""Prints the last lines of each failed test's output from a CTest build directory's LastTest.log, so that the end of
a long log shows why each test failed, not only its name.

Usage: contrib/ctest_failures.py BUILDDIR [LINES]"""
import os
import re
import sys


def failed_names(builddir):
    path = os.path.join(builddir, "Testing", "Temporary", "LastTestsFailed.log")
    try:
        with open(path, errors="replace") as f:
            return [line.strip().split(":", 1)[1] for line in f if ":" in line]
    except OSError:
        return []


def outputs(builddir):
    """Test name -> its output, from LastTest.log (each test's output sits between "Output:" and "<end of output>")."""
    path = os.path.join(builddir, "Testing", "Temporary", "LastTest.log")
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError:
        return {}
    found = {}
    for m in re.finditer(r"^\d+/\d+ Test: (\S+)\n.*?^Output:\n-+\n(.*?)^<end of output>", text, re.M | re.S):
        found[m.group(1)] = m.group(2)
    return found


def main():
    builddir = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    logs = outputs(builddir)
    for name in failed_names(builddir):
        print("---- %s: last %d lines of its output ----" % (name, lines))
        print("\n".join(logs.get(name, "(no output recorded)").rstrip("\n").splitlines()[-lines:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
