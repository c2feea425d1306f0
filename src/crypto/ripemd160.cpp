#include "crypto/ripemd160.h"

#include "crypto/common.h"
#include "crypto/hashblocks.h"

#include <cstring>
#include <utility>

namespace {
namespace ripemd160 {

const uint32_t INITIAL_STATE[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
// Per step j of the left and the right line: the message word it reads and its rotation; per
// round of sixteen steps: the added constant. The right line uses the round functions in
// reverse order.
// clang-format off
constexpr int LEFT_WORD[80] = {
     0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
     7,  4, 13,  1, 10,  6, 15,  3, 12,  0,  9,  5,  2, 14, 11,  8,
     3, 10, 14,  4,  9, 15,  8,  1,  2,  7,  0,  6, 13, 11,  5, 12,
     1,  9, 11, 10,  0,  8, 12,  4, 13,  3,  7, 15, 14,  5,  6,  2,
     4,  0,  5,  9,  7, 12,  2, 10, 14,  1,  3,  8, 11,  6, 15, 13,
};
constexpr int RIGHT_WORD[80] = {
     5, 14,  7,  0,  9,  2, 11,  4, 13,  6, 15,  8,  1, 10,  3, 12,
     6, 11,  3,  7,  0, 13,  5, 10, 14, 15,  8, 12,  4,  9,  1,  2,
    15,  5,  1,  3,  7, 14,  6,  9, 11,  8, 12,  2, 10,  0,  4, 13,
     8,  6,  4,  1,  3, 11, 15,  0,  5, 12,  2, 13,  9,  7, 10, 14,
    12, 15, 10,  4,  1,  5,  8,  7,  6,  2, 13, 14,  0,  3,  9, 11,
};
constexpr int LEFT_ROTATION[80] = {
    11, 14, 15, 12,  5,  8,  7,  9, 11, 13, 14, 15,  6,  7,  9,  8,
     7,  6,  8, 13, 11,  9,  7, 15,  7, 12, 15,  9, 11,  7, 13, 12,
    11, 13,  6,  7, 14,  9, 13, 15, 14,  8, 13,  6,  5, 12,  7,  5,
    11, 12, 14, 15, 14, 15,  9,  8,  9, 14,  5,  6,  8,  6,  5, 12,
     9, 15,  5, 11,  6,  8, 13, 12,  5, 12, 13, 14, 11,  8,  5,  6,
};
constexpr int RIGHT_ROTATION[80] = {
     8,  9,  9, 11, 13, 15, 15,  5,  7,  7,  8, 11, 14, 14, 12,  6,
     9, 13, 15,  7, 12,  8,  9, 11,  7,  7, 12,  7,  6, 15, 13, 11,
     9,  7, 15, 11,  8,  6,  6, 14, 12, 13,  5, 14, 13, 13,  7,  5,
    15,  5,  8, 11, 14, 14,  6, 14,  6,  9, 12,  9, 12,  5, 15,  8,
     8,  5, 12,  9, 12,  5, 14,  6,  8, 13,  6,  5, 15, 13, 11, 11,
};
// clang-format on
constexpr uint32_t LEFT_CONSTANT[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
constexpr uint32_t RIGHT_CONSTANT[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The five round functions; n is a constant once the steps are unrolled.
inline uint32_t F(int n, uint32_t x, uint32_t y, uint32_t z)
{
    switch (n) {
    case 0:
        return x ^ y ^ z;
    case 1:
        return z ^ (x & (y ^ z));
    case 2:
        return (x | ~y) ^ z;
    case 3:
        return y ^ (z & (x ^ y));
    default:
        return x ^ (y | ~z);
    }
}

// Step J of one line. The working variables a to e of step J are v[-J mod 5] to
// v[(4 - J) mod 5]: rotating the indices instead of the values leaves only a and c to write.
// J is a template argument so that the tables fold into constants before the compiler
// decides what to inline.
template <int J, bool fRight> inline void Step(uint32_t* v, const unsigned char* block)
{
    constexpr int nRound = J / 16;
    constexpr int nFunction = fRight ? 4 - nRound : nRound;
    constexpr uint32_t k = fRight ? RIGHT_CONSTANT[nRound] : LEFT_CONSTANT[nRound];
    constexpr int nWord = fRight ? RIGHT_WORD[J] : LEFT_WORD[J];
    constexpr int nRotation = fRight ? RIGHT_ROTATION[J] : LEFT_ROTATION[J];
    uint32_t& a = v[(5 - J % 5) % 5];
    uint32_t b = v[(6 - J % 5) % 5];
    uint32_t& c = v[(7 - J % 5) % 5];
    uint32_t d = v[(8 - J % 5) % 5];
    uint32_t e = v[(9 - J % 5) % 5];
    a = Rotl(a + F(nFunction, b, c, d) + ReadLE32(block + 4 * nWord) + k, nRotation) + e;
    c = Rotl(c, 10);
}

// All eighty steps of both lines. The lines are independent until the end of the block, so
// interleaving them gives the processor two chains to work on.
template <int... J>
inline void Steps(std::integer_sequence<int, J...>, uint32_t* left, uint32_t* right, const unsigned char* block)
{
    ((Step<J, false>(left, block), Step<J, true>(right, block)), ...);
}

// Compresses one 64-byte block into the chaining words at s.
void Transform(uint32_t* s, const unsigned char* block)
{
    uint32_t left[5], right[5];
    std::memcpy(left, s, sizeof(left));
    std::memcpy(right, s, sizeof(right));
    Steps(std::make_integer_sequence<int, 80>(), left, right, block);
    // After eighty steps the rotation of the indices has come full circle.
    uint32_t t = s[1] + left[2] + right[3];
    s[1] = s[2] + left[3] + right[4];
    s[2] = s[3] + left[4] + right[0];
    s[3] = s[4] + left[0] + right[1];
    s[4] = s[0] + left[1] + right[2];
    s[0] = t;
}

} // namespace ripemd160
} // namespace

template <> struct CBlockCompression<CRIPEMD160> {
    static constexpr const uint32_t* INITIAL_STATE = ripemd160::INITIAL_STATE;
    static void Compress(uint32_t* s, const unsigned char* blocks, size_t nBlocks)
    {
        CompressEach<64>(s, blocks, nBlocks, ripemd160::Transform);
    }
};

template class CBlockHasher<CRIPEMD160, uint32_t, 5, false>;
