/*
 * Times strprintf, which returns a new std::string per iteration, against snprintf writing the
 * same line into one reused stack buffer.
 */
#include "util/tinyformat.h"

#include <benchmark/benchmark.h>

#include <cstdio>

// A log-line-shaped format against snprintf of the same line.
static void BM_Strprintf(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s = strprintf("%s: peer=%d height=%d hash=%s\n", "ProcessMessage", 17, 123456, "00000fa4edca746c");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Strprintf);

static void BM_Snprintf(benchmark::State& state)
{
    // The line takes 60 characters plus the terminator, so nothing is truncated.
    char buf[128];
    for (auto _ : state) {
        int n = snprintf(buf, sizeof(buf), "%s: peer=%d height=%d hash=%s\n", "ProcessMessage", 17, 123456,
                         "00000fa4edca746c");
        benchmark::DoNotOptimize(n);
        // Keeps the formatted bytes observable, not just the length.
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Snprintf);
