#!/usr/bin/env python3
"""The write recorder and the crash-state builder end to end: a child process under the recorder runs a table of
file operations (plain calls, the 64-bit and vectored writes, a descriptor made by fcntl, glibc stdio streams,
renames, removals, directory syncs), writing a mark to a socket after each step; the directory rebuilt at each mark
must be what a power cut there could leave under each naming model.

usage: writerecorder_check.py <writerecorder.so> <scratch dir>
"""
import os
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(TOOLS, "..", "functional"))
from test_framework.powercut import OP_REPLY, CrashReplay, read_log  # noqa: E402

# Each step's code runs in the child (R is the recorded directory; fd, dfd and f carry over) and is followed by a
# mark; then the expected files under each model, {relative path: bytes}, directories left out.
STEPS = [
    ("fd = os.open(R + '/a', os.O_WRONLY | os.O_CREAT, 0o644); os.write(fd, b'hello')",
     {"old": b"old", "a": b""}, {"old": b"old"}),
    ("os.fsync(fd)",
     {"old": b"old", "a": b"hello"}, {"old": b"old"}),
    ("dfd = os.open(R, os.O_RDONLY); os.fsync(dfd)",
     {"old": b"old", "a": b"hello"}, {"old": b"old", "a": b"hello"}),
    ("os.write(fd, b' world')",
     {"old": b"old", "a": b"hello"}, {"old": b"old", "a": b"hello"}),
    ("os.ftruncate(fd, 2); os.fsync(fd)",
     {"old": b"old", "a": b"he"}, {"old": b"old", "a": b"he"}),
    ("os.rename(R + '/a', R + '/b')",
     {"old": b"old", "b": b"he"}, {"old": b"old", "a": b"he"}),
    ("os.fsync(dfd)",
     {"old": b"old", "b": b"he"}, {"old": b"old", "b": b"he"}),
    # stdio: the stream's bytes reach the file through the recorder's own write.
    ("f = libc.fopen((R + '/sub/s').encode(), b'w'); libc.fwrite(b'stdio data', 1, 10, f); libc.fflush(f)",
     {"old": b"old", "b": b"he", "sub/s": b""}, {"old": b"old", "b": b"he"}),
    ("os.fsync(libc.fileno(f)); sfd = os.open(R + '/sub', os.O_RDONLY); os.fsync(sfd); libc.fclose(f)",
     {"old": b"old", "b": b"he", "sub/s": b"stdio data"}, {"old": b"old", "b": b"he", "sub/s": b"stdio data"}),
    ("g = libc.fopen((R + '/sub/s').encode(), b'a'); libc.fwrite(b'+more', 1, 5, g); libc.fclose(g);"
     "h = libc.fopen((R + '/sub/s').encode(), b'r+'); os.fdatasync(libc.fileno(h)); libc.fclose(h)",
     {"old": b"old", "b": b"he", "sub/s": b"stdio data+more"},
     {"old": b"old", "b": b"he", "sub/s": b"stdio data+more"}),
    ("os.pwrite(fd, b'XY', 4); os.fdatasync(fd)",
     {"old": b"old", "b": b"he\0\0XY", "sub/s": b"stdio data+more"},
     {"old": b"old", "b": b"he\0\0XY", "sub/s": b"stdio data+more"}),
    # os.dup takes its descriptor from fcntl(F_DUPFD_CLOEXEC); writev appends at the descriptor's position.
    ("fd2 = os.dup(fd); os.lseek(fd2, 0, 2); os.writev(fd2, [b'1', b'2']); os.fsync(fd2); os.close(fd2)",
     {"old": b"old", "b": b"he\0\0XY12", "sub/s": b"stdio data+more"},
     {"old": b"old", "b": b"he\0\0XY12", "sub/s": b"stdio data+more"}),
    ("os.unlink(R + '/old')",
     {"b": b"he\0\0XY12", "sub/s": b"stdio data+more"},
     {"old": b"old", "b": b"he\0\0XY12", "sub/s": b"stdio data+more"}),
    ("os.mkdir(R + '/n'); n = os.open(R + '/n/f', os.O_WRONLY | os.O_CREAT, 0o644); os.write(n, b'new');"
     "os.fsync(n); nd = os.open(R + '/n', os.O_RDONLY); os.fsync(nd)",
     {"b": b"he\0\0XY12", "sub/s": b"stdio data+more", "n/f": b"new"},
     {"old": b"old", "b": b"he\0\0XY12", "sub/s": b"stdio data+more"}),
    # A write on a descriptor opened with O_DSYNC is durable at once; sync() makes every name durable.
    ("d = os.open(R + '/n/f', os.O_WRONLY | os.O_DSYNC); os.write(d, b'NEW'); os.sync()",
     {"b": b"he\0\0XY12", "sub/s": b"stdio data+more", "n/f": b"NEW"},
     {"b": b"he\0\0XY12", "sub/s": b"stdio data+more", "n/f": b"NEW"}),
]

CHILD = """
import ctypes, os, socket, sys
R = sys.argv[1]
libc = ctypes.CDLL(None)
libc.fopen.restype = ctypes.c_void_p
libc.fopen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
for name in ("fwrite",):
    getattr(libc, name).argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p]
for name in ("fflush", "fclose", "fileno"):
    getattr(libc, name).argtypes = [ctypes.c_void_p]
mark, _ = socket.socketpair()
"""


def files(path):
    found = {}
    for root, _, names in os.walk(path):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                found[os.path.relpath(os.path.join(root, name), path)] = f.read()
    return found


def main(recorder, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    root = os.path.realpath(os.path.join(scratch, "root"))
    os.makedirs(os.path.join(root, "sub"))
    with open(os.path.join(root, "old"), "wb") as f:
        f.write(b"old")
    initial = CrashReplay.from_directory(root)
    log = os.path.join(scratch, "record.log")
    script = CHILD + "".join("%s\nmark.send(b'step %d')\n" % (code, i) for i, (code, _, _) in enumerate(STEPS))
    env = dict(os.environ, LD_PRELOAD=os.path.abspath(recorder), CORVANE_RECORD_DIR=root, CORVANE_RECORD_LOG=log)
    subprocess.run([sys.executable, "-c", script, root], env=env, check=True)

    records = read_log(log)
    marks = [r.index + 1 for r in records if r.op == OP_REPLY and r.data.startswith(b"step ")]
    assert len(marks) == len(STEPS), "%d marks in the log for %d steps" % (len(marks), len(STEPS))
    failures = []
    expected = {point: step for point, step in zip(marks, STEPS)}
    for point, model, dest in initial.states(records, marks, scratch):
        code, kept, lost = expected[point]
        got = files(dest)
        want = kept if model == "kept" else lost
        if got != want:
            failures.append("step %d (%s), names %s: got %r, want %r" % (marks.index(point), code, model, got, want))
    for f in failures:
        print("FAIL " + f)
    if failures:
        sys.exit(1)
    shutil.rmtree(scratch)
    print("writerecorder: %d steps, %d records, both models as expected" % (len(STEPS), len(records)))


if __name__ == "__main__":
    main(*sys.argv[1:])
