// Script verification next to its unavoidable parts, measured in the same run: a pay-to-key-hash input against one
// signature hash plus one bare libsecp256k1 verification of the same bytes, and the signature hash of a large
// transaction against double SHA-256 of the bytes it hashes. The "ratio" counters are ours over the reference
// (1.0 means no overhead), from the best of alternating passes, which other load on a shared machine disturbs far
// less than two benchmarks run one after the other. The verification reference parses the key and signature bytes,
// as any check of those bytes must; "ratio_to_preparsed" shows the cost of that parsing (mostly the decompression of
// the key) against a verification of objects parsed before the loop.
#include "primitives/hash.h"
#include "primitives/pubkey.h"
#include "primitives/streams.h"
#include "script/interpreter.h"
#include "util/version.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
typedef std::vector<unsigned char> valtype;

uint256 Filled(unsigned int nSeed)
{
    uint256 hash;
    for (size_t i = 0; i < hash.size(); i++)
        hash.begin()[i] = static_cast<unsigned char>(nSeed * 131 + i * 7 + (nSeed >> 8));
    return hash;
}

CScript PayToKeyHash(const valtype& vchPubKey)
{
    const uint160 hash = Hash160(vchPubKey);
    CScript script;
    script << OP_DUP << OP_HASH160 << valtype(hash.begin(), hash.end()) << OP_EQUALVERIFY << OP_CHECKSIG;
    return script;
}

// A version-1 transaction with nInputs inputs and two outputs.
CMutableTransaction Transaction(size_t nInputs)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nTime = 1500000000;
    for (size_t i = 0; i < nInputs; i++)
        tx.vin.push_back(CTxIn(Filled(i), i % 3, CScript(), TXIN_SEQUENCE_FINAL - 1));
    tx.vout.push_back(CTxOut(5000000, PayToKeyHash(valtype(33, 2))));
    tx.vout.push_back(CTxOut(7000000, PayToKeyHash(valtype(33, 3))));
    return tx;
}

struct SecpContextDeleter {
    void operator()(secp256k1_context* ctx) const { secp256k1_context_destroy(ctx); }
};
typedef std::unique_ptr<secp256k1_context, SecpContextDeleter> SecpContext;

// One signed pay-to-key-hash spend: the transaction, the output it spends and the raw key and signature bytes.
struct CSignedSpend {
    CTransaction tx;
    CScript scriptPubKey;
    valtype vchPubKey;
    valtype vchSig; // DER, without the hash-type byte
};

bool MakeSignedSpend(secp256k1_context* ctx, CSignedSpend& spend)
{
    const uint256 secret = Filled(77);
    secp256k1_pubkey pubkey;
    if (!secp256k1_ec_pubkey_create(ctx, &pubkey, secret.begin())) return false;
    spend.vchPubKey.resize(33);
    size_t nLen = spend.vchPubKey.size();
    secp256k1_ec_pubkey_serialize(ctx, spend.vchPubKey.data(), &nLen, &pubkey, SECP256K1_EC_COMPRESSED);
    spend.scriptPubKey = PayToKeyHash(spend.vchPubKey);

    CMutableTransaction mtx = Transaction(2);
    const uint256 sighash = SignatureHash(spend.scriptPubKey, CTransaction(mtx), 0, SIGHASH_ALL, 0);
    secp256k1_ecdsa_signature sig;
    if (!secp256k1_ecdsa_sign(ctx, &sig, sighash.begin(), secret.begin(), nullptr, nullptr)) return false;
    spend.vchSig.resize(72);
    nLen = spend.vchSig.size();
    secp256k1_ecdsa_signature_serialize_der(ctx, spend.vchSig.data(), &nLen, &sig);
    spend.vchSig.resize(nLen);

    valtype vchSigWithType = spend.vchSig;
    vchSigWithType.push_back(SIGHASH_ALL);
    mtx.vin[0].scriptSig = CScript() << vchSigWithType << spend.vchPubKey;
    spend.tx = CTransaction(mtx);
    return true;
}

// The reference: what any verifier of this input must do, the digest and one ECDSA check of the same bytes,
// parsing included.
bool ReferenceVerify(const secp256k1_context* ctx, const CSignedSpend& spend)
{
    const uint256 sighash = SignatureHash(spend.scriptPubKey, spend.tx, 0, SIGHASH_ALL, 0);
    secp256k1_pubkey pubkey;
    secp256k1_ecdsa_signature sig;
    if (!secp256k1_ec_pubkey_parse(ctx, &pubkey, spend.vchPubKey.data(), spend.vchPubKey.size())) return false;
    if (!secp256k1_ecdsa_signature_parse_der(ctx, &sig, spend.vchSig.data(), spend.vchSig.size())) return false;
    return secp256k1_ecdsa_verify(ctx, &sig, sighash.begin(), &pubkey) == 1;
}

// The reference without its parsing, on key and signature parsed beforehand.
bool PreparsedVerify(const secp256k1_context* ctx, const CSignedSpend& spend, const secp256k1_pubkey& pubkey,
                     const secp256k1_ecdsa_signature& sig)
{
    const uint256 sighash = SignatureHash(spend.scriptPubKey, spend.tx, 0, SIGHASH_ALL, 0);
    return secp256k1_ecdsa_verify(ctx, &sig, sighash.begin(), &pubkey) == 1;
}

