/*
 * Checks the byte layout of undo data by comparing serialized records with hand-built hex strings.
 * Single records are also read back from the expected bytes, so writer and reader are each held to
 * fixed data and not just to each other. Both tests share one sample output and its known
 * compressed form.
 */
#include "node/undo.h"

#include "primitives/streams.h"
#include "util/clientversion.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 1 CORV compresses to 9; the pay-to-key-hash script to kind 00 and its 20-byte hash.
const std::string KEY_HASH = "00112233445566778899aabbccddeeff01234567";
const CTxOut OUT(100000000, CScript(ParseHex("76a914" + KEY_HASH + "88ac")));
const std::string OUT_HEX = "0900" + KEY_HASH;

template <typename T> std::string Hex(const T& obj)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << obj;
    EXPECT_EQ(GetSerializeSize(obj, SERIALIZE_DISK, CLIENT_VERSION), ss.size());
    return HexStr(ss.begin(), ss.end());
}

TEST(UndoRecordsTest, SpentOutputsEncodeTheirMetadataOnlyWithTheLastSpend)
{
    // The code is height * 4, plus 1 for a coinbase or 2 for a coinstake: 10 * 4 + 1 = 41 = 0x29.
    // The version 2 and 3 records carry no time, so those cases use time 0 to compare equal after
    // reading.
    const struct {
        const char* pszCase;
        CTxInUndo undo;
        std::string strHex;
    } cases[] = {
        // code, [version], [time], output
        {"other outputs stay unspent", CTxInUndo(OUT), "00" + std::string("00000000") + OUT_HEX},
        {"last output of a version-1 coinbase at height 10", CTxInUndo(OUT, true, false, 10, 1, 0x5d5c5b5a),
         "29" + std::string("01") + "5a5b5c5d" + OUT_HEX},
        {"last output of a version-2 coinstake at height 10", CTxInUndo(OUT, false, true, 10, 2, 0),
         "2a" + std::string("02") + OUT_HEX},
        // Height 300 needs two VARINT digits: code 1200 = 0x4b0 -> 88 30.
        {"last output of a version-3 transaction at height 300", CTxInUndo(OUT, false, false, 300, 3, 0),
         "8830" + std::string("03") + OUT_HEX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        EXPECT_EQ(Hex(c.undo), c.strHex);
        CDataStream ss(ParseHex(c.strHex), SERIALIZE_DISK, CLIENT_VERSION);
        CTxInUndo read;
        ss >> read;
        // Leftover bytes would mean the reader and the layout disagree on the record's length.
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(read.out, c.undo.out);
        EXPECT_EQ(read.fIsCoinBase, c.undo.fIsCoinBase);
        EXPECT_EQ(read.fIsCoinStake, c.undo.fIsCoinStake);
        EXPECT_EQ(read.nHeight, c.undo.nHeight);
        EXPECT_EQ(read.nVersion, c.undo.nVersion);
        EXPECT_EQ(read.nTime, c.undo.nTime);
    }
}

TEST(UndoRecordsTest, CountsAreCompactSizes)
{
    EXPECT_EQ(Hex(CBlockUndo()), "00"); // a block with its coinbase only

    CTxUndo txundo;
    txundo.vSpent.assign(300, CTxInUndo(OUT));
    CBlockUndo blockundo;
    blockundo.vTxUndo.push_back(txundo);
    const std::string strHex = Hex(blockundo);
    // One transaction, then 300 = 0x012c as the marker fd and two little-endian bytes.
    EXPECT_EQ(strHex.substr(0, 8), "01fd2c01");
    // Counted in hex digits: 10 for the code and four zero bytes, 44 for the output, so 8 + 300 *
    // 54 = 16208.
    EXPECT_EQ(strHex.size(), 8 + 300 * (10 + OUT_HEX.size()));
}

} // namespace
