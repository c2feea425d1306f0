// A signature-cache hit next to the verification it saves: one bare libsecp256k1 verification of the same
// signature, key and hash, parsed before the loop. BM_SigCacheHitRatio alternates short blocks of the two and
// reports hit / verification as the counter "ratio", so drift of a shared machine cancels out; the other two
// benchmarks give the absolute times.
#include "primitives/pubkey.h"
#include "primitives/random.h"
#include "script/sigcache.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

struct SecpContextDeleter {
    void operator()(secp256k1_context* ctx) const { secp256k1_context_destroy(ctx); }
};

// One signed hash, cached by a storing check, and the reference's parsed copies of its key and signature.
struct CSigCacheBenchSetup {
    std::unique_ptr<ECCVerifyHandle> handle;
    std::unique_ptr<secp256k1_context, SecpContextDeleter> ctx;
    std::unique_ptr<CTransaction> tx;
    std::unique_ptr<CachingTransactionSignatureChecker> checker;
    CPubKey pubkey;
    uint256 sighash;
    std::vector<unsigned char> vchSig;
    secp256k1_pubkey point;
    secp256k1_ecdsa_signature sig;
    bool fReady = false;

    // Signs with the library directly: another benchmark of the process may own the key classes' contexts.
    CSigCacheBenchSetup()
    {
        handle = std::make_unique<ECCVerifyHandle>();
        ctx.reset(secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY));
        const uint256 secret = GetRandHash();
        sighash = GetRandHash();
        CMutableTransaction mtx;
        mtx.vin.resize(1);
        tx = std::make_unique<CTransaction>(mtx);
        checker = std::make_unique<CachingTransactionSignatureChecker>(tx.get(), 0, 0, true);
        fReady = Sign(secret) && checker->VerifySignature(vchSig, pubkey, sighash);
    }

    bool Sign(const uint256& secret)
    {
        unsigned char vchKey[33], vchDer[72];
        size_t nKeyLen = sizeof(vchKey), nDerLen = sizeof(vchDer);
        if (!secp256k1_ec_pubkey_create(ctx.get(), &point, secret.begin()) ||
            !secp256k1_ecdsa_sign(ctx.get(), &sig, sighash.begin(), secret.begin(), nullptr, nullptr))
            return false;
        secp256k1_ec_pubkey_serialize(ctx.get(), vchKey, &nKeyLen, &point, SECP256K1_EC_COMPRESSED);
        secp256k1_ecdsa_signature_serialize_der(ctx.get(), vchDer, &nDerLen, &sig);
        pubkey = CPubKey(vchKey, vchKey + nKeyLen);
        vchSig.assign(vchDer, vchDer + nDerLen);
        return true;
    }

    bool Hit() const { return checker->VerifySignature(vchSig, pubkey, sighash); }
    bool BareVerify() const { return secp256k1_ecdsa_verify(ctx.get(), &sig, sighash.begin(), &point); }
};

const CSigCacheBenchSetup* Setup(benchmark::State& state)
{
    static CSigCacheBenchSetup setup;
    if (!setup.fReady) {
        state.SkipWithError("could not sign, cache or parse the benchmark signature");
        return nullptr;
    }
    return &setup;
}

void BM_SigCacheHit(benchmark::State& state)
{
    const CSigCacheBenchSetup* s = Setup(state);
    if (!s) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(s->Hit());
}

void BM_Secp256k1VerifyBare(benchmark::State& state)
{
    const CSigCacheBenchSetup* s = Setup(state);
    if (!s) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(s->BareVerify());
}

void BM_SigCacheHitRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const CSigCacheBenchSetup* s = Setup(state);
    if (!s) return;
    // A hit is far cheaper than a verification, so its blocks are longer to keep clock reads out of the figure.
    constexpr int HIT_BLOCK = 256, VERIFY_BLOCK = 8;
    Clock::duration dHits{}, dVerifies{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < HIT_BLOCK; i++)
            benchmark::DoNotOptimize(s->Hit());
        Clock::time_point mid = Clock::now();
        for (int i = 0; i < VERIFY_BLOCK; i++)
            benchmark::DoNotOptimize(s->BareVerify());
        dHits += mid - start;
        dVerifies += Clock::now() - mid;
    }
    const double nHitSeconds = std::chrono::duration<double>(dHits).count() / HIT_BLOCK;
    const double nVerifySeconds = std::chrono::duration<double>(dVerifies).count() / VERIFY_BLOCK;
    state.counters["ratio"] = nHitSeconds / nVerifySeconds;
}

} // namespace

BENCHMARK(BM_SigCacheHit);
BENCHMARK(BM_Secp256k1VerifyBare);
BENCHMARK(BM_SigCacheHitRatio);
