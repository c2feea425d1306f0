// The SHA-256 compression functions behind CSHA256 and SHA256DMany: the portable one, one that uses
// the x86 SHA extensions, and the choice between them, made once for the CPU we run on. Each folds n
// consecutive 64-byte blocks into the eight chaining words at s, in order, and all of them give
// the same words. They keep no state of their own; call them from any thread.
#ifndef CORVANE_CRYPTO_SHA256_TRANSFORM_H
#define CORVANE_CRYPTO_SHA256_TRANSFORM_H

#include <cstddef>
#include <cstdint>

namespace sha256_transform {

using TransformFunction = void (*)(uint32_t* s, const unsigned char* blocks, size_t n);

// The round constants; 16-byte aligned so that vector code loads four at a time.
alignas(16) inline constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Plain C++, for every CPU.
void Generic(uint32_t* s, const unsigned char* blocks, size_t n);

// Two transforms at once: n blocks from blocks0 into s0 and n from blocks1 into s1, the words two
// calls of the single transform would leave.
using TwoTransformFunction = void (*)(uint32_t* s0, const unsigned char* blocks0, uint32_t* s1,
                                      const unsigned char* blocks1, size_t n);

#if defined(__x86_64__)
// These run only on CPUs with SSSE3, SSE4.1 and the SHA extensions: reach them through Shani()
// and ShaniTwo(), which ask the CPU first.
void ShaniUnchecked(uint32_t* s, const unsigned char* blocks, size_t n);
void ShaniTwoUnchecked(uint32_t* s0, const unsigned char* blocks0, uint32_t* s1, const unsigned char* blocks1,
                       size_t n);
#endif

// The SHA-extension transforms if this build has them and this CPU can run them, else null.
TransformFunction Shani();
TwoTransformFunction ShaniTwo();

// The fastest transform this CPU runs, picked on the first call.
TransformFunction Best();

// SHA-256 of the SHA-256 of each of nCount messages, as SHA256DMany gives it (which picks one of
// these): with four messages in the lanes of portable vector code, or two at a time through the
// SHA extensions (null where this build or CPU has none).
using DoubleManyFunction = void (*)(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount,
                                    unsigned char* pDigests);
void DoubleManyGeneric(const unsigned char* const pMessages[], const size_t pLengths[], size_t nCount,
                       unsigned char* pDigests);
DoubleManyFunction DoubleManyShani();

} // namespace sha256_transform

#endif // CORVANE_CRYPTO_SHA256_TRANSFORM_H
