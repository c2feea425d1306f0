// The staking probe's hot path, one stake kernel test, next to its floor: a bare SHA-256d of 76 bytes. The
// Ratio benchmark alternates short blocks of each and reports bare time / probe time as the counter "ratio" (the
// probe's throughput as a share of the bare hash's), which drift on a shared machine cancels out of.
#include "consensus/chain.h"
#include "crypto/sha256.h"
#include "node/kernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int BLOCK_CALLS = 256;

// A target no kernel meets in practice, so the probe takes its usual path: hash, compare, no log line.
constexpr unsigned int HARD_BITS = 0x1a00ffff;

struct CProbeSetup {
    CBlockIndex prev;
    COutPoint prevout{uint256S("5e1f0c2a9b3d4e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7"), 1};

    CProbeSetup()
    {
        prev.nStakeModifier = uint256S("a0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f5061728394a5b6c7d8e9f");
    }
};

bool Probe(const CProbeSetup& setup, uint32_t nTime)
{
    return CheckStakeKernelHash(&setup.prev, HARD_BITS, 1700000000, 100000000000, setup.prevout, nTime, false);
}

void BareHash(unsigned char* data, unsigned char* digest)
{
    CSHA256().Write(data, STAKE_KERNEL_SIZE).Finalize(digest);
    CSHA256().Write(digest, CSHA256::OUTPUT_SIZE).Finalize(digest);
}

void BM_KernelProbe(benchmark::State& state)
{
    const CProbeSetup setup;
    uint32_t nTime = 1700000016;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Probe(setup, nTime));
        nTime += 16;
    }
}

void BM_BareSHA256d76(benchmark::State& state)
{
    unsigned char data[STAKE_KERNEL_SIZE] = {};
    unsigned char digest[CSHA256::OUTPUT_SIZE];
    for (auto _ : state) {
        BareHash(data, digest);
        benchmark::DoNotOptimize(digest);
        data[72] = digest[0];
    }
}

void BM_KernelProbeRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const CProbeSetup setup;
    unsigned char data[STAKE_KERNEL_SIZE] = {};
    unsigned char digest[CSHA256::OUTPUT_SIZE];
    uint32_t nTime = 1700000016;
    Clock::duration probe = Clock::duration::max(), bare = Clock::duration::max();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < BLOCK_CALLS; i++) {
            benchmark::DoNotOptimize(Probe(setup, nTime));
            nTime += 16;
        }
        const Clock::time_point middle = Clock::now();
        for (int i = 0; i < BLOCK_CALLS; i++) {
            BareHash(data, digest);
            benchmark::DoNotOptimize(digest);
            data[72] = digest[0];
        }
        const Clock::time_point end = Clock::now();
        probe = std::min(probe, middle - start);
        bare = std::min(bare, end - middle);
    }
    state.counters["ratio"] = std::chrono::duration<double>(bare) / std::chrono::duration<double>(probe);
}

} // namespace

BENCHMARK(BM_KernelProbe)->Name("StakeKernel/Probe");
BENCHMARK(BM_BareSHA256d76)->Name("StakeKernel/BareSHA256d76");
BENCHMARK(BM_KernelProbeRatio)->Name("StakeKernel/ProbeRatio");
