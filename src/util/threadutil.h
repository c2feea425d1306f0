// Helpers for the node's long-lived named threads and for notification commands.
// Each function acts on the calling thread only; none takes a lock.
#ifndef CORVANE_UTIL_THREADUTIL_H
#define CORVANE_UTIL_THREADUTIL_H

#include "util/logging.h"
#include "util/tinyformat.h"

#include <boost/thread/exceptions.hpp>

#include <string>

// Names the calling thread; the system keeps the first 15 bytes.
void RenameThread(const char* name);
// Sets the nice value of the calling thread.
void SetThreadPriority(int nPriority);
// Physical processor cores.
int GetNumCores();

// Runs a shell command and waits for it; a non-zero status is logged. Only the program's
// name reaches the log, since the rest of a command can hold credentials.
void runCommand(const std::string& strCommand);

// Puts outside text into a shell command as one single-quoted word, after removing every
// character outside the safe set (so no quote can survive to end the word early).
std::string ShellQuoteSanitized(const std::string& str);

// Runs func as the body of the calling thread, named "corvane-<name>": logs its start and
// its exit or interruption, reports any other exception and rethrows it (which ends the
// process for a thread started by boost).
template <typename Callable> void TraceThread(const char* name, Callable func)
{
    RenameThread(strprintf("corvane-%s", name).c_str());
    try {
        LogPrintf("%s thread start\n", name);
        func();
        LogPrintf("%s thread exit\n", name);
    } catch (const boost::thread_interrupted&) {
        LogPrintf("%s thread interrupt\n", name);
        throw;
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, name);
        throw;
    } catch (...) {
        PrintExceptionContinue(nullptr, name);
        throw;
    }
}

#endif // CORVANE_UTIL_THREADUTIL_H
