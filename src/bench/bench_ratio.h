// Benchmarks that time our code beside a reference: the two take turns so that load elsewhere on the machine
// falls on both alike, and the result is the counter "ratio", our time over the reference's.
#ifndef CORVANE_BENCH_BENCH_RATIO_H
#define CORVANE_BENCH_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <chrono>

// Each iteration runs nRepeat calls of one side, then nRepeat of the other, the order flipping every iteration;
// prepare runs first, untimed.
template <typename Prepare, typename Ours, typename Reference>
void RunRatio(benchmark::State& state, int nRepeat, Prepare prepare, Ours ours, Reference reference)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration dOurs{}, dReference{};
    bool fOursFirst = true;
    for (auto _ : state) {
        prepare();
        for (int nPass = 0; nPass < 2; ++nPass) {
            const bool fOurs = (nPass == 0) == fOursFirst;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < nRepeat; ++i) {
                if (fOurs) {
                    ours();
                } else {
                    reference();
                }
            }
            (fOurs ? dOurs : dReference) += Clock::now() - start;
        }
        fOursFirst = !fOursFirst;
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(dOurs).count() / std::chrono::duration<double>(dReference).count();
}

#endif // CORVANE_BENCH_BENCH_RATIO_H
