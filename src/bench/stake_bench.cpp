// One kernel search as the staking thread makes it: every one of 10,000 mature coins probed once at the masked
// time. Beside it, 10,000 SHA-256 of 64 bytes (the floor of any search) and the same search without the stake
// cache, where each probe finds its coin as the node's transaction search does: a miss in the memory pool, its
// position in a LevelDB transaction index, the block header and the transaction read from the file and decoded, the
// header hashed for the block, and that block looked up in the index. Counters: "ratio" is the cached search over the
// 10,000 hashes (target at most 20), and "cache_speedup" the uncached search over the cached one (target at least 10).
#include "bench_smoke.h"
#include "consensus/chainparams.h"
#include "crypto/sha256.h"
#include "node/dbwrapper.h"
#include "node/kernel.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/chain.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "script/script.h"
#include "util/version.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A target no kernel meets in practice, so each probe takes its usual path.
constexpr unsigned int HARD_BITS = 0x1a00ffff;
constexpr uint32_t SEARCH_TIME = 1700000016;

struct CSearchSetup {
    std::vector<COutPoint> vCoins;
    boost::filesystem::path pathDir, pathFile;
    std::unique_ptr<CDBWrapper> pTxIndex;
    BlockMap mapBlocks;
    CBlockIndex blockFrom, blockPrev;
    uint256 hashFrom;
    CStakeInputLookup lookup;
    StakeCacheMap cache;
    const Consensus::Params& params;

    explicit CSearchSetup(size_t nCoins) : params(Params("regtest").GetConsensus())
    {
        blockFrom.nHeight = 10;
        blockFrom.nTime = SEARCH_TIME - 100000;
        blockPrev.nHeight = 1000;
        blockPrev.nStakeModifier = uint256S("a0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f5061728394a5b6c7d8e9f");

        pathDir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("stakebench-%%%%%%%%");
        boost::filesystem::create_directories(pathDir);
        pathFile = pathDir / "txs.dat";
        pTxIndex = std::make_unique<CDBWrapper>(pathDir / "txindex", 8 << 20);
        FILE* file = std::fopen(pathFile.string().c_str(), "wb");
        CAutoFile out(file, SERIALIZE_DISK, PROTOCOL_VERSION);
        CBlockHeader header;
        header.nVersion = 7;
        header.nTime = blockFrom.nTime;
        header.nBits = 0x1f00ffff;
        hashFrom = header.GetHash();
        for (size_t i = 0; i < nCoins; i++) {
            CMutableTransaction mtx;
            mtx.nVersion = 1;
            mtx.nTime = SEARCH_TIME - 200000;
            mtx.vin.emplace_back(COutPoint(uint256S("11"), static_cast<uint32_t>(i)), CScript() << OP_1);
            mtx.vout.emplace_back(100000000000 + static_cast<CAmount>(i), CScript() << OP_1);
            const CTransaction tx(mtx);
            pTxIndex->Write(std::make_pair('t', tx.GetHash()), static_cast<int64_t>(std::ftell(out.Get())));
            out << header << tx;
            vCoins.emplace_back(tx.GetHash(), 0);
        }
        out.fclose();

        lookup.findTransaction = [this](const uint256& txid, CTransaction& txOut, uint256& hashBlockOut) {
            if (mempool.get(txid)) return false;
            int64_t nPos = 0;
            if (!pTxIndex->Read(std::make_pair('t', txid), nPos)) return false;
            CAutoFile in(std::fopen(pathFile.string().c_str(), "rb"), SERIALIZE_DISK, PROTOCOL_VERSION);
            if (in.IsNull() || std::fseek(in.Get(), static_cast<long>(nPos), SEEK_SET) != 0) return false;
            CBlockHeader header;
            in >> header >> txOut;
            hashBlockOut = header.GetHash();
            return txOut.GetHash() == txid;
        };
        // A block map of a chain's size, as the node searches.
        for (uint32_t n = 0; n < 1000; n++) {
            CBlockHeader other = header;
            other.nNonce = n + 1;
            mapBlocks[other.GetHash()] = &blockPrev;
        }
        mapBlocks[hashFrom] = &blockFrom;
        lookup.findBlockIndex = [this](const uint256& hash) -> CBlockIndex* {
            const auto it = mapBlocks.find(hash);
            return it == mapBlocks.end() ? nullptr : it->second;
        };
        for (const COutPoint& coin : vCoins)
            CacheKernel(cache, coin, &blockPrev, params, lookup);
    }
    ~CSearchSetup()
    {
        pTxIndex.reset();
        boost::filesystem::remove_all(pathDir);
    }

    int Search(const StakeCacheMap& probeCache) const
    {
        int nHits = 0;
        for (const COutPoint& coin : vCoins)
            nHits += CheckKernel(&blockPrev, HARD_BITS, SEARCH_TIME, coin, probeCache, params, lookup);
        return nHits;
    }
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
    if (setup.cache.size() != setup.vCoins.size()) state.SkipWithError("not every coin was cached");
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
