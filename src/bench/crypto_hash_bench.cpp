// Our hashers next to OpenSSL's on the same buffers. For SHA-256 both use the x86 SHA extensions
// where the CPU has them.
#include "crypto/ripemd160.h"
#include "crypto/sha256.h"
#include "crypto/sha256_transform.h"
#include "crypto/sha512.h"
#include "test/crypto_test_util.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// The 1MiB in the registered names is this size; change them together.
constexpr size_t BUFFER_SIZE = 1 << 20;

const std::vector<unsigned char>& Buffer()
{
    // Filled once, so every hasher reads the same bytes. The product alone would repeat every 256
    // bytes; the shifted term changes it every 512. Byte 0 is 0, while byte 512 is 67072 + 1 cut
    // to eight bits, which is 1.
    static const std::vector<unsigned char> vch = [] {
        std::vector<unsigned char> v(BUFFER_SIZE);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        return v;
    }();
    return vch;
}

template <typename Hasher> void BM_OurHash(benchmark::State& state)
{
    const std::vector<unsigned char>& vch = Buffer();
    unsigned char digest[Hasher::OUTPUT_SIZE];
    for (auto _ : state) {
        // A new hasher for each pass, so set-up and final padding are timed too, spread over a
        // whole buffer.
        Hasher().Write(vch.data(), vch.size()).Finalize(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * vch.size());
}

void BM_OpenSSLHash(benchmark::State& state, const EVP_MD* md)
{
    const std::vector<unsigned char>& vch = Buffer();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    // A trial run of the initialisation: a digest that is null or cannot be started skips the
    // benchmark here, so the loop can repeat the same call without checking it.
    if (md == nullptr || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
        state.SkipWithError("this OpenSSL lacks the digest");
        return;
    }
    for (auto _ : state) {
        // Starting again resets the context for the next message, so its allocation is paid once,
        // outside the loop.
        EVP_DigestInit_ex(ctx.get(), md, nullptr);
        EVP_DigestUpdate(ctx.get(), vch.data(), vch.size());
        EVP_DigestFinal_ex(ctx.get(), digest, &nLen);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * vch.size());
}

// Ours and OpenSSL's in alternation, each pass timed on its own. The "ratio" counter is our
// best pass over OpenSSL's best, which other load on a shared machine disturbs far less than
// two benchmarks run one after the other.
using DigestFunction = void (*)(const unsigned char* data, size_t len, unsigned char* digest);

// Gives each hasher class the one plain signature that DigestFunction asks for, so the ratio
// benchmark need not be a template. The caller's digest buffer must hold Hasher::OUTPUT_SIZE
// bytes.
template <typename Hasher> void OurDigest(const unsigned char* data, size_t len, unsigned char* digest)
{
    Hasher().Write(data, len).Finalize(digest);
}

void BM_RatioToOpenSSL(benchmark::State& state, DigestFunction ourDigest, const EVP_MD* md)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<unsigned char>& vch = Buffer();
    unsigned char digest[EVP_MAX_MD_SIZE];
    if (md == nullptr) {
        state.SkipWithError("this OpenSSL lacks the digest");
        return;
    }
    // Starting at the largest duration lets the first pass set both minimums.
    Clock::duration ours = Clock::duration::max(), theirs = Clock::duration::max();
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        ourDigest(vch.data(), vch.size(), digest);
        // One clock reading ends our pass and starts OpenSSL's, so nothing runs untimed between
        // them.
        Clock::time_point middle = Clock::now();
        EVP_Digest(vch.data(), vch.size(), digest, nullptr, md, nullptr);
        Clock::time_point end = Clock::now();
        ours = std::min(ours, middle - start);
        theirs = std::min(theirs, end - middle);
        benchmark::DoNotOptimize(digest);
    }
    state.counters["ratio"] = std::chrono::duration<double>(theirs) / std::chrono::duration<double>(ours);
}

