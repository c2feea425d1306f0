// One kernel search as the staking thread makes it: every one of 10,000 mature coins probed once at the masked
// time. Beside it, 10,000 SHA-256 of 64 bytes (the floor of any search) and the same search without the stake
// cache, where each probe finds its coin through the node's own lookup on a scratch data directory: a miss in the
// memory pool, the coin's position in the transaction index of the block tree database (reopened, so that it is
// read from its table files as after a restart), the block header and the transaction read from the node's block
// file and decoded, and the block looked up in the block index. The coins lie five to a block among 2,000 blocks.
// Counters: "ratio" is the cached search over the 10,000 hashes (target at most 20), and "cache_speedup" the
// uncached search over the cached one (target at least 10).
#include "bench/bench_chain.h"
#include "bench/bench_smoke.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "crypto/sha256.h"
#include "node/blockaccept.h"
#include "node/blockconnect.h"
#include "node/blockindexload.h"
#include "node/blockstorage.h"
#include "node/kernel.h"
#include "node/mempoolchain.h"
#include "node/txdb.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "primitives/script.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "util/arith_uint256.h"
#include "util/chainparamsbase.h"
#include "util/clientversion.h"
#include "util/util.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A target no kernel meets in practice, so each probe takes its usual path.
constexpr unsigned int HARD_BITS = 0x1a00ffff;
constexpr uint32_t CHAIN_START = 1700000000;
constexpr uint32_t SEARCH_TIME = CHAIN_START + 1000000;
constexpr size_t COINS_PER_BLOCK = 5;

// A wallet payment of the usual shape: one signed input, a payment and a change output.
CTransaction Payment(uint32_t nTime, uint32_t nSeed)
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.nTime = nTime;
    mtx.vin.emplace_back(COutPoint(ArithToUint256(arith_uint256(nSeed + 1)), 1),
                         CScript() << std::vector<unsigned char>(72, 0x30) << std::vector<unsigned char>(33, 0x02));
    const CScript scriptKeyHash = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x11)
                                            << OP_EQUALVERIFY << OP_CHECKSIG;
    mtx.vout.emplace_back(100000000000 + static_cast<CAmount>(nSeed), scriptKeyHash);
    mtx.vout.emplace_back(123456789, scriptKeyHash);
    return CTransaction(mtx);
}

class CSearchSetup
{
    // Made first and removed last: the block tree and the block files below live in it.
    CBenchDataDir datadir;

public:
    std::vector<COutPoint> vCoins;
    const CBlockIndex* pindexPrev = nullptr;
    StakeCacheMap cache;
    const Consensus::Params& params;
    bool fOk = true;

    explicit CSearchSetup(size_t nCoins) : params(Params("regtest").GetConsensus())
    {
        // Benchmarks run earlier in this process may have left their own block tree behind.
        UnloadBlockIndex();
        fTxIndexBefore = fTxIndex;
        fTxIndex = true;
        RegisterMempoolChainHooks();
        {
            LOCK(cs_main);
            pblocktree = std::make_unique<CBlockTreeDB>(8 << 20);
            WriteChain(nCoins);
            // The index as a restarted node reads it: from its table files, not the write buffer.
            pblocktree.reset();
            pblocktree = std::make_unique<CBlockTreeDB>(8 << 20);
        }
        for (const COutPoint& coin : vCoins) {
            LOCK(cs_main);
            CacheKernel(cache, coin, pindexPrev, params, NodeStakeInputLookup());
        }
        fOk = fOk && cache.size() == vCoins.size();
    }
    ~CSearchSetup()
    {
        UnloadBlockIndex();
        {
            LOCK(cs_main);
            pblocktree.reset();
        }
        fTxIndex = fTxIndexBefore;
    }

