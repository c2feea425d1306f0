/*
 * Tests 256-bit unsigned arithmetic: the compact 32-bit encoding, shifts, products, division,
 * carries and conversion to and from byte blobs and doubles. Most expected values are written as
 * hex and parsed by way of uint256, so a fault in that parsing or conversion can show up in nearly
 * every test. Results wrap modulo 2^256, and the static assertions check at compile time which
 * factor types are accepted.
 */
#include "util/arith_uint256.h"

#include "util/uint256.h"

#include "test/exception_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

// Failures show the number, not its limbs.
static void PrintTo(const arith_uint256& n, std::ostream* os) { *os << n.GetHex(); }

namespace {

arith_uint256 A(const std::string& strHex) { return UintToArith256(uint256S(strHex)); }

// 2^256 - 1, all bits set.
const arith_uint256 MAX = ~arith_uint256();

// Detects whether an expression compiles. The general template says no; the specialization below
// is chosen only when the multiplication is well formed for N, since otherwise its void_t argument
// drops it from consideration without an error.
template <typename N, typename = void> struct CanMultiplyAssign : std::false_type {
};
template <typename N>
struct CanMultiplyAssign<N, std::void_t<decltype(std::declval<arith_uint256&>() *= std::declval<N>())>>
    : std::true_type {
};
// The same for the binary operator, asked of a const left side.
template <typename N, typename = void> struct CanMultiply : std::false_type {
};
template <typename N>
struct CanMultiply<N, std::void_t<decltype(std::declval<const arith_uint256&>() * std::declval<N>())>>
    : std::true_type {
};

// A 64-bit factor must not quietly lose its high half: it has to say which product it wants.
static_assert(!CanMultiplyAssign<uint64_t>::value && !CanMultiplyAssign<int64_t>::value, "");
static_assert(!CanMultiply<uint64_t>::value && !CanMultiply<long long>::value, "");
static_assert(CanMultiplyAssign<uint32_t>::value && CanMultiplyAssign<int>::value, "");
static_assert(CanMultiply<uint32_t>::value && CanMultiply<arith_uint256>::value, "");

struct SetCompactCase {
    uint32_t nCompact;
    const char* pszValue;
    bool fNegative;
    bool fOverflow;
};

// The top byte is a length in bytes, bit 0x00800000 the sign and the low 23 bits the mantissa; the
// value is mantissa * 256^(length - 3). 0x05009234 is thus 0x9234 moved up two bytes, 0x92340000.
// In 0x04923456 the sign bit is set, which leaves the mantissa 0x123456. On overflow the expected
// value is 0 with the flag set.
const SetCompactCase SET_COMPACT_CASES[] = {
    {0x1d00ffff, "ffff0000000000000000000000000000000000000000000000000000", false, false},
    {0x04923456, "12345600", true, false},
    {0x01123456, "12", false, false}, // size below 3 shifts the mantissa right
    {0x02123456, "1234", false, false},
    {0x01003456, "0", false, false},
    {0x02000056, "0", false, false},
    {0x03000000, "0", false, false},
    {0x00123456, "0", false, false},
    {0x01fedcba, "7e", true, false},
    {0x05009234, "92340000", false, false},
    {0xff123456, "0", false, true},
    {0x22000100, "0", false, true}, // 0x100 does not fit in 34 bytes
    {0x21000100, "0100000000000000000000000000000000000000000000000000000000000000", false, false},
    {0x21010000, "0", false, true}, // 0x10000 does not fit in 33 bytes
};

TEST(ArithUint256Test, SetCompactValueAndFlags)
{
    for (const SetCompactCase& c : SET_COMPACT_CASES) {
        // Both flags start out opposite to what is expected, so a call that fails to write one of
        // them is caught.
        bool fNegative = !c.fNegative;
        bool fOverflow = !c.fOverflow;
        arith_uint256 n;
        n.SetCompact(c.nCompact, &fNegative, &fOverflow);
        EXPECT_EQ(n, A(c.pszValue)) << std::hex << c.nCompact;
        EXPECT_EQ(fNegative, c.fNegative) << std::hex << c.nCompact;
        EXPECT_EQ(fOverflow, c.fOverflow) << std::hex << c.nCompact;
        EXPECT_EQ(arith_uint256().SetCompact(c.nCompact), n) << "flags are optional";
    }
}

struct GetCompactCase {
    const char* pszValue;
    bool fNegative;
    uint32_t nCompact;
};

// The length is the number of bytes in use and the mantissa the top three of them. 0x80 alone
// would give the mantissa 0x800000, which is the sign bit, so it moves down a byte and the length
// goes up to 2. The largest number does the same and gets length 0x21, one more than its 32 bytes.
const GetCompactCase GET_COMPACT_CASES[] = {
    {"ffff0000000000000000000000000000000000000000000000000000", false, 0x1d00ffff},
    {"12345600", true, 0x04923456},
    {"12345600", false, 0x04123456},
    {"12", false, 0x01120000},
    {"7e", true, 0x01fe0000},
    {"80", false, 0x02008000}, // would read as negative: one more byte
    {"92340000", false, 0x05009234},
    {"123456789a", false, 0x05123456}, // truncated, not rounded
    {"0", true, 0},                    // no sign without a mantissa
    {"0100000000000000000000000000000000000000000000000000000000000000", false, 0x20010000},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false, 0x2100ffff},
};

