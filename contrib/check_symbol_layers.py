#!/usr/bin/env python3
"""Checks that the folders of src/ use one another's symbols in one direction only, as they include one another.

An include check sees headers; this one sees what the object files of the production libraries really use: a
function declared in a low folder but defined in a higher one, or a call through a declaration written by hand,
shows as an undefined symbol of a low folder's object that only a higher folder's object defines. The folders and
their order are those of check_folder_layers.py. Only strong definitions count (inline functions and templates
are defined weakly wherever they are used), and symbols no object of the tree defines (the C++ library, Qt,
Berkeley DB, ...) are not looked at.

Usage: check_symbol_layers.py SRC_DIR BUILD_DIR
Exit status: 0 clean, 1 violations found, 2 the check could not run.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_folder_layers as layers  # noqa: E402

STRONG = set("TDBR")
# The suffix of a library's moc object, which holds the generated code of every class in the library's folders.
MOC = "/moc"


def unit_of(rel):
    return rel if rel.endswith(MOC) else layers.unit_of(rel)


def may_use(rank, unit, target):
    """Whether unit may use a symbol that target defines. A library's moc object belongs with every folder of its
    library, as the generated code of a class is part of the class, and stands where the library stands towards
    the others."""
    if unit.endswith(MOC):
        library = unit[:-len(MOC)]
        return target.split("/", 1)[0] == library or layers.may_include(rank, library, target)
    if target.endswith(MOC):
        library = target[:-len(MOC)]
        return unit.split("/", 1)[0] == library or layers.may_include(rank, unit, library)
    return layers.may_include(rank, unit, target)


def objects(src_dir, build_dir):
    """(source path relative to src/, object path) of every production library object still built from a source
    of the tree (a build tree keeps the objects of moved files), from CMake's object directories."""
    for root, dirs, files in os.walk(build_dir):
        marker = root.find(".dir")
        if marker < 0:
            continue
        target = os.path.basename(root[:marker])
        if not target.startswith("corvane_") or "test" in target or "bench" in target or "fuzz" in target:
            continue
        base = root[:marker + len(".dir")]
        # The target's CMake directory in the build tree mirrors its directory in the source tree.
        cmake_dir = os.path.relpath(os.path.dirname(os.path.dirname(base)), os.path.join(build_dir, "src"))
        for name in files:
            if not name.endswith(".o"):
                continue
            rel = os.path.normpath(os.path.join(cmake_dir, os.path.relpath(os.path.join(root, name), base)[:-2]))
            if "_autogen" in rel:
                yield rel.split("/", 1)[0] + "/moc", os.path.join(root, name)
            elif os.path.isfile(os.path.join(src_dir, rel)):
                yield rel, os.path.join(root, name)


def symbols(path):
    """(strong definitions, undefined references) of one object file."""
    out = subprocess.run(["nm", "-P", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind in STRONG:
            defined.add(name)
        elif kind == "U":
            undefined.add(name)
    return defined, undefined


def demangle(name):
    return subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip() or name


def main():
    if len(sys.argv) != 3 or not os.path.isdir(sys.argv[1]) or not os.path.isdir(sys.argv[2]):
        print(__doc__, file=sys.stderr)
        return 2
    src_dir, build_dir = sys.argv[1:3]
    rank = layers.ranks()
    definer = {}
    uses = []
    found = 0
    for rel, path in objects(src_dir, build_dir):
        unit = unit_of(rel)
        if unit not in rank and unit != layers.SIDE_BRANCH and not unit.endswith(MOC):
            continue
        found += 1
        defined, undefined = symbols(path)
        for name in defined:
            definer.setdefault(name, (unit, rel))
        uses.append((unit, rel, undefined))
    if not found:
        print("no object files of the libraries under %s: build first" % build_dir, file=sys.stderr)
        return 2
    problems = []
    for unit, rel, undefined in uses:
        for name in sorted(undefined):
            if name not in definer:
                continue
            target, target_rel = definer[name]
            if not may_use(rank, unit, target):
                problems.append("%s uses %s, defined in %s (folder %s comes after %s)"
                                % (rel, demangle(name), target_rel, target, unit))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
