#!/usr/bin/env python3
"""Checks that no file of src/rpc/ names the process's wallet global pwalletMain.

The command table hands every handler the node's wallet (or null, for the commands that work without one), and
start-up tells the table where the wallet is; a handler that reached for the global itself would bypass the table's
refusal while there is no wallet, and tie the commands to a single wallet again. Every mention counts, comments
included, and the count is printed (0 when clean).

Usage: check_rpc_wallet_global.py SRC_DIR
Exit status: 0 clean, 1 mentions found, 2 the check could not run.
"""

import pathlib
import re
import sys

GLOBAL = re.compile(r"\bpwalletMain\b")


def mentions(src):
    """(place, line text, how often on the line) of every line of src/rpc/ that names the global."""
    sources = sorted(p for p in (src / "rpc").rglob("*") if p.suffix in (".cpp", ".h"))
    return [(f"{p.relative_to(src)}:{n}", line.strip(), len(GLOBAL.findall(line)))
            for p in sources
            for n, line in enumerate(p.read_text(encoding="utf-8").splitlines(), 1)
            if GLOBAL.search(line)]


def main(argv):
    src = pathlib.Path(argv[1]) if len(argv) == 2 else None
    if src is None or not (src / "rpc").is_dir():
        print(__doc__.strip().splitlines()[-2] if src is None else f"check_rpc_wallet_global: no {src / 'rpc'}",
              file=sys.stderr)
        return 2
    found = mentions(src)
    for place, text, _ in found:
        print(f"{place}: {text}")
    total = sum(times for _, _, times in found)
    print(f"check_rpc_wallet_global: pwalletMain appears {total} times in src/rpc/")
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
