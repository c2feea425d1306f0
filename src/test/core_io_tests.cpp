/*
 * Checks the conversions between text or JSON and scripts, transactions, blocks and hashes. The
 * CoreReadTest cases feed text to the parsers, and the CoreWriteTest cases compare what the
 * writers put out, partly by reading it back through ParseScript. Most checks are tables of input
 * and expected text, and Parsed and ErrorOf turn a thrown error into a string so that failures can
 * be compared like results. Expected values are spelled out as bytes or built from a few shared
 * constants, so a change of format shows up as a mismatch.
 */
#include "key/core_io.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "primitives/block.h"
#include "primitives/script.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/uint256.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include "test/tx_test_util.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <cctype>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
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
        // The message is pinned too, so a parser that fails for another reason does not pass as an
        // expected error.
        EXPECT_STREQ(e.what(), "script parse error");
        return "error";
    }
}

TEST(CoreReadTest, ParseScriptWords)
{
    struct Case {
        const char* pszSource;
        const char* pszHex;
    };
    // Script numbers are little-endian with the sign in the top bit of the last byte. 17 is the
    // first number without an opcode and becomes 01 11. 128 is 80 hex, whose top bit would read as
    // a sign, so it needs a second byte: 02 80 00, and -128 is 02 80 80. 9223372036854775808 is
    // one above the largest 64-bit integer and is clamped to it. Text is split at blanks before
    // quotes are looked at, so 'a b' falls into two broken words. Small numbers are accepted as
    // digits, not as OP_1 or TRUE.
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

TEST(CoreReadTest, DecodeHexTxNeedsExactlyOneTransaction)
{
    const CTransaction txExpected(SmallTx(1));
    const std::string strHex = SerializedHex(txExpected);

    CTransaction tx;
    ASSERT_TRUE(DecodeHexTx(tx, strHex));
    EXPECT_EQ(tx.GetHash(), txExpected.GetHash());
    EXPECT_EQ(tx.nTime, txExpected.nTime);
    ASSERT_TRUE(DecodeHexTx(tx, ToUpper(strHex)));
    EXPECT_EQ(tx.GetHash(), txExpected.GetHash());

    // A version-2 transaction has no time in its bytes.
    const CTransaction tx2Expected(SmallTx(2));
    // tx still holds the nonzero time of the version-1 decode above, so the zero below shows that
    // decoding resets it.
    ASSERT_TRUE(DecodeHexTx(tx, SerializedHex(tx2Expected)));
    EXPECT_EQ(tx.GetHash(), tx2Expected.GetHash());
    EXPECT_EQ(tx.nTime, 0u);

    // In order: nothing at all, an odd number of digits, a blank inside, a prefix, one byte too
    // many, one byte too few, and digits that are not hex.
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
        // A fresh object for each text, so no case sees what an earlier one left behind.
        CTransaction txOut;
        EXPECT_FALSE(DecodeHexTx(txOut, strText)) << strText;
    }
}

TEST(CoreReadTest, DecodeHexBlkIgnoresTrailingBytes)
{
    CBlock blockExpected;
    blockExpected.nVersion = 7;
    blockExpected.nBits = 0x1d00ffff;
    blockExpected.vtx.emplace_back(SmallTx(1));
    // These two bytes are no real signature; decoding only reads them and does not verify the
    // block.
    blockExpected.vchBlockSig = {0x30, 0x01};
    const std::string strHex = SerializedHex(blockExpected);

    // The second text has two extra bytes and still decodes, whereas DecodeHexTx refuses even one.
    for (const std::string& strText : {strHex, strHex + "00ff", ToUpper(strHex)}) {
        CBlock block;
        ASSERT_TRUE(DecodeHexBlk(block, strText)) << strText;
        EXPECT_EQ(block.GetHash(), blockExpected.GetHash());
        ASSERT_EQ(block.vtx.size(), 1u);
        EXPECT_EQ(block.vtx[0].GetHash(), blockExpected.vtx[0].GetHash());
        EXPECT_EQ(block.vchBlockSig, blockExpected.vchBlockSig);
    }
    // Empty text, an odd number of digits, and a block cut short by one byte.
    for (const std::string& strText : {std::string(), strHex.substr(1), strHex.substr(0, strHex.size() - 2)}) {
        CBlock block;
        EXPECT_FALSE(DecodeHexBlk(block, strText)) << strText;
    }
}