TEST(ArithUint256Test, GetCompactTruncatesToTheTopBytes)
{
    for (const GetCompactCase& c : GET_COMPACT_CASES) {
        EXPECT_EQ(A(c.pszValue).GetCompact(c.fNegative), c.nCompact) << c.pszValue;
    }
}

struct ShiftCase {
    arith_uint256 value;
    bool fLeft;
    unsigned int nShift;
    arith_uint256 expected;
};

TEST(ArithUint256Test, ShiftsDropBitsPastEitherEnd)
{
    const arith_uint256 TOP = A("8000000000000000000000000000000000000000000000000000000000000000");
    // Counts of 256 and above must give 0, whereas shifting a built-in integer by its width or
    // more is undefined. The shifts by 33 move bits by more than 32 places: 0x80000001 has bits 0
    // and 31 set, which land on 33 and 64.
    const ShiftCase cases[] = {
        {1, true, 0, 1},
        {1, true, 255, TOP},
        {1, true, 256, 0},
        {MAX, true, 300, 0},
        {MAX, true, 0xffffffff, 0},
        {0x80000001, true, 1, 0x100000002},
        {0x80000001, true, 33, A("10000000200000000")},
        {MAX, true, 4, A("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff0")},
        {TOP, false, 255, 1},
        {TOP, false, 256, 0},
        {MAX, false, 1, A("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")},
        {A("10000000200000000"), false, 33, 0x80000001},
        {MAX, false, 0, MAX},
    };
    for (const ShiftCase& c : cases) {
        EXPECT_EQ(c.fLeft ? c.value << c.nShift : c.value >> c.nShift, c.expected)
            << c.value.GetHex() << (c.fLeft ? " << " : " >> ") << c.nShift;
    }
}

TEST(ArithUint256Test, ProductsWrapModulo2To256)
{
    const arith_uint256 TWO_128 = arith_uint256(1) << 128;
    // 2 * (2^256 - 1) is 2^257 - 2, which wraps to 2^256 - 2.
    EXPECT_EQ(MAX * 2u, MAX - 1);
    EXPECT_EQ(arith_uint256(0xffffffffffffffffULL) * arith_uint256(0xffffffffffffffffULL),
              A("fffffffffffffffe0000000000000001"));
    // (2^128 + 1) * (2^128 - 1) is 2^256 - 1, the largest product that still fits; 2^128 squared
    // is one more and wraps to 0.
    EXPECT_EQ((TWO_128 + 1) * (TWO_128 - 1), MAX);
    EXPECT_EQ(TWO_128 * TWO_128, 0);
    arith_uint256 n = A("123456789abcdef0");
    n *= 0x10000u;
    EXPECT_EQ(n, A("123456789abcdef00000"));
    // The low 32 bits of 2^40 are all zero, so a factor cut to 32 bits would give 0 here.
    n *= arith_uint256(uint64_t{1} << 40); // the full product when asked for explicitly
    EXPECT_EQ(n, A("123456789abcdef000000000000000"));
}

