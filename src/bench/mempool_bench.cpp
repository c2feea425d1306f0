// Memory pool costs beside their references, measured in the same run:
// - 50,000 independent admissions (ancestor search and add, the fee estimator's bookkeeping included) against
//   inserting the same entries into a bare container with the pool's five indexes, the two grown side by side in
//   slices: "speed_vs_bare" is the bare container's time over ours, from the best of several passes;
// - admitting the child of a 25-long chain (24 ancestors to walk and update) against an independent admission into
//   the same pool of 10,000 entries: "ratio" is the child's best time over the independent one's;
// - the memory estimate per entry of pools of 1,000, 10,000 and 100,000 entries, and "spread", the largest over the
//   smallest, less one.
#include "bench/bench_smoke.h"
#include "node/txmempool.h"
#include "test/mempool_test_util.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const CFeeRate RELAY_FEE(10000);
// The smoke run's pools are a tenth of the size.
const size_t SCALE = SmokeRun() ? 10 : 1;

// One signature-sized input and two pay-to-key-hash-sized outputs, like most payments.
CMutableTransaction PaymentSpending(const COutPoint& prevout, CAmount nValue)
{
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    mtx.nTime = 0;
    mtx.vin.emplace_back(prevout, CScript(std::vector<unsigned char>(107, 0x30)));
    mtx.vout.emplace_back(nValue - 20000, CScript(std::vector<unsigned char>(25, 0x76)));
    mtx.vout.emplace_back(10000, CScript(std::vector<unsigned char>(25, 0xa9)));
    return mtx;
}

std::vector<CTxMemPoolEntry> IndependentEntries(size_t n)
{
    std::vector<CTxMemPoolEntry> vEntries;
    vEntries.reserve(n);
    for (size_t i = 0; i < n; i++) {
        const CTransaction tx(PaymentSpending(FreshOutPoint(), ONE_COIN));
        vEntries.push_back(TestEntry().Fee(1000 + (i * 7919) % 50000).Time(1000 + i / 10).FromTx(tx));
    }
    return vEntries;
}

// What admission does once a transaction has passed its checks: the ancestor search under the default limits and
// the add.
void Admit(CTxMemPool& pool, const CTxMemPoolEntry& entry)
{
    LOCK(pool.cs);
    CTxMemPool::setEntries setAncestors;
    std::string strError;
    if (!pool.CalculateMemPoolAncestors(entry, setAncestors, DEFAULT_ANCESTOR_LIMIT, DEFAULT_ANCESTOR_SIZE_LIMIT * 1000,
                                        DEFAULT_DESCENDANT_LIMIT, DEFAULT_DESCENDANT_SIZE_LIMIT * 1000, strError)) {
        throw std::runtime_error(strError);
    }
    pool.addUnchecked(entry.GetTx().GetHash(), entry, setAncestors);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_IndependentAdds(benchmark::State& state)
{
    const std::vector<CTxMemPoolEntry> vEntries = IndependentEntries(50000 / SCALE);
    // Both grow side by side, a slice at a time, so that load from elsewhere on the machine falls on both alike.
    const size_t nSlice = 1000;
    Clock::duration ours = Clock::duration::max(), bare = Clock::duration::max();
    for (auto _ : state) {
        CTxMemPool pool(RELAY_FEE);
        CTxMemPool::indexed_transaction_set container;
        Clock::duration oursPass = Clock::duration::zero(), barePass = Clock::duration::zero();
        for (size_t nStart = 0; nStart < vEntries.size(); nStart += nSlice) {
            const size_t nEnd = std::min(nStart + nSlice, vEntries.size());
            const Clock::time_point start = Clock::now();
            for (size_t i = nStart; i < nEnd; i++)
                Admit(pool, vEntries[i]);
            const Clock::time_point middle = Clock::now();
            for (size_t i = nStart; i < nEnd; i++)
                container.insert(vEntries[i]);
            const Clock::time_point end = Clock::now();
            oursPass += middle - start;
            barePass += end - middle;
        }
        ours = std::min(ours, oursPass);
        bare = std::min(bare, barePass);
        benchmark::DoNotOptimize(container.size());
    }
    state.counters["speed_vs_bare"] = Seconds(bare) / Seconds(ours);
    state.counters["ours_ms"] = Seconds(ours) * 1000;
    state.counters["bare_ms"] = Seconds(bare) * 1000;
}

void BM_ChainChildAdd(benchmark::State& state)
{
    CTxMemPool pool(RELAY_FEE);
    for (const CTxMemPoolEntry& entry : IndependentEntries(10000 / SCALE))
        Admit(pool, entry);
    // T1 ... T24; the child, T25, brings the chain to the ancestor limit.
    COutPoint prevout = FreshOutPoint();
    CAmount nValue = ONE_COIN;
    for (int i = 0; i < 24; i++) {
        const CTransaction tx(PaymentSpending(prevout, nValue));
        Admit(pool, TestEntry().Fee(1000).Time(5000).FromTx(tx));
        prevout = COutPoint(tx.GetHash(), 0);
        nValue = tx.vout[0].nValue;
    }
    const CTransaction child(PaymentSpending(prevout, nValue));
    const CTxMemPoolEntry childEntry = TestEntry().Fee(1000).Time(5000).FromTx(child);
    const CTransaction loner(PaymentSpending(FreshOutPoint(), ONE_COIN));
    const CTxMemPoolEntry lonerEntry = TestEntry().Fee(1000).Time(5000).FromTx(loner);

    Clock::duration chained = Clock::duration::max(), independent = Clock::duration::max();
    std::list<CTransaction> removed;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Admit(pool, childEntry);
        chained = std::min(chained, Clock::now() - start);
        pool.removeRecursive(child, removed);

        start = Clock::now();
        Admit(pool, lonerEntry);
        independent = std::min(independent, Clock::now() - start);
        pool.removeRecursive(loner, removed);
        removed.clear();
    }
    state.counters["ratio"] = Seconds(chained) / Seconds(independent);
    state.counters["chained_us"] = Seconds(chained) * 1e6;
    state.counters["independent_us"] = Seconds(independent) * 1e6;
}

void BM_MemoryUsagePerEntry(benchmark::State& state)
{
    const size_t sizes[] = {1000 / SCALE, 10000 / SCALE, 100000 / SCALE};
    std::vector<double> vPerEntry;
    for (auto _ : state) {
        vPerEntry.clear();
        for (size_t n : sizes) {
            CTxMemPool pool(RELAY_FEE);
            for (const CTxMemPoolEntry& entry : IndependentEntries(n))
                Admit(pool, entry);
            vPerEntry.push_back(static_cast<double>(pool.DynamicMemoryUsage()) / n);
        }
    }
    state.counters["per_entry_1k"] = vPerEntry[0];
    state.counters["per_entry_10k"] = vPerEntry[1];
    state.counters["per_entry_100k"] = vPerEntry[2];
    state.counters["spread"] =
        *std::max_element(vPerEntry.begin(), vPerEntry.end()) / *std::min_element(vPerEntry.begin(), vPerEntry.end()) -
        1;
}

} // namespace

BENCHMARK(BM_IndependentAdds)
    ->Name("MemPool_50000IndependentAdds/SpeedVsBareContainer")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(SmokeRun() ? 0.001 : 2);
BENCHMARK(BM_ChainChildAdd)->Name("MemPool_ChildOf25Chain/RatioToIndependentAdd");
BENCHMARK(BM_MemoryUsagePerEntry)
    ->Name("MemPool_DynamicMemoryUsagePerEntry/1k_10k_100k")
    ->Unit(benchmark::kMillisecond);
