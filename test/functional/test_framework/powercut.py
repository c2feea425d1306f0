"""Power cuts rebuilt from a recorded run: the log of test/tools/writerecorder.c (every write, size change, sync and
name change under a data directory, and every socket write, in order) replayed once, with the data directory
materialised as a power cut after chosen operations could leave it.

What survives a cut:
- a file's bytes and size are those of its last fsync or fdatasync (or of the write itself on a descriptor opened
  with O_SYNC or O_DSYNC); whatever was written or truncated since is lost;
- names (files or directories created, renamed, linked or removed) follow one of two models, both allowed by POSIX:
  "kept", every name change up to the cut survived; "lost", each directory is as at its own last sync (a file whose
  name is lost is gone, a rename lost leaves the old name, a directory whose name is lost takes its tree along).
- sync() and syncfs() make everything durable.

A file's contents are kept as a map of immutable 4 KiB pages, so that a sync shares the pages with the live copy
(copy on write) instead of copying the file: replaying a run with thousands of syncs of a growing file stays cheap.

Reply records are the bytes the node wrote to a socket (its RPC answers): reply_ids() tells which JSON-RPC ids had
been answered before a cut, so that a test can check what the state must still hold.
"""
import json
import os
import re
import struct

PAGE = 4096
HEAD = struct.Struct("<IiiiqqIIII")

(OP_OPEN, OP_WRITE, OP_TRUNCATE, OP_ALLOCATE, OP_FSYNC, OP_FDATASYNC, OP_RANGESYNC, OP_SYNCALL, OP_RENAME, OP_UNLINK,
 OP_LINK, OP_MKDIR, OP_RMDIR, OP_CLOSE, OP_DUP, OP_MMAP, OP_MSYNC, OP_REPLY, OP_UNSUPPORTED) = range(1, 20)
OP_NAMES = {v: k[3:].lower() for k, v in globals().items() if k.startswith("OP_") and isinstance(v, int)}
SYNC_OPS = (OP_FSYNC, OP_FDATASYNC, OP_SYNCALL)
NAME_OPS = (OP_RENAME, OP_UNLINK, OP_LINK, OP_MKDIR, OP_RMDIR)
MODELS = ("kept", "lost")

O_TRUNC = os.O_TRUNC
O_DSYNC = os.O_DSYNC
RENAME_EXCHANGE = 2
FALLOC_FL_KEEP_SIZE = 1
FALLOC_FL_PUNCH_HOLE = 2
FALLOC_FL_ZERO_RANGE = 0x10


class Record:
    __slots__ = ("index", "op", "fd", "fd2", "flags", "a", "b", "path", "path2", "data")

    def __str__(self):
        parts = ["#%d %s" % (self.index, OP_NAMES.get(self.op, self.op))]
        if self.fd >= 0:
            parts.append("fd=%d" % self.fd)
        if self.path:
            parts.append(self.path)
        if self.path2 is not None:
            parts.append("-> %s" % self.path2)
        if self.op == OP_WRITE:
            parts.append("at %d, %d bytes" % (self.a, len(self.data)))
        return " ".join(parts)


def read_log(path):
    with open(path, "rb") as f:
        raw = f.read()
    records = []
    pos = 0
    while pos + HEAD.size <= len(raw):
        op, fd, fd2, flags, a, b, plen, p2len, dlen, _ = HEAD.unpack_from(raw, pos)
        pos += HEAD.size
        r = Record()
        r.index = len(records)
        r.op, r.fd, r.fd2, r.flags, r.a, r.b = op, fd, fd2, flags, a, b
        r.path = raw[pos:pos + plen].decode("utf-8", "surrogateescape")
        pos += plen
        r.path2 = raw[pos:pos + p2len].decode("utf-8", "surrogateescape") if p2len or op in (OP_RENAME, OP_LINK) \
            else None
        pos += p2len
        r.data = raw[pos:pos + dlen]
        pos += dlen
        records.append(r)
    if pos != len(raw):
        raise ValueError("%s: a record cut short at byte %d" % (path, pos))
    return records


