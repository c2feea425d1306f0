#!/usr/bin/env python3
"""The fuzz ledger, src/test/fuzz/corpus/RUNS: what each fuzz target has run, and on which code.

Runs count only on the code they ran on. A campaign (contrib/fuzz.sh --campaign) replays the target's committed
corpus with libFuzzer's -print_coverage=1 and lists every source file of the tree that the replay reached (the
target's own file always) in src/test/fuzz/corpus/SOURCES/TARGET, each with the hash of its contents as the campaign
built it; the row's "code" is the hash of that list. When any listed file no longer hashes as listed, the target has
changed since its runs: its runs on the current code are 0, the next campaign fuzzes it again up to the goal and
moves the old figure to "earlier". The format is described at the top of RUNS (LEDGER_HEADER below).

Usage:
  fuzz_ledger.py check                  the CTest check: every target has a well-formed row (and list of files); the
                                        targets whose code changed since their runs are printed, not failed
  fuzz_ledger.py list                   each target's runs on the current code and its state (fuzz.sh --ledger)
  fuzz_ledger.py runs TARGET [SNAPSHOT] TARGET's runs on the current code (or on the snapshot's)
  fuzz_ledger.py snapshot FILE          the hashes of every source file now, for a campaign to record against
  fuzz_ledger.py record TARGET RUNS COV FT DATE COVERAGE_LOG SNAPSHOT
                                        adds a campaign's RUNS to TARGET's row: onto its runs when its code is the
                                        snapshot's, else in their place; the list of files from COVERAGE_LOG
Exit status: 0 done, 1 a malformed ledger or a target without a row, 2 wrong usage.
"""

import hashlib
import os
import re
import signal
import sys

SRCDIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FUZZ_DIR = os.path.join(SRCDIR, "src", "test", "fuzz")
CORPUS_DIR = os.path.join(FUZZ_DIR, "corpus")
LEDGER = os.path.join(CORPUS_DIR, "RUNS")
SOURCES_DIR = os.path.join(CORPUS_DIR, "SOURCES")
# The .cpp files of src/test/fuzz that are not targets.
NOT_TARGETS = ("fuzz", "gen_corpus")
# Digits of SHA-256 kept: per file in a list, and for a whole list (a row's "code").
FILE_HASH_DIGITS = 16
CODE_DIGITS = 12
COLUMNS = ("target", "runs", "cov", "ft", "last", "code", "earlier")
ROW_FORMAT = "%-24s %12s %7s %7s  %-10s  %-12s %12s"
LEDGER_HEADER = """\
# Fuzzing runs of each target of src/test/fuzz, tied to the code they ran on. contrib/fuzz.sh --campaign writes it;
# contrib/fuzz_ledger.py reads it (fuzz.sh --ledger lists each target's state, CTest's check.fuzz_ledger prints the
# targets whose code changed). One row per target, in name order:
#   runs     runs summed over the campaigns on the code named by "code"
#   cov ft   those of the committed corpus, replayed alone, after the target's last campaign ("-": none yet)
#   last     the date of that campaign
#   code     the first 12 hex digits of the SHA-256 of SOURCES/<target>: the source files the committed corpus
#            reached at that campaign, each with the first 16 hex digits of the SHA-256 of its contents then
#   earlier  runs on code before that, kept for the record
# A target with a listed file whose contents differ now has run 0 times on the current code; its next campaign starts
# again from 0. A new target's row, until its first campaign: "<name> 0 - - - - 0".
"""
INT = re.compile(r"^[0-9]+$")
DATE = re.compile(r"^[0-9]{4}-[0-9]{2}-[0-9]{2}$")
CODE = re.compile(r"^[0-9a-f]{%d}$" % CODE_DIGITS)
SOURCE_LINE = re.compile(r"^([0-9a-f]{%d})  (src/\S+)$" % FILE_HASH_DIGITS)
# libFuzzer's -print_coverage=1: "COVERED_FUNC: hits: N edges: A/B NAME PATH:LINE".
COVERED_FUNC = re.compile(r"^COVERED_FUNC: hits: [0-9]+ .* (\S+):[0-9]+$")


class LedgerError(Exception):
    pass


def targets():
    names = [f[:-4] for f in os.listdir(FUZZ_DIR) if f.endswith(".cpp")]
    return sorted(name for name in names if name not in NOT_TARGETS)


def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:FILE_HASH_DIGITS]


