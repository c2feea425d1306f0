#!/usr/bin/env python3
"""Checks that the graphical wallet reaches the node only through src/interfaces/.

Every source and header under src/qt/ may include the GUI's own files, interfaces/, util/ and the plain value
layers (primitives/, consensus/, key/, script/, crypto/, support/, compat/); never the node's internals (node/, net/,
policy/, wallet/, rpc/, zmq/, init/), and it never takes a core lock (LOCK, TRY_LOCK, ENTER_CRITICAL_SECTION,
AssertLockHeld, or a cs_ lock member): a window that waits on a core lock freezes while the core works. Nor does
it touch the process's option maps or their accessors (GetArg, SoftSetArg, mapArgs, ...), nor what reads them on
its behalf (the chain name, the network selection and the data directories the options decide): the GUI reads and
sets options through interfaces::Node, so a fake node sees every option the windows use. Calls and connections name
their target as a function, never as a string (QMetaObject::invokeMethod(obj, "name"), SIGNAL(), SLOT()), so that
the compiler checks them. Members follow the GUI's one naming rule (camelCase with the f/n/str/p/v/map prefixes), so
none is declared m_...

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
# The option state of util/util.h and the configuration reader that fills it, and the readers of
# util/chainparamsbase.h, util/datadir.h and util/configreader.h whose answers the options decide.
GLOBAL_OPTIONS = re.compile(r"\b(ParseParameters|InterpretNegativeSetting|IsArgSet|GetArgs?|GetIntArg|GetBoolArg|SoftSetArg|"
                            r"SoftSetBoolArg|ForceSetArg|mapArgs|mapMultiArgs|cs_args|ReadConfigFile|"
                            r"ChainNameFromCommandLine|SelectBaseParams|SelectParams|GetDataDir|ClearDatadirCache|"
                            r"GetConfigFile)\b")
# A data member declared with an m_ name: type (qualifiers, template arguments, pointer or reference), the name, an
# optional array bound and initialiser, and the semicolon.
M_MEMBER = re.compile(r"^\s*(?!(?:return|delete|throw)\b)(?:(?:static|const|mutable|constexpr|inline|volatile)\s+)*"
                      r"[A-Za-z_][\w:]*(?:\s*<[^;]*>)?(?:\s+const)?[\s*&]+(m_\w+)\s*(?:\[[^\]]*\])?\s*"
                      r"(?:=[^;]*|\{[^;]*\})?;")
COMMENT = re.compile(r"//.*$")
# A call or connection by name; the method name may stand on the line after the object.
BY_NAME = re.compile(r"\binvokeMethod\(\s*[^,;()]+,\s*\"|\b(SIGNAL|SLOT)\s*\(")


def check_file(path, rel):
    """The file's problems, how many of them touch the global options, call or connect by name, or declare an m_
    member."""
    problems = []
    nOptionUses = 0
    nByName = 0
    nMMembers = 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    text = "\n".join(COMMENT.sub("", line) for line in lines)
    for match in BY_NAME.finditer(text):
        number = text.count("\n", 0, match.start()) + 1
        nByName += 1
        problems.append(f"{rel}:{number}: calls or connects by name: {lines[number - 1].strip()}")
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(line)
        if match and match.group(1).startswith(FORBIDDEN_INCLUDES):
            problems.append(f"{rel}:{number}: includes the core internal \"{match.group(1)}\"")
        code = COMMENT.sub("", line)
        if CORE_LOCK.search(code):
            problems.append(f"{rel}:{number}: takes or names a core lock: {line.strip()}")
        for match in GLOBAL_OPTIONS.finditer(code):
            nOptionUses += 1
            problems.append(f"{rel}:{number}: uses the global option {match.group(1)} past interfaces::Node: "
                            f"{line.strip()}")
        match = M_MEMBER.match(code)
        if match:
            nMMembers += 1
            problems.append(f"{rel}:{number}: declares the member {match.group(1)}, not named by the GUI's rule")
    return problems, nOptionUses, nByName, nMMembers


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
    nOptionUses = 0
    nByName = 0
    nMMembers = 0
    for root, _dirs, files in os.walk(qt_dir):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(root, name)
                count += 1
                fileProblems, nFileOptionUses, nFileByName, nFileMMembers = check_file(
                    path, os.path.relpath(path, sys.argv[1]))
                problems += fileProblems
                nOptionUses += nFileOptionUses
                nByName += nFileByName
                nMMembers += nFileMMembers
    for problem in problems:
        print(problem)
    print(f"check_qt_layer: {count} files, {nOptionUses} global option uses, {nByName} calls or connects by name, "
          f"{nMMembers} m_ members, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
