// Connecting a staked block of 2,000 signed inputs (the coinstake and 1,999 one-input payments) to a coin cache,
// undo data written and the signature cache cold, next to its floor: bare libsecp256k1 verification of the same
// 2,000 signatures over their precomputed hashes. The Ratio benchmark alternates the two and reports
// connect time / bare time as the counter "ratio", so drift on a shared machine cancels out.
#include "bench/bench_chain.h"
#include "bench/bench_smoke.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockconnect.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/coins.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "script/sighash.h"
#include "util/chainparamsbase.h"
#include "util/util.h"
#include "util/utiltime.h"

#include "test/connect_test_util.h"

#include <benchmark/benchmark.h>

#include <secp256k1.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <memory>

namespace {

const int INPUTS = SmokeRun() ? 200 : 2000;

// One signature as the reference sees it: the key and the DER signature as bytes, the hash it signs.
struct CBareSignature {
    std::vector<unsigned char> vchPubKey;
    std::vector<unsigned char> vchSig;
    uint256 hash;
};

// A regtest chain state in a scratch data directory holding one block of INPUTS inputs ready to connect; made
// once, kept until exit.
struct CConnectSetup {
    CBenchDataDir datadir;
    std::unique_ptr<ECCVerifyHandle> handle;
    CCoinsView viewEmpty;
    std::unique_ptr<CTestChainBuilder> builder;
    CBlock block;
    CBlockIndex* pindex = nullptr;
    std::vector<CBareSignature> vBare;
    secp256k1_context* ctx = nullptr;

    CConnectSetup()
    {
        SetMockTime(TEST_CHAIN_TIME + 600);
        // Other benchmarks start and keep the signing context too: it runs here only while the block is signed.
        ECC_Stop();
        ECC_Start();
        handle = std::make_unique<ECCVerifyHandle>();
        ctx = secp256k1_context_create(SECP256K1_CONTEXT_VERIFY);
        nScriptCheckThreads = 0;

        LOCK(cs_main);
        pcoinsTip = std::make_unique<CCoinsViewCache>(&viewEmpty);
        builder = std::make_unique<CTestChainBuilder>();
        const CBlockIndex* pindexGenesis = builder->StartChain();
        const CTransaction stake = builder->SeedCoins({1000 * ONE_COIN}, builder->scriptKeyHash, 1);
        std::vector<CTransaction> vtx;
        for (int i = 1; i < INPUTS; i++) {
            const CTransaction seed = builder->SeedCoins({ONE_COIN}, builder->scriptKeyHash, 1);
            vtx.emplace_back(builder->Spend({{seed, 0}}, {CTxOut(ONE_COIN - 10000, builder->scriptKeyHash)}));
        }
        block = builder->StakeBlock(pindexGenesis, TEST_CHAIN_TIME, stake, 0, ONE_COIN, vtx);
        pindex = builder->Store(block);
        for (size_t i = 1; i < block.vtx.size(); i++) {
            AddBare(block.vtx[i]);
        }
        ECC_Stop();
    }

    // The pushes of a key-hash spend are the signature with its hash type, then the key.
    void AddBare(const CTransaction& tx)
    {
        CScript::const_iterator pc = tx.vin[0].scriptSig.begin();
        opcodetype opcode;
        CBareSignature bare;
        tx.vin[0].scriptSig.GetOp(pc, opcode, bare.vchSig);
        tx.vin[0].scriptSig.GetOp(pc, opcode, bare.vchPubKey);
        const int nHashType = bare.vchSig.back();
        bare.vchSig.pop_back();
        bare.hash = SignatureHash(builder->scriptKeyHash, tx, 0, nHashType, 0);
        vBare.push_back(bare);
    }

    // A fresh cache over the tip's coins, the block's undo data not yet written: every run connects anew.
    bool Connect()
    {
        LOCK(cs_main);
        pindex->nStatus &= ~(BLOCK_HAVE_UNDO_DATA | BLOCK_VALID_MASK);
        pindex->nStatus |= BLOCK_VALID_TRANSACTIONS;
        block.fChecked = false;
        CCoinsViewCache view(pcoinsTip.get());
        CValidationState state;
        return ConnectBlock(block, state, pindex, view, Params());
    }

    bool VerifyBare() const
    {
        bool fAll = true;
        for (const CBareSignature& bare : vBare) {
            secp256k1_pubkey pubkey;
            secp256k1_ecdsa_signature sig;
            fAll &= secp256k1_ec_pubkey_parse(ctx, &pubkey, bare.vchPubKey.data(), bare.vchPubKey.size()) &&
                    secp256k1_ecdsa_signature_parse_der(ctx, &sig, bare.vchSig.data(), bare.vchSig.size()) &&
                    secp256k1_ecdsa_verify(ctx, &sig, bare.hash.begin(), &pubkey);
        }
        return fAll;
    }
};

CConnectSetup& Setup()
{
    static CConnectSetup setup;
    return setup;
}

void BM_ConnectBlock2000Inputs(benchmark::State& state)
{
    CConnectSetup& setup = Setup();
    for (auto _ : state) {
        const bool fConnected = setup.Connect();
        assert(fConnected);
        benchmark::DoNotOptimize(fConnected);
    }
}

void BM_BareVerify2000Signatures(benchmark::State& state)
{
    const CConnectSetup& setup = Setup();
    for (auto _ : state) {
        const bool fValid = setup.VerifyBare();
        assert(fValid);
        benchmark::DoNotOptimize(fValid);
    }
}

void BM_ConnectBlockRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    CConnectSetup& setup = Setup();
    Clock::duration connect = Clock::duration::max(), bare = Clock::duration::max();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(setup.Connect());
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(setup.VerifyBare());
        const Clock::time_point end = Clock::now();
        connect = std::min(connect, middle - start);
        bare = std::min(bare, end - middle);
    }
    state.counters["ratio"] = std::chrono::duration<double>(connect) / std::chrono::duration<double>(bare);
}

} // namespace

BENCHMARK(BM_ConnectBlock2000Inputs)->Name("ConnectBlock/2000Inputs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareVerify2000Signatures)->Name("ConnectBlock/BareVerify2000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectBlockRatio)->Name("ConnectBlock/Ratio")->Unit(benchmark::kMillisecond);