    int Search(const StakeCacheMap& probeCache) const
    {
        const CStakeInputLookup& lookup = NodeStakeInputLookup();
        int nHits = 0;
        for (const COutPoint& coin : vCoins)
            nHits += CheckKernel(pindexPrev, HARD_BITS, SEARCH_TIME, coin, probeCache, params, lookup);
        return nHits;
    }

private:
    // Stores the coins' blocks as block acceptance and connection do, then adds the blocks that make them mature.
    void WriteChain(size_t nCoins) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        const CChainParams& chainparams = Params();
        uint256 hashPrev;
        uint32_t nTime = CHAIN_START;
        CBlockIndex* pindex = nullptr;
        const size_t nBlocks = (nCoins + COINS_PER_BLOCK - 1) / COINS_PER_BLOCK;
        for (size_t nBlock = 0; nBlock < nBlocks + static_cast<size_t>(params.nCoinMaturity); nBlock++) {
            CBlock block;
            block.nVersion = 0x20000000;
            block.hashPrevBlock = hashPrev;
            block.nTime = nTime;
            block.nBits = 0x1f00ffff;
            CMutableTransaction coinbase;
            coinbase.nTime = nTime;
            coinbase.vin.emplace_back(COutPoint(), CScript() << static_cast<int64_t>(nBlock + 1) << OP_0);
            coinbase.vout.emplace_back(0, CScript());
            block.vtx.emplace_back(coinbase);
            for (size_t i = 0; i < COINS_PER_BLOCK && nBlock < nBlocks && vCoins.size() < nCoins; i++) {
                block.vtx.push_back(Payment(nTime - 30, static_cast<uint32_t>(vCoins.size())));
                vCoins.emplace_back(block.vtx.back().GetHash(), 0);
            }
            block.hashMerkleRoot = BlockMerkleRoot(block);
            pindex = AddToBlockIndex(block);
            hashPrev = pindex->GetBlockHash();
            nTime += 64;
            if (nBlock >= nBlocks) continue;

            CValidationState state;
            CDiskBlockPos pos;
            const unsigned int nSize = GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
            fOk = fOk && FindBlockPos(state, pos, nSize + BLOCK_RECORD_OVERHEAD, pindex->nHeight, block.nTime) &&
                  WriteBlockToDisk(block, pos, chainparams.MessageStart());
            std::vector<std::pair<uint256, CDiskTxPos>> vPos;
            CDiskTxPos txPos(pos, GetSizeOfCompactSize(block.vtx.size()));
            for (const CTransaction& tx : block.vtx) {
                vPos.emplace_back(tx.GetHash(), txPos);
                txPos.nTxOffset += GetSerializeSize(tx, SERIALIZE_DISK, CLIENT_VERSION);
            }
            fOk = fOk && pblocktree->WriteTxIndex(vPos);
        }
        fOk = fOk && FlushBlockFile(true);
        pindex->nStakeModifier = uint256S("a0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f5061728394a5b6c7d8e9f");
        pindexPrev = pindex;
    }

    bool fTxIndexBefore = false;
};

size_t CoinCount() { return SmokeRun() ? 200 : 10000; }

void Hashes(size_t nCount)
{
    unsigned char data[64] = {};
    unsigned char digest[CSHA256::OUTPUT_SIZE];
    for (size_t i = 0; i < nCount; i++) {
        CSHA256().Write(data, sizeof(data)).Finalize(digest);
        data[0] = digest[0];
    }
    benchmark::DoNotOptimize(digest);
}

void BM_StakeSearchCached(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const CSearchSetup setup(CoinCount());
    if (!setup.fOk) state.SkipWithError("the coins were not stored or not cached");
    Clock::duration dSearch = Clock::duration::max(), dHashes = Clock::duration::max();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(setup.Search(setup.cache));
        const Clock::time_point middle = Clock::now();
        Hashes(setup.vCoins.size());
        const Clock::time_point end = Clock::now();
        dSearch = std::min(dSearch, middle - start);
        dHashes = std::min(dHashes, end - middle);
    }
    state.counters["ratio"] = std::chrono::duration<double>(dSearch) / std::chrono::duration<double>(dHashes);
}

void BM_StakeSearchCacheSpeedup(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const CSearchSetup setup(CoinCount());
    if (!setup.fOk) state.SkipWithError("the coins were not stored or not cached");
    const StakeCacheMap emptyCache;
    Clock::duration dCached = Clock::duration::max(), dUncached = Clock::duration::max();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(setup.Search(setup.cache));
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(setup.Search(emptyCache));
        const Clock::time_point end = Clock::now();
        dCached = std::min(dCached, middle - start);
        dUncached = std::min(dUncached, end - middle);
    }
    state.counters["cache_speedup"] = std::chrono::duration<double>(dUncached) / std::chrono::duration<double>(dCached);
}

} // namespace

BENCHMARK(BM_StakeSearchCached)->Name("StakeSearch/Cached10000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StakeSearchCacheSpeedup)->Name("StakeSearch/CacheSpeedup")->Unit(benchmark::kMillisecond);
