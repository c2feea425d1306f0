"""A cursor over one serialized record, shared by the readers of the node's files (storage_reader.py and
wallet_reader.py). Integers are little-endian; a read past the end raises ValueError."""
import struct


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError('short record')
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def rest(self):
        return self.take(len(self.data) - self.pos)

    def done(self):
        return self.pos == len(self.data)

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack('<I', self.take(4))[0]

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def u64(self):
        return struct.unpack('<Q', self.take(8))[0]

    def i64(self):
        return struct.unpack('<q', self.take(8))[0]

    def varint(self):
        # Base-128 digits, most significant first; every continued digit is one less than written.
        n = 0
        while True:
            b = self.u8()
            n = (n << 7) | (b & 0x7f)
            if not b & 0x80:
                return n
            n += 1

    def compact_size(self):
        b = self.u8()
        if b < 253:
            return b
        if b == 253:
            return struct.unpack('<H', self.take(2))[0]
        if b == 254:
            return self.u32()
        return self.u64()

    def bytes_(self):
        return self.take(self.compact_size())

    def string(self):
        return self.bytes_().decode('latin-1')

    def hash32(self):
        return self.take(32).hex()

    def hash20(self):
        return self.take(20).hex()

    def string_map(self):
        return {self.string(): self.string() for _ in range(self.compact_size())}
