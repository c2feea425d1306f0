#!/usr/bin/env python3
"""Checks the lock annotations of the production sources with clang's thread-safety analysis.

Every file of src/ outside src/test and src/bench that the build compiles is parsed by clang with
-Wthread-safety and -Wthread-safety-beta (the beta group checks the ACQUIRED_BEFORE/ACQUIRED_AFTER
order); any such warning fails the check. The include directories, definitions and language
standard come from the build's compile_commands.json; the rest of the GCC command line (warnings,
optimisation, sanitizers) is dropped, since only the parse matters and clang rejects some GCC flags.
A production file that this build does not compile (the daemon's entry file in a unit-tests-only
build) is parsed with the flags of the top layer, which sees every other layer; the graphical
wallet's folders are checked only by a build that compiles them (a daemon-only build has no Qt).

Usage: check_thread_safety.py --build-dir BUILD [--source-dir SRC] [--clang CLANG] [--jobs N]
Exit status: 0 clean, 1 warnings or errors, 2 the check could not run.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

CLANG_NAMES = ("clang++", "clang++-14", "clang++-15", "clang++-16")
TSA_FLAGS = [
    "-fsyntax-only",
    "-Wthread-safety",
    "-Wthread-safety-beta",
    "-Werror=thread-safety",
    "-Werror=thread-safety-beta",
]
# Flags that take their value as the next argument and shape the parse.
PAIRED_FLAGS = ("-I", "-isystem", "-iquote", "-idirafter", "-include", "-D", "-U")
# Subdirectories of src/ that hold no production code.
EXCLUDED_DIRS = ("test", "bench")
# The layer whose flags serve a production file that the build does not compile.
FALLBACK_DIR = "init"
# Folders that need the Qt headers: skipped by a build that does not compile them.
GUI_DIRS = ("qt", "interfaces")


def parse_flags(entry):
    """The include, definition and standard flags of one compile_commands entry."""
    if "arguments" in entry:
        args = list(entry["arguments"])
    else:
        args = shlex.split(entry["command"])
    kept = []
    i = 1  # args[0] is the compiler
    while i < len(args):
        arg = args[i]
        if arg in PAIRED_FLAGS and i + 1 < len(args):
            kept += [arg, args[i + 1]]
            i += 2
            continue
        if arg.startswith(PAIRED_FLAGS) or arg.startswith("-std="):
            kept.append(arg)
        i += 1
    return kept


def is_production(path, src_dir):
    rel = os.path.relpath(path, src_dir)
    if rel.startswith(".."):
        return False
    return rel.split(os.sep)[0] not in EXCLUDED_DIRS


def production_sources(src_dir):
    found = []
    for root, dirs, files in os.walk(src_dir):
        rel = os.path.relpath(root, src_dir)
        if rel != "." and rel.split(os.sep)[0] in EXCLUDED_DIRS:
            dirs[:] = []
            continue
        found += [os.path.join(root, f) for f in files if f.endswith(".cpp")]
    return sorted(found)


def find_clang(requested):
    if requested:
        return shutil.which(requested)
    for name in CLANG_NAMES:
        path = shutil.which(name)
        if path:
            return path
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
    parser.add_argument("--clang")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    opts = parser.parse_args()

    src_dir = os.path.realpath(opts.source_dir)
    db_path = os.path.join(opts.build_dir, "compile_commands.json")
    clang = find_clang(opts.clang)
    if clang is None:
        print("check_thread_safety: no clang++ found (contrib/install_deps.sh installs it)", file=sys.stderr)
        return 2
    try:
        with open(db_path) as f:
            database = json.load(f)
    except (OSError, ValueError) as e:
        print(f"check_thread_safety: cannot read {db_path}: {e}", file=sys.stderr)
        return 2

    jobs = {}  # file -> (directory, flags)
    fallback = None
    for entry in database:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not is_production(path, src_dir):
            continue
        jobs[path] = (entry["directory"], parse_flags(entry))
        if fallback is None and os.path.relpath(path, src_dir).split(os.sep)[0] == FALLBACK_DIR:
            fallback = jobs[path]
    for path in production_sources(src_dir):
        if path not in jobs and os.path.relpath(path, src_dir).split(os.sep)[0] in GUI_DIRS:
            continue
        if path not in jobs:
            if fallback is None:
                print(f"check_thread_safety: {path} is not in {db_path} and no flags can stand in", file=sys.stderr)
                return 2
            jobs[path] = fallback
    if not jobs:
        print(f"check_thread_safety: no production source under {src_dir}", file=sys.stderr)
        return 2

    def check(path):
        directory, flags = jobs[path]
        result = subprocess.run([clang] + TSA_FLAGS + flags + [path], cwd=directory, capture_output=True, text=True)
        return path, result.returncode, result.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for path, code, output in pool.map(check, sorted(jobs)):
            if output:
                sys.stdout.write(output)
            if code != 0:
                failed.append(os.path.relpath(path, src_dir))

    print(f"check_thread_safety: {len(jobs)} files, {len(failed)} failed ({os.path.basename(clang)})")
    for rel in failed:
        print(f"  {rel}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
