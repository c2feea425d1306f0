# An independent model of the address classification, on Python's ipaddress ranges. Reads one
# address per line (IPv4, IPv6 or a 16-character onion name) and prints
#   <predicate flags> <valid> <routable> <network> <group hex> <hash> <text>
# The flags are 0/1 for IsIPv4 IsIPv6 IsTor IsRFC1918 IsRFC2544 IsRFC3927 IsRFC6598 IsRFC5737
# IsRFC3849 IsRFC3964 IsRFC6052 IsRFC4380 IsRFC4862 IsRFC4193 IsRFC6145 IsRFC4843 IsLocal
# IsMulticast; the hash is the first 8 bytes of SHA-256d of the 16 bytes, little-endian, in decimal;
# the text is Python's compressed form, or "-" where the system formatter may print an embedded
# IPv4 address instead.
import base64
import hashlib
import ipaddress
import sys

MAPPED = ipaddress.ip_network("::ffff:0:0/96")


def to16(text):
    if text.endswith(".onion"):
        return bytes.fromhex("fd87d87eeb43") + base64.b32decode(text[:-6].upper())
    addr = ipaddress.ip_address(text)
    if addr.version == 4:
        return bytes(10) + b"\xff\xff" + addr.packed
    return addr.packed


def in6(b, *nets):
    addr = ipaddress.IPv6Address(b)
    return any(addr in ipaddress.ip_network(n) for n in nets)


def in4(b, *nets):
    if not in6(b, str(MAPPED)):
        return False
    addr = ipaddress.IPv4Address(b[12:])
    return any(addr in ipaddress.ip_network(n) for n in nets)


def classify(b):
    f = {}
    f["ipv4"] = in6(b, "::ffff:0:0/96")
    f["tor"] = in6(b, "fd87:d87e:eb43::/48")
    f["ipv6"] = not f["ipv4"] and not f["tor"]
    f["1918"] = in4(b, "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16")
    f["2544"] = in4(b, "198.18.0.0/15")
    f["3927"] = in4(b, "169.254.0.0/16")
    f["6598"] = in4(b, "100.64.0.0/10")
    f["5737"] = in4(b, "192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24")
    f["3849"] = in6(b, "2001:db8::/32")
    f["3964"] = in6(b, "2002::/16")
    f["6052"] = in6(b, "64:ff9b::/96")
    f["4380"] = in6(b, "2001::/32")
    f["4862"] = in6(b, "fe80::/64")
    f["4193"] = in6(b, "fc00::/7")
    f["6145"] = in6(b, "::ffff:0:0:0/96")
    f["4843"] = in6(b, "2001:10::/28")
    f["local"] = in4(b, "127.0.0.0/8", "0.0.0.0/8") or ipaddress.IPv6Address(b) == ipaddress.IPv6Address("::1")
    f["multicast"] = in4(b, "224.0.0.0/4") or in6(b, "ff00::/8")
    return f


ORDER = ["ipv4", "ipv6", "tor", "1918", "2544", "3927", "6598", "5737", "3849", "3964", "6052", "4380", "4862",
         "4193", "6145", "4843", "local", "multicast"]


def is_valid(b, f):
    if b[:9] == bytes(7) + b"\xff\xff":
        return False
    if b == bytes(16) or f["3849"]:
        return False
    if f["ipv4"] and b[12:] in (bytes(4), b"\xff" * 4):
        return False
    return True


def is_routable(b, f):
    return is_valid(b, f) and not (f["1918"] or f["2544"] or f["3927"] or f["4862"] or f["6598"] or f["5737"] or
                                   (f["4193"] and not f["tor"]) or f["4843"] or f["local"])


def group(b, f, routable):
    # The class byte, whole bytes of the prefix, then a partial byte with its low bits set.
    def prefix(cls, start, bits):
        out = bytes([cls]) + b[start:start + bits // 8]
        if bits % 8:
            out += bytes([b[start + bits // 8] | ((1 << (8 - bits % 8)) - 1)])
        return out
    if not routable:
        return b"\x00"
    if f["ipv4"] or f["6145"] or f["6052"]:
        return prefix(1, 12, 16)
    if f["3964"]:
        return prefix(1, 2, 16)
    if f["4380"]:
        return bytes([1, b[12] ^ 0xFF, b[13] ^ 0xFF])
    if f["tor"]:
        return prefix(3, 6, 4)
    if b[:4] == bytes.fromhex("20010470"):
        return prefix(2, 0, 36)
    return prefix(2, 0, 32)


def main():
    for line in sys.stdin:
        text = line.strip()
        if not text:
            continue
        b = to16(text)
        f = classify(b)
        valid = is_valid(b, f)
        routable = is_routable(b, f)
        network = 0 if not routable else 1 if f["ipv4"] else 3 if f["tor"] else 2
        digest = hashlib.sha256(hashlib.sha256(b).digest()).digest()
        if f["tor"]:
            shown = base64.b32encode(b[6:]).decode().lower() + ".onion"
        elif f["ipv4"]:
            shown = str(ipaddress.IPv4Address(b[12:]))
        elif b[:12] == bytes(12) and int.from_bytes(b[12:], "big") > 1:
            shown = "-"
        else:
            shown = ipaddress.IPv6Address(b).compressed
        print("%s %d %d %d %s %d %s" % ("".join("1" if f[k] else "0" for k in ORDER), valid, routable, network,
                                        group(b, f, routable).hex(), int.from_bytes(digest[:8], "little"), shown))


if __name__ == "__main__":
    main()
