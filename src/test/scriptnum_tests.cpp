#include "primitives/script.h"

#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The value of a stack element as the byte form defines it, worked out most significant byte first: a magnitude
// in base 256 whose last byte gives up its top bit to the sign.
int64_t ModelValue(const std::vector<unsigned char>& vch)
{
    if (vch.empty()) return 0;
    const bool fNegative = (vch.back() & 0x80) != 0;
    int64_t nMagnitude = vch.back() & 0x7f;
    for (size_t i = vch.size() - 1; i-- > 0;)
        nMagnitude = nMagnitude * 256 + vch[i];
    return fNegative ? -nMagnitude : nMagnitude;
}

// The shortest form needs n bytes where n is the least with |value| < 2^(8n - 1): one bit of the last byte is the
// sign's.
size_t ModelWidth(int64_t n)
{
    if (n == 0) return 0;
    const uint64_t nMagnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    size_t nWidth = 1;
    while (nWidth < 9 && nMagnitude >= (uint64_t(1) << (8 * nWidth - 1)))
        nWidth++;
    return nWidth;
}

TEST(ScriptNumTest, WritesTheShortestForm)
{
    const struct {
        int64_t n;
        std::string strHex;
    } cases[] = {
        {0, ""},
        {1, "01"},
        {-1, "81"},
        {127, "7f"},
        {128, "8000"},
        {-128, "8080"},
        {255, "ff00"},
        {256, "0001"},
        {-255, "ff80"},
        {2147483647, "ffffff7f"},
        {-2147483647, "ffffffff"},
        {2147483648LL, "0000008000"},
        {INT64_MAX, "ffffffffffffff7f"},
        {INT64_MIN, "000000000000008080"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexStr(CScriptNum::serialize(c.n)), c.strHex) << c.n;
        EXPECT_EQ(HexStr(CScriptNum(c.n).getvch()), c.strHex) << c.n;
    }
}

TEST(ScriptNumTest, ReadsUnderTheMinimalRuleAndTheSizeLimit)
{
    const std::string OVERFLOW = "script number overflow";
    const std::string NON_MINIMAL = "non-minimally encoded script number";
    const struct {
        std::string strHex;
        size_t nMaxNumSize;
        int64_t nLoose; // read without the minimal rule (when strLooseError is empty)
        std::string strLooseError;
        std::string strStrictError; // with the minimal rule; otherwise it reads nLoose too
    } cases[] = {
        {"", 4, 0, "", ""},
        {"80", 4, 0, "", NON_MINIMAL}, // negative zero
        {"00", 4, 0, "", NON_MINIMAL},
        {"0100", 4, 1, "", NON_MINIMAL},
        {"0080", 4, 0, "", NON_MINIMAL},
        {"ff00", 4, 255, "", ""},
        {"ff80", 4, -255, "", ""},
        {"7f80", 4, -127, "", NON_MINIMAL},
        {"ffffff7f", 4, 2147483647, "", ""},
        {"ffffffff", 4, -2147483647, "", ""},
        {"0000008000", 4, 0, OVERFLOW, OVERFLOW},
        {"0000008000", 5, 2147483648LL, "", ""},
        {"ffffffff00", 5, 4294967295LL, "", ""},
        {"0100000000", 5, 1, "", NON_MINIMAL},
        {"ffffffffffffffff", 8, -INT64_MAX, "", ""},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> vch = ParseHex(c.strHex);
        for (const bool fRequireMinimal : {false, true}) {
            const std::string& strError = fRequireMinimal ? c.strStrictError : c.strLooseError;
            try {
                const CScriptNum num(vch, fRequireMinimal, c.nMaxNumSize);
                EXPECT_TRUE(strError.empty()) << c.strHex << " read without " << strError;
                EXPECT_EQ(num, c.nLoose) << c.strHex;
            } catch (const scriptnum_error& e) {
                EXPECT_EQ(e.what(), strError) << c.strHex << " minimal " << fRequireMinimal;
            }
        }
    }
    // The default limit is four bytes.
    EXPECT_THROW(CScriptNum(ParseHex("0000000001"), false), scriptnum_error);
}

// Random elements against the model: every element reads as its model value, and exactly those that are their
// own shortest form pass the minimal rule.
TEST(ScriptNumTest, AgreesWithTheModelOnRandomElements)
{
    std::mt19937 rng(20240611);
    for (int nCase = 0; nCase < 20000; nCase++) {
        std::vector<unsigned char> vch(rng() % 9);
        for (auto& b : vch)
            b = static_cast<unsigned char>(rng() % 4 == 0 ? (rng() % 2 ? 0x00 : 0x80) : rng());
        const int64_t nModel = ModelValue(vch);
        ASSERT_EQ(CScriptNum(vch, false, 8), nModel) << HexStr(vch);
        bool fMinimal = true;
        try {
            CScriptNum(vch, true, 8);
        } catch (const scriptnum_error&) {
            fMinimal = false;
        }
        ASSERT_EQ(fMinimal, CScriptNum::serialize(nModel) == vch) << HexStr(vch);
    }
}

// Values at every width boundary write in the model's width, pass the minimal rule and read back.
TEST(ScriptNumTest, RoundTripsAtWidthBoundaries)
{
    std::vector<int64_t> values = {0, INT64_MAX, INT64_MIN + 1};
    for (int nBits = 0; nBits < 63; nBits++) {
        const int64_t n = int64_t(1) << nBits;
        for (int64_t v : {n - 1, n, n + 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (int64_t n : values) {
        const std::vector<unsigned char> vch = CScriptNum::serialize(n);
        EXPECT_EQ(vch.size(), ModelWidth(n)) << n;
        EXPECT_EQ(CScriptNum(vch, true, 8), n) << n;
    }
}

TEST(ScriptNumTest, IntClampsToThirtyTwoBits)
{
    const struct {
        int64_t n;
        int nInt;
    } cases[] = {
        {0, 0},
        {-5, -5},
        {INT_MAX, INT_MAX},
        {int64_t(INT_MAX) + 1, INT_MAX},
        {INT_MIN, INT_MIN},
        {int64_t(INT_MIN) - 1, INT_MIN},
        {INT64_MAX, INT_MAX},
        {INT64_MIN, INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScriptNum(c.n).getint(), c.nInt) << c.n;
}

// Results may outgrow the operand limit: they can be pushed, but not read back as a four-byte operand.
TEST(ScriptNumTest, ArithmeticResultsMayBeWiderThanOperands)
{
    const CScriptNum nMax(2147483647);
    const CScriptNum nSum = nMax + 1;
    EXPECT_EQ(HexStr(nSum.getvch()), "0000008000");
    EXPECT_THROW(CScriptNum(nSum.getvch(), true), scriptnum_error);
    EXPECT_EQ(CScriptNum(nSum.getvch(), true, 5), nSum);

    CScriptNum n(10);
    n += CScriptNum(5);
    n -= 20;
    EXPECT_EQ(n, -5);
    EXPECT_EQ(-n, CScriptNum(5));
    EXPECT_EQ(n - CScriptNum(-5), 0);
    EXPECT_LT(n, CScriptNum(0));
    EXPECT_GE(n, -5);
}

TEST(ScriptNumDeathTest, SixtyFourBitOverflowIsAProgrammingError)
{
    EXPECT_DEATH(CScriptNum(INT64_MAX) + 1, "Assertion");
    EXPECT_DEATH(CScriptNum(INT64_MIN) - 1, "Assertion");
    EXPECT_DEATH(-CScriptNum(INT64_MIN), "Assertion");
}

} // namespace
