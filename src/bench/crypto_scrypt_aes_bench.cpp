#include "crypto/scrypt.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

// Each of our primitives runs next to OpenSSL's form of the same work, so one run gives the ratio.

static std::vector<unsigned char> BenchHeader()
{
    std::vector<unsigned char> header(80);
    for (size_t i = 0; i < header.size(); i++) header[i] = uint8_t(i * 31 + 7);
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
