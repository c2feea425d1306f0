#include "crypto/sha1.h"

#include "crypto/common.h"
#include "crypto/hashblocks.h"

#include <cstring>

namespace {
namespace sha1 {

const uint32_t INITIAL_STATE[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
const uint32_t K[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The round function of step t: choose, parity, majority, parity, twenty steps each. t is a
// constant once the steps are unrolled, so the choice costs nothing.
inline uint32_t F(int t, uint32_t b, uint32_t c, uint32_t d)
{
    if (t < 20) return d ^ (b & (c ^ d));
    if (t >= 40 && t < 60) return (b & c) | (d & (b | c));
    return b ^ c ^ d;
}

// One step. Callers rotate the argument order instead of shifting the working variables, so
// only b and e are written.
inline void Step(int t, uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t w)
{
    e += Rotl(a, 5) + F(t, b, c, d) + K[t / 20] + w;
    b = Rotl(b, 30);
}

// Compresses one 64-byte block into the chaining words at s. The message schedule is kept as
// a ring of its last sixteen words: word t replaces word t - 16.
void Transform(uint32_t* s, const unsigned char* block)
{
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = ReadBE32(block + 4 * i);
    auto W = [&w](int t) {
        if (t >= 16) w[t & 15] = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        return w[t & 15];
    };
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
#pragma GCC unroll 16
    for (int t = 0; t < 80; t += 5) {
        Step(t + 0, a, b, c, d, e, W(t + 0));
        Step(t + 1, e, a, b, c, d, W(t + 1));
        Step(t + 2, d, e, a, b, c, W(t + 2));
        Step(t + 3, c, d, e, a, b, W(t + 3));
        Step(t + 4, b, c, d, e, a, W(t + 4));
    }
    s[0] += a, s[1] += b, s[2] += c, s[3] += d, s[4] += e;
}

} // namespace sha1
} // namespace

template <> struct CBlockCompression<CSHA1> {
    static constexpr const uint32_t* INITIAL_STATE = sha1::INITIAL_STATE;
    static void Compress(uint32_t* s, const unsigned char* blocks, size_t nBlocks)
    {
        CompressEach<64>(s, blocks, nBlocks, sha1::Transform);
    }
};

template class CBlockHasher<CSHA1, uint32_t, 5, true>;
