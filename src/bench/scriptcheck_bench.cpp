// The script checks of a block of 2,000 signed pay-to-key-hash inputs (one per transaction), run through a check
// queue as block connection runs them, measured in the same run as their references:
//   - with the connecting thread alone, against bare secp256k1_ecdsa_verify of the same 2,000 signatures on keys
//     and signatures parsed beforehand ("ratio": ours over the reference; everything else a check does, from
//     the signature hash to the script, the key parsing and the signature-cache lookup, is the overhead);
//   - with eight threads (the connecting thread and seven workers), against the connecting thread alone
//     ("speedup": one thread's time over eight threads').
// Ours and the reference run in alternating passes and the best of each is kept (per slice of the block for the
// first), which other load on a shared machine disturbs far less than two benchmarks run one after the other.
#include "bench/bench_smoke.h"
#include "node/scriptcheck.h"
#include "primitives/coins.h"
#include "primitives/pubkey.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "util/arith_uint256.h"

#include <benchmark/benchmark.h>
#include <boost/thread/thread.hpp>
#include <secp256k1.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
typedef std::vector<unsigned char> valtype;

const int BLOCK_INPUTS = SmokeRun() ? 200 : 2000;
// Keys are reused, as in a real block; their parsing is still done once per input.
const int BLOCK_KEYS = 50;
// Inputs timed at once by the one-thread benchmark.
const size_t SLICE_INPUTS = 100;
const CAmount SPENT_VALUE = 10 * ONE_COIN;

CScript PayToKeyHash(const CPubKey& pubkey)
{
    const CKeyID id = pubkey.GetID();
    return CScript() << OP_DUP << OP_HASH160 << valtype(id.begin(), id.end()) << OP_EQUALVERIFY << OP_CHECKSIG;
}

// The block's transactions with the coins they spend, and the reference's parsed keys, signatures and hashes.
struct CSignedBlock {
    std::unique_ptr<ECCVerifyHandle> handle;
    secp256k1_context* ctx = nullptr; // the reference's own context, kept until exit
    std::vector<CTransaction> vtx;
    std::vector<CCoins> vCoins;
    std::vector<secp256k1_pubkey> vPoints;
    std::vector<secp256k1_ecdsa_signature> vSigs;
    std::vector<uint256> vHashes;
    bool fReady = false;

    CSignedBlock()
    {
        handle = std::make_unique<ECCVerifyHandle>();
        ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
        fReady = true;
        for (int i = 0; i < BLOCK_INPUTS && fReady; i++)
            fReady = AddSpend(i);
    }

    // Signs with the library itself: the key classes' signing context belongs to whoever started it.
    bool AddSpend(int i)
    {
        const unsigned char secret[32] = {1, static_cast<unsigned char>(i % BLOCK_KEYS + 1)};
        secp256k1_pubkey point;
        if (!secp256k1_ec_pubkey_create(ctx, &point, secret)) return false;
        valtype vchPubKey(33);
        size_t nLen = vchPubKey.size();
        secp256k1_ec_pubkey_serialize(ctx, vchPubKey.data(), &nLen, &point, SECP256K1_EC_COMPRESSED);

        CCoins coins;
        coins.vout.assign(1, CTxOut(SPENT_VALUE, PayToKeyHash(CPubKey(vchPubKey))));
        coins.nVersion = 1;
        CMutableTransaction mtx;
        mtx.vin.push_back(CTxIn(ArithToUint256(arith_uint256(i + 1)), 0));
        mtx.vout.push_back(CTxOut(SPENT_VALUE / 2, coins.vout[0].scriptPubKey));
        mtx.vout.push_back(CTxOut(SPENT_VALUE / 2 - 10000, coins.vout[0].scriptPubKey));
        const uint256 sighash =
            SignatureHash(coins.vout[0].scriptPubKey, CTransaction(mtx), 0, SIGHASH_ALL, SPENT_VALUE);
        secp256k1_ecdsa_signature sig;
        if (!secp256k1_ecdsa_sign(ctx, &sig, sighash.begin(), secret, nullptr, nullptr)) return false;
        valtype vchSig(72);
        nLen = vchSig.size();
        secp256k1_ecdsa_signature_serialize_der(ctx, vchSig.data(), &nLen, &sig);
        vchSig.resize(nLen);

        vPoints.push_back(point);
        vSigs.push_back(sig);
        vHashes.push_back(sighash);
        vchSig.push_back(SIGHASH_ALL);
        mtx.vin[0].scriptSig = CScript() << vchSig << vchPubKey;
        vtx.emplace_back(mtx);
        vCoins.push_back(coins);
        return true;
    }
};

const CSignedBlock& Block()
{
    static CSignedBlock block;
    return block;
}

