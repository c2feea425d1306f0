/*
 * Times scrypt over an 80-byte input and AES-256-CBC encryption of 4 KiB, as separate benchmarks
 * for the project's code and for OpenSSL. The two scrypt loops start from the same bytes and feed
 * the first output byte back into the input, so each pass waits for the last. The two AES loops
 * encrypt the same plaintext under one key and IV and report throughput. A failing OpenSSL call
 * ends its benchmark with an error.
 */
#include "crypto/aes.h"
#include "crypto/scrypt.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

// Each of our primitives runs next to OpenSSL's form of the same work, so one run gives the ratio.

static std::vector<unsigned char> BenchHeader()
{
    std::vector<unsigned char> header(80);
    for (size_t i = 0; i < header.size(); i++)
        header[i] = uint8_t(i * 31 + 7);
    return header;
}

static void BM_Scrypt1024(benchmark::State& state)
{
    std::vector<unsigned char> header = BenchHeader();
    unsigned char out[32];
    for (auto _ : state) {
        scrypt_1024_1_1_256(header.data(), out);
        header[0] = out[0];
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Scrypt1024);

static void BM_Scrypt1024_OpenSSL(benchmark::State& state)
{
    std::vector<unsigned char> header = BenchHeader();
    unsigned char out[32];
    for (auto _ : state) {
        // The header serves as both password and salt. The cost parameters are N = 1024, r = 1 and
        // p = 1, and the 0 after them leaves OpenSSL's default memory limit in place.
        if (!EVP_PBE_scrypt(reinterpret_cast<const char*>(header.data()), header.size(), header.data(), header.size(),
                            1024, 1, 1, 0, out, sizeof(out))) {
            state.SkipWithError("EVP_PBE_scrypt failed");
            break;
        }
        header[0] = out[0];
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Scrypt1024_OpenSSL);

static const size_t AES_BENCH_BYTES = 4096;
static const unsigned char AES_BENCH_KEY[AES256_KEYSIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
static const unsigned char AES_BENCH_IV[AES_BLOCKSIZE] = {9, 10, 11, 12};

static void BM_AES256CBCEncrypt4K(benchmark::State& state)
{
    AES256CBCEncrypt enc(AES_BENCH_KEY, AES_BENCH_IV, true);
    // Padding always adds bytes, so 4,096 bytes, already a multiple of 16, grow by a whole block
    // to 4,112.
    std::vector<unsigned char> plain(AES_BENCH_BYTES, 0x42), cipher(AES_BENCH_BYTES + AES_BLOCKSIZE);
    for (auto _ : state) {
        benchmark::DoNotOptimize(enc.Encrypt(plain.data(), plain.size(), cipher.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AES_BENCH_BYTES);
}
BENCHMARK(BM_AES256CBCEncrypt4K);

static void BM_AES256CBCEncrypt4K_OpenSSL(benchmark::State& state)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<unsigned char> plain(AES_BENCH_BYTES, 0x42), cipher(AES_BENCH_BYTES + AES_BLOCKSIZE);
    for (auto _ : state) {
        int n1 = 0, n2 = 0;
        // Finishing a message ends the context's use, so every pass initialises it again and key
        // set-up is timed too. Update yields n1 = 4096 bytes, and the padding block goes in right
        // behind them.
        if (!EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, AES_BENCH_KEY, AES_BENCH_IV) ||
            !EVP_EncryptUpdate(ctx.get(), cipher.data(), &n1, plain.data(), plain.size()) ||
            !EVP_EncryptFinal_ex(ctx.get(), cipher.data() + n1, &n2)) {
            state.SkipWithError("EVP aes-256-cbc failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * AES_BENCH_BYTES);
}
BENCHMARK(BM_AES256CBCEncrypt4K_OpenSSL);
