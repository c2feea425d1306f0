#!/usr/bin/env python3
"""The daemon from a fresh data directory to its end: the files and log lines of a first start; a second node on
the same directory refused by the lock (held as fcntl sees it) without touching the running node's files; SIGTERM,
SIGINT and the RPC stop each ending in an orderly shutdown that writes the peers, ban-list and fee-estimate files
and removes the pid file; and -daemon, which detaches the node into a session of its own and ends the invoking process with status 0
whatever becomes of the start."""
import errno
import fcntl
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework.framework import CorvaneTestFramework  # noqa: E402
from test_framework.util import TestFailure, assert_equal, assert_in, assert_true, read_file, wait_until  # noqa: E402

SHUTDOWN_FILES = ["peers.dat", "banlist.dat", "fee_estimates.dat"]


def lock_is_held(path):
    """Whether another process holds the POSIX record lock on the file (the kind the node takes)."""
    fd = os.open(path, os.O_RDWR)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.lockf(fd, fcntl.LOCK_UN)
        return False
    except OSError as e:
        if e.errno in (errno.EACCES, errno.EAGAIN):
            return True
        raise
    finally:
        os.close(fd)


def snapshot(paths):
    """Content and modification time of each file, None for a missing one."""
    result = {}
    for path in paths:
        try:
            with open(path, "rb") as f:
                result[path] = (f.read(), os.stat(path).st_mtime_ns)
        except FileNotFoundError:
            result[path] = None
    return result


class DaemonLifecycleTest(CorvaneTestFramework):
    def run_test(self):
        node = self.nodes[0]
        self.fresh_start(node)
        self.second_instance(node)
        for how in ("SIGTERM", "SIGINT", "stop"):
            self.stop_and_check(node, how)
        self.detach(node)

    def fresh_start(self, node):
        # The node's files are its user's alone whatever mask it inherits.
        old_mask = os.umask(0o022)
        try:
            node.start()
        finally:
            os.umask(old_mask)
        node.wait_for_rpc()
        for name in ("", "blocks", "chainstate", "debug.log", "corvaned.pid", ".cookie", "peers.dat", "banlist.dat"):
            mode = os.stat(os.path.join(node.netdir, name)).st_mode
            assert_equal(mode & 0o077, 0, "%s is private (mode %o)" % (name or "the data directory", mode & 0o777))
        for name in (".lock", "corvaned.pid", "blocks", "chainstate", "debug.log", "peers.dat", "banlist.dat"):
            assert_true(os.path.exists(os.path.join(node.netdir, name)), "%s in a fresh data directory" % name)
        for name in ("blocks", "chainstate"):
            assert_true(os.path.isdir(os.path.join(node.netdir, name)), "%s is a directory" % name)
        log = node.debug_log()
        assert_in("Using config file %s\n" % os.path.join(node.datadir, "corvane.conf"), log)
        assert_true(re.search(r"Cache configuration:\n(.*\* Using \d+\.\dMiB for (block index database|chain state "
                              r"database|in-memory UTXO set)\n){3}", log), "the cache configuration lines")
        assert_in("init message: Done loading", log)
        assert_true(lock_is_held(os.path.join(node.netdir, ".lock")), "the node holds the data-directory lock")

    def second_instance(self, node):
        files = [os.path.join(node.netdir, name) for name in ("corvaned.pid", "peers.dat", "banlist.dat",
                                                              "fee_estimates.dat", ".cookie")]
        before = snapshot(files)
        time.sleep(0.05)  # a rewrite would show in the modification time
        code, _, err = node.run_to_exit()
        assert_equal(code, 1, "exit code of a second node on the same data directory")
        assert_in("Error: Cannot obtain a lock on data directory %s. Corvane is probably already running.\n"
                  % node.netdir, err)
        assert_equal(snapshot(files), before, "the second node leaves the running node's files alone")
        assert_equal(node.rpc.uptime() >= 0, True, "the first node still answers")
        assert_true(lock_is_held(os.path.join(node.netdir, ".lock")), "the first node keeps its lock")

    def stop_and_check(self, node, how):
        if not node.is_running():
            node.start()
            node.wait_for_rpc()
        mark = node.log_mark()
        # Whatever is on disk now is gone: the files after the stop are the shutdown's own. The ban list is written
        # only when it changed since its last write (at the first start, which found none), so it stays.
        for name in ("peers.dat", "fee_estimates.dat"):
            path = os.path.join(node.netdir, name)
            if os.path.exists(path):
                os.remove(path)
        if how == "stop":
            assert_equal(node.rpc.stop(), "Corvane server stopping", "reply to stop")
        else:
            node.send_signal(getattr(signal, how))
        assert_equal(node.wait_for_exit(expected_code=None), 0, "exit status after %s" % how)
        log = node.log_since(mark)
        assert_in("Shutdown: In progress...\n", log, how)
        assert_true(log.endswith("Shutdown: done\n"), "%s: the log ends with the shutdown" % how)
        assert_true(not os.path.exists(os.path.join(node.netdir, "corvaned.pid")), "%s: pid file removed" % how)
        for name in SHUTDOWN_FILES:
            assert_true(os.path.exists(os.path.join(node.netdir, name)), "%s: %s written" % (how, name))
        assert_true(not lock_is_held(os.path.join(node.netdir, ".lock")), "%s: the lock ends with the process" % how)

    def detach(self, node):
        out_path = os.path.join(self.options.tmpdir, "daemon-stdout.txt")
        # The parent's output goes to a file: the detached child inherits the descriptors and keeps them open.
        with open(out_path, "w") as out:
            res = subprocess.run(node.args(["-daemon=1"]), stdout=out, stderr=subprocess.STDOUT, timeout=60)
        assert_equal(res.returncode, 0, "the parent's exit status")
        assert_equal(read_file(out_path), "Corvane server starting\n", "the parent's output")
        pidfile = os.path.join(node.netdir, "corvaned.pid")
        wait_until(lambda: os.path.exists(pidfile) and read_file(pidfile).endswith("\n"), what="the child's pid file")
        pid = int(read_file(pidfile))
        try:
            assert_equal(os.getsid(pid), pid, "the child leads a session of its own")
            assert_true(os.getsid(pid) != os.getsid(0), "the child left the test's session")
            wait_until(lambda: node.rpc_ready(), what="the detached node to answer")
            node.rpc.stop()
            wait_until(lambda: not os.path.exists("/proc/%d" % pid) or
                       read_file("/proc/%d/stat" % pid).split(") ")[1].startswith("Z"),
                       what="the detached node to end")
        except BaseException:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            raise
        assert_true(node.debug_log().endswith("Shutdown: done\n"), "the detached node shut down in order")
        if os.path.exists(pidfile):
            raise TestFailure("the detached node left its pid file")

        # The parent reports the start, not its outcome: a child that fails still leaves a parent that ended well.
        mark = node.log_mark()
        with open(out_path, "w") as out:
            res = subprocess.run(node.args(["-daemon=1", "-onlynet=nowhere"]), stdout=out, stderr=subprocess.STDOUT,
                                 timeout=60)
        assert_equal(res.returncode, 0, "the parent's exit status when the child fails")
        wait_until(lambda: "Error: Unknown network specified in -onlynet: 'nowhere'\n" in read_file(out_path) and
                   node.log_since(mark).endswith("Shutdown: done\n"), what="the child's failed start")
        assert_equal(read_file(out_path).splitlines()[0], "Corvane server starting", "the parent's output")


if __name__ == "__main__":
    DaemonLifecycleTest().main()
