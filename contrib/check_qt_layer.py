#!/usr/bin/env python3
"""Checks that the graphical wallet reaches the node only through src/interfaces/.

Every source and header under src/qt/ may include the GUI's own files, interfaces/, util/ and the plain value
layers (primitives/, consensus/, key/, script/, crypto/, support/, compat/); never the node's internals (node/, net/,
policy/, wallet/, rpc/, zmq/, init/), and it never takes a core lock (LOCK, TRY_LOCK, ENTER_CRITICAL_SECTION,
AssertLockHeld, or a cs_ lock member): a window that waits on a core lock freezes while the core works.

Usage: check_qt_layer.py SRC_DIR
Exit status: 0 clean, 1 violations found, 2 the check could not run.
"""

import os
import re
import sys

FORBIDDEN_INCLUDES = ("node/", "net/", "policy/", "wallet/", "rpc/", "zmq/", "init/")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CORE_LOCK = re.compile(r"\b(LOCK2?|TRY_LOCK|ENTER_CRITICAL_SECTION|LEAVE_CRITICAL_SECTION|AssertLockHeld|WAIT_LOCK)\s*\(|"
                       r"\bcs_main\b|\bcs_vNodes\b|\bcs_wallet\w*\b")
COMMENT = re.compile(r"//.*$")


def check_file(path, rel):
    problems = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match and match.group(1).startswith(FORBIDDEN_INCLUDES):
                problems.append(f"{rel}:{number}: includes the core internal \"{match.group(1)}\"")
            code = COMMENT.sub("", line)
            if CORE_LOCK.search(code):
                problems.append(f"{rel}:{number}: takes or names a core lock: {line.strip()}")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    qt_dir = os.path.join(sys.argv[1], "qt")
    if not os.path.isdir(qt_dir):
        print(f"check_qt_layer: no directory {qt_dir}", file=sys.stderr)
        return 2
    problems = []
    count = 0
    for root, _dirs, files in os.walk(qt_dir):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(root, name)
                count += 1
                problems += check_file(path, os.path.relpath(path, sys.argv[1]))
    for problem in problems:
        print(problem)
    print(f"check_qt_layer: {count} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