def read_rows():
    """The rows by target; LedgerError on anything that is not a well-formed row."""
    if not os.path.exists(LEDGER):
        raise LedgerError("%s: missing" % LEDGER)
    rows = {}
    with open(LEDGER) as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            where = "%s:%d" % (LEDGER, number)
            if len(fields) != len(COLUMNS):
                raise LedgerError("%s: %d fields, not %d (%s)" % (where, len(fields), len(COLUMNS), " ".join(COLUMNS)))
            row = dict(zip(COLUMNS, fields))
            for column, pattern in (("runs", INT), ("earlier", INT)):
                if not pattern.match(row[column]):
                    raise LedgerError("%s: %s \"%s\" is not a count" % (where, column, row[column]))
            for column, pattern in (("cov", INT), ("ft", INT), ("last", DATE), ("code", CODE)):
                if row[column] != "-" and not pattern.match(row[column]):
                    raise LedgerError("%s: %s \"%s\" is malformed" % (where, column, row[column]))
            if row["code"] == "-" and row["runs"] != "0":
                raise LedgerError("%s: %s runs on no named code" % (where, row["runs"]))
            if row["target"] in rows:
                raise LedgerError("%s: a second row for %s" % (where, row["target"]))
            rows[row["target"]] = row
    return rows


def read_sources(target, code):
    """{path: hash} of the target's list, checked against the row's code."""
    path = os.path.join(SOURCES_DIR, target)
    if not os.path.exists(path):
        raise LedgerError("%s: missing, though the ledger's row names code %s" % (path, code))
    with open(path, "rb") as f:
        content = f.read()
    if hashlib.sha256(content).hexdigest()[:CODE_DIGITS] != code:
        raise LedgerError("%s: does not hash to the ledger's code %s" % (path, code))
    sources = {}
    for number, line in enumerate(content.decode().splitlines(), 1):
        match = SOURCE_LINE.match(line)
        if not match:
            raise LedgerError("%s:%d: not \"<%d hex digits>  src/<path>\"" % (path, number, FILE_HASH_DIGITS))
        sources[match.group(2)] = match.group(1)
    return sources


def changed_files(sources, hashes=None):
    """The listed files whose contents differ now (or in the snapshot hashes), in list order."""
    changed = []
    for path, digest in sources.items():
        if hashes is not None:
            now = hashes.get(path)
        else:
            full = os.path.join(SRCDIR, path)
            now = file_hash(full) if os.path.isfile(full) else None
        if now != digest:
            changed.append(path)
    return changed


def target_states(rows):
    """(target, row, changed files or None when never run) for every target; LedgerError on a missing row."""
    missing = [name for name in targets() if name not in rows]
    if missing:
        raise LedgerError("%s: no row for %s (a new target's row: \"<name> 0 - - - - 0\")" %
                          (LEDGER, ", ".join(missing)))
    unknown = sorted(set(rows) - set(targets()))
    if unknown:
        raise LedgerError("%s: rows for %s, which are not targets of %s" % (LEDGER, ", ".join(unknown), FUZZ_DIR))
    states = []
    for name in targets():
        row = rows[name]
        changed = None if row["code"] == "-" else changed_files(read_sources(name, row["code"]))
        states.append((name, row, changed))
    return states


def current_runs(row, changed):
    return int(row["runs"]) if changed == [] else 0


def describe(changed, limit=4):
    shown = ", ".join(changed[:limit])
    return shown + (" and %d more" % (len(changed) - limit) if len(changed) > limit else "")


def command_check():
    states = target_states(read_rows())
    stale = [(name, row, changed) for name, row, changed in states if changed]
    for name, row, changed in stale:
        print("%s: code changed since its %s runs (%s)" % (name, row["runs"], describe(changed)))
    never = [name for name, _, changed in states if changed is None]
    if never:
        print("not yet run: %s" % ", ".join(never))
    print("%d targets, %d current, %d changed since their runs, %d not yet run" %
          (len(states), len(states) - len(stale) - len(never), len(stale), len(never)))
    return 0


def command_list():
    print("%-24s %12s %12s  %s" % ("target", "runs now", "earlier", "state"))
    for name, row, changed in target_states(read_rows()):
        if changed is None:
            state = "not yet run"
        elif not changed:
            state = "current"
        else:
            state = "changed since its %s runs: %s" % (row["runs"], ", ".join(changed))
        earlier = int(row["earlier"]) + (int(row["runs"]) if changed else 0)
        print("%-24s %12d %12d  %s" % (name, current_runs(row, changed), earlier, state))
    return 0


def command_runs(target, snapshot=None):
    rows = read_rows()
    if target not in rows:
        print(0)
        return 0
    row = rows[target]
    hashes = read_snapshot(snapshot) if snapshot else None
    changed = None if row["code"] == "-" else changed_files(read_sources(target, row["code"]), hashes)
    print(current_runs(row, changed))
    return 0