class File:
    """A file's live contents and those of its last sync, as page maps that share unchanged pages."""

    kind = "file"

    def __init__(self, data=b""):
        self.pages = {i // PAGE: bytes(data[i:i + PAGE]) for i in range(0, len(data), PAGE)}
        self.size = len(data)
        self.synced = (dict(self.pages), self.size)
        self.mapped = False

    def write(self, offset, data):
        pos = 0
        while pos < len(data):
            page, within = divmod(offset + pos, PAGE)
            n = min(PAGE - within, len(data) - pos)
            chunk = data[pos:pos + n]
            if within == 0 and n == PAGE:
                self.pages[page] = chunk
            else:
                old = self.pages.get(page, b"")
                if len(old) < within:
                    old += bytes(within - len(old))
                self.pages[page] = old[:within] + chunk + old[within + n:]
            pos += n
        self.size = max(self.size, offset + len(data))

    def truncate(self, length):
        last = (length + PAGE - 1) // PAGE
        for page in [p for p in self.pages if p >= last]:
            del self.pages[page]
        if length % PAGE and last - 1 in self.pages:
            self.pages[last - 1] = self.pages[last - 1][:length % PAGE]
        self.size = length

    def allocate(self, mode, offset, length):
        if mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE):
            end = min(offset + length, self.size) if mode & FALLOC_FL_KEEP_SIZE else offset + length
            if end > offset:
                self.write(offset, bytes(end - offset))
        elif not mode & FALLOC_FL_KEEP_SIZE:
            self.size = max(self.size, offset + length)

    def sync(self):
        self.synced = (dict(self.pages), self.size)

    @staticmethod
    def contents(pages, size):
        out = bytearray(size)
        for page, data in pages.items():
            start = page * PAGE
            if start < size:
                piece = data[:size - start]
                out[start:start + len(piece)] = piece
        return bytes(out)

    def durable(self):
        return self.contents(*self.synced)

    def live(self):
        return self.contents(self.pages, self.size)


class Directory:
    kind = "dir"

    def __init__(self):
        self.entries = {}
        self.synced = {}

    def sync(self):
        self.synced = dict(self.entries)


