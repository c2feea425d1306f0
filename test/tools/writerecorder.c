/* A write recorder for power-loss tests, loaded into corvaned with LD_PRELOAD.
 *
 * Every call that changes a file or a name under one directory (CORVANE_RECORD_DIR) is written, in the order the
 * calls took effect, to a log file (CORVANE_RECORD_LOG), with the bytes of every write; so are the syncs, and every
 * write to a socket (the RPC answers, as "reply" events), so that a test can rebuild the directory as a power cut
 * after any of these calls could leave it (test/functional/test_framework/powercut.py reads the log).
 *
 * One mutex is held across each recorded call and its log record: the node is multi-threaded, and a record must
 * never claim an order the kernel did not see (a write logged after a sync that it actually preceded would make
 * the test call data lost that a power cut keeps). The log is written with the real calls, found with
 * dlsym(RTLD_NEXT), and so never records itself.
 *
 * glibc's stdio writes through internal calls that LD_PRELOAD cannot see: a stream opened on a recorded file is
 * therefore made with fopencookie over the file's descriptor, whose write goes through write() below. fileno() of
 * such a stream answers the descriptor, as C++ file streams rely on.
 *
 * Log record: a header of little-endian fields (see struct record_head), then path, path2 and data bytes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Kept in step with powercut.py. */
enum op {
    OP_OPEN = 1,        /* fd, a = flags, path */
    OP_WRITE = 2,       /* fd, a = offset, data */
    OP_TRUNCATE = 3,    /* fd (or -1 with path), a = length */
    OP_ALLOCATE = 4,    /* fd, a = offset, b = length, flags = mode */
    OP_FSYNC = 5,       /* fd */
    OP_FDATASYNC = 6,   /* fd */
    OP_RANGESYNC = 7,   /* fd: sync_file_range, which makes nothing durable */
    OP_SYNCALL = 8,     /* sync, or syncfs on a recorded file system */
    OP_RENAME = 9,      /* path -> path2, flags = renameat2 flags */
    OP_UNLINK = 10,     /* path */
    OP_LINK = 11,       /* path -> path2 */
    OP_MKDIR = 12,      /* path */
    OP_RMDIR = 13,      /* path */
    OP_CLOSE = 14,      /* fd */
    OP_DUP = 15,        /* fd -> fd2 */
    OP_MMAP = 16,       /* fd, a = offset, b = length: a shared writable mapping, whose writes the log cannot hold */
    OP_MSYNC = 17,      /* b = length */
    OP_REPLY = 18,      /* fd: bytes written to a socket */
    OP_UNSUPPORTED = 19 /* path: a call the log cannot follow (freopen on a recorded file) */
};

struct record_head {
    uint32_t op;
    int32_t fd;
    int32_t fd2;
    int32_t flags;
    int64_t a;
    int64_t b;
    uint32_t path_len;
    uint32_t path2_len;
    uint32_t data_len;
    uint32_t pad;
};

#define MAX_FD 65536
#define MAX_REPLY 65536

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t once = PTHREAD_ONCE_INIT;
static char root[PATH_MAX];
static size_t root_len;
static int log_fd = -1;
/* Descriptors open on a file or directory under the root. */
static unsigned char tracked[MAX_FD];

