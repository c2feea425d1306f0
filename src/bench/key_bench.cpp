// Signing and verification next to the bare libsecp256k1 calls on the same inputs, to show what the key
// classes add on the hot path. Compare BM_CPubKeyVerify with BM_Secp256k1Verify (the library parsing the
// same serialized key and signature) and with BM_Secp256k1VerifyParsed (verification alone). On a shared or
// frequency-scaling machine the separate runs drift apart; the *Ratio benchmarks alternate short blocks of
// ours and the reference's calls and report ours / reference as the counter "ratio", which the drift cancels.
#include "bench/bench_ratio.h"
#include "primitives/hash.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <cassert>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Calls of each side per turn: a single verification is too short to time on its own.
const int RATIO_REPEAT = 32;
// Signatures of the distinct-signature benchmark: about a block's worth.
const size_t DISTINCT_RING_SIZE = 4096;

// The contexts and one fixed key for every benchmark of this file; set up once, kept until exit.
struct CKeyBenchSetup {
    std::unique_ptr<ECCVerifyHandle> handle;
    secp256k1_context* ctx; // the reference's own context, blinded like ours
    CKey key;
    uint256 hash;
    std::vector<unsigned char> vchSig;

    CKeyBenchSetup()
    {
        ECC_Start();
        handle = std::make_unique<ECCVerifyHandle>();
        ctx = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
        unsigned char seed[32] = {7};
        const int fBlinded = secp256k1_context_randomize(ctx, seed);
        assert(fBlinded);
        const unsigned char secret[32] = {0x3a, 0x1f, 0x77, 0x09, 0xc4, 0x5e, 0x81, 0x20, 0x9d, 0x6b, 0x14,
                                          0xf2, 0x38, 0xae, 0x57, 0x60, 0x0b, 0xd9, 0x42, 0x7c, 0xe5, 0x13,
                                          0x8f, 0xa6, 0x29, 0x50, 0xcb, 0x74, 0x1e, 0x93, 0x66, 0x05};
        key.AssignSecret(secret, secret + 32, true);
        hash = Hash(secret, secret + 32);
        key.Sign(hash, vchSig);
    }
};

CKeyBenchSetup& Setup()
{
    static CKeyBenchSetup setup;
    return setup;
}

CPubKey BenchPubKey(bool fCompressed)
{
    CPubKey pubkey = Setup().key.GetPubKey();
    if (!fCompressed) pubkey.Decompress();
    return pubkey;
}

// The reference's key and signature, parsed.
struct CParsed {
    secp256k1_pubkey point;
    secp256k1_ecdsa_signature sig;
};

// The reference's parse of the key and the signature; false when either does not parse.
bool ReferenceParse(const CKeyBenchSetup& s, const CPubKey& pubkey, CParsed& parsed)
{
    return secp256k1_ec_pubkey_parse(s.ctx, &parsed.point, pubkey.begin(), pubkey.size()) &&
           secp256k1_ecdsa_signature_parse_der(s.ctx, &parsed.sig, s.vchSig.data(), s.vchSig.size());
}

// Parses for the benchmarks that time verification alone; a failure skips the run.
bool ParseOrSkip(benchmark::State& state, const CKeyBenchSetup& s, const CPubKey& pubkey, CParsed& parsed)
{
    if (ReferenceParse(s, pubkey, parsed)) return true;
    state.SkipWithError("the reference could not parse its inputs");
    return false;
}

// The calls that are timed, each written once for its own benchmark and for the ratio beside the other side.
auto VerifyOurs(const CKeyBenchSetup& s, const CPubKey& pubkey)
{
    return [&s, pubkey] { benchmark::DoNotOptimize(pubkey.Verify(s.hash, s.vchSig)); };
}

// The reference's whole check, from the serialized key and signature.
auto VerifyReference(const CKeyBenchSetup& s, const CPubKey& pubkey)
{
    return [&s, pubkey] {
        CParsed parsed;
        benchmark::DoNotOptimize(ReferenceParse(s, pubkey, parsed) &&
                                 secp256k1_ecdsa_verify(s.ctx, &parsed.sig, s.hash.begin(), &parsed.point));
    };
}

auto VerifyParsedReference(const CKeyBenchSetup& s, const CParsed& parsed)
{
    return [&s, parsed] {
        benchmark::DoNotOptimize(secp256k1_ecdsa_verify(s.ctx, &parsed.sig, s.hash.begin(), &parsed.point));
    };
}

auto SignOurs(const CKeyBenchSetup& s)
{
    std::vector<unsigned char> vchSig;
    vchSig.reserve(72);
    return [&s, vchSig]() mutable {
        s.key.Sign(s.hash, vchSig);
        benchmark::DoNotOptimize(vchSig.data());
    };
}

auto SignReference(const CKeyBenchSetup& s)
{
    return [&s] {
        unsigned char der[72];
        secp256k1_ecdsa_signature sig;
        size_t nLen = sizeof(der);
        secp256k1_ecdsa_sign(s.ctx, &sig, s.hash.begin(), s.key.begin(), secp256k1_nonce_function_rfc6979, nullptr);
        secp256k1_ecdsa_signature_serialize_der(s.ctx, der, &nLen, &sig);
        benchmark::DoNotOptimize(der);
    };
}

