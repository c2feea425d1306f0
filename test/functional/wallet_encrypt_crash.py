#!/usr/bin/env python3
"""encryptwallet cut short: killed with SIGKILL right after the rewrite of the wallet file starts and at random moments
after the encrypted keys are committed, and run on a disk too full for the rewrite. After each, a restart must leave
no 32-byte secret of any key from before the encryption in any file of the data directory (the wallet file's free
pages and the database logs included), unlock with the passphrase and still hold every one of those keys. The full
disk must fail the call, never answer it as success, and the restart with room must finish the purge; a backup taken
after each restart holds no secret either.

--kills N sets the number of kills at random moments (the CTest run keeps a few; a long run takes more)."""
import errno
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.keys import b58check_decode  # noqa: E402
from test_framework.rpc import JSONRPCException, RPCClient  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_true, wait_until  # noqa: E402

PASSPHRASE = "crash test passphrase"
REWRITE_STARTS = "CDB::Rewrite: Rewriting"
COMMITTED = "EncryptWallet: the encrypted keys of"
PURGE_FAILED_RPC = "the unencrypted keys could not be removed from the wallet file"
# Room the tmpfs keeps after the filler: too little for a copy of the wallet file.
FREE_ON_FULL_DISK = 64 * 1024


def fill_disk(path, leave):
    """Grows the file at path until its file system has only `leave` bytes free. The node writes on meanwhile, so
    the room can shrink between the measure and the allocation: it is then measured again."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for _ in range(50):
            stat = os.statvfs(os.path.dirname(path))
            size = os.fstat(fd).st_size
            want = size + stat.f_bavail * stat.f_frsize - leave
            if want <= size:
                return
            try:
                os.posix_fallocate(fd, 0, want)
                return
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
        raise TestFailure("the disk could not be filled: the node kept taking the room")
    finally:
        os.close(fd)


def dump_secrets(rpc, path):
    """The 32-byte secret of every key a dumpwallet file lists, the HD seed and the pool included."""
    rpc.dumpwallet(path)
    secrets = set()
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                secrets.add(b58check_decode(line.split()[0])[1:33])
    os.remove(path)
    return secrets


def files_holding(directory, secrets):
    """(file, secret in hex) for every secret found in the bytes of any file under directory."""
    found = []
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            found += [(os.path.relpath(path, directory), s.hex()) for s in secrets if s in data]
    return found


class EncryptCall:
    """encryptwallet in a thread of its own, so that the test can kill the node while the call runs."""

    def __init__(self, node):
        self.result = None
        self.error = None
        client = RPCClient(node.rpcport, cookie_path=os.path.join(node.netdir, ".cookie"), timeout=120)
        self.thread = threading.Thread(target=self.run, args=(client,))
        self.thread.start()

    def run(self, client):
        try:
            self.result = client.encryptwallet(PASSPHRASE)
        except JSONRPCException as e:
            self.error = e
        except Exception as e:  # the connection dies with the node
            self.error = e

    def join(self):
        self.thread.join(timeout=120)
        return self


class WalletEncryptCrashTest(CorvaneTestFramework):
    def add_options(self, parser):
        parser.add_argument("--kills", type=int, default=3, help="kills at random moments after the commit")

    def run_test(self):
        node = self.nodes[0]
        self.dumps = os.path.join(self.options.tmpdir, "dumps")
        os.makedirs(self.dumps)
        node.start()
        node.wait_for_rpc()
        for _ in range(3):
            node.rpc.getnewaddress()
        self.secrets = dump_secrets(node.rpc, os.path.join(self.dumps, "before"))
        assert_true(len(self.secrets) > 100, "the dump lists the pool and the seed (%d keys)" % len(self.secrets))
        node.stop()
        assert_true(files_holding(node.datadir, self.secrets), "the byte search finds the plain keys")
        self.template = os.path.join(self.options.tmpdir, "plain-wallet")
        shutil.copytree(node.datadir, self.template)

        self.restore(node)
        call = self.start_encryption(node)
        self.kill_after(node, REWRITE_STARTS, 0)
        self.restart_and_check(node, "killed right after the rewrite started")

        duration = self.time_encryption(node)
        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        print("random kills: seed %d, the commit is %.3fs before the end" % (seed, duration))
        for i in range(self.options.kills):
            self.restore(node)
            call = self.start_encryption(node)
            self.kill_after(node, COMMITTED, rng.uniform(0, duration))
            call.join()
            self.restart_and_check(node, "kill %d after the commit" % i)

        self.check_full_disk(node)

    def restore(self, node):
        shutil.rmtree(node.datadir)
        shutil.copytree(self.template, node.datadir)

    def start_encryption(self, node):
        node.start()
        node.wait_for_rpc()
        self.mark = node.log_mark()
        return EncryptCall(node)

    def kill_after(self, node, text, delay):
        """SIGKILL once text is in the log (polled every millisecond), after delay seconds more."""
        wait_until(lambda: text in node.log_since(self.mark) or not node.is_running(), timeout=60, interval=0.001,
                   what="log line %r" % text)
        time.sleep(delay)
        if node.is_running():
            node.send_signal(signal.SIGKILL)
        node.wait_for_exit(expected_code=None)

    def time_encryption(self, node):
        """Seconds from the commit to the end of an encryption that nothing interrupts."""
        self.restore(node)
        call = self.start_encryption(node)
        wait_until(lambda: COMMITTED in node.log_since(self.mark), timeout=60, interval=0.001, what="the commit")
        committed = time.time()
        call.join()
        node.wait_for_exit(expected_code=0)
        assert_true(call.result is not None and call.result.startswith("wallet encrypted;"),
                    "an encryption with room answers success: %r" % call.error)
        return time.time() - committed

    def restart_and_check(self, node, what):
        node.start()
        node.wait_for_rpc()
        rpc = node.rpc
        assert_equal(rpc.getwalletinfo()["unlocked_until"], 0, "%s: the wallet comes back encrypted" % what)
        found = files_holding(node.datadir, self.secrets)
        assert_true(not found, "%s: %d plain secrets on disk, in %s" % (what, len(found), sorted({f for f, _ in found})))
        rpc.walletpassphrase(PASSPHRASE, 600)
        missing = self.secrets - dump_secrets(rpc, os.path.join(self.dumps, "after"))
        assert_equal(len(missing), 0, "%s: keys missing after the restart" % what)
        backup = os.path.join(self.dumps, "backup.dat")
        rpc.backupwallet(backup)
        assert_true(not files_holding(self.dumps, self.secrets), "%s: plain secrets in the backup" % what)
        os.remove(backup)
        node.stop()

    def check_full_disk(self, node):
        self.restore(node)
        shutil.rmtree(node.datadir)
        os.makedirs(node.datadir)
        used = sum(os.path.getsize(os.path.join(r, n)) for r, _, ns in os.walk(self.template) for n in ns)
        # The node starts only with 50 MiB free; the filler takes that room once it runs.
        size_kib = (used + 64 * 1024 * 1024) // 1024
        res = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk,mode=0700" % size_kib, "tmpfs", node.datadir],
                             capture_output=True, text=True)
        if res.returncode != 0:
            print("skipping the full-disk encryption: mounting a tmpfs was refused: %s" % res.stderr.strip())
            shutil.rmtree(node.datadir)
            shutil.copytree(self.template, node.datadir)
            return
        try:
            self.encrypt_on_full_disk(node)
        finally:
            node.kill()
            if subprocess.run(["umount", node.datadir]).returncode != 0:
                subprocess.run(["umount", "-l", node.datadir], check=True)

    def encrypt_on_full_disk(self, node):
        for name in os.listdir(self.template):
            src = os.path.join(self.template, name)
            (shutil.copytree if os.path.isdir(src) else shutil.copy2)(src, os.path.join(node.datadir, name))
        node.start()
        node.wait_for_rpc()
        # The disk fills once the encrypted keys are committed, so that only the purge (and the new key pool, which
        # comes first) lack room. The filler takes a few milliseconds; the new pool takes far longer.
        self.mark = node.log_mark()
        call = EncryptCall(node)
        wait_until(lambda: COMMITTED in node.log_since(self.mark) or not node.is_running(), timeout=60,
                   interval=0.001, what="the commit")
        # Held while the disk fills, so that a loaded machine cannot let the node run ahead of the filler.
        node.send_signal(signal.SIGSTOP)
        try:
            filler = os.path.join(node.datadir, "filler")
            fill_disk(filler, FREE_ON_FULL_DISK)
        finally:
            node.send_signal(signal.SIGCONT)
        call.join()
        node.wait_for_exit(expected_code=None)
        log = node.log_since(self.mark)
        assert_true(COMMITTED in log, "the encrypted keys were committed on the full disk; log:\n%s" % log[-3000:])
        assert_true(call.result is None, "a failed purge is not answered as success: %r" % call.result)
        assert_true(isinstance(call.error, JSONRPCException) and PURGE_FAILED_RPC in call.error.message,
                    "encryptwallet reports the failed purge: %s" % call.error)
        assert_true("*** Wallet encryption: the plain keys could not be purged" in log, "the node's warning")

        assert_true(files_holding(node.datadir, self.secrets), "the failed purge left the plain keys for the restart")

        os.remove(filler)
        self.restart_and_check(node, "encrypted on a full disk")


if __name__ == "__main__":
    WalletEncryptCrashTest().main()
