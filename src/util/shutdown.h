// The process-wide shutdown request. Any thread may request a shutdown, and so may a signal
// handler; the main thread (or the graphical wallet's core thread) waits for it, woken at once.
#ifndef CORVANE_UTIL_SHUTDOWN_H
#define CORVANE_UTIL_SHUTDOWN_H

#include <atomic>

extern std::atomic<bool> fRequestShutdown;

// Async-signal-safe.
void StartShutdown();
bool ShutdownRequested();
// Blocks until a shutdown is requested, or at most nTimeoutMs (-1: no limit); true once requested.
bool WaitForShutdownRequest(int nTimeoutMs = -1);

#endif // CORVANE_UTIL_SHUTDOWN_H
