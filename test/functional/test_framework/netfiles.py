"""Readers and writers of the node's peers.dat and banlist.dat, written from their byte layout.

Both files: 4 bytes message start, the body, then the double SHA-256 of everything before it.
peers.dat body: uint8 format version, uint8 key size (32), the 32-byte bucket key, int32 nNew, int32 nTried, int32
bucket count XOR 2^30 (plain in format 0), nNew + nTried records of 62 bytes (int32 writer version, uint32 last seen,
uint64 services, 16 address bytes, uint16 port big-endian, 16 source address bytes, int64 last success, int32 tries),
then per bucket an int32 count and that many int32 indexes of new records.
banlist.dat body: CompactSize count, then per entry 16 address bytes, 16 mask bytes, a valid byte, int32 entry
version, int64 creation time, int64 end time, uint8 reason.
"""
import socket
import struct

from .serialize import compact_size, read_compact_size, sha256d

CLIENT_VERSION = 130200
BUCKET_FLAG = 1 << 30


def ip_bytes(ip):
    if ":" in ip:
        return socket.inet_pton(socket.AF_INET6, ip)
    return b"\0" * 10 + b"\xff\xff" + socket.inet_aton(ip)


def ip_text(raw):
    if raw[:12] == b"\0" * 10 + b"\xff\xff":
        return socket.inet_ntoa(raw[12:])
    return socket.inet_ntop(socket.AF_INET6, raw)


class FileError(Exception):
    pass


def open_envelope(data, magic):
    """The body of a file, after checking its checksum and message start."""
    if len(data) < 36:
        raise FileError("file too short")
    if sha256d(data[:-32]) != data[-32:]:
        raise FileError("checksum mismatch")
    if data[:4] != magic:
        raise FileError("foreign message start %s" % data[:4].hex())
    return data[4:-32]


def seal(magic, body):
    return magic + body + sha256d(magic + body)


def pack_record(rec):
    return (struct.pack("<iIQ", CLIENT_VERSION, rec["time"], rec["services"]) + ip_bytes(rec["ip"])
            + struct.pack(">H", rec["port"]) + ip_bytes(rec["source"])
            + struct.pack("<qi", rec.get("last_success", 0), rec.get("tries", 0)))


def unpack_record(data, pos):
    version, seen, services = struct.unpack_from("<iIQ", data, pos)
    ip = ip_text(data[pos + 16:pos + 32])
    port, = struct.unpack_from(">H", data, pos + 32)
    source = ip_text(data[pos + 34:pos + 50])
    last_success, tries = struct.unpack_from("<qi", data, pos + 50)
    return {"version": version, "time": seen, "services": services, "ip": ip, "port": port, "source": source,
            "last_success": last_success, "tries": tries}


def read_peers(data, magic):
    body = open_envelope(data, magic)
    version, key_size = body[0], body[1]
    key = body[2:34]
    n_new, n_tried, n_buckets = struct.unpack_from("<iii", body, 34)
    if version != 0:
        n_buckets ^= BUCKET_FLAG
    pos = 46
    new, tried = [], []
    for _ in range(n_new):
        new.append(unpack_record(body, pos))
        pos += 62
    for _ in range(n_tried):
        tried.append(unpack_record(body, pos))
        pos += 62
    buckets = []
    for _ in range(n_buckets):
        count, = struct.unpack_from("<i", body, pos)
        pos += 4
        buckets.append(list(struct.unpack_from("<%di" % count, body, pos)))
        pos += 4 * count
    if pos != len(body):
        raise FileError("%d bytes left after the bucket lists" % (len(body) - pos))
    return {"version": version, "key_size": key_size, "key": key, "new": new, "tried": tried, "buckets": buckets}


def write_peers(magic, key, new, tried=(), buckets=None, version=1):
    """A peers file; without bucket lists (buckets None) the node places each entry by its source."""
    buckets = buckets or []
    body = bytes([version, 32]) + key + struct.pack("<ii", len(new), len(tried))
    body += struct.pack("<i", len(buckets) ^ (BUCKET_FLAG if version != 0 else 0))
    body += b"".join(pack_record(r) for r in list(new) + list(tried))
    for bucket in buckets:
        body += struct.pack("<i", len(bucket)) + b"".join(struct.pack("<i", i) for i in bucket)
    return seal(magic, body)


def prefix_mask(ip, bits):
    """The 16 mask bytes of a prefix of an IPv4 (bits of 32) or IPv6 address."""
    if ":" not in ip:
        bits += 96
    value = ((1 << 128) - 1) ^ ((1 << (128 - bits)) - 1)
    return value.to_bytes(16, "big")


def read_banlist(data, magic):
    body = open_envelope(data, magic)
    count, pos = read_compact_size(body, 0)
    entries = []
    for _ in range(count):
        base, mask, valid = body[pos:pos + 16], body[pos + 16:pos + 32], body[pos + 32]
        version, created, until, reason = struct.unpack_from("<iqqB", body, pos + 33)
        entries.append({"base": ip_text(base), "mask": mask, "valid": valid, "version": version,
                        "created": created, "until": until, "reason": reason})
        pos += 54
    if pos != len(body):
        raise FileError("%d bytes left after the entries" % (len(body) - pos))
    return entries


def write_banlist(magic, entries):
    """entries: dicts of base (address text), bits (prefix length), created, until, reason."""
    body = compact_size(len(entries))
    for e in entries:
        mask = prefix_mask(e["base"], e["bits"])
        base = bytes(a & b for a, b in zip(ip_bytes(e["base"]), mask))
        body += base + mask + b"\x01" + struct.pack("<iqqB", 1, e["created"], e["until"], e["reason"])
    return seal(magic, body)
