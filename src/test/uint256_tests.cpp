#include "util/uint256.h"

#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Failures show the hex text, not the raw bytes.
static void PrintTo(const uint256& n, std::ostream* os) { *os << n.GetHex(); }

namespace {

std::string ZeroPadded(const std::string& strTail) { return std::string(64 - strTail.size(), '0') + strTail; }

struct SetHexCase {
    const char* pszInput;
    const char* pszHexTail; // GetHex after parsing, without its leading zeros
};

const SetHexCase SET_HEX_CASES[] = {
    {"", ""},
    {" \t\n\v\f\r", ""},
    {"0x", ""},
    {"1234", "1234"},
    {"abc", "abc"},       // odd run: first digit is a lone low nibble
    {"ABCdef", "abcdef"}, // either case in, lower case out
    {" \t0x12", "12"},    // white space first, then the prefix
    {"0X12", "12"},
    {"0x0x12", ""},   // a second prefix is text: the run is the single digit 0
    {"0x 12", ""},    // no white space after the prefix
    {"12zz34", "12"}, // stops at the first non-hex character
    {"12 ", "12"},
    {"x12", ""},
    {"ab"
     "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
     "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}, // 66 digits: the last 64 kept
};

TEST(Uint256Test, SetHexIsTolerant)
{
    for (const SetHexCase& c : SET_HEX_CASES) {
        uint256 n;
        n.SetHex("ff"); // every parse starts from zero
        n.SetHex(c.pszInput);
        EXPECT_EQ(n.GetHex(), ZeroPadded(c.pszHexTail)) << "input \"" << c.pszInput << "\"";
        EXPECT_EQ(uint256S(std::string(c.pszInput)), n);
    }
}

TEST(Uint256Test, HexTextShowsTheLastByteFirst)
{
    const uint256 n = uint256S("1234");
    EXPECT_EQ(n.begin()[0], 0x34);
    EXPECT_EQ(n.begin()[1], 0x12);
    EXPECT_EQ(n.ToString(), n.GetHex());

    std::vector<unsigned char> vch(20);
    for (size_t i = 0; i < vch.size(); i++)
        vch[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(uint160(vch).GetHex(), "14131211100f0e0d0c0b0a090807060504030201");
}

TEST(Uint256Test, HexRoundTripsForBothWidths)
{
    std::vector<unsigned char> vch32(32), vch20(20);
    for (unsigned char seed : {0x00, 0x5a, 0xff}) {
        for (size_t i = 0; i < vch32.size(); i++)
            vch32[i] = static_cast<unsigned char>(seed ^ (i * 37));
        for (size_t i = 0; i < vch20.size(); i++)
            vch20[i] = static_cast<unsigned char>(seed ^ (i * 53));
        const uint256 a(vch32);
        const uint160 b(vch20);
        uint256 a2;
        uint160 b2;
        a2.SetHex(a.GetHex());
        b2.SetHex(b.GetHex());
        EXPECT_EQ(a2, a);
        EXPECT_EQ(b2, b);
        EXPECT_EQ(b.GetHex().size(), 40u);
        EXPECT_EQ(std::vector<unsigned char>(a.begin(), a.end()), vch32);
    }
}

TEST(Uint256Test, OrderIsByteOrderNotNumericOrder)
{
    uint256 lowFirstByte, highLastByte;
    lowFirstByte.begin()[0] = 1;
    highLastByte.begin()[31] = 1;
    EXPECT_LT(highLastByte, lowFirstByte) << "although its text shows the larger number";
    EXPECT_NE(highLastByte, lowFirstByte);
    EXPECT_TRUE(uint256().IsNull());
    lowFirstByte.SetNull();
    EXPECT_TRUE(lowFirstByte.IsNull());
    EXPECT_FALSE(highLastByte.IsNull());
}

TEST(Uint256Test, SerializesItsBytesInOrderWithoutLength)
{
    const uint256 n = uint256S("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << n;
    ASSERT_EQ(ss.size(), 32u);
    EXPECT_EQ(static_cast<unsigned char>(ss.str()[0]), 0x20);
    uint256 read;
    ss >> read;
    EXPECT_EQ(read, n);
}

} // namespace
