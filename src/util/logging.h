// The process-wide text log: debug.log in the network data directory, or standard output
// with -printtoconsole. Any thread may log at any time, also while holding other locks:
// the log takes only its own locks (and the data-directory cache lock when it opens the file).
#ifndef CORVANE_UTIL_LOGGING_H
#define CORVANE_UTIL_LOGGING_H

#include "util/tinyformat.h"

#include <atomic>
#include <exception>
#include <string>

extern bool fPrintToConsole;
extern bool fPrintToDebugLog;
extern bool fLogTimestamps;
extern bool fLogTimeMicros;
extern bool fLogIPs;
extern bool fDebug;
// Set by the hang-up signal handler; the next write to the file reopens it.
extern std::atomic<bool> fReopenDebugLog;

// Above this size debug.log is cut at start-up to its last SHRINK_DEBUG_KEEP_BYTES bytes.
static const long SHRINK_DEBUG_LIMIT_BYTES = 10 * 1000000;
static const long SHRINK_DEBUG_KEEP_BYTES = 200000;

// Writes the text, stamping the start of each new line. Returns the bytes written (or
// buffered before the file is open), 0 when the text went nowhere.
int LogPrintStr(const std::string& str);

// True when messages of the category are logged; a null category is always logged.
bool LogAcceptCategory(const char* category);

// Logs printf-style when the category is accepted; the arguments are only formatted then.
template <typename... Args> int LogPrint(const char* category, const char* fmt, const Args&... args)
{
    if (!LogAcceptCategory(category)) return 0;
    return LogPrintStr(tfm::format(fmt, args...));
}

// The plain form writes the text unchanged: a "%" in it stays a "%".
inline int LogPrint(const char* category, const char* text)
{
    if (!LogAcceptCategory(category)) return 0;
    return LogPrintStr(text);
}

#define LogPrintf(...) LogPrint(nullptr, __VA_ARGS__)

// Logs "ERROR: " and the message as one line and returns false, so that a failing function
// can log its reason and fail in one step.
template <typename... Args> bool error(const char* fmt, const Args&... args)
{
    LogPrintStr("ERROR: " + tfm::format(fmt, args...) + "\n");
    return false;
}

inline bool error(const char* text)
{
    LogPrintStr(std::string("ERROR: ") + text + "\n");
    return false;
}

// Reports a caught exception (null when it is not a std::exception) to the log and to
// standard error; pszThread names the thread or function that caught it.
void PrintExceptionContinue(const std::exception* pex, const char* pszThread);

// Opens debug.log and writes what was logged before. Called once, at start-up.
void OpenDebugLog();

// Cuts an over-large debug.log down to its tail. Called once at start-up, before OpenDebugLog.
void ShrinkDebugFile();

#endif // CORVANE_UTIL_LOGGING_H