#define REAL(name, ret, ...) static ret (*real_##name)(__VA_ARGS__)
REAL(open, int, const char*, int, ...);
REAL(openat, int, int, const char*, int, ...);
REAL(write, ssize_t, int, const void*, size_t);
REAL(pwrite, ssize_t, int, const void*, size_t, off_t);
REAL(pwrite64, ssize_t, int, const void*, size_t, off64_t);
REAL(writev, ssize_t, int, const struct iovec*, int);
REAL(pwritev, ssize_t, int, const struct iovec*, int, off_t);
REAL(pwritev64, ssize_t, int, const struct iovec*, int, off64_t);
REAL(pwritev2, ssize_t, int, const struct iovec*, int, off_t, int);
REAL(send, ssize_t, int, const void*, size_t, int);
REAL(sendto, ssize_t, int, const void*, size_t, int, const struct sockaddr*, socklen_t);
REAL(sendmsg, ssize_t, int, const struct msghdr*, int);
REAL(ftruncate, int, int, off_t);
REAL(ftruncate64, int, int, off64_t);
REAL(truncate, int, const char*, off_t);
REAL(truncate64, int, const char*, off64_t);
REAL(fallocate, int, int, int, off_t, off_t);
REAL(fallocate64, int, int, int, off64_t, off64_t);
REAL(posix_fallocate, int, int, off_t, off_t);
REAL(posix_fallocate64, int, int, off64_t, off64_t);
REAL(fsync, int, int);
REAL(fdatasync, int, int);
REAL(sync_file_range, int, int, off64_t, off64_t, unsigned int);
REAL(syncfs, int, int);
REAL(sync, void, void);
REAL(rename, int, const char*, const char*);
REAL(renameat, int, int, const char*, int, const char*);
REAL(renameat2, int, int, const char*, int, const char*, unsigned int);
REAL(unlink, int, const char*);
REAL(unlinkat, int, int, const char*, int);
REAL(remove, int, const char*);
REAL(link, int, const char*, const char*);
REAL(linkat, int, int, const char*, int, const char*, int);
REAL(mkdir, int, const char*, mode_t);
REAL(mkdirat, int, int, const char*, mode_t);
REAL(rmdir, int, const char*);
REAL(close, int, int);
REAL(dup, int, int);
REAL(dup2, int, int, int);
REAL(dup3, int, int, int, int);
REAL(fcntl, int, int, int, ...);
REAL(mmap, void*, void*, size_t, int, int, int, off_t);
REAL(mmap64, void*, void*, size_t, int, int, int, off64_t);
REAL(msync, int, void*, size_t, int);
REAL(fopen, FILE*, const char*, const char*);
REAL(fopen64, FILE*, const char*, const char*);
REAL(fdopen, FILE*, int, const char*);
REAL(freopen, FILE*, const char*, const char*, FILE*);
REAL(freopen64, FILE*, const char*, const char*, FILE*);
REAL(fileno, int, FILE*);
REAL(fileno_unlocked, int, FILE*);

static void* next_symbol(const char* name)
{
    void* p = dlsym(RTLD_NEXT, name);
    if (p == NULL) {
        static const char msg[] = "writerecorder: a libc call is missing\n";
        syscall(1, 2, msg, sizeof(msg) - 1);
        abort();
    }
    return p;
}

