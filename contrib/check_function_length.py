#!/usr/bin/env python3
"""Checks that no function of the production code under src/ runs over 100 lines.

A function's length is the number of lines between its opening and its closing brace. Every body counts:
free functions, methods defined out of line or inside a class (in a header or a .cpp), constructors with
their initialiser lists, and lambdas written in tables at namespace scope; a lambda inside a function counts
as part of that function. A table of data that a function builds (a statement of its own whose value is a
braced list: `static const std::vector<CRow> vRows = {...};`) is data, not steps, and its lines do not count.
src/test/ and src/bench/ are not production code and are not measured.

A function may pass the limit only when it stands in ALLOWED with its reason, which for a finished function
is that it is one step sequence that splitting would hide (and the function says so in a comment). An
ALLOWED entry whose function no longer passes the limit, or no longer exists, fails the check too, so the
list only shrinks.

Usage: check_function_length.py [--all] SRC_DIR   (--all also lists every function over 60 lines)
Exit status: 0 clean, 1 violations found, 2 the check could not run.
"""

import os
import re
import sys

LIMIT = 100
SKIPPED_DIRS = ("test", "bench")
SOURCE_SUFFIXES = (".cpp", ".h")

# (path below src/, function as written at its definition): why it may pass the limit.
ALLOWED = {
    ("wallet/walletinit.cpp", "CWallet::InitLoadWallet"): "one step sequence: the wallet's start-up steps in order",
    ("net/net_processing.cpp", "ProcessVersion"): "one step sequence: the version message's checks in order",
    ("net/addrman.cpp", "CAddrMan::Unserialize"): "one step sequence: the address file's fields in order",
}

KEYWORD_SCOPES = re.compile(r"\b(namespace|class|struct|union|enum|extern)\b")
TEMPLATE_PREFIX = re.compile(r"^\s*template\s*<")
OPERATOR = re.compile(r"\boperator\s*(\(\s*\)|[^\s(]+)")
TRAILING_QUALIFIERS = re.compile(
    r"(\s*(const|override|final|noexcept|mutable|volatile|try|&&|&|noexcept\s*\(\)|[A-Z][A-Z0-9_]+))*\s*$")


