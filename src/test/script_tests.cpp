/*
 * Exercises the script byte container: how data, numbers and opcodes are appended, how they are
 * read back one operation at a time, and what the scans for templates, signature operations and
 * patterns report. The tables write scripts as hex and fix exact bytes, so a change of encoding
 * shows up as a changed string. Truncated pushes appear throughout, because a script may hold
 * arbitrary bytes and the readers have to stop at a defined point instead of throwing. The tests
 * share no state beyond the small hex and filler helpers.
 */
#include "primitives/script.h"

#include "primitives/streams.h"
#include "test/exception_test_util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hex with optional spaces between bytes, as the cases below are written.
CScript ScriptFromHex(const std::string& strHex) { return CScript(ParseHex(strHex)); }

std::string Hex(const CScript& script) { return HexStr(script.begin(), script.end()); }

// The step of 7 is odd, so the pattern repeats only after 256 bytes and a shifted copy does not
// compare equal. The first byte is 1, which also shows that a one-byte vector stays a data push
// and does not become OP_1.
std::vector<unsigned char> Filled(size_t nSize)
{
    std::vector<unsigned char> vch(nSize);
    for (size_t i = 0; i < nSize; i++)
        vch[i] = static_cast<unsigned char>(i * 7 + 1);
    return vch;
}

// Each data push takes its shortest form and parses back to the same data, whatever its size: the element limit
// belongs to execution, not to the byte form.
TEST(ScriptTest, DataPushesTakeTheShortestFormAndParseBack)
{
    // Lengths after an OP_PUSHDATA opcode are little-endian: 256 is 0x0100 and gives 4d 00 01, and
    // 65536 gives 4e 00 00 01 00. The sizes sit on both sides of each change of form, at 75, 255
    // and 65535.
    const struct {
        size_t nSize;
        std::string strHeader;
    } cases[] = {
        {0, "00"},
        {1, "01"},
        {75, "4b"},
        {76, "4c4c"},
        {255, "4cff"},
        {256, "4d0001"},
        {MAX_SCRIPT_ELEMENT_SIZE, "4d0802"},
        {MAX_SCRIPT_ELEMENT_SIZE + 1, "4d0902"},
        {65535, "4dffff"},
        {65536, "4e00000100"},
    };
    EXPECT_EQ(MAX_SCRIPT_ELEMENT_SIZE, 520u);
    for (const auto& c : cases) {
        const std::vector<unsigned char> vchData = Filled(c.nSize);
        CScript script;
        script << vchData;
        const size_t nHeader = c.strHeader.size() / 2;
        // Must end the test on a mismatch, since the next line steps nHeader bytes into the script
        // and could pass the end of a short one.
        ASSERT_EQ(script.size(), nHeader + c.nSize) << c.nSize;
        EXPECT_EQ(HexStr(script.begin(), script.begin() + nHeader), c.strHeader) << c.nSize;

        CScript::const_iterator pc = script.begin();
        opcodetype opcode;
        std::vector<unsigned char> vchRead;
        ASSERT_TRUE(script.GetOp(pc, opcode, vchRead)) << c.nSize;
        EXPECT_EQ(pc, script.end());
        EXPECT_EQ(opcode, static_cast<opcodetype>(script[0]));
        EXPECT_EQ(vchRead, vchData) << c.nSize;
    }
}

TEST(ScriptTest, IntegersUseNumberOpcodesWhereTheyFit)
{
    // Numbers beyond the opcodes are little-endian, with the sign in the top bit of the last byte:
    // -2 is 82. When the magnitude already uses that bit, a byte is added for the sign, so 128 is
    // 80 00 and -128 is 80 80. INT64_MIN needs nine bytes for the same reason.
    const struct {
        int64_t n;
        std::string strHex;
    } cases[] = {
        {0, "00"},
        {-1, "4f"},
        {1, "51"},
        {16, "60"},
        {17, "0111"},
        {-2, "0182"},
        {128, "028000"},
        {-128, "028080"},
        {INT64_MAX, "08ffffffffffffff7f"},
        {INT64_MIN, "09000000000000008080"},
    };
    for (const auto& c : cases) {
        CScript script;
        script << c.n;
        EXPECT_EQ(Hex(script), c.strHex) << c.n;
    }

    // A script number is always a data push, so the extra nonce after a height keeps its width.
    CScript script;
    // Five gives 0105 here, where a plain integer would give the opcode 55; zero becomes the empty
    // push 00.
    script << CScriptNum(5) << CScriptNum(0) << OP_CHECKSIG;
    EXPECT_EQ(Hex(script), "010500ac");
}

