/*
 * Checks Base58 text, its checksummed form, and the address, secret and extended key texts built
 * on it. Tables of fixed cases cover characters, prefixes and lengths, while random byte strings
 * are compared with a small model run in Python. The two decoders are held to different rules on
 * failure: the plain one leaves the caller's output as it was, the checked one empties it.
 * Addresses and extended keys take their network as an argument, but secrets use the selected one,
 * so a network has to be selected before a secret is built or read.
 */
#include "key/base58.h"

#include "consensus/chainparams.h"
#include "test/command_test_util.h"
#include "test/key_test_util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Exposes the two members so tests can see what decoding left behind.
class CBase58DataView : public CBase58Data
{
public:
    const Bytes& Version() const { return vchVersion; }
    Bytes Payload() const { return Bytes(vchData.begin(), vchData.end()); }
};

// Base58 as a big number in Python's own integers, with hashlib's SHA-256 for the checksum.
const char* const PYTHON_BASE58 = "import hashlib\n"
                                  "A = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz'\n"
                                  "def b58(b):\n"
                                  "    n, s = int.from_bytes(b, 'big'), ''\n"
                                  "    while n:\n"
                                  "        n, r = divmod(n, 58)\n"
                                  "        s = A[r] + s\n"
                                  "    return '1' * (len(b) - len(b.lstrip(b'\\0'))) + s\n"
                                  "def checked(b):\n"
                                  "    return b + hashlib.sha256(hashlib.sha256(b).digest()).digest()[:4]\n";

// Secrets read the selected network's prefix; tests leave the main network selected.
class Base58KeyTest : public ECCTest
{
protected:
    void SetUp() override { SelectParams("main"); }
    // A failed ASSERT leaves the test body at once, so the main network is put back here, where it
    // happens on that path too.
    void TearDown() override { SelectParams("main"); }

    static CKey KeyOf(const Bytes& vchSecret, bool fCompressed)
    {
        CKey key;
        key.AssignSecret(vchSecret.begin(), vchSecret.end(), fCompressed);
        return key;
    }
};

} // namespace

// The digit z is 57, or 0x39, and 21 is 1 * 58 + 0 = 58, or 0x3a. Leading 1s add nothing to the
// number but stand for one zero byte each, so 1112 becomes 00000001. White space is skipped at
// both ends and refused in the middle.
TEST(Base58Test, EdgeCases)
{
    const struct {
        std::string strText;
        bool fOk;
        std::string strHex;
    } cases[] = {
        {"", true, ""},
        {" \t\n\v\f\r", true, ""},
        {"111", true, "000000"},
        {"z", true, "39"},
        {"21", true, "3a"},
        {"1112", true, "00000001"},
        {" \t\n\v\f\r1z \t\n\v\f\r", true, "0039"},
        {"1 z", false, ""},
        {"z\tz", false, ""},
        {"0", false, ""},
        {"O", false, ""},
        {"I", false, ""},
        {"l", false, ""},
        {"z+", false, ""},
        {"z\xff", false, ""},
    };
    for (const auto& c : cases) {
        // The marker byte shows what a failed decode does to its output: it must still be there
        // afterwards, whereas success has to replace it.
        Bytes vch{0xaa};
        EXPECT_EQ(DecodeBase58(c.strText, vch), c.fOk) << c.strText;
        EXPECT_EQ(HexStr(vch), c.fOk ? c.strHex : "aa") << c.strText;
        // Padded texts are left out because encoding gives no white space, so they could not come
        // back unchanged.
        if (c.fOk && c.strText.find_first_of(" \t\n\v\f\r") == std::string::npos) {
            EXPECT_EQ(EncodeBase58(ParseHex(c.strHex)), c.strText);
        }
    }
    // Reading stops at the first NUL, whatever follows.
    const char szTrailing[] = "1z\0 0OIl";
    Bytes vch;
    ASSERT_TRUE(DecodeBase58(szTrailing, vch));
    EXPECT_EQ(HexStr(vch), "0039");
}