static void init(void)
{
#define LOAD(name) real_##name = next_symbol(#name)
    LOAD(open);
    LOAD(openat);
    LOAD(write);
    LOAD(pwrite);
    LOAD(pwrite64);
    LOAD(writev);
    LOAD(pwritev);
    LOAD(pwritev64);
    LOAD(pwritev2);
    LOAD(send);
    LOAD(sendto);
    LOAD(sendmsg);
    LOAD(ftruncate);
    LOAD(ftruncate64);
    LOAD(truncate);
    LOAD(truncate64);
    LOAD(fallocate);
    LOAD(fallocate64);
    LOAD(posix_fallocate);
    LOAD(posix_fallocate64);
    LOAD(fsync);
    LOAD(fdatasync);
    LOAD(sync_file_range);
    LOAD(syncfs);
    LOAD(sync);
    LOAD(rename);
    LOAD(renameat);
    LOAD(renameat2);
    LOAD(unlink);
    LOAD(unlinkat);
    LOAD(remove);
    LOAD(link);
    LOAD(linkat);
    LOAD(mkdir);
    LOAD(mkdirat);
    LOAD(rmdir);
    LOAD(close);
    LOAD(dup);
    LOAD(dup2);
    LOAD(dup3);
    LOAD(fcntl);
    LOAD(mmap);
    LOAD(mmap64);
    LOAD(msync);
    LOAD(fopen);
    LOAD(fopen64);
    LOAD(fdopen);
    LOAD(freopen);
    LOAD(freopen64);
    LOAD(fileno);
    LOAD(fileno_unlocked);
#undef LOAD
    const char* dir = getenv("CORVANE_RECORD_DIR");
    const char* path = getenv("CORVANE_RECORD_LOG");
    if (dir == NULL || path == NULL || strlen(dir) + 1 >= sizeof(root)) return;
    strcpy(root, dir);
    root_len = strlen(root);
    while (root_len > 1 && root[root_len - 1] == '/')
        root[--root_len] = '\0';
    log_fd = real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static int active(void)
{
    pthread_once(&once, init);
    return log_fd >= 0;
}

static void log_bytes(const void* p, size_t n)
{
    const char* c = p;
    while (n > 0) {
        ssize_t w = real_write(log_fd, c, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) abort(); /* a log with a hole would make every later state wrong */
        c += w;
        n -= (size_t)w;
    }
}

/* Called with the lock held. A wrapper that hands a real_ pointer on calls active() first, to have it set. */
static void emit(int op, int fd, int fd2, int flags, int64_t a, int64_t b, const char* path, const char* path2,
                 const struct iovec* iov, int iovcnt, size_t data_len)
{
    int saved = errno;
    struct record_head h = {(uint32_t)op,
                            fd,
                            fd2,
                            flags,
                            a,
                            b,
                            path ? (uint32_t)strlen(path) : 0,
                            path2 ? (uint32_t)strlen(path2) : 0,
                            (uint32_t)data_len,
                            0};
    log_bytes(&h, sizeof(h));
    if (h.path_len) log_bytes(path, h.path_len);
    if (h.path2_len) log_bytes(path2, h.path2_len);
    for (int i = 0; i < iovcnt && data_len > 0; ++i) {
        size_t n = iov[i].iov_len < data_len ? iov[i].iov_len : data_len;
        log_bytes(iov[i].iov_base, n);
        data_len -= n;
    }
    errno = saved;
}

static void emit_simple(int op, int fd, int64_t a, int64_t b) { emit(op, fd, -1, 0, a, b, NULL, NULL, NULL, 0, 0); }

static int is_tracked(int fd) { return fd >= 0 && fd < MAX_FD && tracked[fd]; }
static void set_tracked(int fd, int on)
{
    if (fd >= 0 && fd < MAX_FD) tracked[fd] = (unsigned char)on;
}

/* The absolute, textually normalised form of path as seen from dirfd; 0 when it cannot be formed. */
static int absolute(int dirfd, const char* path, char* out)
{
    char joined[2 * PATH_MAX];
    if (path[0] == '/') {
        snprintf(joined, sizeof(joined), "%s", path);
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (getcwd(base, sizeof(base)) == NULL) return 0;
        } else {
            char link[64];
            snprintf(link, sizeof(link), "/proc/self/fd/%d", dirfd);
            ssize_t n = readlink(link, base, sizeof(base) - 1);
            if (n < 0) return 0;
            base[n] = '\0';
        }
        snprintf(joined, sizeof(joined), "%s/%s", base, path);
    }
    /* Drop "." and empty components, resolve ".." textually. */
    size_t len = 0;
    out[0] = '\0';
    const char* p = joined;
    while (*p) {
        while (*p == '/')
            ++p;
        const char* end = p;
        while (*end && *end != '/')
            ++end;
        size_t n = (size_t)(end - p);
        if (n == 0 || (n == 1 && p[0] == '.')) {
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            while (len > 0 && out[len - 1] != '/')
                --len;
            if (len > 0) --len;
            out[len] = '\0';
        } else {
            if (len + n + 2 >= PATH_MAX) return 0;
            out[len++] = '/';
            memcpy(out + len, p, n);
            len += n;
            out[len] = '\0';
        }
        p = end;
    }
    if (len == 0) strcpy(out, "/");
    return 1;
}

static int under_root(const char* abs)
{
    return strncmp(abs, root, root_len) == 0 && (abs[root_len] == '\0' || abs[root_len] == '/');
}

/* Fills abs and answers whether the path lies under the root. */
static int recorded_path(int dirfd, const char* path, char* abs)
{
    return path != NULL && active() && absolute(dirfd, path, abs) && under_root(abs);
}

/* ---- opening ---- */

/* A recorded descriptor that was closed where no wrapper saw it (glibc's own calls, close_range) and now names
   another file. */
static void forget(int fd)
{
    pthread_mutex_lock(&lock);
    if (is_tracked(fd)) {
        set_tracked(fd, 0);
        emit_simple(OP_CLOSE, fd, 0, 0);
    }
    pthread_mutex_unlock(&lock);
}

static int do_open(int dirfd, const char* path, int flags, mode_t mode)
{
    char abs[PATH_MAX];
    if (!recorded_path(dirfd, path, abs)) {
        int fd = real_openat(dirfd, path, flags, mode);
        if (is_tracked(fd)) forget(fd);
        return fd;
    }
    pthread_mutex_lock(&lock);
    int fd = real_openat(dirfd, path, flags, mode);
    if (fd >= 0) {
        set_tracked(fd, 1);
        emit(OP_OPEN, fd, -1, 0, flags, 0, abs, NULL, NULL, 0, 0);
    }
    pthread_mutex_unlock(&lock);
    return fd;
}