// The exception's message, or "no error".
template <typename F> std::string ErrorOf(F f)
{
    // Only runtime_error is turned into text; an exception of another type escapes and fails the
    // test.
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(CoreReadTest, HashAndHexParsers)
{
    // Short text is padded with zeros on the left, so "ab" ends up as the last two of the 64
    // digits.
    EXPECT_EQ(ParseHashStr("ab", "txid"), uint256S("ab"));
    EXPECT_EQ(ParseHashStr("AB", "txid").GetHex(), std::string(62, '0') + "ab");
    // Only the last 64 digits count.
    EXPECT_EQ(ParseHashStr("ff" + HASH_A.GetHex(), "txid"), HASH_A);
    EXPECT_EQ(ParseHashUV(UniValue(HASH_A.GetHex()), "txid"), HASH_A);
    // Plain data keeps the byte order of the text, and the case of the digits may be mixed.
    EXPECT_EQ(ParseHexUV(UniValue("00Ff"), "data"), std::vector<unsigned char>({0x00, 0xff}));

    EXPECT_EQ(ErrorOf([] { ParseHashStr("xyz", "txid"); }), "txid must be hexadecimal string (not 'xyz')");
    EXPECT_EQ(ErrorOf([] { ParseHashStr("", "txid"); }), "txid must be hexadecimal string (not '')");
    // All three characters are hex digits; it is the odd count that is refused.
    EXPECT_EQ(ErrorOf([] { ParseHashStr("abc", "blockhash"); }), "blockhash must be hexadecimal string (not 'abc')");
    // Any JSON value other than a string reads as empty text.
    EXPECT_EQ(ErrorOf([] { ParseHashUV(UniValue(12), "txid"); }), "txid must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(UniValue::VNULL), "data"); }),
              "data must be hexadecimal string (not '')");
    // ParseHex by itself skips blanks, so this pins that the text is checked before it is
    // converted.
    EXPECT_EQ(ErrorOf([] { ParseHexUV(UniValue(" 00"), "data"); }), "data must be hexadecimal string (not ' 00')");
}

// HASH20 must stay above KEY_HASH_SCRIPT, which is built from it during start-up in order of
// definition. The 14 in that script is the push length, 20 bytes in hex.
const std::string HASH20 = "0102030405060708090a0b0c0d0e0f1011121314";
const std::string KEY_HASH_SCRIPT = "76a914" + HASH20 + "88ac";
// A strict-DER signature (r = 1, s = 1) without its hash-type byte.
const std::string SIG = "3006020101020101";

TEST(CoreWriteTest, FormatScriptWords)
{
    // Each pair is script hex and its text, and must hold in both directions. A push is written as
    // two raw words, its opcode with any length byte and then its data, so 4c 01 07 keeps its
    // longer push form instead of becoming 01 07. In 05 01 02 the push wants five bytes and finds
    // two, so no word boundary can be trusted from there on.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {KEY_HASH_SCRIPT, "DUP HASH160 0x14 0x" + HASH20 + " EQUALVERIFY CHECKSIG"},
        {"00514f60", "0 1 -1 16"},
        {"50", "0x50"},
        {"ba", "0xba"},
        {"ff", "0xff"},
        {"4c00", "0x4c00"},
        {"4c0107", "0x4c01 0x07"},
        {"b0b1b2b9", "NOP1 CHECKLOCKTIMEVERIFY CHECKSEQUENCEVERIFY NOP10"},
        // A push that runs past the end: the rest goes out as raw bytes.
        {"050102", "0x050102"},
        {"76050102", "DUP 0x050102"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatScript(CScript(ParseHex(c.first))), c.second) << c.first;
        EXPECT_EQ(HexStr(ParseScript(c.second)), c.first) << c.second;
    }
}

TEST(CoreWriteTest, FormatScriptReadsBackForAnyBytes)
{
    // The fixed seed makes a failing case repeat on the next run.
    std::mt19937 rng(31);
    for (int nCase = 0; nCase < 2000; nCase++) {
        std::vector<unsigned char> vch(rng() % 40);
        // Even cases take any byte. Odd cases stay within 48 to c7 hex, which is mostly opcodes,
        // so the scripts are not swallowed by short pushes. With at most 39 bytes, a direct push
        // of 48 hex (72 bytes) or more always runs past the end.
        for (unsigned char& ch : vch)
            ch = static_cast<unsigned char>(nCase % 2 == 0 ? rng() : 0x48 + rng() % 0x80);
        const CScript script(vch);
        ASSERT_EQ(HexStr(ParseScript(FormatScript(script))), HexStr(script)) << FormatScript(script);
    }
}

