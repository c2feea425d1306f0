// Block generation on the regression-test network: how many blocks a second the generate commands' nonce search
// finds with one thread and with every core. Each block is a fresh header ground from nonce 0 against the network's
// fixed proof-of-work target (about 65,536 scrypt hashes a block); the smoke run takes a target that one hash in
// sixteen meets, only to show that the search runs. The counter "blocks_per_s" is the result.
#include "bench/bench_smoke.h"
#include "consensus/chainparams.h"
#include "node/grind.h"
#include "primitives/block.h"
#include "util/arith_uint256.h"
#include "util/chainparamsbase.h"
#include "util/threadutil.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GenerateBlocks(benchmark::State& state)
{
    const int nThreads = state.range(0) == 0 ? GetNumCores() : static_cast<int>(state.range(0));
    const CChainParams& params = Params(CBaseChainParams::REGTEST);
    arith_uint256 target;
    target.SetCompact(params.GenesisBlock().nBits);
    if (SmokeRun()) target = arith_uint256(1) << 252;
    const GrindTest fnMeets = [&target](const CBlockHeader& header) {
        return UintToArith256(header.GetPoWHash()) <= target;
    };
    CBlockHeader header = params.GenesisBlock().GetBlockHeader();
    header.nVersion = 7;
    uint64_t nBlocks = 0;
    for (auto _ : state) {
        header.nTime++;
        header.nNonce = 0;
        uint64_t nTries = ~uint64_t(0);
        GrindResult result = GrindResult::EXHAUSTED;
        GrindNonce(
            header, ~uint32_t(0), nTries, nThreads, fnMeets, [] { return false; }, result);
        if (result != GrindResult::FOUND) state.SkipWithError("no nonce met the target");
        nBlocks++;
    }
    state.counters["threads"] = nThreads;
    state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(nBlocks), benchmark::Counter::kIsRate);
}

} // namespace

// 0: every core.
BENCHMARK(BM_GenerateBlocks)->Name("Generate/Regtest")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
