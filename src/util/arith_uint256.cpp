/*
 * Implements fixed-width unsigned arithmetic on 32-bit limbs, with limb[0] the least significant,
 * and converts values to and from the compact form and uint256. Results wrap modulo 2^BITS: bits
 * shifted or carried past the top limb are lost. The template bodies live here and are
 * instantiated for 256 bits only, so another width needs its own instantiation.
 */
#include "util/arith_uint256.h"

#include "util/uint256.h"

#include <cassert>

// Each source limb is split over two target limbs. A shift by 40 gives k = 1 and s = 8: limb 0
// puts its low 24 bits into limb 1 and its top 8 bits into limb 2.
template <unsigned int BITS> base_uint<BITS>& base_uint<BITS>::operator<<=(unsigned int shift)
{
    const base_uint a(*this);
    *this = 0;
    const int k = shift / 32; // at most 2^27: no overflow below
    const unsigned int s = shift % 32;
    for (int i = 0; i < WIDTH; i++) {
        if (i + k < WIDTH) limb[i + k] |= a.limb[i] << s;
        // With s == 0 this would shift a 32-bit value by 32, which is undefined, hence the test.
        if (s != 0 && i + k + 1 < WIDTH) limb[i + k + 1] |= a.limb[i] >> (32 - s);
    }
    return *this;
}

template <unsigned int BITS> base_uint<BITS>& base_uint<BITS>::operator>>=(unsigned int shift)
{
    const base_uint a(*this);
    *this = 0;
    const int k = shift / 32; // at most 2^27: no overflow below
    const unsigned int s = shift % 32;
    for (int i = 0; i < WIDTH; i++) {
        // k is signed so that i - k can go below zero, which marks bits that fall off the low end.
        if (i - k >= 0) limb[i - k] |= a.limb[i] >> s;
        if (s != 0 && i - k - 1 >= 0) limb[i - k - 1] |= a.limb[i] << (32 - s);
    }
    return *this;
}

template <unsigned int BITS> base_uint<BITS>& base_uint<BITS>::operator*=(uint32_t b32)
{
    uint64_t carry = 0;
    for (int i = 0; i < WIDTH; i++) {
        // Cannot overflow: the largest product plus the largest carry is 2^64 - 2^32.
        const uint64_t n = carry + static_cast<uint64_t>(b32) * limb[i];
        limb[i] = static_cast<uint32_t>(n);
        carry = n >> 32;
    }
    return *this;
}

