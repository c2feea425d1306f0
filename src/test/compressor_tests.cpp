/*
 * Checks the compact stored form of amounts and output scripts, both against fixed bytes and by
 * reading it back. Scripts are built from hex, pass through a CDataStream inside CScriptCompressor
 * or CTxOutCompressor, and are compared as hex again. The last two tests write the stored bytes by
 * hand, to see what a read leaves in the script and in the stream when the original script cannot
 * be had.
 */
#include "primitives/compressor.h"

#include "primitives/streams.h"
#include "test/exception_test_util.h"
#include "util/clientversion.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The x coordinate of the curve's generator G, and the y coordinates of G (even) and of -G (odd).
const std::string strGx = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
// The two y values add up to the field prime, which is odd, so x and the parity of y are enough to
// tell the points apart.
const std::string strGy = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
const std::string strMinusGy = "b7c52588d95c3b9aa25b0403f1eef75702e84bb7597aabe663b82f6f04ef2777";

// The hex must be the whole script, push lengths included (14 before a 20-byte hash), as no opcode
// is added here.
CScript ScriptFromHex(const std::string& strHex)
{
    const std::vector<unsigned char> vch = ParseHex(strHex);
    return CScript(vch.begin(), vch.end());
}

std::string SerializeScript(const CScript& script)
{
    // The compressor works on a script it can also write to when reading, so the const argument is
    // copied first.
    CScript copy = script;
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << CScriptCompressor(copy);
    return HexStr(ss.begin(), ss.end());
}

class CompressorTest : public ::testing::Test
{
    // Recognising and rebuilding full keys needs the curve.
    ECCVerifyHandle verifyHandle;
};

TEST_F(CompressorTest, AmountsFoldTheirTrailingZeros)
{
    // For 12, with no trailing zero, last digit 2 and 1 before it, the result is 1 + (1*9 + 2 -
    // 1)*10 + 0 = 101. From nine zeros on the last digit is not split off: 542000000000 gives 1 +
    // (542 - 1)*10 + 9 = 5420. The last pair comes within four of the largest uint64_t.
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0},
        {1, 1},
        {9, 81},
        {10, 2},
        {12, 101},
        {100, 3},
        {100000000, 9},
        {200000000, 19},
        {5000000000, 50},
        {542000000000, 5420},
        {2049638230412172402ULL, 18446744073709551611ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTxOutCompressor::CompressAmount(c.first), c.second) << c.first;
        EXPECT_EQ(CTxOutCompressor::DecompressAmount(c.second), c.first) << c.second;
    }
    for (uint64_t nUnit = 1; nUnit <= 1000000000000ULL; nUnit *= 10) {
        for (uint64_t n = 1; n <= 1000; n++) {
            ASSERT_EQ(CTxOutCompressor::DecompressAmount(CTxOutCompressor::CompressAmount(n * nUnit)), n * nUnit);
        }
    }
}