// The shape of transaction and Merkle-node hashing: double SHA-256 of 64 bytes.
void BM_SHA256d64(benchmark::State& state)
{
    unsigned char data[64] = {};
    unsigned char digest[CSHA256::OUTPUT_SIZE];
    for (auto _ : state) {
        CSHA256 hasher;
        hasher.Write(data, sizeof(data)).Finalize(digest);
        // The first hash takes two compression blocks, as 64 bytes plus padding do not fit in one;
        // the second, over 32 bytes, takes one.
        hasher.Reset().Write(digest, sizeof(digest)).Finalize(digest);
        benchmark::DoNotOptimize(digest);
        // Makes each message depend on the digest before it, so passes can be neither dropped nor
        // overlapped.
        data[0] = digest[0];
    }
}

// The Merkle-level shape in batches: the double hash of 64 64-byte messages at once, through the code this CPU
// picks and through the portable four-lane code.
void BM_SHA256dMany64(benchmark::State& state, sha256_transform::DoubleManyFunction doubleMany)
{
    // A null function stands for code this CPU cannot run.
    if (doubleMany == nullptr) {
        state.SkipWithError("this CPU has no SHA extensions");
        return;
    }
    constexpr size_t COUNT = 64;
    std::vector<unsigned char> vData(64 * COUNT, 0x5a), vDigests(32 * COUNT);
    std::vector<const unsigned char*> vMessages(COUNT);
    const std::vector<size_t> vLengths(COUNT, 64);
    // The messages lie end to end, so message 3 starts at byte 192. The pointers hold only as long
    // as vData is not resized.
    for (size_t i = 0; i < COUNT; ++i)
        vMessages[i] = vData.data() + 64 * i;
    for (auto _ : state) {
        doubleMany(vMessages.data(), vLengths.data(), COUNT, vDigests.data());
        benchmark::DoNotOptimize(vDigests.data());
        // Changing one byte of the first message is enough to tie each batch to the one before.
        vData[0] = vDigests[0];
    }
    // Counts messages, not batches, so the rate compares directly with the single-message
    // benchmark.
    state.SetItemsProcessed(state.iterations() * COUNT);
}

} // namespace

BENCHMARK_TEMPLATE(BM_OurHash, CSHA256)->Name("SHA256_1MiB/Corvane");
BENCHMARK_CAPTURE(BM_OpenSSLHash, sha256, EVP_sha256())->Name("SHA256_1MiB/OpenSSL");
// The function and the EVP digest must name the same algorithm, since the benchmark does not
// compare their outputs.
BENCHMARK_CAPTURE(BM_RatioToOpenSSL, sha256, &OurDigest<CSHA256>, EVP_sha256())->Name("SHA256_1MiB/RatioToOpenSSL");
BENCHMARK(BM_SHA256d64)->Name("SHA256d_64B/Corvane");
// This and the next two run the same batch and differ only in the function passed.
BENCHMARK_CAPTURE(BM_SHA256dMany64, best, &SHA256DMany)->Name("SHA256dMany_64x64B/Corvane");
BENCHMARK_CAPTURE(BM_SHA256dMany64, shani, sha256_transform::DoubleManyShani())->Name("SHA256dMany_64x64B/Shani");
BENCHMARK_CAPTURE(BM_SHA256dMany64, generic, &sha256_transform::DoubleManyGeneric)->Name("SHA256dMany_64x64B/Portable");
BENCHMARK_TEMPLATE(BM_OurHash, CSHA512)->Name("SHA512_1MiB/Corvane");
BENCHMARK_CAPTURE(BM_OpenSSLHash, sha512, EVP_sha512())->Name("SHA512_1MiB/OpenSSL");
BENCHMARK_CAPTURE(BM_RatioToOpenSSL, sha512, &OurDigest<CSHA512>, EVP_sha512())->Name("SHA512_1MiB/RatioToOpenSSL");
BENCHMARK_TEMPLATE(BM_OurHash, CRIPEMD160)->Name("RIPEMD160_1MiB/Corvane");
// A null digest from this helper makes the benchmark skip instead of fail, and the ratio below
// does the same.
BENCHMARK_CAPTURE(BM_OpenSSLHash, ripemd160, OpenSSLRipemd160())->Name("RIPEMD160_1MiB/OpenSSL");
BENCHMARK_CAPTURE(BM_RatioToOpenSSL, ripemd160, &OurDigest<CRIPEMD160>, OpenSSLRipemd160())
    ->Name("RIPEMD160_1MiB/RatioToOpenSSL");