// The checks of inputs [nBegin, nEnd) of the block through the queue, built as block connection builds them.
bool RunBlockChecks(const CSignedBlock& block, CCheckQueue<CScriptCheck>& queue, size_t nBegin, size_t nEnd)
{
    CCheckQueueControl<CScriptCheck> control(&queue);
    std::vector<CScriptCheck> vChecks;
    vChecks.reserve(nEnd - nBegin);
    for (size_t i = nBegin; i < nEnd; i++) {
        vChecks.emplace_back();
        CScriptCheck check(block.vCoins[i], block.vtx[i], 0, SCRIPT_FLAGS_STANDARD, false);
        check.swap(vChecks.back());
    }
    control.Add(vChecks);
    return control.Wait();
}

bool RunBlockChecks(const CSignedBlock& block, CCheckQueue<CScriptCheck>& queue)
{
    return RunBlockChecks(block, queue, 0, block.vtx.size());
}

bool ReferenceVerify(const CSignedBlock& block, size_t nBegin, size_t nEnd)
{
    bool fOk = true;
    for (size_t i = nBegin; i < nEnd; i++)
        fOk &= secp256k1_ecdsa_verify(block.ctx, &block.vSigs[i], block.vHashes[i].begin(), &block.vPoints[i]) == 1;
    return fOk;
}

// A check queue with nThreads - 1 workers of its own, stopped and joined when it goes.
class CBenchQueue
{
public:
    CCheckQueue<CScriptCheck> queue{SCRIPTCHECK_BATCH_SIZE};

    explicit CBenchQueue(int nThreads)
    {
        for (int i = 0; i < nThreads - 1; i++)
            workers.create_thread([this] { queue.Loop(); });
    }
    ~CBenchQueue()
    {
        workers.interrupt_all();
        workers.join_all();
    }

private:
    boost::thread_group workers;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Measured a slice of the block at a time, ours and the reference's in turn and in alternating order, keeping each
// slice's best time: a slice takes a few milliseconds, so few of them are hit by the rest of the machine's load.
void BM_BlockChecksOneThread(benchmark::State& state)
{
    const CSignedBlock& block = Block();
    CBenchQueue single(1);
    const size_t nSlices = block.vtx.size() / SLICE_INPUTS;
    if (!block.fReady || !RunBlockChecks(block, single.queue) || !ReferenceVerify(block, 0, block.vtx.size())) {
        state.SkipWithError("the block does not verify");
        return;
    }
    std::vector<Clock::duration> vOurs(nSlices, Clock::duration::max()), vReference(vOurs);
    bool fOursFirst = true;
    for (auto _ : state) {
        for (size_t n = 0; n < nSlices; n++) {
            const size_t nBegin = n * SLICE_INPUTS, nEnd = nBegin + SLICE_INPUTS;
            for (int nPass = 0; nPass < 2; nPass++) {
                const bool fOurs = (nPass == 0) == fOursFirst;
                const Clock::time_point start = Clock::now();
                if (fOurs) {
                    benchmark::DoNotOptimize(RunBlockChecks(block, single.queue, nBegin, nEnd));
                } else {
                    benchmark::DoNotOptimize(ReferenceVerify(block, nBegin, nEnd));
                }
                Clock::duration& best = fOurs ? vOurs[n] : vReference[n];
                best = std::min(best, Clock::now() - start);
            }
        }
        fOursFirst = !fOursFirst;
    }
    const Clock::duration ours = std::accumulate(vOurs.begin(), vOurs.end(), Clock::duration{});
    const Clock::duration reference = std::accumulate(vReference.begin(), vReference.end(), Clock::duration{});
    state.counters["ratio"] = Seconds(ours) / Seconds(reference);
    state.counters["ours_ms"] = Seconds(ours) * 1000;
    state.counters["reference_ms"] = Seconds(reference) * 1000;
}

void BM_BlockChecksEightThreads(benchmark::State& state)
{
    const CSignedBlock& block = Block();
    CBenchQueue single(1);
    CBenchQueue eight(8);
    if (!block.fReady || !RunBlockChecks(block, eight.queue)) {
        state.SkipWithError("the block does not verify");
        return;
    }
    Clock::duration one = Clock::duration::max(), many = Clock::duration::max();
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(RunBlockChecks(block, single.queue));
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(RunBlockChecks(block, eight.queue));
        const Clock::time_point t2 = Clock::now();
        one = std::min(one, t1 - t0);
        many = std::min(many, t2 - t1);
    }
    state.counters["speedup"] = Seconds(one) / Seconds(many);
    state.counters["one_thread_ms"] = Seconds(one) * 1000;
    state.counters["eight_threads_ms"] = Seconds(many) * 1000;
}

} // namespace

BENCHMARK(BM_BlockChecksOneThread)
    ->Name("ScriptChecks_2000Inputs/OneThreadRatioToBareVerify")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockChecksEightThreads)
    ->Name("ScriptChecks_2000Inputs/EightThreadsSpeedup")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
