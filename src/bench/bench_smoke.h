// The test suite's smoke run (CTest's bench.smoke) sets CORVANE_BENCH_SMOKE=1: it only shows that every benchmark
// runs to the end without a crash or a failed check, so the benchmarks whose full workload takes seconds build a
// small one instead and drop their own minimum times. Without the variable every benchmark measures its full
// workload, and only those numbers are read.
#ifndef CORVANE_BENCH_BENCH_SMOKE_H
#define CORVANE_BENCH_BENCH_SMOKE_H

#include <cstdlib>
#include <cstring>

// Read once; safe to call while benchmarks register themselves, before main.
inline bool SmokeRun()
{
    static const bool fSmoke = [] {
        const char* pszValue = std::getenv("CORVANE_BENCH_SMOKE");
        return pszValue != nullptr && *pszValue != '\0' && std::strcmp(pszValue, "0") != 0;
    }();
    return fSmoke;
}

#endif // CORVANE_BENCH_BENCH_SMOKE_H
