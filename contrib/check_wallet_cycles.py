#!/usr/bin/env python3
"""Checks that the files of src/wallet/ depend on one another in one direction only.

Two graphs, each with one node per file pair (x.h and x.cpp are one node, x):
  includes  x -> y when x.h or x.cpp includes "wallet/y.h";
  symbols   x -> y when the object of x.cpp uses a symbol that the object of y.cpp defines (strong
            definitions only: the inline functions and templates every user compiles do not count).
A strongly connected group of more than one node is a circle. The symbol graph is read from the wallet
library's objects in the build tree with nm; the include graph from the sources alone.

A circle that is not yet broken stands in EXCEPTIONS, exactly as it is now, with its reason; an exception that
no longer matches a circle is reported too, so that the list only shrinks.

Usage: check_wallet_cycles.py SRC_DIR [BUILD_DIR]   (without BUILD_DIR only the include graph is checked)
Exit status: 0 clean, 1 circles found, 2 the check could not run.
"""

import glob
import os
import re
import subprocess
import sys

# (graph, the files of one circle): why it is still there.
EXCEPTIONS = {}

INCLUDE = re.compile(r'^\s*#\s*include\s*"wallet/([^"/]+)\.h"')
# nm -P: name, type, value, size. Lower-case types are local; w/v/W/V/u are weak or unique definitions.
STRONG_DEFINITIONS = set("TDBRGSCI")


def include_graph(wallet_dir):
    graph = {}
    for path in sorted(glob.glob(os.path.join(wallet_dir, "*.h")) + glob.glob(os.path.join(wallet_dir, "*.cpp"))):
        node = os.path.splitext(os.path.basename(path))[0]
        edges = graph.setdefault(node, set())
        with open(path, encoding="utf-8") as f:
            for line in f:
                match = INCLUDE.match(line)
                if match and match.group(1) != node:
                    edges.add(match.group(1))
    return graph


def symbol_graph(objects):
    defined = {}
    used = {}
    for path in objects:
        node = os.path.basename(path).split(".", 1)[0]
        out = subprocess.run(["nm", "-P", path], check=True, capture_output=True, text=True).stdout
        used[node] = set()
        for line in out.splitlines():
            fields = line.split()
            if len(fields) < 2:
                continue
            name, kind = fields[0], fields[1]
            if kind == "U":
                used[node].add(name)
            elif kind in STRONG_DEFINITIONS:
                defined.setdefault(name, set()).add(node)
    graph = {}
    for node, names in used.items():
        graph[node] = {other for name in names for other in defined.get(name, ()) if other != node}
    return graph


def circles(graph):
    """The strongly connected groups of more than one node (Tarjan), each as a frozenset."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    found = []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(frozenset(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def edges_within(graph, group):
    return sorted(f"{a} -> {b}" for a in sorted(group) for b in sorted(graph.get(a, ())) if b in group)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    wallet_dir = os.path.join(sys.argv[1], "wallet")
    if not os.path.isdir(wallet_dir):
        print(f"check_wallet_cycles: no folder {wallet_dir}", file=sys.stderr)
        return 2
    graphs = {"includes": include_graph(wallet_dir)}
    if len(sys.argv) == 3:
        objects = sorted(glob.glob(os.path.join(sys.argv[2], "**", "corvane_wallet.dir", "wallet", "*.o"),
                                   recursive=True))
        sources = {os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(wallet_dir, "*.cpp"))}
        built = {os.path.basename(p).split(".", 1)[0] for p in objects}
        if not objects or sources - built:
            print(f"check_wallet_cycles: the wallet library's objects of {', '.join(sorted(sources - built)) or 'all'}"
                  f" are missing under {sys.argv[2]}: build first", file=sys.stderr)
            return 2
        graphs["symbols"] = symbol_graph(objects)

    problems = []
    used = set()
    for kind, graph in graphs.items():
        for group in circles(graph):
            if (kind, group) in EXCEPTIONS:
                used.add((kind, group))
                continue
            problems.append(f"{kind} circle between {', '.join(sorted(group))}: {'; '.join(edges_within(graph, group))}")
    for kind, group in sorted(set(EXCEPTIONS) - used, key=lambda e: (e[0], sorted(e[1]))):
        if kind in graphs:
            problems.append(f"the exception for the {kind} circle between {', '.join(sorted(group))} matches no "
                            "circle any more: remove or narrow it")
    for problem in problems:
        print(problem)
    print(f"check_wallet_cycles: {', '.join(f'{len(g)} nodes of {k}' for k, g in graphs.items())}, "
          f"{len(used)} excepted circles, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