TEST(Base58Test, CheckRejectsShortAndAlteredText)
{
    Bytes vch{1};
    // A checksum takes four bytes, and these decode to fewer: z gives one byte and 111 gives
    // three.
    for (const char* psz : {"", "  ", "1", "z", "111"}) {
        EXPECT_FALSE(DecodeBase58Check(psz, vch)) << psz;
        EXPECT_TRUE(vch.empty()) << psz;
    }
    const std::string strText = EncodeBase58Check(ParseHex("2b0102030405060708090a0b0c0d0e0f1011121314"));
    ASSERT_TRUE(DecodeBase58Check(strText, vch));
    for (size_t i = 0; i < strText.size(); ++i) {
        std::string strAltered = strText;
        // Both substitutes belong to the alphabet, so the text is refused for the bytes it decodes
        // to and not for a bad character.
        strAltered[i] = strAltered[i] == '2' ? '3' : '2';
        vch = {1};
        EXPECT_FALSE(DecodeBase58Check(strAltered, vch)) << strAltered;
        EXPECT_TRUE(vch.empty());
    }
}

// Random byte strings from empty up to the longest the system writes, most with a run of zero
// bytes in front, against the Python model in both directions.
TEST(Base58Test, MatchesPythonModel)
{
    const unsigned int nSeed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << nSeed);
    std::mt19937 rng(nSeed);
    std::vector<Bytes> inputs;
    // Four bytes are kept free for the checksum, so even the longest input stays within
    // MAX_BASE58_CHECK_BYTES once EncodeBase58Check has added it.
    for (size_t nLen = 0; nLen + 4 <= MAX_BASE58_CHECK_BYTES; ++nLen) {
        Bytes vch(nLen);
        for (auto& ch : vch)
            ch = static_cast<unsigned char>(rng());
        // Gives 0 to 3 leading zero bytes, cut to the input's length: a draw of 3 for a two-byte
        // input clears both bytes and keeps the fill inside the vector.
        const size_t nZeros = std::min<size_t>(rng() % 4, nLen);
        std::fill(vch.begin(), vch.begin() + nZeros, 0);
        inputs.push_back(vch);
    }
    const std::vector<std::string> vReference =
        PythonLinesPerInput(PYTHON_BASE58, "b58(x) + '|' + b58(checked(x))", inputs);
    // The loop below indexes vReference by input, so a short reply has to end the test here.
    ASSERT_EQ(vReference.size(), inputs.size()) << "python gave too few lines";
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Bytes& vch = inputs[i];
        const std::string strPlain = EncodeBase58(vch), strCheck = EncodeBase58Check(vch);
        EXPECT_EQ(strPlain + "|" + strCheck, vReference[i]) << HexStr(vch);
        Bytes vchPlain, vchCheck;
        EXPECT_TRUE(DecodeBase58(strPlain, vchPlain));
        EXPECT_EQ(vchPlain, vch);
        EXPECT_TRUE(DecodeBase58Check(strCheck, vchCheck));
        EXPECT_EQ(vchCheck, vch);
    }
}

// The longest valid texts still decode, white space around them does not count, and anything
// longer is refused without being worked through.
TEST(Base58Test, DecodingIsBounded)
{
    // Two extremes at the largest size: 0xff bytes make the largest number and so the most digits,
    // while zero bytes take one character each.
    const Bytes vchMax(MAX_BASE58_CHECK_BYTES, 0xff), vchZeros(MAX_BASE58_CHECK_BYTES, 0);
    for (const Bytes& vchIn : {vchMax, vchZeros}) {
        const std::string strText = EncodeBase58(vchIn);
        EXPECT_LE(strText.size(), MAX_BASE58_TEXT_CHARS);
        Bytes vch;
        EXPECT_TRUE(DecodeBase58(std::string(1000, ' ') + strText + std::string(1000, '\n'), vch));
        EXPECT_EQ(vch, vchIn);
    }
    // These are the lowest and highest digits: a run of 1s only adds zero bytes, while a run of z
    // grows the number as fast as possible, so the limit must hold for both.
    for (const char c : {'1', 'z'}) {
        Bytes vch{1};
        EXPECT_FALSE(DecodeBase58(std::string(MAX_BASE58_TEXT_CHARS + 1, c), vch)) << c;
        EXPECT_FALSE(DecodeBase58(std::string(5000, c), vch)) << c;
        EXPECT_EQ(vch, Bytes{1});
        EXPECT_FALSE(DecodeBase58Check(std::string(5000, c), vch)) << c;
    }
}

