// The "bench" log lines of block and tip connection: the time of one stage and the process-wide
// total of that stage. The totals belong to the file that connects blocks; one thread at a time.
#ifndef CORVANE_NODE_BENCHLOG_H
#define CORVANE_NODE_BENCHLOG_H

#include "util/logging.h"

#include <cstdint>

// Microseconds to the milliseconds and to the seconds of a bench line.
inline double Ms(int64_t nMicros) { return 0.001 * static_cast<double>(nMicros); }
inline double Secs(int64_t nMicros) { return 0.000001 * static_cast<double>(nMicros); }

// Adds nMicros to the stage's total and logs "<stage>: <ms>ms [<total>s]"; pszStage carries the
// indentation that shows the stage's depth.
inline void LogBenchStage(const char* pszStage, int64_t nMicros, int64_t& nTotal)
{
    nTotal += nMicros;
    LogPrint("bench", "%s: %.2fms [%.2fs]\n", pszStage, Ms(nMicros), Secs(nTotal));
}

#endif // CORVANE_NODE_BENCHLOG_H
