// A pipe that one thread (or a signal handler) writes a byte to so that another thread, blocked in
// poll() or select() on its read end, wakes at once instead of at the end of a timed wait.
#ifndef CORVANE_UTIL_WAKEPIPE_H
#define CORVANE_UTIL_WAKEPIPE_H

class CWakePipe
{
public:
    // Opens both ends non-blocking and close-on-exec; a pipe that cannot be opened leaves the
    // descriptors at -1, and the waiting side then falls back to its timeout.
    CWakePipe();
    ~CWakePipe();
    CWakePipe(const CWakePipe&) = delete;
    CWakePipe& operator=(const CWakePipe&) = delete;

    // Async-signal-safe: one write(). A full pipe is already readable, so a failed write loses nothing.
    void Wake() const;
    // The end to wait on for reading, or -1.
    int ReadFd() const { return fdRead; }
    // Empties the pipe, so that the next wait blocks until the next Wake().
    void Drain() const;
    // Blocks until Wake() or until nTimeoutMs passes (-1: no limit), then drains; true when woken.
    bool Wait(int nTimeoutMs) const;

private:
    int fdRead = -1;
    int fdWrite = -1;
};

#endif // CORVANE_UTIL_WAKEPIPE_H