TEST(Base58Test, Base58DataSplitsVersionAndPayload)
{
    CBase58DataView data;
    const Bytes vchPayload = ParseHex("00112233445566778899");
    data.SetData({0x04, 0x88, 0xad, 0xe4}, vchPayload.data(), vchPayload.size());
    const std::string strText = data.ToString();

    Bytes vchAll;
    ASSERT_TRUE(DecodeBase58Check(strText, vchAll));
    EXPECT_EQ(HexStr(vchAll), "0488ade400112233445566778899");

    ASSERT_TRUE(data.SetString(strText, 4));
    EXPECT_EQ(HexStr(data.Version()), "0488ade4");
    EXPECT_EQ(data.Payload(), vchPayload);
    // Without a count, one byte is taken as the version, so 88ade4 moves into the payload. The
    // joined bytes are the same, and ToString gives the same text again.
    ASSERT_TRUE(data.SetString(strText));
    EXPECT_EQ(HexStr(data.Version()), "04");
    EXPECT_EQ(data.ToString(), strText);

    // Failure empties both members.
    EXPECT_FALSE(data.SetString(strText.substr(1)));
    EXPECT_TRUE(data.Version().empty());
    EXPECT_TRUE(data.Payload().empty());
    // The checksum of an empty payload is good, but there is no byte to serve as the version, so
    // SetString has to refuse it.
    EXPECT_FALSE(data.SetString(EncodeBase58Check({}), 1));
    EXPECT_TRUE(data.Version().empty());
}

// Length and version byte of every address kind on every network, for the smallest and the
// largest hash.
TEST(Base58Test, LegacyAddressLengthsAndPrefixes)
{
    const struct {
        const char* pszChain;
        unsigned char nKeyPrefix, nScriptPrefix;
        size_t nKeyLength, nScriptLength;
    } cases[] = {
        {"main", 43, 44, 34, 34},
        {"test", 111, 196, 34, 35},
        {"regtest", 111, 196, 34, 35},
    };
    for (const auto& c : cases) {
        const CChainParams& params = Params(c.pszChain);
        // Within one prefix the two fills bound the number being written, and a larger number
        // never has fewer digits. When both ends have the expected length, every hash between them
        // has it too.
        for (const unsigned char nFill : {0x00, 0xff}) {
            const uint160 hash(Bytes(20, nFill));
            const CTxDestination dests[] = {CKeyID(hash), CScriptID(hash)};
            for (const CTxDestination& dest : dests) {
                const bool fKey = dest.which() == 1;
                const std::string strAddr = EncodeLegacyAddr(dest, params);
                EXPECT_EQ(strAddr.size(), fKey ? c.nKeyLength : c.nScriptLength) << c.pszChain << " " << strAddr;
                Bytes vch;
                ASSERT_TRUE(DecodeBase58Check(strAddr, vch));
                EXPECT_EQ(vch[0], fKey ? c.nKeyPrefix : c.nScriptPrefix) << strAddr;
                EXPECT_TRUE(DecodeLegacyAddr(strAddr, params) == dest) << strAddr;
                // Prefix 43 marks the main row. Addresses of the other two networks carry 111 or
                // 196, which the main network does not know, so decoding them there gives index 0,
                // no destination.
                EXPECT_EQ(DecodeLegacyAddr(strAddr, Params("main")).which(), c.nKeyPrefix == 43 ? dest.which() : 0)
                    << strAddr;
            }
        }
    }
    EXPECT_EQ(EncodeLegacyAddr(CNoDestination(), Params("main")), "");
    EXPECT_EQ(DecodeLegacyAddr("", Params("main")).which(), 0);
}

// Only a known prefix followed by exactly 20 bytes names a destination.
TEST(Base58Test, LegacyAddressNeedsPrefixAndTwentyBytes)
{
    const struct {
        std::string strHex;
        int nWhich;
    } cases[] = {
        {"2b" + std::string(40, '1'), 1}, {"2c" + std::string(40, '1'), 2}, {"2b" + std::string(38, '1'), 0},
        {"2b" + std::string(42, '1'), 0}, {"2c" + std::string(42, '1'), 0}, {"ab" + std::string(40, '1'), 0},
        {"6f" + std::string(40, '1'), 0}, {std::string(42, '1'), 0},
    };
    // EncodeBase58Check gives each row a good checksum, so a refusal comes from the prefix or the
    // length. 2b is 43 and 2c is 44; 40 hex digits are the 20 bytes wanted, while 38 and 42 give
    // 19 and 21. The last row has the right size but starts with 0x11.
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeLegacyAddr(EncodeBase58Check(ParseHex(c.strHex)), Params("main")).which(), c.nWhich)
            << c.strHex;
    }
}

