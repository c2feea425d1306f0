#!/usr/bin/env python3
"""Prints the length of CWallet's declaration in src/wallet/wallet.h against the limit it is meant to keep.

The wallet hands its key pool, transaction store, spender and staker to the code that works on them; what stays in
the class is the wallet's own operations. A declaration that grows past the limit is the sign that forwards to a part
are creeping back. The count runs from the line that opens the class to the line that closes it, both included.

Usage: check_wallet_class_size.py SRC_DIR
Exit status: 0 within the limit, 1 over it, 2 the check could not run.
"""

import pathlib
import re
import sys

LIMIT = 250
ENFORCE = True
OPEN = re.compile(r"^class CWallet\b[^;]*$")
CLOSE = "};"


def declaration_lines(text):
    """(first, last) line numbers of the class's declaration, or None when it is not found."""
    lines = text.splitlines()
    for n, line in enumerate(lines, 1):
        if OPEN.match(line):
            for m in range(n, len(lines) + 1):
                if lines[m - 1] == CLOSE:
                    return n, m
            return None
    return None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    header = pathlib.Path(argv[1]) / "wallet" / "wallet.h"
    try:
        span = declaration_lines(header.read_text(encoding="utf-8"))
    except OSError as e:
        print(f"check_wallet_class_size: cannot read {header}: {e.strerror}", file=sys.stderr)
        return 2
    if span is None:
        print(f"check_wallet_class_size: no declaration of CWallet in {header}", file=sys.stderr)
        return 2
    length = span[1] - span[0] + 1
    print(f"check_wallet_class_size: CWallet's declaration is {length} lines (lines {span[0]}-{span[1]} of "
          f"{header.name}; limit {LIMIT})")
    if length <= LIMIT:
        return 0
    print(f"check_wallet_class_size: {length - LIMIT} lines over the limit"
          f"{'' if ENFORCE else ' (not enforced yet)'}")
    return 1 if ENFORCE else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
