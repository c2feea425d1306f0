/*
 * Checks the text helpers for hex, base64, base32, integers, fixed-point numbers, paragraph
 * wrapping and character filtering. Most tests run a table of inputs, including malformed ones,
 * against fixed results. The base64 and base32 encoders are also compared with Python on random
 * bytes, and their output is decoded again. Strict parsers are expected to report failure, while
 * the lenient ones return what they could read.
 */
#include "util/utilstrencodings.h"

#include "test/command_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>

namespace {

// Lets the decoding tables hold plain text although the decoders return byte vectors.
std::vector<unsigned char> Bytes(const std::string& str) { return std::vector<unsigned char>(str.begin(), str.end()); }

TEST(UtilStrEncodingsTest, HexParsingKeepsLongestValidPrefix)
{
    // White space is skipped between pairs but not inside one. Parsing ends at the first bad pair
    // and keeps the bytes before it, so there is no error signal to rely on.
    const struct {
        std::string strIn;
        std::vector<unsigned char> vchExpected;
    } cases[] = {
        {" 0a 1B ", {0x0a, 0x1b}},
        {"0a1", {0x0a}}, // a trailing half byte is dropped
        {"0 a", {}},     // white space inside a pair stops parsing
        {"00fFx12", {0x00, 0xff}},
        {"\t\n0102", {0x01, 0x02}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHex(c.strIn), c.vchExpected) << c.strIn;
    }
    const std::vector<unsigned char> vch = {0x00, 0x0a, 0xff};
    EXPECT_EQ(HexStr(vch), "000aff");
    EXPECT_EQ(HexStr(vch, true), "00 0a ff");
    EXPECT_EQ(HexStr(vch.begin(), vch.begin()), "");
    // Unlike ParseHex, IsHex judges the whole string: it must be non-empty, of even length and
    // made up of hex digits.
    EXPECT_FALSE(IsHex(""));
    EXPECT_FALSE(IsHex("abc"));
    EXPECT_FALSE(IsHex("0g"));
    EXPECT_TRUE(IsHex("ABcd"));
}

// One decoder input with the bytes it yields and the expected flag. Bytes can be returned even
// when the flag reports bad input, so callers that care must check both.
struct DecodeCase {
    std::string strIn;
    std::string strExpected;
    bool fInvalid;
};

TEST(UtilStrEncodingsTest, Base64DecodingStopsAndFlagsBadEndings)
{
    // Each character carries 6 bits. "QR" gives 12: eight form "A" and the last four are 0001,
    // which must be zero in a proper ending. "QU I=" likewise stops after "QU" with the bits 0100
    // left over.
    const DecodeCase cases[] = {
        {"QUJD", "ABC", false},   {"QUI=", "AB", false}, {"QQ==", "A", false}, {"QUI", "AB", true}, // missing padding
        {"QUJD!!", "ABC", false},                       // anything after a whole group is ignored
        {"QR==", "A", true},                            // leftover bits set
        {"QUJ=", "AB", true},                           // leftover bits set
        {"Q", "", true},                                // one character completes no byte
        {"QUI=Q", "AB", true},                          // more data after the padding
        {"QUI=!", "AB", false},   {"QU I=", "A", true}, // a space ends decoding
        {"", "", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so the decoder must write it for good input
        // as well as bad.
        bool fInvalid = !c.fInvalid;
        EXPECT_EQ(DecodeBase64(c.strIn.c_str(), &fInvalid), Bytes(c.strExpected)) << c.strIn;
        EXPECT_EQ(fInvalid, c.fInvalid) << c.strIn;
        // The string overload has no flag and returns the same partial result for bad input.
        EXPECT_EQ(DecodeBase64(c.strIn), c.strExpected) << c.strIn;
    }
}

TEST(UtilStrEncodingsTest, Base32DecodingAcceptsEitherCaseAndFlagsBadEndings)
{
    // Each character carries 5 bits. "mz" gives 10: eight form "f" and the remaining 01 is
    // flagged, whereas "my" leaves 00. "mzx" has 15 bits, one byte and 7 over, more than any
    // proper ending leaves.
    const DecodeCase cases[] = {
        {"MZXW6===", "foo", false},
        {"mzxw6ytboi======", "foobar", false},
        {"mzxw6", "foo", true}, // missing padding
        {"my======", "f", false},
        {"mz======", "f", true}, // leftover bits set
        {"m", "", true},
        {"mzx", "f", true}, // three characters can never end a group
        {"mzxw6===m", "foo", true},
        {"MZXW6YTB", "fooba", false},
    };
    for (const auto& c : cases) {
        bool fInvalid = !c.fInvalid;
        EXPECT_EQ(DecodeBase32(c.strIn.c_str(), &fInvalid), Bytes(c.strExpected)) << c.strIn;
        EXPECT_EQ(fInvalid, c.fInvalid) << c.strIn;
    }
}

// Python's own base64 module is the reference for both encodings on random inputs of every
// length remainder.
TEST(UtilStrEncodingsTest, EncodingsMatchPythonOnRandomInputs)
{
    const unsigned int nSeed = std::random_device()();
    // Printed with a failure, so the same inputs can be generated again.
    SCOPED_TRACE(testing::Message() << "seed " << nSeed);
    std::mt19937 rng(nSeed);
    std::vector<std::vector<unsigned char>> inputs;
    // Base64 works in groups of 3 bytes and base32 in groups of 5, so the pattern of remainders
    // repeats every 15 lengths. Lengths 0 to 41 cover each combination at least twice, including
    // empty input.
    for (size_t nLen = 0; nLen < 42; ++nLen) {
        std::vector<unsigned char> vch(nLen);
        for (auto& ch : vch)
            ch = static_cast<unsigned char>(rng());
        inputs.push_back(vch);
    }
    // Python prints one line per input with both encodings, joined by a character neither alphabet
    // contains. Its base32 is lowered because EncodeBase32 writes lower case.
    const std::vector<std::string> vReference = PythonLinesPerInput(
        "import base64\n", "base64.b64encode(x).decode() + \"|\" + base64.b32encode(x).decode().lower()", inputs);
    // Must stop the test here, since the loop indexes the reference lines by input number.
    ASSERT_EQ(vReference.size(), inputs.size()) << "python gave too few lines";
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<unsigned char>& vch = inputs[i];
        const std::string str64 = EncodeBase64(vch.data(), vch.size());
        const std::string str32 = EncodeBase32(vch.data(), vch.size());
        EXPECT_EQ(str64 + "|" + str32, vReference[i]) << HexStr(vch);
        bool fInvalid = true;
        EXPECT_EQ(DecodeBase64(str64.c_str(), &fInvalid), vch);
        EXPECT_FALSE(fInvalid);
        fInvalid = true;
        EXPECT_EQ(DecodeBase32(str32.c_str(), &fInvalid), vch);
        EXPECT_FALSE(fInvalid);
    }
}

TEST(UtilStrEncodingsTest, StrictIntegerParsing)
{
    // The whole string has to be a number that fits the type. A sign and leading zeros are fine,
    // but surrounding spaces, trailing text and an embedded NUL are not. 2147483648 is one above
    // INT32_MAX, so just the 64-bit parser takes it.
    const struct {
        std::string strIn;
        bool fOk32;
        int32_t n32;
        bool fOk64;
        int64_t n64;
    } cases[] = {
        {"+7", true, 7, true, 7},
        {"007", true, 7, true, 7},
        {"-2147483648", true, INT32_MIN, true, INT32_MIN},
        {"2147483648", false, 0, true, 2147483648LL},
        {"9223372036854775807", false, 0, true, INT64_MAX},
        {"-9223372036854775808", false, 0, true, INT64_MIN},
        {"9223372036854775808", false, 0, false, 0},
        {" 1", false, 0, false, 0},
        {"1 ", false, 0, false, 0},
        {"1a", false, 0, false, 0},
        {"0x1", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {std::string("1\0"
                     "2",
                     3),
         false, 0, false, 0},
    };
    for (const auto& c : cases) {
        int32_t n32 = 0;
        int64_t n64 = 0;
        EXPECT_EQ(ParseInt32(c.strIn, &n32), c.fOk32) << c.strIn;
        // The output is compared on success alone; nothing here promises its value after a
        // failure.
        if (c.fOk32) {
            EXPECT_EQ(n32, c.n32) << c.strIn;
        }
        EXPECT_EQ(ParseInt64(c.strIn, &n64), c.fOk64) << c.strIn;
        if (c.fOk64) {
            EXPECT_EQ(n64, c.n64) << c.strIn;
        }
        // A null output pointer asks for validation without storing the number.
        EXPECT_EQ(ParseInt64(c.strIn, nullptr), c.fOk64) << c.strIn;
    }
}

TEST(UtilStrEncodingsTest, LenientIntegersSaturate)
{
    // Leading spaces are skipped and reading ends at the first character that is not a digit. Text
    // without a number gives 0, so a caller cannot tell "abc" from "0".
    const struct {
        std::string strIn;
        int64_t n64;
        int n32;
    } cases[] = {
        {"12abc", 12, 12},
        {"  -5", -5, -5},
        {"abc", 0, 0},
        {"", 0, 0},
        {"4294967296", 4294967296LL, INT_MAX}, // not 0, as 32-bit truncation would give
        {"-4294967296", -4294967296LL, INT_MIN},
        {"99999999999999999999", INT64_MAX, INT_MAX},
        {"-99999999999999999999", INT64_MIN, INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atoi64(c.strIn), c.n64) << c.strIn;
        // The argument is a std::string, so this is the project's own overload and not the C
        // library's atoi.
        EXPECT_EQ(atoi(c.strIn), c.n32) << c.strIn;
    }
    EXPECT_EQ(i64tostr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(itostr(-42), "-42");
}

TEST(UtilStrEncodingsTest, FixedPointParsing)
{
    // Matches no expected value in the table, so any write on failure is noticed.
    const int64_t UNTOUCHED = 42;
    // Results are scaled by 10^8, so "1.5" becomes 150000000. The mantissa 10^21 exceeds int64_t,
    // yet 10^21 * 10^-13 * 10^8 = 10^16 fits and must be accepted. Magnitudes of 10^18 or more
    // fail. The syntax is strict: digits on both sides of a point, no plus sign in front and no
    // extra leading zeros.
    const struct {
        std::string strIn;
        bool fOk;
        int64_t n;
    } cases[] = {
        {"0", true, 0},
        {"0.00000001", true, 1},
        {"1e-8", true, 1},
        {"1.5", true, 150000000},
        {"-0.1", true, -10000000},
        {"0.1e1", true, 100000000},
        {"1E+2", true, 10000000000LL},
        {"1000000000000000000000e-13", true, 10000000000000000LL},
        {"9999999999.99999999", true, 999999999999999999LL},
        {"-9999999999.99999999", true, -999999999999999999LL},
        {"10000000000", false, 0}, // 10^18 mirells
        {"0.000000001", false, 0}, // finer than one mirell
        {"1e99999999999999999999", false, 0},
        {"-", false, 0},
        {"+1", false, 0},
        {"1.", false, 0},
        {".5", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1 ", false, 0},
        {" 1", false, 0},
        {"01", false, 0},
        {"00", false, 0},
        {"1.2.3", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int64_t n = UNTOUCHED;
        EXPECT_EQ(ParseFixedPoint(c.strIn, 8, &n), c.fOk) << c.strIn;
        EXPECT_EQ(n, c.fOk ? c.n : UNTOUCHED) << c.strIn;
    }
}

TEST(UtilStrEncodingsTest, ParagraphWrapping)
{
    // A line may fill the width exactly: "aaaa bbbb" is 9 characters. The indent goes to
    // continuation lines created by wrapping, and the space at the break is dropped.
    const struct {
        std::string strIn;
        size_t nWidth;
        size_t nIndent;
        std::string strExpected;
    } cases[] = {
        {"aaaa bbbb cccc", 9, 2, "aaaa bbbb\n  cccc"},
        {"aaaaaaaaaaa bb", 4, 2, "aaaaaaaaaaa\n  bb"},        // an over-long word is not broken
        {"aaa bbb\nccc ddd", 3, 2, "aaa\n  bbb\nccc\n  ddd"}, // input lines start unindented
        {"short\n", 79, 0, "short\n"},
        {"", 79, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatParagraph(c.strIn, c.nWidth, c.nIndent), c.strExpected) << c.strIn;
    }
}

TEST(UtilStrEncodingsTest, SanitizingKeepsOnlyTheRulesCharacters)
{
    const std::string strIn = "Ab9 .,;-_/:?@()<>'\"\n\x01\xff%";
    EXPECT_EQ(SanitizeString(strIn), "Ab9 .,;-_/:?@()");
    // This stricter rule also drops the slash, the colon and both parentheses.
    EXPECT_EQ(SanitizeString(strIn, SANITIZE_USER_AGENT_COMMENT), "Ab9 .,;-_?@");
    // The explicit length keeps the NUL inside the input. It is removed like any other unwanted
    // character, and the text after it survives.
    EXPECT_EQ(SanitizeString(std::string("a\0b", 3)), "ab");
}

} // namespace
