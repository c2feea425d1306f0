/*
 * Turns a wake-up into a byte in a pipe: Wake writes it, and Wait polls for it and then drains, so
 * several wakes before one wait count as one.
 */
#include "util/wakepipe.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

CWakePipe::CWakePipe()
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        fdRead = fds[0];
        fdWrite = fds[1];
    }
}

CWakePipe::~CWakePipe()
{
    if (fdRead >= 0) close(fdRead);
    if (fdWrite >= 0) close(fdWrite);
}

void CWakePipe::Wake() const
{
    if (fdWrite < 0) return;
    const char c = 0;
    const int nSavedErrno = errno; // a signal handler must leave errno as it found it
    ssize_t n = write(fdWrite, &c, 1);
    (void)n;
    errno = nSavedErrno;
}

void CWakePipe::Drain() const
{
    if (fdRead < 0) return;
    char buf[64];
    // Relies on the non-blocking read end: once the pipe is empty, a blocking read would hang
    // here.
    while (read(fdRead, buf, sizeof(buf)) > 0) {
    }
}

bool CWakePipe::Wait(int nTimeoutMs) const
{
    if (fdRead < 0) {
        // With no descriptors, poll is a plain sleep.
        if (nTimeoutMs > 0) poll(nullptr, 0, nTimeoutMs);
        return false;
    }
    struct pollfd pfd;
    pfd.fd = fdRead;
    pfd.events = POLLIN;
    pfd.revents = 0;
    const int nReady = poll(&pfd, 1, nTimeoutMs);
    Drain();
    return nReady > 0;
}