def strip_code(text):
    """The text with comments, string and character literals and preprocessor lines blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if at_line_start and c == "#":
            # A directive runs to the end of the line, continued by a trailing backslash.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                # A digit separator (1'000'000) is no literal.
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * max(0, j - i - 1) + c)
            i = j + 1
            continue
        if c == "\n":
            at_line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def top_level(head):
    """The head with every bracketed group (parentheses, square brackets) replaced by its brackets alone."""
    out, depth = [], 0
    for c in head:
        if c in "([":
            if depth == 0:
                out.append(c)
            depth += 1
        elif c in ")]":
            depth = max(0, depth - 1)
            if depth == 0:
                out.append(c)
        elif depth == 0:
            out.append(c)
    return "".join(out)


def without_template_prefix(head):
    match = TEMPLATE_PREFIX.match(head)
    if not match:
        return head
    depth, i = 0, match.end() - 1
    while i < len(head):
        if head[i] == "<":
            depth += 1
        elif head[i] == ">":
            depth -= 1
            if depth == 0:
                return without_template_prefix(head[i + 1:])
        i += 1
    return head


def classify(head, scope):
    """What a brace opened after this head is: "function", "lambda", "member-init", "init" or "scope"."""
    head = OPERATOR.sub("operator_", without_template_prefix(head))
    flat = " ".join(top_level(head).split())
    if scope == "init":
        if re.search(r"\]\s*(\(\))?\s*(mutable\s*)?(->[^{]*)?$", flat):
            return "lambda"
        return "init"
    if re.search(r"\)\s*:(?!:)", flat) and re.search(r"[\w>]\s*$", flat):
        return "member-init"
    ends_like_function = TRAILING_QUALIFIERS.sub("", flat).endswith(")") or re.search(r"\)\s*->", flat)
    if "=" in flat.replace("operator_", "") or flat.endswith("return") or flat.endswith(",") or not flat:
        if re.search(r"\]\s*(\(\))?\s*(mutable\s*)?(->[^{]*)?$", flat):
            return "lambda"
        return "init"
    if ends_like_function:
        return "function"
    if KEYWORD_SCOPES.search(flat):
        return "scope"
    return "init"


def function_name(head, classes):
    head = OPERATOR.sub("operator_", without_template_prefix(head))
    flat = " ".join(top_level(head).split())
    paren = flat.find("(")
    before = flat[:paren] if paren >= 0 else flat
    match = re.search(r"(~?[A-Za-z_]\w*(?:\s*::\s*~?[A-Za-z_]\w*)*)\s*$", before)
    name = match.group(1).replace(" ", "") if match else "?"
    if "::" not in name and classes:
        name = "::".join(classes) + "::" + name
    return name


def matching_brace(code, start):
    depth = 0
    for i in range(start, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(code) - 1


def table_lines(code, line_of, open_brace, close_brace):
    """The lines inside the braced lists that statements of the body starting at open_brace assign."""
    total = 0
    i = open_brace + 1
    while i < close_brace:
        if code[i] == "{":
            close = matching_brace(code, i)
            before = code[open_brace + 1:i].rstrip()
            if before.endswith("="):
                total += max(0, line_of[close] - line_of[i] - 1)
            i = close + 1
            continue
        i += 1
    return total


def functions(code):
    """Every function body of the stripped code as (name, first line, lines between its braces)."""
    found = []
    line_of = []
    line = 1
    for c in code:
        line_of.append(line)
        if c == "\n":
            line += 1

    def walk(start, end, scope, classes):
        head_start = start
        depth = 0
        i = start
        while i < end:
            c = code[i]
            if c in "([":
                depth += 1
            elif c in ")]":
                depth = max(0, depth - 1)
            elif depth == 0 and (c == ";" or (c == "," and scope == "init")):
                head_start = i + 1
            elif c == "}":
                head_start = i + 1
            elif c == "{":
                head = code[head_start:i]
                kind = classify(head, scope)
                close = matching_brace(code, i)
                if kind == "member-init":
                    i = close + 1
                    continue
                if kind in ("function", "lambda"):
                    name = function_name(head, classes)
                    if re.match(r"\s*catch\b", head) and found:
                        # The handler of a function-try-block is measured on its own, under its function's name.
                        name = found[-1][0] + " (catch)"
                    elif kind == "lambda":
                        name = "lambda in " + (classes[-1] if classes else "namespace scope")
                    nLines = max(0, line_of[close] - line_of[i] - 1) - table_lines(code, line_of, i, close)
                    found.append((name, line_of[i], nLines))
                elif kind == "scope":
                    flat = " ".join(top_level(without_template_prefix(head)).split())
                    inner = classes
                    match = re.search(r"\b(class|struct|union)\s+(?:\w+\s+)*?([A-Za-z_]\w*)\s*(final\s*)?(:[^:]|$)",
                                      flat + " ")
                    if match:
                        inner = classes + [match.group(2)]
                    walk(i + 1, close, "scope", inner)
                else:
                    walk(i + 1, close, "init", classes)
                i = close + 1
                head_start = i
                continue
            i += 1

    walk(0, len(code), "scope", [])
    return found


def production_files(src_dir):
    for root, dirs, files in os.walk(src_dir):
        rel_root = os.path.relpath(root, src_dir)
        if rel_root == ".":
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS)
        else:
            dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(root, name)
                yield path, os.path.relpath(path, src_dir)


def check_tree(src_dir, allowed, show_all=False):
    """The problems of the tree under src_dir against the allowed long functions, and the number of functions."""
    problems = []
    long_ones = set()
    count = 0
    for path, rel in production_files(src_dir):
        with open(path, encoding="utf-8") as f:
            code = strip_code(f.read())
        for name, line, length in functions(code):
            count += 1
            if show_all and length > 60:
                print(f"{length:5} {rel}:{line}: {name}")
            if length <= LIMIT:
                continue
            long_ones.add((rel, name))
            if (rel, name) not in allowed:
                problems.append(f"{rel}:{line}: {name} runs {length} lines, over {LIMIT}")
    for entry, reason in sorted(allowed.items()):
        if entry not in long_ones:
            problems.append(f"{entry[0]}: {entry[1]} stands in ALLOWED ({reason}) but no longer runs over {LIMIT} lines;"
                            " remove its entry")
    return problems, count, len(long_ones)


def main():
    args = [a for a in sys.argv[1:] if a != "--all"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    src_dir = args[0]
    if not os.path.isdir(src_dir):
        print(f"check_function_length: no directory {src_dir}", file=sys.stderr)
        return 2
    problems, count, nLong = check_tree(src_dir, ALLOWED, "--all" in sys.argv[1:])
    for problem in problems:
        print(problem)
    print(f"check_function_length: {count} functions, {nLong} over {LIMIT} lines, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