TEST_F(Base58KeyTest, SecretTextLengthsAndPrefixes)
{
    const Bytes vchSecret = ParseHex("e98b21a3236ce23deb994392515fd42788e541b58abe96dbea8faffaa0332862");
    const struct {
        const char* pszChain;
        unsigned char nPrefix;
    } cases[] = {{"main", 171}, {"test", 239}, {"regtest", 239}};
    for (const auto& c : cases) {
        SelectParams(c.pszChain);
        for (const bool fCompressed : {false, true}) {
            const CKey key = KeyOf(vchSecret, fCompressed);
            const std::string strSecret = CCorvaneSecret(key).ToString();
            // An uncompressed secret is 1 + 32 bytes plus 4 of checksum, 37 in all, and needs 51
            // characters; the compression byte makes it 38 bytes and 52 characters.
            EXPECT_EQ(strSecret.size(), fCompressed ? 52u : 51u) << c.pszChain << " " << strSecret;
            Bytes vch;
            ASSERT_TRUE(DecodeBase58Check(strSecret, vch));
            EXPECT_EQ(vch[0], c.nPrefix) << strSecret;

            CCorvaneSecret secret;
            ASSERT_TRUE(secret.SetString(strSecret)) << strSecret;
            const CKey keyBack = secret.GetKey();
            EXPECT_TRUE(keyBack == key) << strSecret;
            EXPECT_EQ(keyBack.IsCompressed(), fCompressed);
        }
    }
    // A secret of the test networks is refused on the main network.
    SelectParams("test");
    const std::string strTest = CCorvaneSecret(KeyOf(vchSecret, true)).ToString();
    SelectParams("main");
    EXPECT_FALSE(CCorvaneSecret().SetString(strTest));
}

TEST_F(Base58KeyTest, SecretPayloadShapes)
{
    const std::string strSecret = "e98b21a3236ce23deb994392515fd42788e541b58abe96dbea8faffaa0332862";
    // SetString judges the shape: the prefix, 32 key bytes and at most one further byte, which
    // must be 01. Whether the number is a usable key shows only in IsValid, so all zeros and all
    // ff bytes are accepted as text although both lie outside the curve's range of private keys.
    const struct {
        std::string strHex;
        bool fSetString;
        bool fValidKey;
        bool fCompressed;
    } cases[] = {
        {"ab" + strSecret, true, true, false},
        {"ab" + strSecret + "01", true, true, true},
        {"ab" + strSecret + "02", false, false, false},
        {"ab" + strSecret + "0101", false, false, false},
        {"ab" + strSecret.substr(2), false, false, false},
        {"ab" + std::string(64, '0'), true, false, false},
        {"ab" + std::string(64, 'f') + "01", true, false, false},
        {"ef" + strSecret + "01", false, false, false},
    };
    for (const auto& c : cases) {
        CCorvaneSecret secret;
        EXPECT_EQ(secret.SetString(EncodeBase58Check(ParseHex(c.strHex))), c.fSetString) << c.strHex;
        if (!c.fSetString) continue;
        const CKey key = secret.GetKey();
        EXPECT_EQ(key.IsValid(), c.fValidKey) << c.strHex;
        if (c.fValidKey) {
            EXPECT_EQ(key.IsCompressed(), c.fCompressed) << c.strHex;
        }
    }
}

// The master key of the first published BIP32 test vector, on the network whose prefix those
// vectors use, and the same body under the test network's prefix.
TEST_F(Base58KeyTest, ExtendedKeyText)
{
    const Bytes vchSeed = ParseHex("000102030405060708090a0b0c0d0e0f");
    CExtKey key;
    key.SetMaster(vchSeed.data(), vchSeed.size());
    ASSERT_TRUE(key.key.IsValid());
    const std::string strMain = EncodeExtKey(key, Params("main"));
    EXPECT_EQ(strMain, "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRB"
                       "eJgk33yuGBxrMPHi");
    EXPECT_EQ(EncodeExtKey(key, Params("regtest")), strMain);

    const std::string strTest = EncodeExtKey(key, Params("test"));
    EXPECT_EQ(strTest.size(), 111u);
    EXPECT_EQ(strTest.substr(0, 4), "tprv");
    Bytes vchMain, vchTest;
    ASSERT_TRUE(DecodeBase58Check(strMain, vchMain));
    ASSERT_TRUE(DecodeBase58Check(strTest, vchTest));
    EXPECT_EQ(HexStr(vchTest.begin(), vchTest.begin() + 4), "04358394");
    // Both payloads come back without their checksums, which would differ because they cover the
    // prefix; past the first four bytes nothing may differ.
    EXPECT_TRUE(std::equal(vchMain.begin() + 4, vchMain.end(), vchTest.begin() + 4));
}
