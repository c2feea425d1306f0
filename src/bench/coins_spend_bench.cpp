// The coin-cache work of connecting blocks of many small transactions, as the connecting thread does it around the
// script checks: for each of 4,096 one-input spends, the overwrite lookup of its txid, the lookup of its input
// through the block's own cache over the tip's, its input value, the spend and the new outputs; then the block's
// changes handed down to the tip's cache. Eight blocks in a row, each spending the outputs of the one before; no
// scripts run. The time is that of the eight blocks.
#include "bench/bench_smoke.h"
#include "crypto/common.h"
#include "node/blockconnect.h"
#include "node/undo.h"
#include "primitives/coins.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "util/utilstrencodings.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const size_t SPENDS = SmokeRun() ? 64 : 4096;
constexpr int BLOCKS = 8;
constexpr int FIRST_HEIGHT = 1000;

// Blocks[b][i] spends output 0 of Blocks[b - 1][i]; block 0 holds the coins the first connected block spends.
std::vector<std::vector<CTransaction>> ChainedBlocks()
{
    const CScript script(ParseHex("76a914" + std::string(40, '7') + "88ac"));
    std::vector<std::vector<CTransaction>> vBlocks(BLOCKS + 1);
    for (size_t i = 0; i < SPENDS; i++) {
        CMutableTransaction mtx;
        mtx.nTime = 1600000000;
        mtx.vin.resize(1);
        uint256 txid;
        WriteLE64(txid.begin(), (i + 1) * 0x9e3779b97f4a7c15ULL);
        mtx.vin[0].prevout = COutPoint(txid, 0);
        mtx.vout.assign(1, CTxOut(100000000, script));
        vBlocks[0].emplace_back(mtx);
    }
    for (int b = 1; b <= BLOCKS; b++) {
        for (const CTransaction& prev : vBlocks[b - 1]) {
            CMutableTransaction mtx;
            mtx.nTime = 1600000000 + b;
            mtx.vin.resize(1);
            mtx.vin[0].prevout = COutPoint(prev.GetHash(), 0);
            mtx.vout.assign(1, CTxOut(prev.vout[0].nValue - 1000, script));
            vBlocks[b].emplace_back(mtx);
        }
    }
    return vBlocks;
}

void BM_CoinsSpendBlock(benchmark::State& state)
{
    const std::vector<std::vector<CTransaction>> vBlocks = ChainedBlocks();
    CCoinsView empty;
    for (auto _ : state) {
        state.PauseTiming();
        auto tip = std::make_unique<CCoinsViewCache>(&empty);
        for (const CTransaction& tx : vBlocks[0]) {
            CCoinsModifier coins = tip->ModifyNewCoins(tx.GetHash(), false);
            CCoins(tx, FIRST_HEIGHT).swap(*coins);
        }
        state.ResumeTiming();
        for (int b = 1; b <= BLOCKS; b++) {
            CCoinsViewCache view(tip.get());
            view.Reserve(2 * SPENDS);
            std::vector<CTxUndo> vUndo(SPENDS);
            CAmount nIn = 0;
            for (size_t i = 0; i < SPENDS; i++) {
                const CTransaction& tx = vBlocks[b][i];
                const CCoins* pOverwritten = view.AccessCoins(tx.GetHash());
                if (pOverwritten != nullptr || !view.HaveInputs(tx)) {
                    state.SkipWithError("the chained blocks do not spend what the block before made");
                    return;
                }
                nIn += view.GetValueIn(tx);
                UpdateCoins(tx, view, vUndo[i], FIRST_HEIGHT + b);
            }
            benchmark::DoNotOptimize(nIn);
            view.Flush();
        }
        state.PauseTiming();
        tip.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS * SPENDS);
}

} // namespace

BENCHMARK(BM_CoinsSpendBlock)->Name("CoinsCache_Spend4096/EightBlocks")->Unit(benchmark::kMillisecond);
