// Rebuilding a 2,000-transaction block from its compact form against a pool of 20,000 entries that holds all but
// one of its transactions (read the compact block, find the transactions, fill in the missing one, run the block
// checks), next to what it replaces: reading the whole block from the wire and running the same checks. The Ratio
// benchmark alternates the two and reports rebuild time / full-block time as the counter "ratio".
#include "bench/bench_ratio.h"
#include "bench/bench_smoke.h"
#include "consensus/chainparams.h"
#include "net/blockencodings.h"
#include "node/blockcheck.h"
#include "node/pow.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/merkle.h"
#include "primitives/streams.h"
#include "test/mempool_test_util.h"
#include "util/arith_uint256.h"
#include "util/chainparamsbase.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <benchmark/benchmark.h>

#include <cassert>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The registered names quote the full sizes. A smoke run keeps those names but rebuilds 200
// transactions from a pool of 2,000.
const size_t BLOCK_TXN = SmokeRun() ? 200 : 2000;
const size_t POOL_ENTRIES = SmokeRun() ? 2000 : 20000;

// One signature-sized input and two pay-to-key-hash-sized outputs, like most payments.
CTransaction Payment(uint32_t nTime)
{
    // The script bytes are filler and only their length counts. Two payments with the same nTime
    // differ in nothing but the outpoint, so it is the outpoint that gives each its own txid.
    CMutableTransaction mtx;
    mtx.nTime = nTime;
    mtx.vin.emplace_back(FreshOutPoint(), CScript(std::vector<unsigned char>(107, 0x30)));
    mtx.vout.emplace_back(ONE_COIN - 20000, CScript(std::vector<unsigned char>(25, 0x76)));
    mtx.vout.emplace_back(10000, CScript(std::vector<unsigned char>(25, 0xa9)));
    return CTransaction(mtx);
}

// Holds both wire forms of one block and the pool to rebuild it from. The costly work is done once
// in the constructor, and the timed methods start from the stored bytes.
struct CCompactSetup {
    CTxMemPool pool{CFeeRate(1000)};
    TestChainRules rules;
    CBlock block;
    std::vector<unsigned char> vchBlock, vchCompact;
    // The transaction the pool lacks, as getblocktxn would fetch it.
    std::vector<CTransaction> vMissing;

    CCompactSetup()
    {
        // Both settings are process-wide and stay in force after the constructor returns. The
        // chain must be selected before the first call to Params() below.
        fPrintToDebugLog = false;
        SelectParams(CBaseChainParams::REGTEST);
        pool.SetChainRules(&rules);
        const uint32_t nTime = static_cast<uint32_t>(GetAdjustedTime());

        CMutableTransaction coinbase;
        coinbase.nTime = nTime;
        // A null outpoint marks the coinbase.
        coinbase.vin.emplace_back(COutPoint(), CScript() << 1 << OP_0);
        coinbase.vout.emplace_back(0, CScript());
        block.nVersion = 7;
        block.nTime = nTime;
        // The highest target the chain allows keeps the nonce search below short.
        block.nBits = UintToArith256(Params().GetConsensus().powTargetLimit).GetCompact();
        block.vtx.emplace_back(coinbase);
        for (size_t i = 1; i < BLOCK_TXN; i++)
            block.vtx.push_back(Payment(nTime));
        // The header hash covers the Merkle root, so the root has to be final before a nonce is
        // searched. Changing a transaction after this point would spoil both.
        block.hashMerkleRoot = BlockMerkleRoot(block);
        while (!CheckProofOfWork(block.GetPoWHash(), block.nBits, Params().GetConsensus()))
            block.nNonce++;

        // Starts at 2 because the pool must lack the coinbase and vtx[1]. Only vtx[1] is handed
        // over in vMissing, so the coinbase has to travel inside the compact form.
        for (size_t i = 2; i < block.vtx.size(); i++)
            pool.addUnchecked(block.vtx[i].GetHash(), TestEntry().FromTx(block.vtx[i]));
        // Unrelated payments top up the pool. In a full run 1,998 block transactions are already
        // there, so 18,002 are added to reach 20,000.
        for (size_t i = pool.size(); i < POOL_ENTRIES; i++) {
            const CTransaction tx = Payment(nTime);
            pool.addUnchecked(tx.GetHash(), TestEntry().FromTx(tx));
        }
        vMissing.push_back(block.vtx[1]);

        CDataStream ssBlock(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        ssBlock << block;
        vchBlock.assign(ssBlock.begin(), ssBlock.end());
        CDataStream ssCompact(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        ssCompact << CBlockHeaderAndShortTxIDs(block);
        vchCompact.assign(ssCompact.begin(), ssCompact.end());

        // The benchmarks discard the results of these two calls, and a refused block would return
        // early and look fast. One trial of each here stops that before anything is timed.
        if (!Rebuild() || !ReadAndCheck()) throw std::runtime_error("compact block benchmark: setup block refused");
    }

    // Starts from the bytes with new objects on every call, so no pass gains from an earlier one.
    // The lock on cs_main covers only the fill, not the decoding or the pool search.
    bool Rebuild()
    {
        CDataStream ss(vchCompact, SERIALIZE_NETWORK, PROTOCOL_VERSION);
        CBlockHeaderAndShortTxIDs cmpct;
        ss >> cmpct;
        PartiallyDownloadedBlock partial(&pool);
        if (partial.InitData(cmpct) != READ_OK) return false;
        CBlock rebuilt;
        LOCK(cs_main);
        return partial.FillBlock(rebuilt, vMissing) == READ_OK;
    }

    // Decodes into a new CBlock each time, so no check result remembered in an earlier block
    // object can shorten the work.
    bool ReadAndCheck()
    {
        CDataStream ss(vchBlock, SERIALIZE_NETWORK, PROTOCOL_VERSION);
        CBlock received;
        ss >> received;
        CValidationState state;
        LOCK(cs_main);
        return CheckBlock(received, state, Params().GetConsensus());
    }
};

CCompactSetup& Setup()
{
    // Built on first use and shared by the three benchmarks. Each calls Setup() ahead of its loop,
    // which keeps the construction out of the timings.
    static CCompactSetup setup;
    return setup;
}

void BM_CompactBlockRebuild(benchmark::State& state)
{
    CCompactSetup& setup = Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.Rebuild());
}

void BM_CompactBlockFullRead(benchmark::State& state)
{
    CCompactSetup& setup = Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.ReadAndCheck());
}

void BM_CompactBlockRatio(benchmark::State& state)
{
    CCompactSetup& setup = Setup();
    // The order of the two lambdas matters: the rebuild comes first as the numerator of the ratio,
    // the full read second.
    RunRatio(
        state, 1, [] {}, [&setup] { benchmark::DoNotOptimize(setup.Rebuild()); },
        [&setup] { benchmark::DoNotOptimize(setup.ReadAndCheck()); });
}

} // namespace

BENCHMARK(BM_CompactBlockRebuild)->Name("CompactBlock/Rebuild2000From20000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactBlockFullRead)->Name("CompactBlock/ReadAndCheck2000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactBlockRatio)->Name("CompactBlock/Ratio")->Unit(benchmark::kMillisecond);
