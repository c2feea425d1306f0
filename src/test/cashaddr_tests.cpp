#include "key/cashaddr.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/cashaddrenc.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ToBytes(const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> bytes;
    if (!ConvertBits<5, 8, false>(bytes, values.begin(), values.end())) bytes.clear();
    return bytes;
}

std::vector<uint8_t> ToValues(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> values;
    ConvertBits<8, 5, true>(values, bytes.begin(), bytes.end());
    return values;
}

uint8_t ValueOf(char c)
{
    const std::vector<uint8_t> charset = cashaddr::EncodingCharset();
    uint8_t v = 0;
    while (v < 32 && charset[v] != static_cast<uint8_t>(c))
        ++v;
    return v;
}

std::string Lower(std::string str)
{
    for (char& c : str)
        c = std::tolower(static_cast<unsigned char>(c));
    return str;
}

} // namespace

// Checksum vectors of the published cash-address format: each decodes, and encoding its prefix
// and values gives the text back in lower case.
TEST(CashAddrTest, PublishedChecksumVectors)
{
    const struct {
        std::string strText;
        std::string strPrefix;
    } cases[] = {
        {"prefix:x64nx6hz", "prefix"},
        {"PREFIX:X64NX6HZ", "prefix"},
        {"p:gpf8m4h7", "p"},
        {"bitcoincash:qpzry9x8gf2tvdw0s3jn54khce6mua7lcw20ayyn", "bitcoincash"},
        {"bchtest:testnetaddress4d6njnut", "bchtest"},
        {"bchreg:555555555555555555555555555555555555555555555udxmlmrz", "bchreg"},
    };
    for (const auto& c : cases) {
        const auto decoded = cashaddr::Decode(c.strText, "default");
        EXPECT_EQ(decoded.first, c.strPrefix) << c.strText;
        EXPECT_EQ(decoded.second.size(), c.strText.size() - c.strPrefix.size() - 1 - cashaddr::CHECKSUM_SIZE);
        EXPECT_EQ(cashaddr::Encode(decoded.first, decoded.second), Lower(c.strText));
    }
}

// Published 20-byte payloads: the version byte carries the type, the rest is the hash.
TEST(CashAddrTest, PublishedPayloadVectors)
{
    const std::string strHash = "f5bf48b397dae70be82b3cca4793f8eb2b6cdac9";
    const struct {
        std::string strText;
        uint8_t nVersion;
    } cases[] = {
        {"bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2", 0x00},
        {"bchtest:pr6m7j9njldwwzlg9v7v53unlr4jkmx6eyvwc0uz5t", 0x08},
        {"pref:pr6m7j9njldwwzlg9v7v53unlr4jkmx6ey65nvtks5", 0x08},
        {"prefix:0r6m7j9njldwwzlg9v7v53unlr4jkmx6ey3qnjwsrf", 0x78},
    };
    for (const auto& c : cases) {
        const auto decoded = cashaddr::Decode(c.strText, "");
        const std::vector<uint8_t> bytes = ToBytes(decoded.second);
        ASSERT_EQ(bytes.size(), 21u) << c.strText;
        EXPECT_EQ(bytes[0], c.nVersion) << c.strText;
        EXPECT_EQ(HexStr(bytes.begin() + 1, bytes.end()), strHash) << c.strText;
        EXPECT_EQ(cashaddr::Encode(decoded.first, ToValues(bytes)), c.strText);
    }
}

// The published translation of one legacy address: the same key hash under both codecs.
TEST(CashAddrTest, AgreesWithBase58OnPublishedAddress)
{
    const auto decoded = cashaddr::Decode("bitcoincash:qpm2qsznhks23z7629mms6s4cwef74vcwvy22gdx6a", "");
    std::vector<uint8_t> bytes = ToBytes(decoded.second);
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(EncodeBase58Check(bytes), "1BpEi6DfDAUFd7GtittLSdBeYJvcoaVggu");
}

TEST(CashAddrTest, RejectsMalformedText)
{
    const char* const texts[] = {
        "Prefix:x64nx6hz",  // mixed case in the prefix
        "prefix:x64nX6hz",  // mixed case in the payload
        ":x64nx6hz",        // separator first
        "prefix::x64nx6hz", // second separator
        "pre1fix:x64nx6hz", // digit before the separator
        "prefix:x64nx6hz ", // white space
        "prefix:x64n-x6hz", // other punctuation
        "prefix:x64nx6hy",  // one character changed
        "prefix:x64nx6h1",  // not in the alphabet: 1, b, i, o
        "prefix:b64nx6hz",
        "prefix:x64ix6hz",
        "prefix:x64nx6ho",
        "prefix:x64nx6hz\xc3\xa9", // outside 7 bits
        "",
        "prefix:",
    };
    for (const char* psz : texts) {
        const auto decoded = cashaddr::Decode(psz, "prefix");
        EXPECT_TRUE(decoded.first.empty()) << psz;
        EXPECT_TRUE(decoded.second.empty()) << psz;
    }
}

