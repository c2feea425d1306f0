// Blocks connected per second when the coin database is rebuilt from the stored blocks (-reindex-chainstate) of
// the committed 120-block regtest chain: each iteration wipes the coins, reloads the block index and connects the
// whole chain from the genesis block. Reported as the counter "blocks/s".
#include "bench/bench_chain.h"
#include "consensus/chainparams.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/validationstate.h"

#include <benchmark/benchmark.h>

namespace {

const int CHAIN_BLOCKS = BENCH_CHAIN_HEIGHT + 1;

// What -reindex-chainstate does before the import thread connects the chain.
bool WipeCoinsAndReload(CBenchChain& chain)
{
    chain.OpenCoins(true);
    UnloadBlockIndex();
    return LoadBlockIndex() && InitBlockIndex(Params());
}

bool Connect()
{
    CValidationState state;
    return ActivateBestChain(state, Params());
}

void BM_ReindexChainStateBlocks(benchmark::State& state)
{
    CBenchDataDir dir;
    CBenchChain chain;
    bool fOk = chain.fOk;
    for (auto _ : state) {
        state.PauseTiming();
        fOk = fOk && WipeCoinsAndReload(chain);
        state.ResumeTiming();
        fOk = fOk && Connect();
    }
    if (!fOk || CBenchChain::Height() != BENCH_CHAIN_HEIGHT) state.SkipWithError("the chain did not connect");
    state.counters["blocks/s"] = benchmark::Counter(CHAIN_BLOCKS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReindexChainStateBlocks)->Unit(benchmark::kMillisecond);

} // namespace
