"""A raw peer of the test's own: the message framing and the handful of messages the network tests need,
written from the wire format, over plain sockets.

Message: 4 bytes message start, 12 bytes command padded with NULs, uint32 payload size, the first 4 bytes of
SHA-256d of the payload, then the payload. All integers little-endian, except ports (big-endian).
"""
import random
import socket
import struct
import time

from .serialize import compact_size, read_compact_size, sha256d
from .util import TestFailure, wait_until

REGTEST_MAGIC = bytes.fromhex("70352206")
PROTOCOL_VERSION = 70015
NODE_NETWORK = 1
HEADER_SIZE = 24


def frame(command, payload=b"", magic=REGTEST_MAGIC):
    """One whole message: header and payload."""
    cmd = command.encode() if isinstance(command, str) else command
    header = magic + cmd.ljust(12, b"\0")[:12] + struct.pack("<I", len(payload)) + sha256d(payload)[:4]
    return header + payload


def ipv6_form(ip):
    """The 16-byte form of an IPv4 (mapped) or IPv6 address text."""
    if ":" in ip:
        return socket.inet_pton(socket.AF_INET6, ip)
    return b"\0" * 10 + b"\xff\xff" + socket.inet_aton(ip)


def net_address(ip="0.0.0.0", port=0, services=0):
    """The 26-byte address of a version message (no time)."""
    addr = b"\0" * 16 if ip == "0.0.0.0" else ipv6_form(ip)
    return struct.pack("<Q", services) + addr + struct.pack(">H", port)


def version_payload(nonce=None, start_height=0, user_agent=b"/raw-test-peer:0.1/", version=PROTOCOL_VERSION,
                    services=NODE_NETWORK, relay=True):
    nonce = random.getrandbits(64) if nonce is None else nonce
    return (struct.pack("<iQq", version, services, int(time.time())) + net_address() + net_address()
            + struct.pack("<Q", nonce) + compact_size(len(user_agent)) + user_agent
            + struct.pack("<i", start_height) + (b"\x01" if relay else b"\x00"))


def parse_version(payload):
    version, services, timestamp = struct.unpack_from("<iQq", payload, 0)
    pos = 20
    addr_recv = payload[pos:pos + 26]
    addr_from = payload[pos + 26:pos + 52]
    pos += 52
    nonce, = struct.unpack_from("<Q", payload, pos)
    pos += 8
    length, pos = read_compact_size(payload, pos)
    user_agent = payload[pos:pos + length]
    pos += length
    start_height, = struct.unpack_from("<i", payload, pos)
    relay = payload[pos + 4] if len(payload) > pos + 4 else None
    return {"version": version, "services": services, "time": timestamp, "addr_recv": addr_recv,
            "addr_from": addr_from, "nonce": nonce, "user_agent": user_agent, "start_height": start_height,
            "relay": relay, "size": len(payload)}


class MessageReader:
    """Cuts a byte stream into (magic, command, payload, checksum_ok) tuples."""

    def __init__(self):
        self.buf = b""

    def feed(self, data):
        self.buf += data
        out = []
        while len(self.buf) >= HEADER_SIZE:
            magic = self.buf[:4]
            command = self.buf[4:16].rstrip(b"\0").decode(errors="replace")
            size, = struct.unpack_from("<I", self.buf, 16)
            if len(self.buf) < HEADER_SIZE + size:
                break
            payload = self.buf[HEADER_SIZE:HEADER_SIZE + size]
            checksum_ok = self.buf[20:24] == sha256d(payload)[:4]
            out.append((magic, command, payload, checksum_ok))
            self.buf = self.buf[HEADER_SIZE + size:]
        return out


class RawPeer:
    """One TCP connection speaking the framing by hand."""

    def __init__(self, host, port, timeout=10, magic=REGTEST_MAGIC, sock=None):
        self.magic = magic
        self.sock = sock or socket.create_connection((host, port), timeout=timeout)
        self.sock.settimeout(timeout)
        self.reader = MessageReader()
        self.received = []
        self.closed = False

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, command, payload=b""):
        self.send_raw(frame(command, payload, self.magic))

    def poll(self, timeout=0.1):
        """Reads what has arrived; sets closed when the node closed the connection."""
        if self.closed:
            return
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        except (ConnectionResetError, BrokenPipeError):
            self.closed = True
            return
        if not data:
            self.closed = True
            return
        self.received.extend(self.reader.feed(data))

    def wait_for(self, command, timeout=30):
        """The payload of the first message of the command not yet taken."""
        def have():
            self.poll()
            return any(m[1] == command for m in self.received) or self.closed
        wait_until(have, timeout=timeout, what="message %r" % command)
        for i, m in enumerate(self.received):
            if m[1] == command:
                del self.received[i]
                if not m[3]:
                    raise TestFailure("message %r arrived with a bad checksum" % command)
                return m[2]
        raise TestFailure("connection closed while waiting for %r" % command)

    def wait_closed(self, timeout=30):
        def gone():
            self.poll()
            return self.closed
        wait_until(gone, timeout=timeout, what="the node to close the connection")

    def handshake(self, nonce=None, timeout=30):
        """Sends version, answers the node's version with verack, waits for the node's verack."""
        self.send("version", version_payload(nonce=nonce))
        their_version = parse_version(self.wait_for("version", timeout))
        self.send("verack")
        self.wait_for("verack", timeout)
        return their_version

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
        self.closed = True


class RawListener:
    """A listening socket that answers each connecting node with the handshake (for outbound tests)."""

    def __init__(self, host, port, magic=REGTEST_MAGIC):
        self.magic = magic
        self.sock = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((host, port))
        self.sock.listen(16)
        self.sock.settimeout(0.1)
        self.peers = []

    def accept_pending(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                return
            self.peers.append(RawPeer(None, None, magic=self.magic, sock=conn))

    def serve(self):
        """Accepts new connections and answers any version received with version and verack."""
        self.accept_pending()
        for peer in self.peers:
            peer.poll(0.01)
            for i, m in enumerate(list(peer.received)):
                if m[1] == "version":
                    peer.received.remove(m)
                    peer.send("version", version_payload())
                    peer.send("verack")
                    peer.version = parse_version(m[2])

    def close(self):
        for peer in self.peers:
            peer.close()
        self.sock.close()