TEST_F(CompressorTest, ScriptsStoreInTheirShortestForm)
{
    const std::string strHash(40, 'a');
    struct Case {
        const char* pszName;
        std::string strScript;
        std::string strStored;
    };
    // Sizes are stored with 6 added because 0 to 5 name the special forms: the key hash script
    // ending in the wrong opcode has 25 bytes, so it starts with 31, 0x1f.
    const Case cases[] = {
        {"pay to key hash", "76a914" + strHash + "88ac", "00" + strHash},
        {"pay to script hash", "a914" + strHash + "87", "01" + strHash},
        {"compressed key, even y", "2102" + strGx + "ac", "02" + strGx},
        {"compressed key, odd y", "2103" + strGx + "ac", "03" + strGx},
        {"full key, even y", "4104" + strGx + strGy + "ac", "04" + strGx},
        {"full key, odd y", "4104" + strGx + strMinusGy + "ac", "05" + strGx},
        // Not on the curve: kept whole, size value 67 + 6.
        {"full key off the curve", "4104" + strGx + strGx + "ac",
         "49"
         "4104" +
             strGx + strGx + "ac"},
        {"empty", "", "06"},
        {"other", "6a0401020304",
         "0c"
         "6a0401020304"},
        {"key hash with a wrong opcode", "76a914" + strHash + "88ad",
         "1f"
         "76a914" +
             strHash + "88ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CScript script = ScriptFromHex(c.strScript);
        EXPECT_EQ(SerializeScript(script), c.strStored);

        CDataStream ss(ParseHex(c.strStored), SERIALIZE_DISK, CLIENT_VERSION);
        // Starting from a one-byte script shows that a read replaces the old content, also when
        // the stored script is empty.
        CScript read = ScriptFromHex("51");
        CScriptCompressor compressor(read);
        ss >> compressor;
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(HexStr(read), c.strScript);
    }
}

TEST_F(CompressorTest, OutputsStoreAmountThenScript)
{
    // The amount folds to 19, written as 0x13, and the script hash form follows it directly.
    CTxOut txout(200000000, ScriptFromHex("a914" + std::string(40, 'b') + "87"));
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << CTxOutCompressor(txout);
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "13"
                                            "01" +
                                                std::string(40, 'b'));

    CTxOut read;
    ss >> CTxOutCompressor(read);
    EXPECT_EQ(read, txout);
}

TEST_F(CompressorTest, FullKeyKindsWithoutACurvePointLeaveTheScript)
{
    const std::vector<unsigned char> vchNoPoint = ParseHex(std::string(62, '0') + "05"); // x = 5: no y exists
    for (unsigned int nKind : {4u, 5u}) {
        CScript script;
        EXPECT_FALSE(CScriptCompressor(script).Decompress(nKind, vchNoPoint));
        EXPECT_TRUE(script.empty());

        // Through the stream the same failure is silent: the script keeps its old byte, yet the
        // kind and all 32 key bytes are consumed, so whatever follows would still be read from the
        // right place.
        CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
        ss << static_cast<uint8_t>(nKind);
        ss.write(reinterpret_cast<const char*>(vchNoPoint.data()), vchNoPoint.size());
        CScript read = ScriptFromHex("51");
        ss >> CScriptCompressor(read);
        EXPECT_EQ(HexStr(read), "51");
        EXPECT_TRUE(ss.empty());
    }

    // Kind 6 is no special form, and kind 0 needs a 20-byte hash, so 19 bytes are refused.
    CScript script;
    EXPECT_FALSE(CScriptCompressor(script).Decompress(6, std::vector<unsigned char>(32)));
    EXPECT_FALSE(CScriptCompressor(script).Decompress(0, std::vector<unsigned char>(19)));
    EXPECT_TRUE(script.empty());
}

// A raw length beyond the largest runnable script reads as an unspendable output and its bytes are skipped.
TEST_F(CompressorTest, OverlongScriptsReadAsUnspendable)
{
    const unsigned int nLength = SCRIPT_MAX_BYTES + 1;
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    WriteVarInt(ss, nLength + 6);
    const std::vector<char> vBody(nLength, 0x51);
    ss.write(vBody.data(), vBody.size());
    // This marker must be the one byte left, which proves that exactly nLength bytes were skipped.
    ss << static_cast<uint8_t>(0x77);

    CScript read;
    ss >> CScriptCompressor(read);
    EXPECT_EQ(HexStr(read), "6a");
    ASSERT_EQ(ss.size(), 1u);
    EXPECT_EQ(ss[0], 0x77);

    // Skipping still needs the bytes to be there: with 100 of them the read throws.
    CDataStream ssShort(SERIALIZE_DISK, CLIENT_VERSION);
    WriteVarInt(ssShort, nLength + 6);
    ssShort.write(vBody.data(), 100);
    EXPECT_EQ(ThrownMessage<std::ios_base::failure>([&] { ssShort >> CScriptCompressor(read); }),
              "CDataStream::ignore(): end of data");
}

} // namespace