template <typename Call> void RunEach(benchmark::State& state, Call call)
{
    for (auto _ : state)
        call();
}

void BM_CPubKeyVerify(benchmark::State& state) { RunEach(state, VerifyOurs(Setup(), BenchPubKey(state.range(0)))); }

void BM_Secp256k1Verify(benchmark::State& state)
{
    RunEach(state, VerifyReference(Setup(), BenchPubKey(state.range(0))));
}

void BM_Secp256k1VerifyParsed(benchmark::State& state)
{
    const CKeyBenchSetup& s = Setup();
    CParsed parsed;
    if (!ParseOrSkip(state, s, BenchPubKey(state.range(0)), parsed)) return;
    RunEach(state, VerifyParsedReference(s, parsed));
}

// Verification alone over a ring of different parsed keys, messages and signatures, as a block's inputs are: the
// library's tables are then read at new places each time, which a single signature verified over and over never does.
// What a node verifying a chain can come near at best.
void BM_Secp256k1VerifyParsedDistinct(benchmark::State& state)
{
    const CKeyBenchSetup& s = Setup();
    struct CEntry {
        secp256k1_pubkey point;
        secp256k1_ecdsa_signature sig;
        uint256 hash;
    };
    static const std::vector<CEntry> vEntries = [&s] {
        std::vector<CEntry> v(DISTINCT_RING_SIZE);
        for (size_t i = 0; i < v.size(); i++) {
            const uint64_t n = i;
            const uint256 secret = Hash(reinterpret_cast<const unsigned char*>(&n),
                                        reinterpret_cast<const unsigned char*>(&n) + sizeof(n));
            v[i].hash = Hash(secret.begin(), secret.end());
            const bool fMade = secp256k1_ec_pubkey_create(s.ctx, &v[i].point, secret.begin()) &&
                               secp256k1_ecdsa_sign(s.ctx, &v[i].sig, v[i].hash.begin(), secret.begin(),
                                                    secp256k1_nonce_function_rfc6979, nullptr);
            assert(fMade);
        }
        return v;
    }();
    // Threads of a multi-threaded run start at spread-out places of the ring, as the workers of a block do.
    size_t i = (static_cast<size_t>(state.thread_index()) * vEntries.size()) / static_cast<size_t>(state.threads());
    for (auto _ : state) {
        const CEntry& e = vEntries[i];
        int fValid = secp256k1_ecdsa_verify(s.ctx, &e.sig, e.hash.begin(), &e.point);
        benchmark::DoNotOptimize(fValid);
        if (++i == vEntries.size()) i = 0;
    }
}

void BM_CKeySign(benchmark::State& state) { RunEach(state, SignOurs(Setup())); }

void BM_Secp256k1Sign(benchmark::State& state) { RunEach(state, SignReference(Setup())); }

void BM_VerifyRatio(benchmark::State& state)
{
    const CKeyBenchSetup& s = Setup();
    const CPubKey pubkey = BenchPubKey(state.range(0));
    RunRatio(
        state, RATIO_REPEAT, [] {}, VerifyOurs(s, pubkey), VerifyReference(s, pubkey));
}

// Against verification alone, with key and signature parsed before the loop: the cost of parsing shows here.
void BM_VerifyParsedRatio(benchmark::State& state)
{
    const CKeyBenchSetup& s = Setup();
    const CPubKey pubkey = BenchPubKey(state.range(0));
    CParsed parsed;
    if (!ParseOrSkip(state, s, pubkey, parsed)) return;
    RunRatio(
        state, RATIO_REPEAT, [] {}, VerifyOurs(s, pubkey), VerifyParsedReference(s, parsed));
}

void BM_SignRatio(benchmark::State& state)
{
    const CKeyBenchSetup& s = Setup();
    RunRatio(
        state, RATIO_REPEAT, [] {}, SignOurs(s), SignReference(s));
}

} // namespace

// Argument: 1 for a compressed public key, 0 for an uncompressed one.
BENCHMARK(BM_CPubKeyVerify)->Arg(1)->Arg(0);
BENCHMARK(BM_Secp256k1Verify)->Arg(1)->Arg(0);
BENCHMARK(BM_Secp256k1VerifyParsed)->Arg(1)->Arg(0);
BENCHMARK(BM_Secp256k1VerifyParsedDistinct);
// All cores at once in one process, timed by the wall clock: its time per iteration is the inverse of what the
// machine verifies a second, the ceiling of the node's parallel verification.
BENCHMARK(BM_Secp256k1VerifyParsedDistinct)->Threads(16)->UseRealTime();
BENCHMARK(BM_CKeySign);
BENCHMARK(BM_Secp256k1Sign);
BENCHMARK(BM_VerifyRatio)->Arg(1)->Arg(0);
BENCHMARK(BM_VerifyParsedRatio)->Arg(1)->Arg(0);
BENCHMARK(BM_SignRatio);