TEST(CoreWriteTest, ScriptToAsmStrWords)
{
    struct Case {
        std::string strHex;
        bool fDecode;
        std::string strAsm;
    };
    // Pushes of up to four bytes print as numbers: ff 00 is 255, 80 is negative zero and prints 0,
    // and ff ff ff ff is the sign bit over 7fffffff, hence -2147483647. Five bytes print as hex.
    // The signature cases push nine bytes, SIG plus a hash type. Type 04 is not defined, and the
    // last case drops the leading 30, which breaks the DER form at the same length, so both stay
    // plain hex. The blanks inside some hex strings are skipped by ParseHex.
    const Case cases[] = {
        {"", false, ""},
        {KEY_HASH_SCRIPT, false, "OP_DUP OP_HASH160 " + HASH20 + " OP_EQUALVERIFY OP_CHECKSIG"},
        {"00 51 4f 60", false, "0 1 -1 16"},
        {"02ff00", false, "255"},
        {"0180", false, "0"},
        {"04ffffffff", false, "-2147483647"},
        {"0501020304ff", false, "01020304ff"},
        {"50 ff ba", false, "OP_RESERVED OP_INVALIDOPCODE OP_UNKNOWN"},
        {"760501", false, "OP_DUP [error]"},
        {"050102", false, "[error]"},
        // Hash types of strict signatures, only when asked for and only in scripts that can run.
        {"09" + SIG + "01", true, SIG + "[ALL]"},
        {"09" + SIG + "81", true, SIG + "[ALL|ANYONECANPAY]"},
        {"09" + SIG + "83 51", true, SIG + "[SINGLE|ANYONECANPAY] 1"},
        {"09" + SIG + "01", false, SIG + "01"},
        {"6a 09" + SIG + "01", true, "OP_RETURN " + SIG + "01"},
        {"09" + SIG + "04", true, SIG + "04"},
        {"09" + SIG.substr(2) + "0001", true, SIG.substr(2) + "0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptToAsmStr(CScript(ParseHex(c.strHex)), c.fDecode), c.strAsm) << c.strHex;
}

TEST(CoreWriteTest, EncodeHexTxIgnoresFlagsAndCarriesTimeBelowVersion2)
{
    const CTransaction tx(SmallTx(1));
    const std::string strHex = EncodeHexTx(tx);
    EXPECT_EQ(strHex, SerializedHex(tx));
    // Sixteen digits are eight bytes: version 1, then the time 0x5d5c5b5a, both little-endian.
    EXPECT_EQ(strHex.substr(0, 16), "010000005a5b5c5d");
    for (int nFlags : {1, 0x40000000, -1})
        EXPECT_EQ(EncodeHexTx(tx, nFlags), strHex) << nFlags;
    // In version 2 the input count 01 follows the version directly, with no time between them.
    EXPECT_EQ(EncodeHexTx(CTransaction(SmallTx(2))).substr(0, 10), "0200000001");
}

// The keys come in the order they were added, so comparing the lists checks order as well as
// presence.
std::vector<std::string> Keys(const UniValue& obj) { return obj.getKeys(); }

TEST(CoreWriteTest, TxToUnivKeysAndValues)
{
    // Addresses are encoded with the selected network's parameters, so a network must be chosen
    // before any output is written.
    SelectParams("main");
    CMutableTransaction mtx = SmallTx(1);
    mtx.vin[0].scriptSig = CScript(ParseHex("09" + SIG + "01"));
    mtx.vout.clear();
    // The three outputs cover three script types: a key hash payment, OP_RETURN (6a) with data,
    // and a lone OP_NOP (61) that matches no standard form.
    mtx.vout.emplace_back(150000000, CScript(ParseHex(KEY_HASH_SCRIPT)));
    mtx.vout.emplace_back(1, CScript(ParseHex("6a03616263")));
    mtx.vout.emplace_back(0, CScript(ParseHex("61")));
    const CTransaction tx(mtx);

    UniValue entry(UniValue::VOBJ);
    // A null block hash leaves out the "blockhash" key; the call with HASH_A further down adds it
    // just before "hex".
    TxToUniv(tx, uint256(), entry);
    EXPECT_EQ(Keys(entry), std::vector<std::string>({"txid", "version", "time", "locktime", "vin", "vout", "hex"}));
    EXPECT_EQ(entry["txid"].get_str(), tx.GetHash().GetHex());
    EXPECT_EQ(entry["time"].get_int64(), 0x5d5c5b5a);
    EXPECT_EQ(entry["locktime"].get_int64(), 0x01020304);
    EXPECT_EQ(entry["hex"].get_str(), EncodeHexTx(tx));

    const UniValue& in = entry["vin"][0];
    EXPECT_EQ(Keys(in), std::vector<std::string>({"txid", "vout", "scriptSig", "sequence"}));
    EXPECT_EQ(in["txid"].get_str(), HASH_A.GetHex());
    EXPECT_EQ(in["vout"].get_int(), 1);
    EXPECT_EQ(in["scriptSig"]["asm"].get_str(), SIG + "[ALL]");
    // 0xfffffffe does not fit a signed 32-bit integer, so it is read as 64 bits.
    EXPECT_EQ(in["sequence"].get_int64(), 0xfffffffe);

    const UniValue& vout = entry["vout"];
    ASSERT_EQ(vout.size(), 3u);
    // Amounts have eight decimals, with trailing zeros cut down to no fewer than two: 150000000
    // prints as 1.50, and 1 as 0.00000001.
    const char* const values[] = {"1.50", "0.00000001", "0.00"};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(Keys(vout[i]), std::vector<std::string>({"value", "n", "scriptPubKey"}));
        // write() gives the JSON text itself, so the digits are compared and not a rounded
        // floating-point value.
        EXPECT_EQ(vout[i]["value"].write(), values[i]);
        EXPECT_EQ(vout[i]["n"].get_int(), int(i));
    }
    const UniValue& payment = vout[0]["scriptPubKey"];
    EXPECT_EQ(Keys(payment), std::vector<std::string>({"asm", "hex", "reqSigs", "type", "addresses"}));
    EXPECT_EQ(payment["hex"].get_str(), KEY_HASH_SCRIPT);
    EXPECT_EQ(payment["reqSigs"].get_int(), 1);
    EXPECT_EQ(payment["type"].get_str(), "pubkeyhash");
    EXPECT_EQ(payment["addresses"][0].get_str(), EncodeDestination(CKeyID(uint160(ParseHex(HASH20)))));
    const UniValue& data = vout[1]["scriptPubKey"];
    // A data output has no destination, so "reqSigs" and "addresses" are missing.
    EXPECT_EQ(Keys(data), std::vector<std::string>({"asm", "hex", "type"}));
    EXPECT_EQ(data["type"].get_str(), "nulldata");
    EXPECT_EQ(vout[2]["scriptPubKey"]["type"].get_str(), "nonstandard");

    UniValue entryInBlock(UniValue::VOBJ);
    TxToUniv(tx, HASH_A, entryInBlock);
    EXPECT_EQ(Keys(entryInBlock),
              std::vector<std::string>({"txid", "version", "time", "locktime", "vin", "vout", "blockhash", "hex"}));
    EXPECT_EQ(entryInBlock["blockhash"].get_str(), HASH_A.GetHex());

    UniValue output(UniValue::VOBJ);
    // The false argument leaves out the "hex" key.
    ScriptPubKeyToUniv(CScript(ParseHex(KEY_HASH_SCRIPT)), output, false);
    EXPECT_EQ(Keys(output), std::vector<std::string>({"asm", "reqSigs", "type", "addresses"}));
}

TEST(CoreWriteTest, TxToUnivCoinbaseInput)
{
    CMutableTransaction mtx = SmallTx(-3);
    // A null previous output on the only input makes the transaction a coinbase, so its script is
    // shown as raw hex under "coinbase" instead of the usual txid, vout and scriptSig.
    mtx.vin[0].prevout.SetNull();
    UniValue entry(UniValue::VOBJ);
    TxToUniv(CTransaction(mtx), uint256(), entry);
    // The version is signed, and a negative one must come through unchanged.
    EXPECT_EQ(entry["version"].get_int(), -3);
    const UniValue& in = entry["vin"][0];
    EXPECT_EQ(Keys(in), std::vector<std::string>({"coinbase", "sequence"}));
    EXPECT_EQ(in["coinbase"].get_str(), "5152");
}

} // namespace
