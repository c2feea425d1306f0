// Unsigned 256-bit integers, arithmetic modulo 2^256, for proof-of-work and proof-of-stake
// targets and chain work, and the compact "bits" form of targets. Plain values: copy freely;
// an object written by one thread must not be read by another at the same time.
#ifndef CORVANE_UTIL_ARITH_UINT256_H
#define CORVANE_UTIL_ARITH_UINT256_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

class uint256;

class uint_error : public std::runtime_error
{
public:
    explicit uint_error(const std::string& str) : std::runtime_error(str) {}
};

// Integer types that a 32-bit multiplier would silently truncate.
template <typename T> constexpr bool IsWiderThan32Bits = std::is_integral<T>::value && (sizeof(T) > 4);

// Limb 0 is the least significant.
template <unsigned int BITS> class base_uint
{
protected:
    static constexpr int WIDTH = BITS / 32;
    uint32_t limb[WIDTH];

public:
    base_uint() : limb{} {}
    base_uint(uint64_t b) { *this = b; }

    base_uint& operator=(uint64_t b)
    {
        limb[0] = static_cast<uint32_t>(b);
        limb[1] = static_cast<uint32_t>(b >> 32);
        for (int i = 2; i < WIDTH; i++)
            limb[i] = 0;
        return *this;
    }

    const base_uint operator~() const
    {
        base_uint ret;
        for (int i = 0; i < WIDTH; i++)
            ret.limb[i] = ~limb[i];
        return ret;
    }
    const base_uint operator-() const
    {
        base_uint ret = ~*this;
        ++ret;
        return ret;
    }

    base_uint& operator^=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            limb[i] ^= b.limb[i];
        return *this;
    }
    base_uint& operator&=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            limb[i] &= b.limb[i];
        return *this;
    }
    base_uint& operator|=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            limb[i] |= b.limb[i];
        return *this;
    }
    base_uint& operator+=(const base_uint& b)
    {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; i++) {
            const uint64_t n = carry + limb[i] + b.limb[i];
            limb[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }
    base_uint& operator-=(const base_uint& b) { return *this += -b; }
    // 64-bit operands of the bitwise and additive operators convert through base_uint(uint64_t).

    base_uint& operator<<=(unsigned int shift);
    base_uint& operator>>=(unsigned int shift);
    // Keeps the low 32 bits of the product's factor: consensus code relies on exactly this.
    base_uint& operator*=(uint32_t b32);
    base_uint& operator*=(const base_uint& b);
    // A wider integer would be cut to its low 32 bits without a word. Say which is meant:
    // uint32_t(n) for the 32-bit product, base_uint(n) for the full one.
    template <typename T, typename = std::enable_if_t<IsWiderThan32Bits<T>>> base_uint& operator*=(T) = delete;
    // Throws uint_error("Division by zero") for a zero divisor, leaving this value zero.
    base_uint& operator/=(const base_uint& b);

    base_uint& operator++()
    {
        for (int i = 0; i < WIDTH && ++limb[i] == 0; i++) {
        }
        return *this;
    }
    const base_uint operator++(int)
    {
        const base_uint ret = *this;
        ++(*this);
        return ret;
    }
    base_uint& operator--()
    {
        for (int i = 0; i < WIDTH && limb[i]-- == 0; i++) {
        }
        return *this;
    }
    const base_uint operator--(int)
    {
        const base_uint ret = *this;
        --(*this);
        return ret;
    }

    // -1, 0 or 1 by numeric order.
    int CompareTo(const base_uint& b) const;
    bool EqualTo(uint64_t b) const;

    friend const base_uint operator+(const base_uint& a, const base_uint& b) { return base_uint(a) += b; }
    friend const base_uint operator-(const base_uint& a, const base_uint& b) { return base_uint(a) -= b; }
    friend const base_uint operator*(const base_uint& a, const base_uint& b) { return base_uint(a) *= b; }
    friend const base_uint operator/(const base_uint& a, const base_uint& b) { return base_uint(a) /= b; }
    friend const base_uint operator|(const base_uint& a, const base_uint& b) { return base_uint(a) |= b; }
    friend const base_uint operator&(const base_uint& a, const base_uint& b) { return base_uint(a) &= b; }
    friend const base_uint operator^(const base_uint& a, const base_uint& b) { return base_uint(a) ^= b; }
    friend const base_uint operator>>(const base_uint& a, unsigned int shift) { return base_uint(a) >>= shift; }
    friend const base_uint operator<<(const base_uint& a, unsigned int shift) { return base_uint(a) <<= shift; }
    friend const base_uint operator*(const base_uint& a, uint32_t b) { return base_uint(a) *= b; }
    template <typename T>
    friend std::enable_if_t<IsWiderThan32Bits<T>, const base_uint> operator*(const base_uint& a, T b) = delete;
    friend bool operator==(const base_uint& a, const base_uint& b) { return a.CompareTo(b) == 0; }
    friend bool operator!=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) != 0; }
    friend bool operator>(const base_uint& a, const base_uint& b) { return a.CompareTo(b) > 0; }
    friend bool operator<(const base_uint& a, const base_uint& b) { return a.CompareTo(b) < 0; }
    friend bool operator>=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) >= 0; }
    friend bool operator<=(const base_uint& a, const base_uint& b) { return a.CompareTo(b) <= 0; }
    friend bool operator==(const base_uint& a, uint64_t b) { return a.EqualTo(b); }
    friend bool operator!=(const base_uint& a, uint64_t b) { return !a.EqualTo(b); }

    // Summed from the lowest limb up; callers depend on exactly that rounding.
    double getdouble() const;
    // Position of the highest set bit plus one; 0 for zero.
    unsigned int bits() const;
    uint64_t GetLow64() const { return limb[0] | (static_cast<uint64_t>(limb[1]) << 32); }
    unsigned int size() const { return sizeof(limb); }

    // 64 lower-case hex digits, most significant first (the text of the equal uint256).
    std::string GetHex() const;
};

// The 256-bit integer, with the compact target form.
class arith_uint256 : public base_uint<256>
{
public:
    arith_uint256() {}
    arith_uint256(const base_uint<256>& b) : base_uint<256>(b) {}
    arith_uint256(uint64_t b) : base_uint<256>(b) {}

    // Compact form: bits 24-31 the size N in bytes, bit 23 the sign, bits 0-22 the mantissa;
    // the value is mantissa * 256^(N-3). The value is always set; the flags only report a set
    // sign bit, or a value that does not fit in 256 bits, for a non-zero mantissa.
    arith_uint256& SetCompact(uint32_t nCompact, bool* pfNegative = nullptr, bool* pfOverflow = nullptr);
    // Truncates to the top three bytes (two when the top byte is 0x80 or more) without rounding.
    uint32_t GetCompact(bool fNegative = false) const;

    friend uint256 ArithToUint256(const arith_uint256& a);
    friend arith_uint256 UintToArith256(const uint256& a);
};

// Byte 4i+k of the blob is byte k (least significant first) of limb i: the blob's byte 0 is the
// number's least significant byte.
uint256 ArithToUint256(const arith_uint256& a);
arith_uint256 UintToArith256(const uint256& a);

#endif // CORVANE_UTIL_ARITH_UINT256_H
