// Our hashers next to OpenSSL's on the same buffers. Compare SHA-256 with
// OPENSSL_ia32cap=:~0x20000000 so that OpenSSL, like us, does without the SHA extensions.
#include "crypto/ripemd160.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <vector>

namespace {

constexpr size_t BUFFER_SIZE = 1 << 20;

const std::vector<unsigned char>& Buffer()
{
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
    if (md == nullptr || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
        state.SkipWithError("this OpenSSL lacks the digest");
        return;
    }
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx.get(), md, nullptr);
        EVP_DigestUpdate(ctx.get(), vch.data(), vch.size());
        EVP_DigestFinal_ex(ctx.get(), digest, &nLen);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * vch.size());
}

// RIPEMD-160 is in OpenSSL 3's default provider from 3.0.7 on, in the legacy one before.
const EVP_MD* OpenSSLRipemd160()
{
    static const EVP_MD* md = [] {
        EVP_MD* p = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        if (p == nullptr && OSSL_PROVIDER_load(nullptr, "legacy") != nullptr) {
            p = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        }
        return p;
    }();
    return md;
}

// The shape of transaction and Merkle-node hashing: double SHA-256 of 64 bytes.
void BM_SHA256d64(benchmark::State& state)
{
    unsigned char data[64] = {};
    unsigned char digest[CSHA256::OUTPUT_SIZE];
    for (auto _ : state) {
        CSHA256 hasher;
        hasher.Write(data, sizeof(data)).Finalize(digest);
        hasher.Reset().Write(digest, sizeof(digest)).Finalize(digest);
        benchmark::DoNotOptimize(digest);
        data[0] = digest[0];
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_OurHash, CSHA256)->Name("SHA256_1MiB/Corvane");
BENCHMARK_CAPTURE(BM_OpenSSLHash, sha256, EVP_sha256())->Name("SHA256_1MiB/OpenSSL");
BENCHMARK(BM_SHA256d64)->Name("SHA256d_64B/Corvane");
BENCHMARK_TEMPLATE(BM_OurHash, CSHA512)->Name("SHA512_1MiB/Corvane");
BENCHMARK_CAPTURE(BM_OpenSSLHash, sha512, EVP_sha512())->Name("SHA512_1MiB/OpenSSL");
BENCHMARK_TEMPLATE(BM_OurHash, CRIPEMD160)->Name("RIPEMD160_1MiB/Corvane");
BENCHMARK_CAPTURE(BM_OpenSSLHash, ripemd160, OpenSSLRipemd160())->Name("RIPEMD160_1MiB/OpenSSL");