TEST(ScriptTest, OpcodeOutsideAByteIsRefused)
{
    CScript script;
    for (int n : {-1, 0x100}) {
        EXPECT_EQ(ThrownMessage<std::runtime_error>([&] { script << static_cast<opcodetype>(n); }),
                  "CScript::operator<<(): invalid opcode")
            << n;
    }
    // The check comes before anything is appended, so a refused opcode leaves the script
    // unchanged.
    EXPECT_TRUE(script.empty());
}

TEST(ScriptTest, ParsingStopsAtTruncatedPushes)
{
    // A failed read does not go back to the start. The position stays after the opcode, or after
    // the length if that was complete: 4d01 has half a length and stops at 1, while 4c02aa has its
    // length but lacks data and stops at 2.
    const struct {
        std::string strHex;
        bool fOk;
        int nEndOffset; // where the position is left
        std::string strData;
    } cases[] = {
        {"", false, 0, ""},          {"4c", false, 1, ""},     // length byte missing
        {"02aa", false, 1, ""},                                // one data byte missing
        {"4d01", false, 1, ""},                                // half a two-byte length
        {"4e00000000", true, 5, ""},                           // four-byte length of zero
        {"4e010000", false, 1, ""},  {"4c02aa", false, 2, ""}, // past the length already read
        {"4c01aa", true, 3, "aa"},   {"ac02", true, 1, ""},
    };
    for (const auto& c : cases) {
        const CScript script = ScriptFromHex(c.strHex);
        CScript::const_iterator pc = script.begin();
        opcodetype opcode;
        // The stale byte shows that the data is cleared by a failed read and by an opcode that
        // pushes nothing, as in ac02.
        std::vector<unsigned char> vch{0x99};
        EXPECT_EQ(script.GetOp(pc, opcode, vch), c.fOk) << c.strHex;
        EXPECT_EQ(pc - script.begin(), c.nEndOffset) << c.strHex;
        EXPECT_EQ(HexStr(vch), c.strData) << c.strHex;
        if (!c.fOk) {
            EXPECT_EQ(opcode, OP_INVALIDOPCODE) << c.strHex;
        }
    }

    // The mutable-iterator form moves the same way.
    CScript script = ScriptFromHex("4c01aa76");
    CScript::iterator pc = script.begin();
    opcodetype opcode;
    ASSERT_TRUE(script.GetOp(pc, opcode));
    EXPECT_EQ(opcode, OP_PUSHDATA1);
    EXPECT_EQ(*pc, OP_DUP);
}

