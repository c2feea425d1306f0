// SHA-256 compression with the x86 SHA extensions. This file alone is built with -msha, -msse4.1
// and -mssse3, so nothing here may run before the caller has asked the CPU for them.
#include "crypto/sha256_transform.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace sha256_transform {
namespace {

// SHA256RNDS2 keeps the eight working words in two registers, {a, b, e, f} and {c, d, g, h},
// the first word named in the high lane. Our chaining words are a..h in memory order.
inline void ToRoundOrder(const uint32_t* s, __m128i& abef, __m128i& cdgh)
{
    const __m128i badc = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4)), 0x1B);
    abef = _mm_alignr_epi8(badc, hgfe, 8);    // lanes f, e, b, a
    cdgh = _mm_blend_epi16(hgfe, badc, 0xF0); // lanes h, g, d, c
}

inline void FromRoundOrder(__m128i abef, __m128i cdgh, uint32_t* s)
{
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Four message words, read big-endian.
inline __m128i LoadWords(const unsigned char* p)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteSwap);
}

// Four rounds with schedule words w; each SHA256RNDS2 does two, with its sums of word and
// constant in the low half of its third operand.
inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i w, int i)
{
    const __m128i wk = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(K + i)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

// The schedule words i..i+3 from the sixteen before them, held in m[(i / 4) % 4] (the oldest,
// replaced) and the three registers after it. MSG1 adds sigma0 of the next word to each of the
// oldest four, the words seven back are added, and MSG2 adds sigma1 of the words two back,
// two of which it computes itself.
inline void NextWords(__m128i m[4], int i)
{
    __m128i& w16 = m[(i / 4) % 4];
    const __m128i w12 = m[(i / 4 + 1) % 4], w8 = m[(i / 4 + 2) % 4], w4 = m[(i / 4 + 3) % 4];
    const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(w16, w12), _mm_alignr_epi8(w4, w8, 4));
    w16 = _mm_sha256msg2_epu32(sum, w4);
}

} // namespace

void ShaniUnchecked(uint32_t* s, const unsigned char* blocks, size_t n)
{
    __m128i abef, cdgh;
    ToRoundOrder(s, abef, cdgh);
    for (; n > 0; --n, blocks += 64) {
        const __m128i abefIn = abef, cdghIn = cdgh;
        __m128i m[4];
        for (int j = 0; j < 4; ++j)
            m[j] = LoadWords(blocks + 16 * j);
#pragma GCC unroll 16
        for (int i = 0; i < 64; i += 4) {
            if (i >= 16) NextWords(m, i);
            FourRounds(abef, cdgh, m[(i / 4) % 4], i);
        }
        abef = _mm_add_epi32(abef, abefIn);
        cdgh = _mm_add_epi32(cdgh, cdghIn);
    }
    FromRoundOrder(abef, cdgh, s);
}

// The same rounds as above for two independent messages in one loop. One message's rounds form a single chain of
// SHA256RNDS2, each waiting for the one before; the other message's fill the gaps, so both SHA units stay busy.
void ShaniTwoUnchecked(uint32_t* s0, const unsigned char* blocks0, uint32_t* s1, const unsigned char* blocks1, size_t n)
{
    __m128i abef0, cdgh0, abef1, cdgh1;
    ToRoundOrder(s0, abef0, cdgh0);
    ToRoundOrder(s1, abef1, cdgh1);
    for (; n > 0; --n, blocks0 += 64, blocks1 += 64) {
        const __m128i abefIn0 = abef0, cdghIn0 = cdgh0, abefIn1 = abef1, cdghIn1 = cdgh1;
        __m128i m0[4], m1[4];
        for (int j = 0; j < 4; ++j) {
            m0[j] = LoadWords(blocks0 + 16 * j);
            m1[j] = LoadWords(blocks1 + 16 * j);
        }
#pragma GCC unroll 16
        for (int i = 0; i < 64; i += 4) {
            if (i >= 16) {
                NextWords(m0, i);
                NextWords(m1, i);
            }
            FourRounds(abef0, cdgh0, m0[(i / 4) % 4], i);
            FourRounds(abef1, cdgh1, m1[(i / 4) % 4], i);
        }
        abef0 = _mm_add_epi32(abef0, abefIn0);
        cdgh0 = _mm_add_epi32(cdgh0, cdghIn0);
        abef1 = _mm_add_epi32(abef1, abefIn1);
        cdgh1 = _mm_add_epi32(cdgh1, cdghIn1);
    }
    FromRoundOrder(abef0, cdgh0, s0);
    FromRoundOrder(abef1, cdgh1, s1);
}

} // namespace sha256_transform

#endif // defined(__x86_64__)