static mode_t mode_arg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return do_open(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return do_open(AT_FDCWD, path, flags | O_LARGEFILE, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return do_open(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return do_open(dirfd, path, flags | O_LARGEFILE, mode);
}

/* The fortified entry points, which glibc would otherwise route to its internal open. */
int __open_2(const char* path, int flags) { return do_open(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return do_open(AT_FDCWD, path, flags | O_LARGEFILE, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return do_open(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return do_open(dirfd, path, flags | O_LARGEFILE, 0); }

int creat(const char* path, mode_t mode) { return do_open(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode)
{
    return do_open(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC | O_LARGEFILE, mode);
}

/* ---- writing ---- */

static int is_socket(int fd)
{
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

static size_t iov_total(const struct iovec* iov, int iovcnt)
{
    size_t n = 0;
    for (int i = 0; i < iovcnt; ++i)
        n += iov[i].iov_len;
    return n;
}

/* A write of iov at offset (-1: the descriptor's position) through call; records what reached the file. */
typedef ssize_t (*write_call)(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra);

static ssize_t recorded_write(int fd, const struct iovec* iov, int iovcnt, off64_t offset, write_call call, void* extra)
{
    if (!active()) return call(fd, iov, iovcnt, offset, extra);
    if (is_tracked(fd)) {
        pthread_mutex_lock(&lock);
        ssize_t n = call(fd, iov, iovcnt, offset, extra);
        if (n > 0) {
            /* Under O_APPEND the kernel picks the place: read it back from the position the write left. */
            off64_t at = offset >= 0 ? offset : lseek64(fd, 0, SEEK_CUR) - n;
            emit(OP_WRITE, fd, -1, 0, at, 0, NULL, NULL, iov, iovcnt, (size_t)n);
        }
        pthread_mutex_unlock(&lock);
        return n;
    }
    if (is_socket(fd)) {
        /* Logged before the bytes leave: a cut after this record may have let the client read the answer. */
        pthread_mutex_lock(&lock);
        size_t total = iov_total(iov, iovcnt);
        emit(OP_REPLY, fd, -1, 0, 0, 0, NULL, NULL, iov, iovcnt, total < MAX_REPLY ? total : MAX_REPLY);
        ssize_t n = call(fd, iov, iovcnt, offset, extra);
        pthread_mutex_unlock(&lock);
        return n;
    }
    return call(fd, iov, iovcnt, offset, extra);
}

static ssize_t call_write(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra)
{
    (void)iovcnt, (void)offset, (void)extra;
    return real_write(fd, iov[0].iov_base, iov[0].iov_len);
}
static ssize_t call_pwrite(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra)
{
    (void)iovcnt, (void)extra;
    return real_pwrite64(fd, iov[0].iov_base, iov[0].iov_len, offset);
}
static ssize_t call_writev(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra)
{
    (void)offset, (void)extra;
    return real_writev(fd, iov, iovcnt);
}
static ssize_t call_pwritev(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra)
{
    return real_pwritev2(fd, iov, iovcnt, offset, extra ? *(int*)extra : 0);
}
static ssize_t call_send(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra)
{
    (void)iovcnt, (void)offset;
    return real_send(fd, iov[0].iov_base, iov[0].iov_len, *(int*)extra);
}
struct sendto_args {
    int flags;
    const struct sockaddr* addr;
    socklen_t len;
};
static ssize_t call_sendto(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra)
{
    (void)iovcnt, (void)offset;
    const struct sendto_args* s = extra;
    return real_sendto(fd, iov[0].iov_base, iov[0].iov_len, s->flags, s->addr, s->len);
}
static ssize_t call_sendmsg(int fd, const struct iovec* iov, int iovcnt, off64_t offset, void* extra)
{
    (void)iov, (void)iovcnt, (void)offset;
    const struct msghdr* m = ((void**)extra)[0];
    return real_sendmsg(fd, m, *(int*)((void**)extra)[1]);
}

ssize_t write(int fd, const void* buf, size_t n)
{
    struct iovec v = {(void*)buf, n};
    return recorded_write(fd, &v, 1, -1, call_write, NULL);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset)
{
    struct iovec v = {(void*)buf, n};
    return recorded_write(fd, &v, 1, offset, call_pwrite, NULL);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t offset)
{
    struct iovec v = {(void*)buf, n};
    return recorded_write(fd, &v, 1, offset, call_pwrite, NULL);
}
ssize_t writev(int fd, const struct iovec* iov, int iovcnt)
{
    return recorded_write(fd, iov, iovcnt, -1, call_writev, NULL);
}
ssize_t pwritev(int fd, const struct iovec* iov, int iovcnt, off_t offset)
{
    return recorded_write(fd, iov, iovcnt, offset, call_pwritev, NULL);
}
ssize_t pwritev64(int fd, const struct iovec* iov, int iovcnt, off64_t offset)
{
    return recorded_write(fd, iov, iovcnt, offset, call_pwritev, NULL);
}
ssize_t pwritev2(int fd, const struct iovec* iov, int iovcnt, off_t offset, int flags)
{
    /* An offset of -1 means the descriptor's position, as for writev. */
    return recorded_write(fd, iov, iovcnt, offset, call_pwritev, &flags);
}
ssize_t pwritev64v2(int fd, const struct iovec* iov, int iovcnt, off64_t offset, int flags)
{
    return recorded_write(fd, iov, iovcnt, offset, call_pwritev, &flags);
}
ssize_t send(int fd, const void* buf, size_t n, int flags)
{
    struct iovec v = {(void*)buf, n};
    return recorded_write(fd, &v, 1, -1, call_send, &flags);
}
ssize_t sendto(int fd, const void* buf, size_t n, int flags, const struct sockaddr* addr, socklen_t len)
{
    struct iovec v = {(void*)buf, n};
    struct sendto_args s = {flags, addr, len};
    return recorded_write(fd, &v, 1, -1, call_sendto, &s);
}
ssize_t sendmsg(int fd, const struct msghdr* msg, int flags)
{
    void* extra[2] = {(void*)msg, &flags};
    return recorded_write(fd, msg->msg_iov, (int)msg->msg_iovlen, -1, call_sendmsg, extra);
}

/* ---- sizes ---- */

static int recorded_ftruncate(int fd, off64_t length)
{
    if (!active() || !is_tracked(fd)) return real_ftruncate64(fd, length);
    pthread_mutex_lock(&lock);
    int r = real_ftruncate64(fd, length);
    if (r == 0) emit_simple(OP_TRUNCATE, fd, length, 0);
    pthread_mutex_unlock(&lock);
    return r;
}
int ftruncate(int fd, off_t length) { return recorded_ftruncate(fd, length); }
int ftruncate64(int fd, off64_t length) { return recorded_ftruncate(fd, length); }

static int recorded_truncate(const char* path, off64_t length)
{
    char abs[PATH_MAX];
    if (!recorded_path(AT_FDCWD, path, abs)) return real_truncate64(path, length);
    pthread_mutex_lock(&lock);
    int r = real_truncate64(path, length);
    if (r == 0) emit(OP_TRUNCATE, -1, -1, 0, length, 0, abs, NULL, NULL, 0, 0);
    pthread_mutex_unlock(&lock);
    return r;
}
int truncate(const char* path, off_t length) { return recorded_truncate(path, length); }
int truncate64(const char* path, off64_t length) { return recorded_truncate(path, length); }

static int recorded_fallocate(int fd, int mode, off64_t offset, off64_t len, int posix)
{
    if (!active() || !is_tracked(fd))
        return posix ? real_posix_fallocate64(fd, offset, len) : real_fallocate64(fd, mode, offset, len);
    pthread_mutex_lock(&lock);
    int r = posix ? real_posix_fallocate64(fd, offset, len) : real_fallocate64(fd, mode, offset, len);
    if (r == 0) emit(OP_ALLOCATE, fd, -1, mode, offset, len, NULL, NULL, NULL, 0, 0);
    pthread_mutex_unlock(&lock);
    return r;
}
int fallocate(int fd, int mode, off_t offset, off_t len) { return recorded_fallocate(fd, mode, offset, len, 0); }
int fallocate64(int fd, int mode, off64_t offset, off64_t len) { return recorded_fallocate(fd, mode, offset, len, 0); }
int posix_fallocate(int fd, off_t offset, off_t len) { return recorded_fallocate(fd, 0, offset, len, 1); }
int posix_fallocate64(int fd, off64_t offset, off64_t len) { return recorded_fallocate(fd, 0, offset, len, 1); }

/* ---- syncs ---- */

static int recorded_sync(int fd, int op, int (*call)(int))
{
    if (!active() || !is_tracked(fd)) return call(fd);
    pthread_mutex_lock(&lock);
    int r = call(fd);
    if (r == 0) emit_simple(op, fd, 0, 0);
    pthread_mutex_unlock(&lock);
    return r;
}
int fsync(int fd)
{
    active();
    return recorded_sync(fd, OP_FSYNC, real_fsync);
}
int fdatasync(int fd)
{
    active();
    return recorded_sync(fd, OP_FDATASYNC, real_fdatasync);
}
int syncfs(int fd)
{
    active();
    return recorded_sync(fd, OP_SYNCALL, real_syncfs);
}

int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags)
{
    if (!active() || !is_tracked(fd)) return real_sync_file_range(fd, offset, nbytes, flags);
    pthread_mutex_lock(&lock);
    int r = real_sync_file_range(fd, offset, nbytes, flags);
    if (r == 0) emit_simple(OP_RANGESYNC, fd, offset, nbytes);
    pthread_mutex_unlock(&lock);
    return r;
}

void sync(void)
{
    if (!active()) return real_sync();
    pthread_mutex_lock(&lock);
    real_sync();
    emit_simple(OP_SYNCALL, -1, 0, 0);
    pthread_mutex_unlock(&lock);
}

/* ---- names ---- */

/* A call on one or two paths; recorded when either lies under the root. */
static int recorded_names(int op, int dirfd1, const char* p1, int dirfd2, const char* p2, int flags, int (*call)(void*),
                          void* args)
{
    char abs1[PATH_MAX], abs2[PATH_MAX];
    int in1 = recorded_path(dirfd1, p1, abs1);
    int in2 = p2 != NULL && recorded_path(dirfd2, p2, abs2);
    if (!in1 && !in2) return call(args);
    pthread_mutex_lock(&lock);
    int r = call(args);
    if (r == 0) emit(op, -1, -1, flags, 0, 0, in1 ? abs1 : "", p2 ? (in2 ? abs2 : "") : NULL, NULL, 0, 0);
    pthread_mutex_unlock(&lock);
    return r;
}

struct name_args {
    int dirfd1;
    const char* p1;
    int dirfd2;
    const char* p2;
    int flags;
    mode_t mode;
};
static int call_renameat2(void* v)
{
    struct name_args* a = v;
    return a->flags ? real_renameat2(a->dirfd1, a->p1, a->dirfd2, a->p2, (unsigned)a->flags)
                    : real_renameat(a->dirfd1, a->p1, a->dirfd2, a->p2);
}
static int call_unlinkat(void* v)
{
    struct name_args* a = v;
    return real_unlinkat(a->dirfd1, a->p1, a->flags);
}
static int call_remove(void* v) { return real_remove(((struct name_args*)v)->p1); }
static int call_linkat(void* v)
{
    struct name_args* a = v;
    return real_linkat(a->dirfd1, a->p1, a->dirfd2, a->p2, a->flags);
}
static int call_mkdirat(void* v)
{
    struct name_args* a = v;
    return real_mkdirat(a->dirfd1, a->p1, a->mode);
}

static int do_rename(int d1, const char* p1, int d2, const char* p2, unsigned flags)
{
    struct name_args a = {d1, p1, d2, p2, (int)flags, 0};
    return recorded_names(OP_RENAME, d1, p1, d2, p2, (int)flags, call_renameat2, &a);
}
int rename(const char* from, const char* to) { return do_rename(AT_FDCWD, from, AT_FDCWD, to, 0); }
int renameat(int d1, const char* from, int d2, const char* to) { return do_rename(d1, from, d2, to, 0); }
int renameat2(int d1, const char* from, int d2, const char* to, unsigned int flags)
{
    return do_rename(d1, from, d2, to, flags);
}

static int do_unlinkat(int dirfd, const char* path, int flags)
{
    struct name_args a = {dirfd, path, AT_FDCWD, NULL, flags, 0};
    return recorded_names(flags & AT_REMOVEDIR ? OP_RMDIR : OP_UNLINK, dirfd, path, AT_FDCWD, NULL, 0, call_unlinkat,
                          &a);
}
int unlink(const char* path) { return do_unlinkat(AT_FDCWD, path, 0); }
int unlinkat(int dirfd, const char* path, int flags) { return do_unlinkat(dirfd, path, flags); }
int rmdir(const char* path) { return do_unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }

/* glibc's remove() unlinks or removes a directory through internal calls. */
int remove(const char* path)
{
    char abs[PATH_MAX];
    struct stat st;
    int dir = recorded_path(AT_FDCWD, path, abs) && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    struct name_args a = {AT_FDCWD, path, AT_FDCWD, NULL, 0, 0};
    return recorded_names(dir ? OP_RMDIR : OP_UNLINK, AT_FDCWD, path, AT_FDCWD, NULL, 0, call_remove, &a);
}

static int do_link(int d1, const char* from, int d2, const char* to, int flags)
{
    struct name_args a = {d1, from, d2, to, flags, 0};
    return recorded_names(OP_LINK, d1, from, d2, to, 0, call_linkat, &a);
}
int link(const char* from, const char* to) { return do_link(AT_FDCWD, from, AT_FDCWD, to, 0); }
int linkat(int d1, const char* from, int d2, const char* to, int flags) { return do_link(d1, from, d2, to, flags); }

int mkdirat(int dirfd, const char* path, mode_t mode)
{
    struct name_args a = {dirfd, path, AT_FDCWD, NULL, 0, mode};
    return recorded_names(OP_MKDIR, dirfd, path, AT_FDCWD, NULL, 0, call_mkdirat, &a);
}
int mkdir(const char* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }

/* ---- descriptors ---- */

int close(int fd)
{
    if (!active() || !is_tracked(fd)) return real_close(fd);
    pthread_mutex_lock(&lock);
    set_tracked(fd, 0);
    emit_simple(OP_CLOSE, fd, 0, 0);
    int r = real_close(fd);
    pthread_mutex_unlock(&lock);
    return r;
}

/* A new descriptor newfd for the open file of fd; newfd may have been a recorded descriptor before. */
static int recorded_dup(int fd, int want, int (*call)(int, int, int), int a, int b)
{
    if (!active() || (!is_tracked(fd) && !is_tracked(want))) return call(fd, a, b);
    pthread_mutex_lock(&lock);
    int r = call(fd, a, b);
    if (r >= 0 && r != fd) {
        if (is_tracked(r)) emit_simple(OP_CLOSE, r, 0, 0); /* dup2 closed it silently */
        set_tracked(r, is_tracked(fd));
        if (is_tracked(fd)) emit(OP_DUP, fd, r, 0, 0, 0, NULL, NULL, NULL, 0, 0);
    }
    pthread_mutex_unlock(&lock);
    return r;
}
static int call_dup(int fd, int a, int b) { return (void)a, (void)b, real_dup(fd); }
static int call_dup3(int fd, int a, int b) { return b < 0 ? real_dup2(fd, a) : real_dup3(fd, a, b); }
static int call_dupfd(int fd, int a, int b) { return real_fcntl(fd, b, a); }

int dup(int fd) { return recorded_dup(fd, -1, call_dup, 0, 0); }
int dup2(int fd, int newfd) { return recorded_dup(fd, newfd, call_dup3, newfd, -1); }
int dup3(int fd, int newfd, int flags) { return recorded_dup(fd, newfd, call_dup3, newfd, flags); }

static int do_fcntl(int fd, int cmd, va_list ap)
{
    /* Every command that takes an argument takes an int or a pointer; both travel as a long. */
    long arg = va_arg(ap, long);
    if (active() && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)) return recorded_dup(fd, -1, call_dupfd, (int)arg, cmd);
    return real_fcntl(fd, cmd, arg);
}
int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    int r = do_fcntl(fd, cmd, ap);
    va_end(ap);
    return r;
}
int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    int r = do_fcntl(fd, cmd, ap);
    va_end(ap);
    return r;
}

/* ---- mappings ---- */

static void* recorded_mmap(void* addr, size_t len, int prot, int flags, int fd, off64_t offset)
{
    /* Before the recorder is set up no recorded file can be open; a mapping then must not wait for the set-up,
       which may itself allocate. */
    if (real_mmap64 == NULL) return (void*)syscall(SYS_mmap, addr, len, prot, flags, fd, offset);
    void* p = real_mmap64(addr, len, prot, flags, fd, offset);
    if (p != MAP_FAILED && (prot & PROT_WRITE) && (flags & MAP_SHARED) && log_fd >= 0 && is_tracked(fd)) {
        pthread_mutex_lock(&lock);
        emit_simple(OP_MMAP, fd, offset, (int64_t)len);
        pthread_mutex_unlock(&lock);
    }
    return p;
}
void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset)
{
    return recorded_mmap(addr, len, prot, flags, fd, offset);
}
void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off64_t offset)
{
    return recorded_mmap(addr, len, prot, flags, fd, offset);
}

int msync(void* addr, size_t len, int flags)
{
    if (!active()) return real_msync(addr, len, flags);
    int r = real_msync(addr, len, flags);
    if (r == 0) {
        pthread_mutex_lock(&lock);
        emit_simple(OP_MSYNC, -1, (int64_t)(intptr_t)addr, (int64_t)len);
        pthread_mutex_unlock(&lock);
    }
    return r;
}

/* ---- stdio ---- */

#define MAX_STREAMS 1024
/* Streams made here and their descriptors, for fileno(). */
static FILE* stream_file[MAX_STREAMS];
static int stream_fd[MAX_STREAMS];

static ssize_t cookie_read(void* c, char* buf, size_t n) { return read((int)(intptr_t)c, buf, n); }
static ssize_t cookie_write(void* c, const char* buf, size_t n)
{
    ssize_t w = write((int)(intptr_t)c, buf, n);
    /* fopencookie wants 0 for an error, never a negative count. */
    return w < 0 ? 0 : w;
}
static int cookie_seek(void* c, off64_t* pos, int whence)
{
    off64_t r = lseek64((int)(intptr_t)c, *pos, whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}
static int cookie_close(void* c)
{
    int fd = (int)(intptr_t)c;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < MAX_STREAMS; ++i)
        if (stream_file[i] != NULL && stream_fd[i] == fd) stream_file[i] = NULL;
    pthread_mutex_unlock(&lock);
    return close(fd);
}

static int mode_flags(const char* mode)
{
    int flags;
    switch (mode[0]) {
    case 'r':
        flags = 0;
        break;
    case 'w':
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_CREAT | O_APPEND;
        break;
    default:
        return -1;
    }
    int plus = strchr(mode, '+') != NULL;
    flags |= plus ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (strchr(mode, 'x')) flags |= O_EXCL;
    if (strchr(mode, 'e')) flags |= O_CLOEXEC;
    return flags;
}

/* A stream over fd whose writes go through write() above. */
static FILE* cookie_stream(int fd, const char* mode)
{
    char m[4] = {mode[0], strchr(mode, '+') ? '+' : '\0', '\0', '\0'};
    cookie_io_functions_t io = {cookie_read, cookie_write, cookie_seek, cookie_close};
    FILE* f = fopencookie((void*)(intptr_t)fd, m, io);
    if (f == NULL) return NULL;
    if (mode[0] == 'a') lseek64(fd, 0, SEEK_END);
    pthread_mutex_lock(&lock);
    for (int i = 0; i < MAX_STREAMS; ++i) {
        if (stream_file[i] == NULL) {
            stream_file[i] = f;
            stream_fd[i] = fd;
            break;
        }
    }
    pthread_mutex_unlock(&lock);
    return f;
}

static FILE* recorded_fopen(const char* path, const char* mode, FILE* (*call)(const char*, const char*))
{
    char abs[PATH_MAX];
    int flags = mode_flags(mode);
    /* A stream that only reads changes nothing. */
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || !recorded_path(AT_FDCWD, path, abs)) return call(path, mode);
    int fd = do_open(AT_FDCWD, path, flags, 0666);
    if (fd < 0) return NULL;
    FILE* f = cookie_stream(fd, mode);
    if (f == NULL) close(fd);
    return f;
}
FILE* fopen(const char* path, const char* mode)
{
    active();
    return recorded_fopen(path, mode, real_fopen);
}
FILE* fopen64(const char* path, const char* mode)
{
    active();
    return recorded_fopen(path, mode, real_fopen64);
}

