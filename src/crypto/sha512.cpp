/*
 * Turns 128-byte blocks into updates of eight 64-bit chaining words, and gives the generic block
 * hasher what it needs to produce SHA-512. CompressEach is handed Transform, which expands each
 * block into 80 schedule words and mixes them through 80 rounds. The functions share only constant
 * tables; the chaining words belong to the caller.
 */
#include "crypto/sha512.h"

#include "crypto/common.h"
#include "crypto/hashblocks.h"
#include "crypto/sha2.h"

#include <cstring>

namespace {
namespace sha512 {

const uint64_t INITIAL_STATE[8] = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};

const uint64_t K[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// n must stay within 1 to 63, since 0 would shift by 64, which is undefined.
inline uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }
inline uint64_t Sigma0(uint64_t x) { return Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39); }
inline uint64_t Sigma1(uint64_t x) { return Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41); }
// Unlike the capital pair, which feed the rounds, these two feed the schedule, and their last term
// shifts instead of rotating.
inline uint64_t sigma0(uint64_t x) { return Rotr(x, 1) ^ Rotr(x, 8) ^ (x >> 7); }
inline uint64_t sigma1(uint64_t x) { return Rotr(x, 19) ^ Rotr(x, 61) ^ (x >> 6); }

// One round: see Sha2Round.
constexpr auto Round = Sha2Round<uint64_t, Sigma0, Sigma1>;

// Words i and i + 1 of the message schedule, and their sums with the round constants. The two
// words do not depend on each other, so the compiler computes the pair in one vector register.
inline void ExpandPair(uint64_t* w, uint64_t* kw, int i)
{
    for (int j = i; j < i + 2; ++j) {
        // The nearest word read is two back, so w[17] needs w[15] but not w[16]. Pairs must be
        // expanded in ascending order.
        if (j >= 16) w[j] = sigma1(w[j - 2]) + w[j - 7] + sigma0(w[j - 15]) + w[j - 16];
        kw[j] = w[j] + K[j];
    }
}

// Compresses one 128-byte block into the chaining words at s. Every second round is preceded
// by the expansion of two schedule words sixteen ahead of it: that work is independent of the
// rounds and overlaps with their serial chain.
void Transform(uint64_t* s, const unsigned char* block)
{
    uint64_t w[80], kw[80];
    for (int i = 0; i < 16; ++i)
        w[i] = ReadBE64(block + 8 * i);
    // Below index 16 this only fills kw, leaving the message words as they are; the first rounds
    // read those sums.
    for (int i = 0; i < 16; i += 2)
        ExpandPair(w, kw, i);
    uint64_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    uint64_t bc = b ^ c;
#pragma GCC unroll 10
    // Rotating the argument names replaces moving eight values each round. After eight rounds
    // every name is back in its place, so the body can repeat, ten times for 80 rounds.
    for (int i = 0; i < 80; i += 8) {
        // At i = 0 this makes words 16 and 17; at i = 56 the four calls finish with 78 and 79.
        // From i = 64 the guard stops writes past the arrays.
        if (i + 16 < 80) ExpandPair(w, kw, i + 16);
        Round(a, b, c, d, e, f, g, h, bc, kw[i + 0]);
        Round(h, a, b, c, d, e, f, g, bc, kw[i + 1]);
        if (i + 16 < 80) ExpandPair(w, kw, i + 18);
        Round(g, h, a, b, c, d, e, f, bc, kw[i + 2]);
        Round(f, g, h, a, b, c, d, e, bc, kw[i + 3]);
        if (i + 16 < 80) ExpandPair(w, kw, i + 20);
        Round(e, f, g, h, a, b, c, d, bc, kw[i + 4]);
        Round(d, e, f, g, h, a, b, c, bc, kw[i + 5]);
        if (i + 16 < 80) ExpandPair(w, kw, i + 22);
        Round(c, d, e, f, g, h, a, b, bc, kw[i + 6]);
        Round(b, c, d, e, f, g, h, a, bc, kw[i + 7]);
    }
    // Adding the old chaining words, modulo 2^64, keeps the block step from being simply run
    // backwards.
    s[0] += a, s[1] += b, s[2] += c, s[3] += d, s[4] += e, s[5] += f, s[6] += g, s[7] += h;
}

} // namespace sha512
} // namespace

// This specialization must precede the explicit instantiation below, which would otherwise be free
// to use the primary template.
template <> struct CBlockCompression<CSHA512> {
    static constexpr const uint64_t* INITIAL_STATE = sha512::INITIAL_STATE;
    static void Compress(uint64_t* s, const unsigned char* blocks, size_t nBlocks)
    {
        CompressEach<128>(s, blocks, nBlocks, sha512::Transform);
    }
};

// Matches the extern template declaration in the header: other units rely on this one for the
// member code, and would fail to link without it.
template class CBlockHasher<CSHA512, uint64_t, 8, true>;
