"""Helpers shared by the functional tests: ports, waiting, assertions."""
import fcntl
import os
import socket
import tempfile
import time

# Every test script gets its own block of ports, so scripts can run in parallel. Each node n of a
# script uses p2p_port(n) and rpc_port(n).
PORT_MIN = 11000
PORTS_PER_SCRIPT = 16
PORT_BLOCKS = 1000
MAX_NODES = 8
_port_seed = 0
# The lock on the chosen block, held (open) until the script exits.
_port_lock = None


def _block_is_free(block):
    """True when no socket listens on any port of the block (a daemon left by another run, say)."""
    for port in range(PORT_MIN + block * PORTS_PER_SCRIPT, PORT_MIN + (block + 1) * PORTS_PER_SCRIPT):
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            # As the node binds: a port some connection still lingers on in TIME_WAIT is usable.
            probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
        finally:
            probe.close()
    return True


def set_port_seed(seed):
    """Takes the first block of ports, from the seed's own on, that no other script on this machine holds.

    The seed alone keeps the scripts of one test run apart; the lock files keep apart the runs of several build trees
    at once (a developer's tree beside a CI run), and the probe skips ports something else listens on."""
    global _port_seed, _port_lock
    lock_dir = os.path.join(tempfile.gettempdir(), "corvane-test-ports")
    os.makedirs(lock_dir, exist_ok=True)
    for step in range(PORT_BLOCKS):
        block = (seed + step) % PORT_BLOCKS
        lock = open(os.path.join(lock_dir, "%d.lock" % block), "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            lock.close()
            continue
        if not _block_is_free(block):
            lock.close()
            continue
        if _port_lock is not None:
            _port_lock.close()
        _port_lock = lock
        _port_seed = block
        return
    raise TestFailure("no free block of %d ports from %d on" % (PORTS_PER_SCRIPT, PORT_MIN))


def p2p_port(n):
    assert n < MAX_NODES
    return PORT_MIN + (_port_seed % 1000) * PORTS_PER_SCRIPT + n


def rpc_port(n):
    return p2p_port(n) + MAX_NODES


class TestFailure(Exception):
    pass


def load_factor():
    """How many times busier than its cores the machine is (at least 1, at most 4): a deadline meant for a quiet
    machine is stretched by it, so that a loaded one (parallel tests, a CPU burner) does not fail a test that would
    have passed given the time."""
    try:
        load = os.getloadavg()[0]
    except OSError:
        return 1.0
    return min(4.0, max(1.0, load / (os.cpu_count() or 1)))


def wait_until(predicate, timeout=60, interval=0.05, what=None):
    """Polls predicate until it is true; raises TestFailure after timeout seconds, stretched by the machine's load."""
    timeout = timeout * load_factor()
    deadline = time.time() + timeout
    while True:
        if predicate():
            return
        if time.time() > deadline:
            raise TestFailure("timed out after %ss waiting for %s" % (timeout, what or predicate))
        time.sleep(interval)


def assert_stays(condition, seconds, what, interval=0.05):
    """Checks that condition holds throughout the next seconds, at its start and end too, and raises TestFailure as
    soon as it does not: a test that something does not happen can only watch for it over a window of its choosing."""
    started = time.time()
    deadline = started + seconds
    while True:
        if not condition():
            raise TestFailure("%s stopped holding after %.2fs of its %ss" % (what, time.time() - started, seconds))
        now = time.time()
        if now >= deadline:
            return
        time.sleep(min(interval, deadline - now))


def assert_equal(got, want, what=""):
    if got != want:
        raise TestFailure("%s: got %r, want %r" % (what or "values differ", got, want))


def assert_true(cond, what):
    if not cond:
        raise TestFailure(what)


def assert_in(needle, haystack, what=""):
    if needle not in haystack:
        raise TestFailure("%s: %r not found in %r" % (what or "missing", needle, haystack[-2000:]))


def read_file(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def file_exists(path):
    return os.path.exists(path)


def listening_addresses(port):
    """The local addresses with a listening TCP socket on the port, as texts: "127.0.0.1", "::1", "0.0.0.0", "::"."""
    import ipaddress
    import socket
    import struct

    found = set()
    for path, family in (("/proc/net/tcp", socket.AF_INET), ("/proc/net/tcp6", socket.AF_INET6)):
        try:
            lines = read_file(path).splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            local, state = fields[1], fields[3]
            host_hex, port_hex = local.split(":")
            if state != "0A" or int(port_hex, 16) != port:
                continue
            raw = bytes.fromhex(host_hex)
            # The kernel writes each 32-bit word in host (little-endian) order.
            words = b"".join(struct.pack("<I", struct.unpack(">I", raw[i:i + 4])[0]) for i in range(0, len(raw), 4))
            found.add(str(ipaddress.ip_address(words)))
    return found


def assert_rpc_error(code, message, fn, *args):
    """fn(*args) fails with the JSON-RPC error code and exactly that message (a message ending in "..." need only
    start with the text before it)."""
    from .rpc import JSONRPCException
    try:
        fn(*args)
    except JSONRPCException as e:
        ok = e.code == code and (e.message.startswith(message[:-3]) if message.endswith("...") else e.message == message)
        if not ok:
            raise TestFailure("expected error %s %r, got %s %r" % (code, message, e.code, e.message))
        return e
    raise TestFailure("expected error %s %r, the call succeeded" % (code, message))