FILE* fdopen(int fd, const char* mode)
{
    if (!active() || !is_tracked(fd)) return real_fdopen(fd, mode);
    return cookie_stream(fd, mode);
}

static FILE* recorded_freopen(const char* path, const char* mode, FILE* stream,
                              FILE* (*call)(const char*, const char*, FILE*))
{
    char abs[PATH_MAX];
    FILE* f = call(path, mode, stream);
    if (f != NULL && recorded_path(AT_FDCWD, path, abs)) {
        pthread_mutex_lock(&lock);
        emit(OP_UNSUPPORTED, -1, -1, 0, 0, 0, abs, NULL, NULL, 0, 0);
        pthread_mutex_unlock(&lock);
    }
    return f;
}
FILE* freopen(const char* path, const char* mode, FILE* stream)
{
    active();
    return recorded_freopen(path, mode, stream, real_freopen);
}
FILE* freopen64(const char* path, const char* mode, FILE* stream)
{
    active();
    return recorded_freopen(path, mode, stream, real_freopen64);
}

static int stream_to_fd(FILE* f)
{
    int fd = -1;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < MAX_STREAMS; ++i)
        if (stream_file[i] == f) fd = stream_fd[i];
    pthread_mutex_unlock(&lock);
    return fd;
}
int fileno(FILE* f)
{
    int fd = active() ? stream_to_fd(f) : -1;
    return fd >= 0 ? fd : real_fileno(f);
}
int fileno_unlocked(FILE* f)
{
    int fd = active() ? stream_to_fd(f) : -1;
    return fd >= 0 ? fd : real_fileno_unlocked(f);
}
