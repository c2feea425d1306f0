#include "core_io.h"

#include "block.h"
#include "script/script.h"
#include "streams.h"
#include "transaction.h"
#include "uint256.h"
#include "utilstrencodings.h"
#include "version.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const uint256 HASH_A = uint256S("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

CMutableTransaction SpendingTx(int32_t nVersion)
{
    CMutableTransaction tx;
    tx.nVersion = nVersion;
    tx.nTime = 0x5d5c5b5a;
    tx.vin.emplace_back(HASH_A, 1, CScript(ParseHex("5152")), 0xfffffffe);
    tx.vout.emplace_back(150000000, CScript(ParseHex("76a9")));
    tx.nLockTime = 0x01020304;
    return tx;
}

template <typename T> std::string SerializedHex(const T& obj)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << obj;
    return HexStr(ss.begin(), ss.end());
}

std::string ToUpper(std::string str)
{
    for (char& c : str)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return str;
}

// What ParseScript makes of a text: the script's hex, or "error" when it throws.
std::string Parsed(const std::string& strSource)
{
    try {
        return HexStr(ParseScript(strSource));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "script parse error");
        return "error";
    }
}

TEST(CoreReadTests, ParseScriptWords)
{
    struct Case {
        const char* pszSource;
        const char* pszHex;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\n  \n", ""},
        // Numbers: the opcode where one exists, else the shortest script-number push.
        {"0 1 -1 16", "00514f60"},
        {"17", "0111"},
        {"-17", "0191"},
        {"128", "028000"},
        {"-128", "028080"},
        {"255", "02ff00"},
        {"-", "00"},
        {"9223372036854775808", "08ffffffffffffff7f"},
        // Raw bytes go in as they stand, hex digits of either case.
        {"0xAbcD", "abcd"},
        {"0x4c00 DUP", "4c0076"},
        {"0x", "error"},
        {"0x123", "error"},
        {"0XAB", "error"},
        {"0xgg", "error"},
        // Quoted text is pushed as data.
        {"'abc'", "03616263"},
        {"''", "00"},
        {"'", "error"},
        {"'a b'", "error"},
        // Opcode names, exact case, with or without OP_.
        {"DUP OP_DUP NOP1 RESERVED CHECKLOCKTIMEVERIFY", "7676b050b1"},
        {"OP_RESERVED OP_NOP10 OP_CHECKSEQUENCEVERIFY", "50b9b2"},
        {"OP_NOP2", "error"},
        {"NOP3", "error"},
        {"OP_1", "error"},
        {"TRUE", "error"},
        {"dup", "error"},
        {"OP_INVALIDOPCODE", "error"},
        // A carriage return separates nothing.
        {"DUP\r", "error"},
        {"  DUP\t\tHASH160\n0x14 0x0102030405060708090a0b0c0d0e0f1011121314 EQUALVERIFY CHECKSIG ",
         "76a9140102030405060708090a0b0c0d0e0f101112131488ac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parsed(c.pszSource), c.pszHex) << "'" << c.pszSource << "'";
}

TEST(CoreReadTests, DecodeHexTxNeedsExactlyOneTransaction)
{
    const CTransaction txExpected(SpendingTx(1));
    const std::string strHex = SerializedHex(txExpected);

    CTransaction tx;
    ASSERT_TRUE(DecodeHexTx(tx, strHex));
    EXPECT_EQ(tx.GetHash(), txExpected.GetHash());
    EXPECT_EQ(tx.nTime, txExpected.nTime);
    ASSERT_TRUE(DecodeHexTx(tx, ToUpper(strHex)));
    EXPECT_EQ(tx.GetHash(), txExpected.GetHash());

    // A version-2 transaction has no time in its bytes.
    const CTransaction tx2Expected(SpendingTx(2));
    ASSERT_TRUE(DecodeHexTx(tx, SerializedHex(tx2Expected)));
    EXPECT_EQ(tx.GetHash(), tx2Expected.GetHash());
    EXPECT_EQ(tx.nTime, 0u);

    const std::string refused[] = {
        "",
        strHex.substr(1),
        strHex.substr(0, 10) + " " + strHex.substr(10),
        "0x" + strHex,
        strHex + "00",
        strHex.substr(0, strHex.size() - 2),
        "zz" + strHex.substr(2),
    };
    for (const std::string& strText : refused) {
        CTransaction txOut;
        EXPECT_FALSE(DecodeHexTx(txOut, strText)) << strText;
    }
}

TEST(CoreReadTests, DecodeHexBlkIgnoresTrailingBytes)
{
    CBlock blockExpected;
    blockExpected.nVersion = 7;
    blockExpected.nBits = 0x1d00ffff;
    blockExpected.vtx.emplace_back(SpendingTx(1));
    blockExpected.vchBlockSig = {0x30, 0x01};
    const std::string strHex = SerializedHex(blockExpected);

    for (const std::string& strText : {strHex, strHex + "00ff", ToUpper(strHex)}) {
        CBlock block;
        ASSERT_TRUE(DecodeHexBlk(block, strText)) << strText;
        EXPECT_EQ(block.GetHash(), blockExpected.GetHash());
        ASSERT_EQ(block.vtx.size(), 1u);
        EXPECT_EQ(block.vtx[0].GetHash(), blockExpected.vtx[0].GetHash());
        EXPECT_EQ(block.vchBlockSig, blockExpected.vchBlockSig);
    }
    for (const std::string& strText : {std::string(), strHex.substr(1), strHex.substr(0, strHex.size() - 2)}) {
        CBlock block;
        EXPECT_FALSE(DecodeHexBlk(block, strText)) << strText;
    }
}

// The exception's message, or "no error".
template <typename F> std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(CoreReadTests, HashAndHexParsers)
{
    EXPECT_EQ(ParseHashStr("ab", "txid"), uint256S("ab"));
    EXPECT_EQ(ParseHashStr("AB", "txid").GetHex(), std::string(62, '0') + "ab");
    // Only the last 64 digits count.
    EXPECT_EQ(ParseHashStr("ff" + HASH_A.GetHex(), "txid"), HASH_A);
    EXPECT_EQ(ParseHashUV(UniValue(HASH_A.GetHex()), "txid"), HASH_A);
    EXPECT_EQ(ParseHexUV(UniValue("00Ff"), "data"), std::vector<unsigned char>({0x00, 0xff}));

    EXPECT_EQ(ErrorOf([] { ParseHashStr("xyz", "txid"); }), "txid must be hexadecimal string (not 'xyz')");
    EXPECT_EQ(ErrorOf([] { ParseHashStr("", "txid"); }), "txid must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHashStr("abc", "blockhash"); }), "blockhash must be hexadecimal string (not 'abc')");
    // Any JSON value other than a string reads as empty text.
    EXPECT_EQ(ErrorOf([] { ParseHashUV(UniValue(12), "txid"); }), "txid must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(UniValue::VNULL), "data"); }),
              "data must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(" 00"), "data"); }), "data must be hexadecimal string (not ' 00')");
}

} // namespace