TEST(ArithUint256Test, DivisionRoundsDown)
{
    const arith_uint256 TWO_128 = arith_uint256(1) << 128;
    // Divides without remainder, being the product from the test above turned round; 1000 / 7 is
    // the case that rounds, from 142.86 to 142.
    EXPECT_EQ(MAX / (TWO_128 + 1), TWO_128 - 1);
    EXPECT_EQ(arith_uint256(1000) / 7, 142);
    EXPECT_EQ(MAX / MAX, 1);
    EXPECT_EQ(arith_uint256(6) / 7, 0) << "a larger divisor gives zero";
    EXPECT_EQ(A("1234567890abcdef1234567890abcdef") / 1, A("1234567890abcdef1234567890abcdef"));

    arith_uint256 n = 12345;
    // The old value is lost although the division throws, so code that catches the error cannot go
    // on with it.
    EXPECT_EQ(ThrownMessage<uint_error>([&] { n /= 0; }), "Division by zero");
    EXPECT_EQ(n, 0) << "the dividend is left zero";
}

TEST(ArithUint256Test, AddSubtractAndStepCarryAcrossLimbs)
{
    EXPECT_EQ(arith_uint256(0) - 1, MAX);
    EXPECT_EQ(MAX + 1, 0);
    EXPECT_EQ(-arith_uint256(1), MAX);
    arith_uint256 n = 0xffffffff;
    EXPECT_EQ(++n, 0x100000000);
    // The postfix form returns the value from before the step, and the borrow runs back down
    // through the low 32 bits.
    EXPECT_EQ(n--, 0x100000000);
    EXPECT_EQ(n, 0xffffffff);
    // The larger number has the smaller low 32 bits, so the comparison has to start from the high
    // end.
    EXPECT_GT(arith_uint256(0x100000000), arith_uint256(0xffffffff));
    EXPECT_TRUE((arith_uint256(5) | (arith_uint256(1) << 64)) != 5) << "equality sees the high limbs";
    EXPECT_EQ((A("ff00ff00ff00ff00ff") & 0xffff) ^ 0xff00, 0xffff);
}

TEST(ArithUint256Test, BitsAndDouble)
{
    // The result is the position of the highest set bit counted from 1, and 0 for zero: 2^32 needs
    // 33 bits.
    const std::pair<arith_uint256, unsigned int> cases[] = {
        {0, 0}, {1, 1}, {0x80, 8}, {0x100000000, 33}, {arith_uint256(1) << 255, 256}, {MAX, 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first.bits(), c.second) << c.first.GetHex();

    EXPECT_EQ(arith_uint256(0).getdouble(), 0.0);
    EXPECT_EQ(arith_uint256(12345).getdouble(), 12345.0);
    EXPECT_EQ((arith_uint256(3) << 200).getdouble(), std::ldexp(3.0, 200));
    // A double holds 53 significant bits, so 2^256 - 1 rounds up to 2^256.
    EXPECT_EQ(MAX.getdouble(), std::ldexp(1.0, 256));
}

TEST(ArithUint256Test, BlobConversionKeepsTheValue)
{
    uint256 one;
    // Byte 0 of the blob is the least significant, while hex text begins with the most
    // significant. The last two digits of the text, 20, are therefore the first byte.
    one.begin()[0] = 1;
    EXPECT_EQ(UintToArith256(one), 1);

    const arith_uint256 n = A("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
    const uint256 blob = ArithToUint256(n);
    EXPECT_EQ(blob.begin()[0], 0x20);
    EXPECT_EQ(blob.begin()[4], 0x1c);
    EXPECT_EQ(blob.GetHex(), n.GetHex());
    EXPECT_EQ(n.GetLow64(), 0x191a1b1c1d1e1f20u);
    for (const uint256& b : {uint256(), one, blob, ArithToUint256(MAX)}) {
        EXPECT_EQ(ArithToUint256(UintToArith256(b)), b);
    }
}

} // namespace
