#include "base58.h"

#include "utilstrencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Exposes the two members so tests can see what decoding left behind.
class CBase58DataView : public CBase58Data
{
public:
    const Bytes& Version() const { return vchVersion; }
    Bytes Payload() const { return Bytes(vchData.begin(), vchData.end()); }
};

std::string RunCommand(const std::string& strCommand)
{
    FILE* pipe = popen(strCommand.c_str(), "r");
    if (!pipe) return "";
    std::string strOut;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), pipe)) > 0;)
        strOut.append(buf, n);
    pclose(pipe);
    return strOut;
}

// Base58 as a big number in Python's own integers, with hashlib's SHA-256 for the checksum.
const char* const PYTHON_BASE58 = "import hashlib, sys\n"
                                  "A = '123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz'\n"
                                  "def b58(b):\n"
                                  "    n, s = int.from_bytes(b, 'big'), ''\n"
                                  "    while n:\n"
                                  "        n, r = divmod(n, 58)\n"
                                  "        s = A[r] + s\n"
                                  "    return '1' * (len(b) - len(b.lstrip(b'\\0'))) + s\n"
                                  "for h in sys.argv[1:]:\n"
                                  "    b = bytes.fromhex(h)\n"
                                  "    c = hashlib.sha256(hashlib.sha256(b).digest()).digest()[:4]\n"
                                  "    print(b58(b) + '|' + b58(b + c))\n";

} // namespace

TEST(Base58Tests, EdgeCases)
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
        Bytes vch{0xaa};
        EXPECT_EQ(DecodeBase58(c.strText, vch), c.fOk) << c.strText;
        EXPECT_EQ(HexStr(vch), c.fOk ? c.strHex : "aa") << c.strText;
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

TEST(Base58Tests, CheckRejectsShortAndAlteredText)
{
    Bytes vch{1};
    for (const char* psz : {"", "  ", "1", "z", "111"}) {
        EXPECT_FALSE(DecodeBase58Check(psz, vch)) << psz;
        EXPECT_TRUE(vch.empty()) << psz;
    }
    const std::string strText = EncodeBase58Check(ParseHex("2b0102030405060708090a0b0c0d0e0f1011121314"));
    ASSERT_TRUE(DecodeBase58Check(strText, vch));
    for (size_t i = 0; i < strText.size(); ++i) {
        std::string strAltered = strText;
        strAltered[i] = strAltered[i] == '2' ? '3' : '2';
        vch = {1};
        EXPECT_FALSE(DecodeBase58Check(strAltered, vch)) << strAltered;
        EXPECT_TRUE(vch.empty());
    }
}

// Random byte strings from empty up to the longest the system writes, most with a run of zero
// bytes in front, against the Python model in both directions.
TEST(Base58Tests, MatchesPythonModel)
{
    const unsigned int nSeed = std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << nSeed);
    std::mt19937 rng(nSeed);
    std::vector<Bytes> inputs;
    std::string strCommand = std::string(CORVANE_TEST_PYTHON) + " -c \"$(cat <<'EOF'\n" + PYTHON_BASE58 + "EOF\n)\"";
    for (size_t nLen = 0; nLen + 4 <= MAX_BASE58_CHECK_BYTES; ++nLen) {
        Bytes vch(nLen);
        for (auto& ch : vch)
            ch = static_cast<unsigned char>(rng());
        const size_t nZeros = std::min<size_t>(rng() % 4, nLen);
        std::fill(vch.begin(), vch.begin() + nZeros, 0);
        strCommand += " '" + HexStr(vch) + "'";
        inputs.push_back(vch);
    }
    std::istringstream reference(RunCommand(strCommand));
    for (const Bytes& vch : inputs) {
        std::string strLine;
        ASSERT_TRUE(std::getline(reference, strLine)) << "python gave too few lines";
        const std::string strPlain = EncodeBase58(vch), strCheck = EncodeBase58Check(vch);
        EXPECT_EQ(strPlain + "|" + strCheck, strLine) << HexStr(vch);
        Bytes vchPlain, vchCheck;
        EXPECT_TRUE(DecodeBase58(strPlain, vchPlain));
        EXPECT_EQ(vchPlain, vch);
        EXPECT_TRUE(DecodeBase58Check(strCheck, vchCheck));
        EXPECT_EQ(vchCheck, vch);
    }
}

// The longest valid texts still decode, white space around them does not count, and anything
// longer is refused without being worked through.
TEST(Base58Tests, DecodingIsBounded)
{
    const Bytes vchMax(MAX_BASE58_CHECK_BYTES, 0xff), vchZeros(MAX_BASE58_CHECK_BYTES, 0);
    for (const Bytes& vchIn : {vchMax, vchZeros}) {
        const std::string strText = EncodeBase58(vchIn);
        EXPECT_LE(strText.size(), MAX_BASE58_TEXT_CHARS);
        Bytes vch;
        EXPECT_TRUE(DecodeBase58(std::string(1000, ' ') + strText + std::string(1000, '\n'), vch));
        EXPECT_EQ(vch, vchIn);
    }
    for (const char c : {'1', 'z'}) {
        Bytes vch{1};
        EXPECT_FALSE(DecodeBase58(std::string(MAX_BASE58_TEXT_CHARS + 1, c), vch)) << c;
        EXPECT_FALSE(DecodeBase58(std::string(1000000, c), vch)) << c;
        EXPECT_EQ(vch, Bytes{1});
        EXPECT_FALSE(DecodeBase58Check(std::string(1000000, c), vch)) << c;
    }
}

TEST(Base58Tests, Base58DataSplitsVersionAndPayload)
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
    ASSERT_TRUE(data.SetString(strText));
    EXPECT_EQ(HexStr(data.Version()), "04");
    EXPECT_EQ(data.ToString(), strText);

    // Failure empties both members.
    EXPECT_FALSE(data.SetString(strText.substr(1)));
    EXPECT_TRUE(data.Version().empty());
    EXPECT_TRUE(data.Payload().empty());
    EXPECT_FALSE(data.SetString(EncodeBase58Check({}), 1));
    EXPECT_TRUE(data.Version().empty());
}
