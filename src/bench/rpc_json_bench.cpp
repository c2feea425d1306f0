// The two largest JSON replies the node writes, built and written as the RPC server does:
// - the detailed form of a block of 2,000 payments (each transaction as an object), as REST serves it;
// - the verbose listing of a memory pool of 10,000 entries (getrawmempool true).
// Each reports the reply's size in bytes ("bytes") so that the text can be set against python3's json.dumps of the
// same object: with CORVANE_BENCH_JSON_DIR set, the replies are also written there (block.json, mempool.json), and
// src/bench/json_dumps_reference.py times json.dumps of each.
#include "bench/bench_smoke.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "rpc/blockchain.h"
#include "test/mempool_test_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const size_t SCALE = SmokeRun() ? 10 : 1;

void DumpReply(const char* pszName, const std::string& strJSON)
{
    const char* pszDir = std::getenv("CORVANE_BENCH_JSON_DIR");
    if (!pszDir || !*pszDir) return;
    FILE* file = std::fopen((std::string(pszDir) + "/" + pszName).c_str(), "wb");
    if (!file) return;
    std::fwrite(strJSON.data(), 1, strJSON.size(), file);
    std::fclose(file);
}

// A payment: one input with a signature-sized script, two pay-to-key-hash outputs.
CMutableTransaction Payment(uint32_t n)
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.nTime = 1700000000 + n;
    mtx.vin.emplace_back(FreshOutPoint(),
                         CScript() << std::vector<unsigned char>(72, 0x30) << std::vector<unsigned char>(33, 0x02));
    for (int i = 0; i < 2; i++) {
        std::vector<unsigned char> vchHash(20, static_cast<unsigned char>(n + i));
        mtx.vout.emplace_back(ONE_COIN + n, CScript()
                                                << OP_DUP << OP_HASH160 << vchHash << OP_EQUALVERIFY << OP_CHECKSIG);
    }
    return mtx;
}

void BlockToJSONDetailed(benchmark::State& state)
{
    SelectParams("regtest");
    CBlock block;
    block.nVersion = 0x20000000;
    block.nTime = 1700000000;
    block.nBits = 0x1f00ffff;
    for (uint32_t n = 0; n < 2000 / SCALE; n++)
        block.vtx.push_back(CTransaction(Payment(n)));
    CBlockIndex index(block);
    const uint256 hash = block.GetHash();
    index.pBlockHash = &hash;
    std::string strJSON;
    for (auto _ : state) {
        LOCK(cs_main);
        strJSON = blockToJSON(block, &index, true).write();
        benchmark::DoNotOptimize(strJSON);
    }
    state.counters["bytes"] = static_cast<double>(strJSON.size());
    DumpReply("block.json", strJSON);
}
BENCHMARK(BlockToJSONDetailed)->Unit(benchmark::kMillisecond);

void MempoolToJSONVerbose(benchmark::State& state)
{
    SelectParams("regtest");
    mempool.clear();
    for (uint32_t n = 0; n < 10000 / SCALE; n++) {
        const CTransaction tx(Payment(n));
        mempool.addUnchecked(tx.GetHash(), TestEntry().Fee(10000 + n).Time(1700000000 + n).FromTx(tx));
    }
    std::string strJSON;
    for (auto _ : state) {
        strJSON = mempoolToJSON(true).write();
        benchmark::DoNotOptimize(strJSON);
    }
    state.counters["bytes"] = static_cast<double>(strJSON.size());
    DumpReply("mempool.json", strJSON);
    mempool.clear();
}
BENCHMARK(MempoolToJSONVerbose)->Unit(benchmark::kMillisecond);

} // namespace