TEST(ScriptTest, OpcodeNames)
{
    // Number opcodes are named by their value. The bytes 01 and 4b are push lengths and have no
    // name of their own. The field is an int so that 0x100, outside a byte, can be a row as well.
    const struct {
        int nOpcode;
        const char* pszName;
    } cases[] = {
        {0x00, "0"},
        {0x01, "OP_UNKNOWN"},
        {0x4b, "OP_UNKNOWN"},
        {0x4c, "OP_PUSHDATA1"},
        {0x4e, "OP_PUSHDATA4"},
        {0x4f, "-1"},
        {0x50, "OP_RESERVED"},
        {0x51, "1"},
        {0x60, "16"},
        // first and last of each group, which pins the table to the byte values
        {0x61, "OP_NOP"},
        {0x6a, "OP_RETURN"},
        {0x6b, "OP_TOALTSTACK"},
        {0x76, "OP_DUP"},
        {0x7d, "OP_TUCK"},
        {0x7e, "OP_CAT"},
        {0x82, "OP_SIZE"},
        {0x83, "OP_INVERT"},
        {0x87, "OP_EQUAL"},
        {0x8a, "OP_RESERVED2"},
        {0x8b, "OP_1ADD"},
        {0xa5, "OP_WITHIN"},
        {0xa6, "OP_RIPEMD160"},
        {0xa9, "OP_HASH160"},
        {0xac, "OP_CHECKSIG"},
        {0xaf, "OP_CHECKMULTISIGVERIFY"},
        {0xb0, "OP_NOP1"},
        {0xb1, "OP_CHECKLOCKTIMEVERIFY"},
        {0xb2, "OP_CHECKSEQUENCEVERIFY"},
        {0xb3, "OP_NOP4"},
        {0xb9, "OP_NOP10"},
        {0xba, "OP_UNKNOWN"},
        {0xfe, "OP_UNKNOWN"},
        {0xff, "OP_INVALIDOPCODE"},
        {0x100, "OP_UNKNOWN"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetOpName(static_cast<opcodetype>(c.nOpcode)), c.pszName) << c.nOpcode;

    // Zero is the special case: OP_0 is byte 00, while 1 to 16 run from 51 to 60. Adding 50 to
    // zero would give OP_RESERVED.
    for (int n = 0; n <= 16; n++)
        EXPECT_EQ(CScript::DecodeOP_N(CScript::EncodeOP_N(n)), n);
    EXPECT_EQ(CScript::EncodeOP_N(16), OP_16);
}

TEST(ScriptTest, OutputTemplates)
{
    const std::string strHash(40, 'e');
    const std::string strKey = "02" + std::string(64, '3');
    // The a913 row has the 23 bytes of a script hash and ends in 87, so only its length byte, 13
    // in place of 14, gives it away. The key hash through 4c14 is refused because this check
    // compares fixed byte positions, unlike Solver, which accepts that spelling.
    const struct {
        std::string strHex;
        bool fScriptHash;
        bool fPublicKey;
        bool fPublicKeyHash;
    } cases[] = {
        {"a914" + strHash + "87", true, false, false},
        {"a914" + strHash + "8700", false, false, false},
        {"a913" + strHash.substr(2) + "0087", false, false, false},
        {"21" + strKey + "ac", false, true, false},
        {"21" + strKey + "ad", false, false, false},
        {"76a914" + strHash + "88ac", false, false, true},
        {"76a94c14" + strHash + "88ac", false, false, false},
        {"76a914" + strHash + "88ad", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        const CScript script = ScriptFromHex(c.strHex);
        EXPECT_EQ(script.IsPayToScriptHash(), c.fScriptHash) << c.strHex;
        EXPECT_EQ(script.IsPayToPublicKey(), c.fPublicKey) << c.strHex;
        EXPECT_EQ(script.IsPayToPublicKeyHash(), c.fPublicKeyHash) << c.strHex;
    }
}

TEST(ScriptTest, PushOnlyAndCanonicalPushes)
{
    const std::string str76(76 * 2, 'a');
    const std::string str255(255 * 2, 'b');
    // The two answers are independent. 61 is no push but breaks no push rule, while 0105 is a push
    // that should have been 55. A length form is canonical only if no shorter one fits: 4c is
    // right for 76 bytes and wrong for 75, and 4e is wrong for 256. A truncated push fails both.
    const struct {
        std::string strHex;
        bool fPushOnly;
        bool fCanonical;
    } cases[] = {
        {"", true, true},
        {"00 4f 50 51 60", true, true},
        {"0105", true, false}, // a number opcode would do
        {"0100", true, false},
        {"0181", true, true}, // -1 as data passes here
        {"0111", true, true},
        {"4c01aa", true, false},
        {"4c4c" + str76, true, true},
        {"4c4b" + str76.substr(2), true, false},
        {"4dff00" + str255, true, false},
        {"4e00010000" + str255 + "bb", true, false},
        {"61", false, true},
        {"0101 ac", false, false},
        {"02aa", false, false}, // truncated
    };
    for (const auto& c : cases) {
        const CScript script = ScriptFromHex(c.strHex);
        EXPECT_EQ(script.IsPushOnly(), c.fPushOnly) << c.strHex;
        EXPECT_EQ(script.HasCanonicalPushes(), c.fCanonical) << c.strHex;
    }

    const CScript nullData = ScriptFromHex("6a 01aa");
    EXPECT_FALSE(nullData.IsPushOnly());
    // The iterator must stand at the start of an operation; here it skips OP_RETURN, so only what
    // follows is judged.
    EXPECT_TRUE(nullData.IsPushOnly(nullData.begin() + 1));
}

TEST(ScriptTest, SignatureOperationCount)
{
    // A multisig check counts as 20 unless the accurate mode finds one of OP_1 to OP_16 just
    // before it, so 60 af is 16 or 20. OP_0 does not qualify, which keeps 00ae at 20 in both
    // modes. ac ad ae is 1 + 1 + 20 = 22. In 4c ac the second byte is a length, not an opcode,
    // hence 0.
    const struct {
        std::string strHex;
        unsigned int nAccurate;
        unsigned int nInexact;
    } cases[] = {
        {"51ae", 1, 20},          {"00ae", 20, 20},     {"ac ad ae", 22, 22},
        {"60 af", 16, 20},        {"52 76 ae", 20, 20}, // the number must come right before
        {"63 ac 67 ac 68", 2, 2},                       // both branches count
        {"ac 4c", 1, 1},                                // counting stops at a truncated push
        {"4c ac", 0, 0},          {"02 acac", 0, 0},    // inside data
    };
    for (const auto& c : cases) {
        const CScript script = ScriptFromHex(c.strHex);
        EXPECT_EQ(script.GetSigOpCount(true), c.nAccurate) << c.strHex;
        EXPECT_EQ(script.GetSigOpCount(false), c.nInexact) << c.strHex;
    }
}

TEST(ScriptTest, ScriptHashOutputsCountTheRedeemScript)
{
    // The zero hash does not belong to the redeem script below. Counting looks only at the form of
    // the output and does not compare hashes.
    const CScript p2sh = ScriptFromHex("a914" + std::string(40, '0') + "87");
    const CScript redeem = ScriptFromHex("52 21" + std::string(66, '2') + " 21" + std::string(66, '3') + " 52 ae");
    CScript scriptSig;
    // The redeem script has to be the last push, as one piece of data. Its 52 right before ae
    // makes the count 2; the inexact count would be 20.
    scriptSig << OP_0 << std::vector<unsigned char>(72, 0x30)
              << std::vector<unsigned char>(redeem.begin(), redeem.end());

    EXPECT_EQ(p2sh.GetSigOpCount(scriptSig), 2u);
    EXPECT_EQ(p2sh.GetSigOpCount(CScript()), 0u);
    EXPECT_EQ(p2sh.GetSigOpCount(CScript(scriptSig) << OP_1), 0u) << "a number leaves no redeem script";
    EXPECT_EQ(p2sh.GetSigOpCount(CScript(scriptSig) << OP_NOP), 0u) << "not push-only";
    EXPECT_EQ(p2sh.GetSigOpCount(ScriptFromHex("02ae")), 0u) << "truncated";
    // An output of another form counts its own operations, and the checksig in the scriptSig adds
    // nothing.
    EXPECT_EQ(redeem.GetSigOpCount(ScriptFromHex("ac")), 2u) << "other outputs count themselves";
}

TEST(ScriptTest, FindAndDeleteMatchesOnlyAtOperationStarts)
{
    // Matching is by bytes, but starts only where an operation starts, so the ac inside 02 01ac
    // stays and the one after it goes. Matches in a row are all removed, and what remains is
    // joined without another search. An empty pattern deletes nothing.
    const struct {
        std::string strScript;
        std::string strPattern;
        int nFound;
        std::string strResult;
    } cases[] = {
        {"0102 0102 ac", "0102", 2, "ac"},  {"03 010203", "0102", 0, "03010203"}, // inside a push
        {"02 01ac ac", "ac", 1, "0201ac"},                                        // inside a push, then at an operation
        {"ac 02aa", "ac", 1, "02aa"},                                             // the unparsable tail is kept
        {"ac ac 51 ac", "acac", 1, "51ac"}, {"0102 ac", "", 0, "0102ac"},         {"", "ac", 0, ""},
        {"76 a9 76", "a976", 1, "76"}, // several operations form one pattern
    };
    for (const auto& c : cases) {
        CScript script = ScriptFromHex(c.strScript);
        EXPECT_EQ(script.FindAndDelete(ScriptFromHex(c.strPattern)), c.nFound) << c.strScript;
        EXPECT_EQ(Hex(script), c.strResult) << c.strScript;
    }
}

// Only a leading OP_RETURN counts, so 516a is not reported although it would fail when run. The
// size limit is inclusive: SCRIPT_MAX_BYTES passes and one byte more does not.
TEST(ScriptTest, Unspendable)
{
    EXPECT_FALSE(CScript().IsUnspendable());
    EXPECT_TRUE(ScriptFromHex("6a").IsUnspendable());
    EXPECT_FALSE(ScriptFromHex("516a").IsUnspendable());
    EXPECT_FALSE(CScript(std::vector<unsigned char>(SCRIPT_MAX_BYTES, OP_NOP)).IsUnspendable());
    EXPECT_TRUE(CScript(std::vector<unsigned char>(SCRIPT_MAX_BYTES + 1, OP_NOP)).IsUnspendable());
}

TEST(ScriptTest, ClearGivesBackTheHeapBuffer)
{
    CScript script(std::vector<unsigned char>(28, OP_NOP));
    EXPECT_EQ(script.allocated_memory(), 0u);
    script << OP_NOP;
    // 28 bytes fit inside the object; the 29th moves them to the heap with half as much again in
    // reserve, 29 + 14 = 43. These numbers change with the inline size or the growth rule.
    EXPECT_EQ(script.allocated_memory(), 43u);
    // Unlike clear on a std::vector, this has to release the buffer as well as empty the script.
    script.clear();
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(script.allocated_memory(), 0u);
}

TEST(ScriptTest, SerializesAsLengthAndBytes)
{
    // Adding scripts joins their bytes with no push header, so the length is 30 + 1 = 31, or 1f,
    // and the stream holds 32 bytes with the length byte.
    const CScript script = CScript(Filled(30)) + ScriptFromHex("ac");
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << script;
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "1f" + Hex(script));
    EXPECT_EQ(ss.GetSerializeSize(script), 32u);
    CScript read;
    ss >> read;
    EXPECT_EQ(read, script);
}

} // namespace
