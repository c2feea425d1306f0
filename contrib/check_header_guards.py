#!/usr/bin/env python3
"""Checks that every header under src/ is guarded by a macro named after its path.

src/node/txmempool.h is guarded by CORVANE_NODE_TXMEMPOOL_H: "CORVANE_", the path below src/ in capitals with
every character other than a letter or digit turned into "_", then the extension. The header's first directive is
"#ifndef GUARD", its second "#define GUARD", its last "#endif", whose comment, if it has one, names GUARD. A guard
named after the path stays unique when a file of the same name lives in two folders, and moves with the file.

Usage: check_header_guards.py SRC_DIR
Exit status: 0 clean, 1 violations found, 2 the check could not run.
"""

import os
import re
import sys

DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(.*?)\s*$")
ENDIF_COMMENT = re.compile(r"^(?://|/\*)\s*(\w+)\s*(?:\*/)?$")


def expected_guard(rel):
    return "CORVANE_" + re.sub(r"[^A-Za-z0-9]", "_", rel).upper()


def directives(path):
    """The file's preprocessor directives as (line number, name, argument), comments after #endif kept."""
    found = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            match = DIRECTIVE.match(line)
            if match:
                found.append((number, match.group(1), match.group(2)))
    return found


def check_file(path, rel):
    guard = expected_guard(rel)
    found = directives(path)
    if len(found) < 3:
        return [f"{rel}: has no include guard; expected {guard}"]
    problems = []
    (first_line, first, first_arg), (second_line, second, second_arg) = found[0], found[1]
    if first != "ifndef" or first_arg != guard:
        problems.append(f"{rel}:{first_line}: opens with \"#{first} {first_arg}\"; expected \"#ifndef {guard}\"")
    if second != "define" or second_arg != guard:
        problems.append(f"{rel}:{second_line}: \"#{second} {second_arg}\" follows the guard; expected \"#define {guard}\"")
    last_line, last, last_arg = found[-1]
    if last != "endif":
        problems.append(f"{rel}:{last_line}: ends with \"#{last} {last_arg}\"; expected \"#endif // {guard}\"")
    elif last_arg:
        comment = ENDIF_COMMENT.match(last_arg)
        if not comment or comment.group(1) != guard:
            problems.append(f"{rel}:{last_line}: \"#endif {last_arg}\" names another guard; expected \"#endif // {guard}\"")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    src_dir = sys.argv[1]
    if not os.path.isdir(src_dir):
        print(f"check_header_guards: no directory {src_dir}", file=sys.stderr)
        return 2
    problems = []
    count = 0
    for root, dirs, files in os.walk(src_dir):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".h"):
                path = os.path.join(root, name)
                count += 1
                problems += check_file(path, os.path.relpath(path, src_dir))
    for problem in problems:
        print(problem)
    print(f"check_header_guards: {count} headers, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
