// Flushing a coin cache of 1,000,000 changed records into the coin database, next to its reference: one plain
// leveldb::WriteBatch of the same keys and the same serialized, XORed values into a database opened with the
// same options. Both sides start from fresh databases in every pass and take turns at going first; the counter
// "ratio" is our best pass over the reference's best, which load on a shared machine disturbs far less than two
// benchmarks run one after the other.
#include "bench/bench_leveldb.h"
#include "bench/bench_smoke.h"
#include "crypto/common.h"
#include "node/dbwrapper.h"
#include "node/txdb.h"
#include "primitives/coins.h"
#include "test/file_test_util.h"
#include "util/utilstrencodings.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <leveldb/db.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

constexpr size_t CACHE_SIZE = 64 << 20;
const uint32_t ENTRIES = SmokeRun() ? 10000 : 1000000;

uint256 Txid(uint32_t n)
{
    uint256 txid;
    uint64_t x = n * 0x9e3779b97f4a7c15ULL + 1;
    for (int i = 0; i < 4; i++) {
        x ^= x >> 29;
        x *= 0xbf58476d1ce4e5b9ULL;
        WriteLE64(txid.begin() + 8 * i, x);
    }
    return txid;
}

// The common shape of an unspent transaction: one or two pay-to-key-hash outputs of a version-1 transaction.
CCoins Coins(uint32_t n)
{
    CCoins coins;
    const CScript script(ParseHex("76a914" + Txid(n).GetHex().substr(0, 40) + "88ac"));
    coins.vout.assign(1 + n % 2, CTxOut(5000 + n, script));
    coins.nHeight = 100000 + n / 1000;
    coins.nVersion = 1;
    coins.nTime = 1600000000 + n;
    return coins;
}

std::string Bytes(const CDataStream& ss) { return std::string(ss.begin(), ss.end()); }

// Plain LevelDB opened the way the wrapper opens it.
struct RawStore {
    CRawLevelDBOptions options{CACHE_SIZE};
    std::unique_ptr<leveldb::DB> pdb;

    explicit RawStore(const fs::path& path) : pdb(options.Open(path)) {}
};

void BM_CoinsFlushRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<unsigned char> vXor{0x5a, 0x17, 0xc3, 0x99, 0x01, 0xfe, 0x42, 0x88};
    std::vector<std::pair<std::string, std::string>> vPairs;
    vPairs.reserve(ENTRIES);
    for (uint32_t n = 0; n < ENTRIES; n++) {
        CDataStream ssValue = dbwrapper_private::Serialized(Coins(n));
        ssValue.Xor(vXor);
        vPairs.emplace_back(Bytes(dbwrapper_private::Serialized(std::make_pair(DB_COIN_RECORD, Txid(n)))),
                            Bytes(ssValue));
    }
    Clock::duration ours = Clock::duration::max(), reference = Clock::duration::max();
    bool fOursFirst = true;
    for (auto _ : state) {
        const CTestScratchDir dir("corvane-flushbench");
        CCoinsViewDB coinsdb(dir.path / "chainstate", CACHE_SIZE);
        CCoinsViewCache cache(&coinsdb);
        for (uint32_t n = 0; n < ENTRIES; n++)
            *cache.ModifyNewCoins(Txid(n), false) = Coins(n);
        cache.SetBestBlock(Txid(ENTRIES));
        RawStore raw(dir.path / "raw");
        const auto flush = [&] {
            const Clock::time_point start = Clock::now();
            if (!cache.Flush()) state.SkipWithError("flush failed");
            ours = std::min(ours, Clock::now() - start);
        };
        const auto write = [&] {
            const Clock::time_point start = Clock::now();
            leveldb::WriteBatch batch;
            for (const auto& pair : vPairs)
                batch.Put(pair.first, pair.second);
            if (!raw.pdb->Write(leveldb::WriteOptions(), &batch).ok()) state.SkipWithError("write failed");
            reference = std::min(reference, Clock::now() - start);
        };
        // The second of the two finds the allocator warmed by the first, so they take turns.
        if (fOursFirst) {
            flush();
            write();
        } else {
            write();
            flush();
        }
        fOursFirst = !fOursFirst;
    }
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count();
    state.counters["reference_ms"] = std::chrono::duration<double, std::milli>(reference).count();
    state.counters["ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(reference);
}

} // namespace

BENCHMARK(BM_CoinsFlushRatio)->Unit(benchmark::kMillisecond)->Iterations(4);
