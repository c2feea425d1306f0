// The process-wide shutdown request. Any thread may request a shutdown; the main thread (or
// the graphical wallet's core thread) polls for it. Safe to set from a signal handler.
#ifndef CORVANE_UTIL_SHUTDOWN_H
#define CORVANE_UTIL_SHUTDOWN_H

#include <atomic>

extern std::atomic<bool> fRequestShutdown;

void StartShutdown();
bool ShutdownRequested();

#endif // CORVANE_UTIL_SHUTDOWN_H