bool OurVerify(const CSignedSpend& spend)
{
    return VerifyScript(spend.tx.vin[0].scriptSig, spend.scriptPubKey, SCRIPT_FLAGS_STANDARD,
                        TransactionSignatureChecker(&spend.tx, 0, 0));
}

void BM_VerifyScriptP2PKH(benchmark::State& state)
{
    const ECCVerifyHandle handle;
    SecpContext ctx(secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY));
    CSignedSpend spend;
    if (!MakeSignedSpend(ctx.get(), spend) || !OurVerify(spend) || !ReferenceVerify(ctx.get(), spend)) {
        state.SkipWithError("the spend does not verify");
        return;
    }
    secp256k1_pubkey pubkey;
    secp256k1_ecdsa_signature sig;
    if (!secp256k1_ec_pubkey_parse(ctx.get(), &pubkey, spend.vchPubKey.data(), spend.vchPubKey.size()) ||
        !secp256k1_ecdsa_signature_parse_der(ctx.get(), &sig, spend.vchSig.data(), spend.vchSig.size())) {
        state.SkipWithError("the reference could not parse its inputs");
        return;
    }

    Clock::duration ours = Clock::duration::max(), reference = Clock::duration::max();
    Clock::duration preparsed = Clock::duration::max();
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(OurVerify(spend));
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(ReferenceVerify(ctx.get(), spend));
        const Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(PreparsedVerify(ctx.get(), spend, pubkey, sig));
        const Clock::time_point t3 = Clock::now();
        ours = std::min(ours, t1 - t0);
        reference = std::min(reference, t2 - t1);
        preparsed = std::min(preparsed, t3 - t2);
    }
    state.counters["ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(reference);
    state.counters["ratio_to_preparsed"] =
        std::chrono::duration<double>(ours) / std::chrono::duration<double>(preparsed);
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count();
    state.counters["reference_us"] = std::chrono::duration<double, std::micro>(reference).count();
}

// The bytes that the signature hash of input nIn hashes under SIGHASH_ALL: the transaction with every input script
// empty but that input's, which holds the script code, followed by the hash type.
valtype Preimage(const CMutableTransaction& mtxIn, unsigned int nIn, const CScript& scriptCode)
{
    CMutableTransaction mtx = mtxIn;
    for (CTxIn& txin : mtx.vin)
        txin.scriptSig.clear();
    mtx.vin[nIn].scriptSig = scriptCode;
    CDataStream ss(SERIALIZE_HASH, PROTOCOL_VERSION);
    ss << mtx << int32_t(SIGHASH_ALL);
    return valtype(ss.begin(), ss.end());
}

void BM_SignatureHash1000Inputs(benchmark::State& state)
{
    const size_t nInputs = 1000;
    const CMutableTransaction mtx = Transaction(nInputs);
    const CTransaction tx(mtx);
    const CScript scriptCode = PayToKeyHash(valtype(33, 2));
    // A few inputs spread over the transaction, each with its own preimage.
    const unsigned int inputs[] = {0, 1, 250, 499, 500, 750, 998, 999};
    std::vector<valtype> vPreimages;
    for (unsigned int nIn : inputs) {
        vPreimages.push_back(Preimage(mtx, nIn, scriptCode));
        const valtype& vch = vPreimages.back();
        if (Hash(vch.begin(), vch.end()) != SignatureHash(scriptCode, tx, nIn, SIGHASH_ALL, 0)) {
            state.SkipWithError("the preimage does not match the signature hash");
            return;
        }
    }
    Clock::duration ours = Clock::duration::max(), reference = Clock::duration::max();
    size_t i = 0;
    for (auto _ : state) {
        const unsigned int nIn = inputs[i % vPreimages.size()];
        const valtype& vch = vPreimages[i % vPreimages.size()];
        i++;
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(SignatureHash(scriptCode, tx, nIn, SIGHASH_ALL, 0));
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(Hash(vch.begin(), vch.end()));
        const Clock::time_point end = Clock::now();
        ours = std::min(ours, middle - start);
        reference = std::min(reference, end - middle);
    }
    state.counters["ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(reference);
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count();
    state.counters["reference_us"] = std::chrono::duration<double, std::micro>(reference).count();
    state.counters["preimage_bytes"] = vPreimages[0].size();
}

// The digests of every input of one transaction of 100 inputs, each alone and from the transaction's shared part
// (built anew each time, as block connection builds it once per transaction).
void BM_SignatureHashEveryInput(benchmark::State& state)
{
    const bool fMidstates = state.range(0) != 0;
    const CTransaction tx(Transaction(100));
    const CScript scriptCode = PayToKeyHash(valtype(33, 2));
    for (auto _ : state) {
        const CSignatureHashMidstates midstates(tx);
        for (unsigned int nIn = 0; nIn < tx.vin.size(); nIn++)
            benchmark::DoNotOptimize(fMidstates ? midstates.SignatureHash(scriptCode, nIn, SIGHASH_ALL)
                                                : SignatureHash(scriptCode, tx, nIn, SIGHASH_ALL, 0));
    }
}

} // namespace

BENCHMARK(BM_VerifyScriptP2PKH)->Name("VerifyScript_P2PKH/RatioToSighashAndVerify");
BENCHMARK(BM_SignatureHash1000Inputs)->Name("SignatureHash_1000Inputs/RatioToSHA256d");
BENCHMARK(BM_SignatureHashEveryInput)->Name("SignatureHash_EveryInputOf100")->Arg(0)->Arg(1);
