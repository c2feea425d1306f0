#!/usr/bin/env python3
"""Damaged and foreign wallet files at start-up, each made with Berkeley DB's own loader: a file that is no
database, one written by a newer version, one with a key that fails its check, an old encrypted file that must be
rewritten and a wallet outside the data directory each stop the start with their message; an address-book record
that does not decode and a file with a damaged page start with a warning, the second with the keys salvaged and the
original kept."""
import glob
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.txtools import TEST_ADDRESS, TEST_SECRET  # noqa: E402
from test_framework.util import assert_equal, assert_true, read_file  # noqa: E402
from test_framework.walletfile import int_record, key_record, make_wallet_file, ser_bytes, ser_string  # noqa: E402

TEST_PUBKEY = bytes.fromhex("02cb0477f34bc8c34e93b4df1d446f7188804ff35526cb8630e6ea603d9cb11de4")
PAGE = 4096


def names(count):
    return [(ser_string("name") + ser_string("n1addr%04d" % i), ser_string("label %d " % i + "x" * 100))
            for i in range(count)]


def write_records(path, records):
    make_wallet_file(path, records)


def write_garbage(path, _):
    with open(path, "wb") as f:
        f.write(bytes((i * 7 + 3) % 251 for i in range(4 * PAGE)))


def write_damaged_page(path, records):
    """A good file whose last leaf page has a header that no page can have."""
    make_wallet_file(path, records)
    with open(path, "r+b") as f:
        pages = os.path.getsize(path) // PAGE
        f.seek((pages - 1) * PAGE + 8)
        f.write(b"\xee" * 18)


KEY = key_record(TEST_SECRET, TEST_PUBKEY)
BAD_KEY = (KEY[0], KEY[1][:-32] + bytes(31) + b"\x02")  # a check hash that does not match
# An encrypted key and a pool entry in a file of version 0.4, whose pool was written wrongly.
OLD_CRYPTED = [int_record("version", 40000), (ser_string("ckey") + ser_bytes(TEST_PUBKEY), ser_bytes(bytes(48))),
               (ser_string("pool") + struct.pack("<q", 1),
                struct.pack("<iq", 40000, 1700000000) + ser_bytes(TEST_PUBKEY))]

# (what, how the file is made, its records, the error line)
REFUSED = [
    ("no database", write_garbage, None, "wallet.dat corrupt, salvage failed"),
    ("newer version", write_records, [KEY, int_record("minversion", 1000000)],
     "Error loading wallet.dat: Wallet requires newer version of Corvane"),
    ("bad key", write_records, [BAD_KEY], "Error loading wallet.dat: Wallet corrupted"),
    ("old encrypted keys", write_records, OLD_CRYPTED, "Wallet needed to be rewritten: restart Corvane to complete"),
]


class WalletStartupTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        for what, make, records, message in REFUSED:
            self.fresh(node, make, records)
            code, _, err = node.run_to_exit()
            assert_equal(code, 1, "exit code for a wallet file with %s" % what)
            assert_equal([line for line in err.splitlines() if line.startswith("Error")], ["Error: " + message],
                         "error lines for a wallet file with %s" % what)

        self.fresh(node, write_records, [KEY])
        code, _, err = node.run_to_exit(["-wallet=sub/wallet.dat"])
        assert_equal(code, 1, "exit code for a wallet outside the data directory")
        assert_equal([line for line in err.splitlines() if line.startswith("Error")],
                     ["Error: Wallet sub/wallet.dat resides outside data directory %s" % node.netdir],
                     "error lines for a wallet outside the data directory")

        # A label that claims ten bytes and holds one.
        self.fresh(node, write_records, [KEY, (ser_string("name") + ser_string("x"), b"\x0ax")])
        self.start_with_warning(
            node, "Error reading wallet.dat! All keys read correctly, but transaction data or address book entries "
                  "might be missing or incorrect.")

        self.fresh(node, write_damaged_page, [KEY] + names(300))
        self.start_with_warning(
            node, "Warning: Wallet file corrupt, data salvaged! Original wallet.dat saved as wallet.{timestamp}.bak "
                  "in %s; if your balance or transactions are incorrect you should restore from a backup."
                  % node.netdir)
        backups = glob.glob(os.path.join(node.netdir, "wallet.*.bak"))
        assert_equal(len(backups), 1, "the damaged original is kept")
        with open(backups[0], "rb") as f:
            assert_true(b"\xee" * 18 in f.read(), "the kept original is the damaged file")

    @staticmethod
    def fresh(node, make, records):
        shutil.rmtree(node.netdir, ignore_errors=True)
        os.makedirs(node.netdir)
        make(os.path.join(node.netdir, "wallet.dat"), records)

    @staticmethod
    def start_with_warning(node, message):
        node.start()
        node.wait_for_rpc()
        # Only an address of the wallet's own keys takes an account.
        node.rpc.setaccount(TEST_ADDRESS, "kept")
        node.stop()
        err = read_file(node.stderr_path)
        assert_equal([line for line in err.splitlines() if line.startswith(("Error", "Warning"))],
                     ["Warning: " + message], "the warning at start-up")


if __name__ == "__main__":
    WalletStartupTest().main()