def source_hashes():
    """{path below SRCDIR: hash} of every file of src/ but the corpora."""
    hashes = {}
    for root, dirs, files in os.walk(os.path.join(SRCDIR, "src")):
        if root == FUZZ_DIR:
            dirs[:] = [d for d in dirs if d != "corpus"]
        for name in files:
            full = os.path.join(root, name)
            hashes[os.path.relpath(full, SRCDIR)] = file_hash(full)
    return hashes


def command_snapshot(path):
    with open(path, "w") as f:
        for name, digest in sorted(source_hashes().items()):
            f.write("%s  %s\n" % (digest, name))
    return 0


def read_snapshot(path):
    hashes = {}
    with open(path) as f:
        for line in f:
            digest, name = line.rstrip("\n").split("  ", 1)
            hashes[name] = digest
    return hashes


def tree_path(path, hashes):
    """The path below SRCDIR of a file the coverage names, or None for a file outside the tree (the compiler's
    headers). The build names files through its own directory (build-fuzz/../src/...), and a build made in another
    checkout names that checkout: the path is taken from its last "src/" that names a file of this tree."""
    parts = os.path.normpath(path).split(os.sep)
    for i in range(len(parts) - 1, -1, -1):
        if parts[i] == "src":
            candidate = "/".join(parts[i:])
            if candidate in hashes:
                return candidate
    return None


def reached_files(coverage_log, target, hashes):
    reached = {"src/test/fuzz/%s.cpp" % target}
    with open(coverage_log, errors="replace") as f:
        for line in f:
            match = COVERED_FUNC.match(line.rstrip("\n"))
            if match:
                path = tree_path(match.group(1), hashes)
                if path is not None:
                    reached.add(path)
    return sorted(reached)


def write_file(path, content):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(content)
    os.replace(tmp, path)


def write_rows(rows):
    lines = [LEDGER_HEADER, ROW_FORMAT % (("# " + COLUMNS[0],) + COLUMNS[1:]) + "\n"]
    for name in targets():
        row = rows.get(name, {"target": name, "runs": "0", "cov": "-", "ft": "-", "last": "-", "code": "-",
                              "earlier": "0"})
        lines.append((ROW_FORMAT % tuple(row[c] for c in COLUMNS)).rstrip() + "\n")
    write_file(LEDGER, "".join(lines))


def command_record(target, runs, cov, ft, date, coverage_log, snapshot):
    if target not in targets():
        raise LedgerError("no fuzz target \"%s\"" % target)
    hashes = read_snapshot(snapshot)
    reached = reached_files(coverage_log, target, hashes)
    if len(reached) < 2:
        raise LedgerError("%s: no covered function of the tree; was it run with -print_coverage=1?" % coverage_log)
    rows = read_rows()
    old = rows.get(target)
    row = {"target": target, "runs": str(runs), "cov": cov, "ft": ft, "last": date, "earlier": "0"}
    if old is not None:
        row["earlier"] = old["earlier"]
        if old["code"] != "-" and not changed_files(read_sources(target, old["code"]), hashes):
            row["runs"] = str(int(old["runs"]) + runs)
        else:
            row["earlier"] = str(int(old["earlier"]) + int(old["runs"]))
    content = "".join("%s  %s\n" % (hashes[path], path) for path in reached)
    os.makedirs(SOURCES_DIR, exist_ok=True)
    write_file(os.path.join(SOURCES_DIR, target), content)
    row["code"] = hashlib.sha256(content.encode()).hexdigest()[:CODE_DIGITS]
    rows[target] = row
    write_rows(rows)
    return 0


def main(argv):
    # The least and most arguments of each command, and its function.
    commands = {
        "check": (0, 0, command_check),
        "list": (0, 0, command_list),
        "runs": (1, 2, command_runs),
        "snapshot": (1, 1, command_snapshot),
        "record": (7, 7, command_record),
    }
    if len(argv) < 2 or argv[1] not in commands or not commands[argv[1]][0] <= len(argv) - 2 <= commands[argv[1]][1]:
        sys.stderr.write(__doc__)
        return 2
    args = argv[2:]
    if argv[1] == "record":
        if not INT.match(args[1]):
            sys.stderr.write("record: RUNS \"%s\" is not a count\n" % args[1])
            return 2
        args[1] = int(args[1])
    try:
        return commands[argv[1]][2](*args)
    except LedgerError as e:
        print("fuzz ledger: %s" % e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    # A listing piped into head ends quietly.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main(sys.argv))
