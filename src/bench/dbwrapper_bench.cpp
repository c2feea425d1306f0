// The key-value store wrapper next to plain LevelDB Get and Put of the same bytes: the serialized keys and the
// serialized, XORed values, with the same options. Each side has its own database of small records (a letter and
// a 32-byte hash as key, 32 bytes as value) on disk, reopened once so that reads go through a table file.
#include "bench/bench_leveldb.h"
#include "bench/bench_smoke.h"
#include "node/dbwrapper.h"

#include "test/file_test_util.h"
#include "util/uint256.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <leveldb/db.h>
#include <leveldb/options.h>

#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

constexpr size_t CACHE_SIZE = 64 << 20;
const uint32_t RECORDS = SmokeRun() ? 2000 : 20000;

typedef std::pair<char, uint256> Key;
typedef std::vector<unsigned char> Value;

Key RecordKey(uint32_t n)
{
    uint256 hash;
    for (int i = 0; i < 4; i++)
        hash.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    hash.begin()[31] = static_cast<unsigned char>(n * 131);
    return Key('c', hash);
}

Value RecordValue(uint32_t n) { return Value(32, static_cast<unsigned char>(n)); }

std::string Bytes(const CDataStream& ss) { return std::string(ss.begin(), ss.end()); }

// Runs op on one record per iteration, a prime step apart, so that neighbouring reads and writes do not fall in
// the same table block.
template <typename Op> void EachRecordScattered(benchmark::State& state, Op op)
{
    uint32_t n = 0;
    for (auto _ : state) {
        op(n);
        n = (n + 7919) % RECORDS;
    }
}

// The plain side XORs its values with a key of the length the wrapper obfuscates with, so both pay the same.
const std::vector<unsigned char> RAW_XOR(8, 0x5a);

std::unique_ptr<CDBWrapper> OpenWrapper(const fs::path& path, bool fFill)
{
    if (fFill) {
        CDBWrapper dbw(path, CACHE_SIZE, false, false, true);
        for (uint32_t n = 0; n < RECORDS; n++)
            dbw.Write(RecordKey(n), RecordValue(n));
    }
    return std::make_unique<CDBWrapper>(path, CACHE_SIZE, false, false, true);
}

// Plain LevelDB opened the way the wrapper opens it, with the pairs the wrapper would store under its key.
struct RawStore {
    CRawLevelDBOptions options{CACHE_SIZE};
    leveldb::ReadOptions readoptions;
    leveldb::WriteOptions writeoptions;
    std::unique_ptr<leveldb::DB> pdb;
    std::vector<std::string> vKeys;
    std::vector<std::string> vValues;

    RawStore(const fs::path& path, const std::vector<unsigned char>& vXor, bool fFill)
    {
        readoptions.verify_checksums = true;
        for (uint32_t n = 0; n < RECORDS; n++) {
            vKeys.push_back(Bytes(dbwrapper_private::Serialized(RecordKey(n))));
            CDataStream ssValue = dbwrapper_private::Serialized(RecordValue(n));
            ssValue.Xor(vXor);
            vValues.push_back(Bytes(ssValue));
        }
        if (fFill) {
            Open(path);
            for (uint32_t n = 0; n < RECORDS; n++)
                pdb->Put(writeoptions, vKeys[n], vValues[n]);
            pdb.reset();
        }
        Open(path);
    }

    void Open(const fs::path& path) { pdb = options.Open(path); }
};

void BM_DBWrapperRead(benchmark::State& state)
{
    const CTestScratchDir dir("corvane-dbbench");
    std::unique_ptr<CDBWrapper> pdbw = OpenWrapper(dir.path / "db", true);
    std::vector<Key> vKeys;
    for (uint32_t n = 0; n < RECORDS; n++)
        vKeys.push_back(RecordKey(n));
    EachRecordScattered(state, [&](uint32_t n) {
        Value value;
        if (!pdbw->Read(vKeys[n], value)) state.SkipWithError("record missing");
        benchmark::DoNotOptimize(value.data());
    });
}

void BM_LevelDBGet(benchmark::State& state)
{
    const CTestScratchDir dir("corvane-dbbench");
    RawStore store(dir.path / "db", RAW_XOR, true);
    EachRecordScattered(state, [&](uint32_t n) {
        std::string strValue;
        if (!store.pdb->Get(store.readoptions, store.vKeys[n], &strValue).ok()) state.SkipWithError("record missing");
        benchmark::DoNotOptimize(strValue.data());
    });
}

void BM_DBWrapperWrite(benchmark::State& state)
{
    const CTestScratchDir dir("corvane-dbbench");
    std::unique_ptr<CDBWrapper> pdbw = OpenWrapper(dir.path / "db", false);
    std::vector<std::pair<Key, Value>> vRecords;
    for (uint32_t n = 0; n < RECORDS; n++)
        vRecords.emplace_back(RecordKey(n), RecordValue(n));
    EachRecordScattered(state, [&](uint32_t n) { pdbw->Write(vRecords[n].first, vRecords[n].second); });
}

void BM_LevelDBPut(benchmark::State& state)
{
    const CTestScratchDir dir("corvane-dbbench");
    RawStore store(dir.path / "db", RAW_XOR, false);
    EachRecordScattered(state,
                        [&](uint32_t n) { store.pdb->Put(store.writeoptions, store.vKeys[n], store.vValues[n]); });
}

} // namespace

BENCHMARK(BM_DBWrapperRead);
BENCHMARK(BM_LevelDBGet);
BENCHMARK(BM_DBWrapperWrite);
BENCHMARK(BM_LevelDBPut);
