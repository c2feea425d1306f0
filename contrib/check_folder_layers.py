#!/usr/bin/env python3
"""Checks that the folders of src/ include one another in one direction only.

The libraries are layers (src/CMakeLists.txt), and the folders inside a library are layers too: a production
file (not src/test/, src/bench/ or the programs' entry files) may include a folder that comes before its own in
LAYERS, never one that comes after. rpcclient (rpc/client.* and rpc/protocol.*, the part of rpc/ that
corvane-cli links) is a side branch: it stands on common, and only rpc and the layers after it include it. The
graphical wallet's subfolders are layers of qt in the same way, with its entry file (qt/main.cpp) on top.

An include that breaks the order and is not yet moved away stands in EXCEPTIONS with its reason; an exception
that no longer matches an include is reported too, so that the list only shrinks.

Usage: check_folder_layers.py SRC_DIR
Exit status: 0 clean, 1 violations found, 2 the check could not run.
"""

import os
import re
import sys

# (library, its folders in their own order), lowest first. In common, transactions and blocks are plain values;
# the script engine checks them; the chain parameters hold a genesis block with its scripts; and the address
# and key texts take their prefixes from the chain parameters.
LAYERS = (
    ("util", ("util", "support", "compat")),
    ("crypto", ("crypto",)),
    ("common", ("primitives", "script", "consensus", "key")),
    ("policy", ("policy",)),
    ("node", ("node",)),
    ("net", ("net",)),
    ("wallet", ("wallet",)),
    ("rpc", ("rpc",)),
    ("zmq", ("zmq",)),
    ("init", ("init",)),
    ("interfaces", ("interfaces",)),
    ("qt", ("qt/util", "qt/models", "qt/widgets", "qt/pages", "qt/app", "qt")),
)

# The folder whose subfolders are units of their own; a file directly in it belongs to the folder itself.
SPLIT_FOLDER = "qt"

# The side branch: its files, the last folder it may include, and the first folder that may include it.
SIDE_BRANCH = "rpcclient"
SIDE_FILES = ("rpc/client.h", "rpc/client.cpp", "rpc/protocol.h", "rpc/protocol.cpp")
SIDE_BASE = "consensus"
SIDE_FIRST_USER = "rpc"

# (including file, included header): why it is still there.
EXCEPTIONS = {
}

SKIPPED_FOLDERS = ("test", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"')


def ranks():
    rank = {}
    for library, folders in LAYERS:
        for folder in folders:
            rank[folder] = len(rank)
    return rank


def unit_of(path):
    """The layer a source path (relative to src/) belongs to, or None when it is not in the table."""
    if path in SIDE_FILES:
        return SIDE_BRANCH
    parts = path.split("/")
    if parts[0] == SPLIT_FOLDER and len(parts) > 2:
        return f"{parts[0]}/{parts[1]}"
    return parts[0]


def may_include(rank, source, target):
    if source == target:
        return True
    if target == SIDE_BRANCH:
        return rank[source] >= rank[SIDE_FIRST_USER]
    if source == SIDE_BRANCH:
        return rank[target] <= rank[SIDE_BASE]
    return rank[target] < rank[source]


def check_file(rank, path, rel, used):
    problems = []
    source = unit_of(rel)
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = line.split('"')[1]
            target = unit_of(header)
            if target not in rank and target != SIDE_BRANCH:
                problems.append(f"{rel}:{number}: includes \"{header}\" from {target}/, a folder outside the layers")
            elif not may_include(rank, source, target):
                if (rel, header) in EXCEPTIONS:
                    used.add((rel, header))
                else:
                    problems.append(f"{rel}:{number}: {source} includes \"{header}\" from {target}, which comes later")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    src = sys.argv[1]
    rank = ranks()
    missing = [folder for folder in rank if not os.path.isdir(os.path.join(src, folder))]
    if missing:
        print(f"check_folder_layers: no folder {', '.join(missing)} under {src}", file=sys.stderr)
        return 2
    problems = []
    used = set()
    count = 0
    for folder in sorted(os.listdir(src)):
        if folder in SKIPPED_FOLDERS or not os.path.isdir(os.path.join(src, folder)):
            continue
        if folder not in rank:
            problems.append(f"{folder}/: a folder outside the layers")
            continue
        for root, _dirs, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(root, name)
                    count += 1
                    problems += check_file(rank, path, os.path.relpath(path, src), used)
    for rel, header in sorted(set(EXCEPTIONS) - used):
        problems.append(f"{rel}: the exception for \"{header}\" matches no include any more: remove it")
    for problem in problems:
        print(problem)
    print(f"check_folder_layers: {count} files, {len(used)} excepted includes, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