// Schoolbook product; partial products that land at or above 2^BITS are never formed.
template <unsigned int BITS> base_uint<BITS>& base_uint<BITS>::operator*=(const base_uint& b)
{
    const base_uint a(*this);
    *this = 0;
    for (int j = 0; j < WIDTH; j++) {
        uint64_t carry = 0;
        for (int i = 0; i + j < WIDTH; i++) {
            // At the extreme, (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1, so the sum still
            // fits.
            const uint64_t n = carry + limb[i + j] + static_cast<uint64_t>(a.limb[j]) * b.limb[i];
            limb[i + j] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
    }
    return *this;
}

// Shift-and-subtract long division; the remainder is dropped.
template <unsigned int BITS> base_uint<BITS>& base_uint<BITS>::operator/=(const base_uint& b)
{
    base_uint div = b;
    base_uint num = *this;
    *this = 0;
    const unsigned int nDivBits = div.bits();
    const unsigned int nNumBits = num.bits();
    if (nDivBits == 0) throw uint_error("Division by zero");
    if (nDivBits > nNumBits) return *this;
    int shift = nNumBits - nDivBits;
    // Lines up the top bits of both numbers. For 100 / 7 the shift is 4 and div runs through 112,
    // 56, 28, 14 and 7; subtracting at shifts 3, 2 and 1 sets 8 + 4 + 2 = 14.
    div <<= shift;
    for (; shift >= 0; shift--) {
        if (num >= div) {
            num -= div;
            limb[shift / 32] |= (1u << (shift % 32));
        }
        div >>= 1;
    }
    return *this;
}

template <unsigned int BITS> int base_uint<BITS>::CompareTo(const base_uint& b) const
{
    for (int i = WIDTH - 1; i >= 0; i--) {
        if (limb[i] < b.limb[i]) return -1;
        if (limb[i] > b.limb[i]) return 1;
    }
    return 0;
}

template <unsigned int BITS> bool base_uint<BITS>::EqualTo(uint64_t b) const
{
    // A value with anything set above its low 64 bits cannot equal b.
    for (int i = WIDTH - 1; i >= 2; i--) {
        if (limb[i] != 0) return false;
    }
    return limb[1] == static_cast<uint32_t>(b >> 32) && limb[0] == static_cast<uint32_t>(b);
}

// Sums the limbs weighted by powers of 2^32; large values are rounded to the precision of a
// double.
template <unsigned int BITS> double base_uint<BITS>::getdouble() const
{
    double ret = 0.0;
    double fact = 1.0;
    for (int i = 0; i < WIDTH; i++) {
        ret += fact * limb[i];
        fact *= 4294967296.0;
    }
    return ret;
}

template <unsigned int BITS> unsigned int base_uint<BITS>::bits() const
{
    for (int pos = WIDTH - 1; pos >= 0; pos--) {
        // The zero test also guards __builtin_clz, which is undefined for 0. For 0x100 it counts
        // 23 zeros, giving 9 bits.
        if (limb[pos] != 0) return 32 * pos + (32 - __builtin_clz(limb[pos]));
    }
    return 0;
}

template <unsigned int BITS> std::string base_uint<BITS>::GetHex() const { return ArithToUint256(*this).GetHex(); }

template class base_uint<256>;

// The top byte is a length in bytes, bit 23 a sign and the low 23 bits a mantissa: 0x1d00ffff
// means 0xffff shifted left by 8 * (29 - 3) = 208 bits. The sign is only reported through
// pfNegative; the stored value is the magnitude.
arith_uint256& arith_uint256::SetCompact(uint32_t nCompact, bool* pfNegative, bool* pfOverflow)
{
    const int nSize = nCompact >> 24;
    uint32_t nWord = nCompact & 0x007fffff;
    if (nSize <= 3) {
        nWord >>= 8 * (3 - nSize);
        *this = nWord;
    } else {
        *this = nWord;
        *this <<= 8 * (nSize - 3);
    }
    if (pfNegative) *pfNegative = nWord != 0 && (nCompact & 0x00800000) != 0;
    // A one-byte mantissa still fits at size 34, where it moves up 248 bits; two bytes fit up to
    // size 33 and three up to 32.
    if (pfOverflow) {
        *pfOverflow = nWord != 0 && (nSize > 34 || (nWord > 0xff && nSize > 33) || (nWord > 0xffff && nSize > 32));
    }
    return *this;
}

// Keeps at most the top three bytes, so lower ones are lost. 0x80 has size 1 and mantissa
// 0x800000, which reaches the sign bit, so it becomes 0x8000 with size 2: 0x02008000.
uint32_t arith_uint256::GetCompact(bool fNegative) const
{
    int nSize = (bits() + 7) / 8;
    uint32_t nCompact;
    if (nSize <= 3) {
        nCompact = static_cast<uint32_t>(GetLow64() << 8 * (3 - nSize));
    } else {
        nCompact = static_cast<uint32_t>((*this >> 8 * (nSize - 3)).GetLow64());
    }
    // Bit 23 is the sign: move a mantissa that reaches it down one byte.
    if (nCompact & 0x00800000) {
        nCompact >>= 8;
        nSize++;
    }
    assert((nCompact & ~0x007fffff) == 0);
    assert(nSize < 256);
    nCompact |= static_cast<uint32_t>(nSize) << 24;
    // Zero never gets a sign bit.
    if (fNegative && (nCompact & 0x007fffff) != 0) nCompact |= 0x00800000;
    return nCompact;
}

// Writes the lowest byte first whatever the byte order of the host; UintToArith256 is the exact
// inverse.
uint256 ArithToUint256(const arith_uint256& a)
{
    uint256 b;
    unsigned char* p = b.begin();
    for (int i = 0; i < a.WIDTH; i++) {
        for (int k = 0; k < 4; k++)
            p[4 * i + k] = static_cast<unsigned char>(a.limb[i] >> (8 * k));
    }
    return b;
}

arith_uint256 UintToArith256(const uint256& a)
{
    arith_uint256 b;
    const unsigned char* p = a.begin();
    for (int i = 0; i < b.WIDTH; i++) {
        uint32_t n = 0;
        // The cast comes before the shift because a byte of 0x80 or more, promoted to int, would
        // not fit when moved up 24 bits.
        for (int k = 0; k < 4; k++)
            n |= static_cast<uint32_t>(p[4 * i + k]) << (8 * k);
        b.limb[i] = n;
    }
    return b;
}
