// The "bench" log lines of block and tip connection: the time of one stage and the process-wide
// total of that stage. The totals of all stages are one table, kept here; block connection
// touches them one thread at a time.
#ifndef CORVANE_NODE_BENCHLOG_H
#define CORVANE_NODE_BENCHLOG_H

#include "util/logging.h"

#include <cstddef>
#include <cstdint>

// Microseconds to the milliseconds and to the seconds of a bench line.
inline double Ms(int64_t nMicros) { return 0.001 * static_cast<double>(nMicros); }
inline double Secs(int64_t nMicros) { return 0.000001 * static_cast<double>(nMicros); }

// The stages whose times are totalled, block connection's within tip connection's.
enum class BenchStage {
    // Tip connection.
    LOAD_BLOCK,
    CONNECT_TOTAL,
    FLUSH,
    CHAIN_STATE,
    POST_CONNECT,
    TOTAL,
    // Block connection.
    CHECK,
    FORKS,
    CONNECT,
    VERIFY,
    INDEX,
    CALLBACKS,
    COUNT
};

// Adds nMicros to the stage's process-wide total (microseconds) and returns the new total.
inline int64_t AddBenchTime(BenchStage stage, int64_t nMicros)
{
    static int64_t nTotals[static_cast<size_t>(BenchStage::COUNT)] = {};
    return nTotals[static_cast<size_t>(stage)] += nMicros;
}

// Adds nMicros to the stage's total and logs "<stage>: <ms>ms [<total>s]"; pszStage carries the
// indentation that shows the stage's depth.
inline void LogBenchStage(const char* pszStage, int64_t nMicros, BenchStage stage)
{
    const int64_t nTotal = AddBenchTime(stage, nMicros);
    LogPrint("bench", "%s: %.2fms [%.2fs]\n", pszStage, Ms(nMicros), Secs(nTotal));
}

#endif // CORVANE_NODE_BENCHLOG_H
