"""A ZeroMQ subscriber of the node's publishers, written from the message format with Debian's python3-zmq.

Every message has three frames: topic (ASCII), body, and the notifier's message counter as a little-endian uint32.
The hashes are worked out here, independently of the node: a block header (the first 80 bytes of a raw block)
hashes with double SHA-256 when its version is above 6, with scrypt (N=1024, r=1, p=1, the header as password and
salt) otherwise; a transaction id is the double SHA-256 of the raw transaction. Hashes are given as they are shown
in hexadecimal (bytes reversed).

Run as a script, it connects to the endpoint (which must have a publisher bound), prints "ready" once its
subscription can have reached the publisher, then one JSON object a line for every message until it has seen the given number or the time is up:
    /usr/bin/python3 zmqsub.py tcp://127.0.0.1:PORT COUNT [TIMEOUT]
"""
import hashlib
import json
import struct
import sys
import time

import zmq  # Debian's python3-zmq, present for /usr/bin/python3

HEADER_SIZE = 80
# A subscription travels to the publisher with the connection's handshake, and the publisher's I/O thread takes it
# in a moment later; messages published before that are not delivered. On the loopback interface this takes well
# under this time.
SUBSCRIPTION_SETTLE_S = 0.2


def sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def header_hash(header):
    """The block hash of an 80-byte header, as shown in hexadecimal."""
    version, = struct.unpack_from("<i", header, 0)
    if version > 6:
        digest = sha256d(header)
    else:
        digest = hashlib.scrypt(header, salt=header, n=1024, r=1, p=1, dklen=32)
    return digest[::-1].hex()


def describe(frames):
    """A dict of one received message: its frame count, topic, body, counter and the hash worked out here."""
    msg = {"frames": len(frames)}
    if len(frames) != 3:
        msg["raw"] = [f.hex() for f in frames]
        return msg
    topic, body, seq = frames
    msg["topic"] = topic.decode("ascii", "replace")
    msg["body"] = body.hex()
    msg["seqlen"] = len(seq)
    msg["seq"] = struct.unpack("<I", seq)[0] if len(seq) == 4 else None
    if msg["topic"] == "rawblock" and len(body) >= HEADER_SIZE:
        msg["hash"] = header_hash(body[:HEADER_SIZE])
    elif msg["topic"] == "rawtx":
        msg["hash"] = sha256d(body)[::-1].hex()
    elif msg["topic"] in ("hashblock", "hashtx"):
        msg["hash"] = body.hex()
    return msg


class Subscriber:
    """A SUB socket subscribed to every topic of one endpoint."""

    def __init__(self, endpoint, context=None):
        self.context = context or zmq.Context.instance()
        self.socket = self.context.socket(zmq.SUB)
        self.socket.setsockopt(zmq.LINGER, 0)
        # A publisher that binds after the connect is found within this many milliseconds.
        self.socket.setsockopt(zmq.RECONNECT_IVL, 10)
        self.socket.setsockopt(zmq.SUBSCRIBE, b"")
        self.monitor = self.socket.get_monitor_socket(zmq.EVENT_HANDSHAKE_SUCCEEDED)
        self.socket.connect(endpoint)

    def wait_connected(self, timeout):
        """Waits until the connection to the publisher stands (True), or timeout seconds (False); then leaves the
        subscription, sent with the handshake, a moment to be taken in by the publisher."""
        from zmq.utils.monitor import recv_monitor_message

        if not self.monitor.poll(int(timeout * 1000)):
            return False
        recv_monitor_message(self.monitor)
        time.sleep(SUBSCRIPTION_SETTLE_S)
        return True

    def receive(self, timeout):
        """The next message as a dict (see describe), or None when none comes within timeout seconds."""
        if not self.socket.poll(int(timeout * 1000)):
            return None
        return describe(self.socket.recv_multipart())

    def receive_all(self, count, timeout):
        """Up to count messages, waiting at most timeout seconds in all."""
        deadline = time.time() + timeout
        messages = []
        while len(messages) < count:
            left = deadline - time.time()
            if left <= 0:
                break
            msg = self.receive(left)
            if msg is None:
                break
            messages.append(msg)
        return messages

    def close(self):
        self.socket.disable_monitor()
        self.monitor.close()
        self.socket.close()


def main(argv):
    endpoint, count = argv[1], int(argv[2])
    timeout = float(argv[3]) if len(argv) > 3 else 60.0
    sub = Subscriber(endpoint)
    if not sub.wait_connected(timeout):
        print("no publisher at %s" % endpoint, flush=True)
        return 1
    print("ready", flush=True)
    deadline = time.time() + timeout
    for _ in range(count):
        msg = sub.receive(max(deadline - time.time(), 0))
        if msg is None:
            break
        print(json.dumps(msg, sort_keys=True), flush=True)
    sub.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