class CrashReplay:
    """Replays a recorded run over the data directory as it was before the run."""

    def __init__(self, root, initial):
        self.root_path = os.path.normpath(root)
        self.root = initial
        self.fds = {}
        self.inodes = []
        self.notes = []
        self._collect(initial)

    @classmethod
    def from_directory(cls, root):
        """The directory as it is now, taken as durable (the test wrote it before the recorded run)."""
        def load(path):
            if os.path.isdir(path):
                d = Directory()
                for name in sorted(os.listdir(path)):
                    d.entries[name] = load(os.path.join(path, name))
                d.sync()
                return d
            with open(path, "rb") as f:
                return File(f.read())
        return cls(root, load(root))

    def _collect(self, node):
        self.inodes.append(node)
        if node.kind == "dir":
            for child in node.entries.values():
                self._collect(child)

    def _split(self, path):
        if path == self.root_path:
            return None, None
        if not path.startswith(self.root_path + "/"):
            raise ValueError("path %r outside the recorded directory %s" % (path, self.root_path))
        parts = path[len(self.root_path) + 1:].split("/")
        d = self.root
        for part in parts[:-1]:
            d = d.entries[part]
        return d, parts[-1]

    def _lookup(self, path):
        parent, name = self._split(path)
        return self.root if parent is None else parent.entries.get(name)

    def _fd(self, r):
        try:
            return self.fds[r.fd]
        except KeyError:
            raise ValueError("%s: on a descriptor the log never opened" % r) from None

    def apply(self, r):
        op = r.op
        if op == OP_OPEN:
            node = self._lookup(r.path)
            if node is None:
                parent, name = self._split(r.path)
                node = parent.entries[name] = File()
                self.inodes.append(node)
            elif node.kind == "file" and r.a & O_TRUNC:
                node.truncate(0)
            self.fds[r.fd] = (node, r.a)
        elif op == OP_WRITE:
            node, flags = self._fd(r)
            node.write(r.a, r.data)
            if flags & O_DSYNC:
                node.sync()
        elif op == OP_TRUNCATE:
            node = self._fd(r)[0] if r.fd >= 0 else self._lookup(r.path)
            node.truncate(r.a)
        elif op == OP_ALLOCATE:
            self._fd(r)[0].allocate(r.flags, r.a, r.b)
        elif op in (OP_FSYNC, OP_FDATASYNC):
            self._fd(r)[0].sync()
        elif op == OP_SYNCALL:
            for node in self.inodes:
                node.sync()
        elif op == OP_RENAME:
            self._rename(r)
        elif op in (OP_UNLINK, OP_RMDIR):
            parent, name = self._split(r.path)
            del parent.entries[name]
        elif op == OP_LINK:
            node = self._lookup(r.path)
            parent, name = self._split(r.path2)
            parent.entries[name] = node
        elif op == OP_MKDIR:
            parent, name = self._split(r.path)
            node = parent.entries[name] = Directory()
            self.inodes.append(node)
        elif op == OP_CLOSE:
            self.fds.pop(r.fd, None)
        elif op == OP_DUP:
            self.fds[r.fd2] = self._fd(r)
        elif op == OP_MMAP:
            node = self._fd(r)[0]
            if not node.mapped:
                node.mapped = True
                self.notes.append("%s: a shared writable mapping, whose stores the log cannot hold" % r)
        elif op == OP_UNSUPPORTED:
            raise ValueError("the recorder could not follow %s" % r)

    def _rename(self, r):
        if not r.path or not r.path2:
            raise ValueError("%s: a rename across the recorded directory's edge" % r)
        src_parent, src_name = self._split(r.path)
        dst_parent, dst_name = self._split(r.path2)
        node = src_parent.entries[src_name]
        if r.flags & RENAME_EXCHANGE:
            src_parent.entries[src_name] = dst_parent.entries[dst_name]
        else:
            del src_parent.entries[src_name]
        dst_parent.entries[dst_name] = node

    def states(self, records, cuts, outdir, models=MODELS):
        """Applies the records in order and yields (cut point, model, directory) as it writes, for each cut point
        (the number of records applied), one state a model under outdir; the directories are left to the caller."""
        applied = 0
        for point in sorted(set(cuts)):
            while applied < point:
                self.apply(records[applied])
                applied += 1
            for model in models:
                path = os.path.join(outdir, "cut%06d-%s" % (point, model))
                self.materialise(path, model)
                yield point, model, path

    def materialise(self, dest, model):
        """Writes the directory as a power cut now leaves it under the naming model to dest (which must not exist)."""
        def emit(d, path):
            os.makedirs(path)
            entries = d.entries if model == "kept" else d.synced
            for name, node in entries.items():
                target = os.path.join(path, name)
                if node.kind == "dir":
                    emit(node, target)
                else:
                    with open(target, "wb") as f:
                        f.write(node.durable())
        emit(self.root, dest)


def sync_points(records):
    """The cut points (a cut after record i is point i + 1) right after each sync and name change."""
    return [r.index + 1 for r in records if r.op in SYNC_OPS or r.op in NAME_OPS]


_REPLY_ID = re.compile(rb'"id"\s*:\s*(\d+)\s*}\s*$')


def reply_points(records):
    """{JSON-RPC id: the cut point from which its answer may have reached the client} for every answer in the log.
    The recorder logs an answer's bytes before they leave, so a cut at or after the point may follow the answer."""
    seen = {}
    for r in records:
        if r.op != OP_REPLY:
            continue
        # The body is a JSON object ending in its id; the headers may come in the same write or before it.
        body = r.data.rstrip()
        m = _REPLY_ID.search(body)
        if m is None:
            continue
        start = body.rfind(b'{"result"')
        if start < 0:
            start = body.find(b"{")
        try:
            obj = json.loads(body[start:])
        except ValueError:
            continue
        seen.setdefault(int(m.group(1)), (r.index + 1, obj))
    return seen
