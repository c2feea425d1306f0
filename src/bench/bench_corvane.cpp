// Entry point of the benchmark runner.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