TEST(CashAddrTest, MissingPrefixUsesDefault)
{
    const auto decoded = cashaddr::Decode("x64nx6hz", "prefix");
    EXPECT_EQ(decoded.first, "prefix");
    EXPECT_TRUE(decoded.second.empty());
    EXPECT_TRUE(cashaddr::Decode("x64nx6hz", "other").first.empty());
}

// A default prefix may hold any 5-bit values, so a payload shorter than the checksum can still
// verify; it must be refused, not cut to a negative length. For each short length, a valid text
// is split behind a checksum value 0, which then stands for the default prefix's closing 0.
TEST(CashAddrTest, RejectsPayloadShorterThanChecksum)
{
    for (size_t nShort = 0; nShort < cashaddr::CHECKSUM_SIZE; ++nShort) {
        std::string strText;
        for (uint32_t n = 0; n < 1024 && strText.empty(); ++n) {
            const std::string str = cashaddr::Encode("p", {uint8_t(n & 31), uint8_t(n >> 5)});
            if (str[str.size() - nShort - 1] == 'q') strText = str;
        }
        ASSERT_FALSE(strText.empty()) << nShort;

        // "p", the separator's 0, then one character per value up to the 0 value.
        std::string strDefault = "p`";
        for (size_t i = 2; i < strText.size() - nShort - 1; ++i)
            strDefault += char(0x60 | ValueOf(strText[i]));
        const std::string strShort = strText.substr(strText.size() - nShort);
        std::vector<uint8_t> all = cashaddr::ExpandPrefix(strDefault);
        for (const char c : strShort)
            all.push_back(ValueOf(c));
        ASSERT_EQ(cashaddr::PolyMod(all), 0u) << nShort;

        const auto decoded = cashaddr::Decode(strShort, strDefault);
        EXPECT_TRUE(decoded.first.empty()) << nShort;
        EXPECT_TRUE(decoded.second.empty()) << nShort;
    }
}

// Texts packed here from a version byte and a hash of any length, so that the decoder's checks
// of the version byte are reached with a valid checksum.
TEST(CashAddrTest, ContentChecksVersionByteAndPadding)
{
    const CChainParams& params = Params("main");
    const auto Pack = [](uint8_t nVersion, size_t nHashSize) {
        std::vector<uint8_t> bytes(nHashSize + 1, 0x5a);
        bytes[0] = nVersion;
        return ToValues(bytes);
    };
    const struct {
        std::string strPrefix;
        std::vector<uint8_t> values;
        bool fOk;
        uint8_t nType;
    } cases[] = {
        {"corvane", Pack(0x00, 20), true, PUBKEY_TYPE},
        {"corvane", Pack(0x08, 20), true, SCRIPT_TYPE},
        {"corvane", Pack(0x10, 20), true, 2},
        {"corvane", Pack(0x03, 32), true, PUBKEY_TYPE},
        {"corvane", Pack(0x7f, 64), true, 15},
        {"corvane", Pack(0x80, 20), false, 0}, // reserved bit
        {"corvane", Pack(0x01, 20), false, 0}, // size code says 24
        {"corvane", Pack(0x00, 21), false, 0},
        {"corvtest", Pack(0x00, 20), false, 0},
        {"corvane", {}, false, 0},
    };
    for (const auto& c : cases) {
        const std::string strText = cashaddr::Encode(c.strPrefix, c.values);
        const CashAddrContent content = DecodeCashAddrContent(strText, params);
        EXPECT_EQ(!content.hash.empty(), c.fOk) << strText;
        if (c.fOk) {
            EXPECT_EQ(content.type, c.nType) << strText;
            EXPECT_EQ(content.hash, std::vector<uint8_t>(c.values.size() * 5 / 8 - 1, 0x5a)) << strText;
        }
    }

    // A 20-byte hash leaves two padding bits, which must be zero; one more value leaves seven.
    std::vector<uint8_t> values = Pack(0x00, 20);
    ASSERT_EQ(values.size(), 34u);
    EXPECT_FALSE(DecodeCashAddrContent(cashaddr::Encode("corvane", values), params).hash.empty());
    values.back() |= 1;
    EXPECT_TRUE(DecodeCashAddrContent(cashaddr::Encode("corvane", values), params).hash.empty());
    values.back() &= ~1;
    values.push_back(0);
    EXPECT_TRUE(DecodeCashAddrContent(cashaddr::Encode("corvane", values), params).hash.empty());
}
