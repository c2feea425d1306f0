/*
 * Checks the standard output templates from both sides: scripts given as hex are classified and
 * turned into destinations, and scripts built from keys and destinations are compared with the hex
 * they should give. The tables hold rows just outside a template as well as matching ones, and a
 * failing row is named by its text or script. Output arguments often start with stale values, so a
 * row also shows what a call clears, sets or leaves alone. The datacarrier settings are
 * process-wide state, which the test that changes them puts back.
 */
#include "script/standard.h"

#include "util/util.h"
#include "util/utilstrencodings.h"

#include "test/args_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> valtype;

// The curve's generator, compressed and in full: valid keys without a key context.
const std::string strKeyC = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string strKeyU = "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
                            "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
// 33 bytes under the header of a full key: the right size for the templates, not a valid key.
const std::string strKeyBad = "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string strHash = "00112233445566778899aabbccddeeff00112233";

CScript ScriptFromHex(const std::string& strHex)
{
    // The bytes need a name because both iterators must come from one vector; two calls to
    // ParseHex would give iterators into different temporaries.
    const valtype vch = ParseHex(strHex);
    return CScript(vch.begin(), vch.end());
}

std::string HexOf(const CScript& script) { return HexStr(script.begin(), script.end()); }

std::vector<std::string> HexOf(const std::vector<valtype>& v)
{
    std::vector<std::string> vHex;
    for (const valtype& vch : v)
        vHex.push_back(HexStr(vch.begin(), vch.end()));
    return vHex;
}

// A null-data script of exactly nSize bytes: OP_RETURN and one push of filler.
CScript NullData(size_t nSize)
{
    // The header length is found from nSize alone. For 223 bytes, 221 is too long for a direct
    // push and 220 fits one length byte, so the header takes 2 and the filler 220: 1 + 2 + 220 =
    // 223. nSize must be at least 2, since the subtractions are unsigned; 2 itself gives an empty
    // push.
    const size_t nHeader = nSize - 2 < OP_PUSHDATA1 ? 1 : nSize - 3 <= 0xff ? 2 : 3;
    return CScript() << OP_RETURN << valtype(nSize - 1 - nHeader, 0x42);
}

// Result and type are separate because they can disagree: a multisig with impossible counts keeps
// TX_TYPE_MULTISIG and its solutions while Solver returns false.
struct SolverCase {
    const char* pszName;
    std::string strScript;
    txnouttype type;
    bool fResult;
    std::vector<std::string> vSolutions;
};

} // namespace

// How strict the match is depends on the template. Keys and key hashes may be pushed through
// OP_PUSHDATA1, but a script hash must have the exact byte form. A multisig count must be a number
// opcode: 51 is accepted, while 0101, the same value as data, makes the script nonstandard. The
// header of a key is not checked, so strKeyBad passes here and fails only when a destination is
// wanted.
TEST(ScriptStandardTest, SolverClassifiesTemplatesAndNearMisses)
{
    const std::string strPush33 = "21" + strKeyC, strPush65 = "41" + strKeyU;
    // Multisig solutions are the required count, the keys in script order and the key count, so
    // 2-of-2 gives 02, two keys, 02. A zero count is the single byte 00, not an empty element.
    const SolverCase cases[] = {
        {"empty", "", TX_TYPE_NONSTANDARD, false, {}},
        {"op_return alone", "6a", TX_TYPE_NULLDATA, true, {}},
        {"op_return, pushes and numbers", "6a00516004deadbeef4c01ff", TX_TYPE_NULLDATA, true, {}},
        {"op_return then a non-push", "6a61", TX_TYPE_NONSTANDARD, false, {}},
        {"op_return then a truncated push", "6a4c05ff", TX_TYPE_NONSTANDARD, false, {}},
        {"script hash", "a914" + strHash + "87", TX_TYPE_SCRIPTHASH, true, {strHash}},
        {"script hash and one byte more", "a914" + strHash + "8700", TX_TYPE_NONSTANDARD, false, {}},
        {"script hash through pushdata1", "a94c14" + strHash + "87", TX_TYPE_NONSTANDARD, false, {}},
        {"key hash", "76a914" + strHash + "88ac", TX_TYPE_PUBKEYHASH, true, {strHash}},
        {"key hash through pushdata1", "76a94c14" + strHash + "88ac", TX_TYPE_PUBKEYHASH, true, {strHash}},
        {"key hash of 19 bytes", "76a913" + strHash.substr(2) + "88ac", TX_TYPE_NONSTANDARD, false, {}},
        {"key hash without checksig", "76a914" + strHash + "88", TX_TYPE_NONSTANDARD, false, {}},
        {"key hash with checksigverify", "76a914" + strHash + "88ad", TX_TYPE_NONSTANDARD, false, {}},
        {"key hash with hash256", "76aa14" + strHash + "88ac", TX_TYPE_NONSTANDARD, false, {}},
        {"compressed key", strPush33 + "ac", TX_TYPE_PUBKEY, true, {strKeyC}},
        {"full key", strPush65 + "ac", TX_TYPE_PUBKEY, true, {strKeyU}},
        {"key with a wrong header", "21" + strKeyBad + "ac", TX_TYPE_PUBKEY, true, {strKeyBad}},
        {"key through pushdata1", "4c21" + strKeyC + "ac", TX_TYPE_PUBKEY, true, {strKeyC}},
        {"key of 32 bytes", "20" + strHash + strHash.substr(0, 24) + "ac", TX_TYPE_NONSTANDARD, false, {}},
        {"key of 66 bytes", "42" + strKeyU + "00ac", TX_TYPE_NONSTANDARD, false, {}},
        {"key, checksig and more", strPush33 + "ac61", TX_TYPE_NONSTANDARD, false, {}},
        {"key without checksig", strPush33, TX_TYPE_NONSTANDARD, false, {}},
        {"key with checksigverify", strPush33 + "ad", TX_TYPE_NONSTANDARD, false, {}},
        {"full-key header on a compressed key", "41" + strKeyC + "ac", TX_TYPE_NONSTANDARD, false, {}},
        {"placeholder bytes", "feac", TX_TYPE_NONSTANDARD, false, {}},
        {"1-of-1", "51" + strPush33 + "51ae", TX_TYPE_MULTISIG, true, {"01", strKeyC, "01"}},
        {"2-of-2 mixed key sizes",
         "52" + strPush33 + strPush65 + "52ae",
         TX_TYPE_MULTISIG,
         true,
         {"02", strKeyC, strKeyU, "02"}},
        {"keys through pushdata1", "514c21" + strKeyC + "51ae", TX_TYPE_MULTISIG, true, {"01", strKeyC, "01"}},
        {"0-of-1", "00" + strPush33 + "51ae", TX_TYPE_MULTISIG, false, {"00", strKeyC, "01"}},
        {"2-of-1", "52" + strPush33 + "51ae", TX_TYPE_MULTISIG, false, {"02", strKeyC, "01"}},
        {"n above the key count", "51" + strPush33 + "52ae", TX_TYPE_MULTISIG, false, {"01", strKeyC, "02"}},
        {"no keys", "5151ae", TX_TYPE_MULTISIG, false, {"01", "01"}},
        {"0-of-0", "0000ae", TX_TYPE_MULTISIG, false, {"00", "00"}},
        {"count as a data push", "0101" + strPush33 + "51ae", TX_TYPE_NONSTANDARD, false, {}},
        {"key of 32 bytes in the list",
         "5120" + strHash + strHash.substr(0, 24) + "51ae",
         TX_TYPE_NONSTANDARD,
         false,
         {}},
        {"without checkmultisig", "51" + strPush33 + "51", TX_TYPE_NONSTANDARD, false, {}},
        {"checkmultisigverify", "51" + strPush33 + "51af", TX_TYPE_NONSTANDARD, false, {}},
        {"truncated key push", "5121" + strKeyC.substr(0, 20), TX_TYPE_NONSTANDARD, false, {}},
    };
    for (const SolverCase& c : cases) {
        // Stale values go in, so a row that expects nonstandard and no solutions passes only if
        // Solver overwrites the type and empties the vector even when it fails.
        txnouttype type = TX_TYPE_NULLDATA;
        std::vector<valtype> vSolutions(3, valtype(1, 0x77));
        EXPECT_EQ(Solver(ScriptFromHex(c.strScript), type, vSolutions), c.fResult) << c.pszName;
        EXPECT_EQ(type, c.type) << c.pszName;
        EXPECT_EQ(HexOf(vSolutions), c.vSolutions) << c.pszName;
    }
}

TEST(ScriptStandardTest, MultisigUpToSixteenKeys)
{
    const CPubKey key(ParseHex(strKeyC));
    for (int n : {1, 3, 16}) {
        const CScript script = GetScriptForMultisig(n, std::vector<CPubKey>(n, key));
        txnouttype type;
        std::vector<valtype> vSolutions;
        EXPECT_TRUE(Solver(script, type, vSolutions)) << n;
        EXPECT_EQ(type, TX_TYPE_MULTISIG);
        // One solution for each key plus the two counts, so 18 for sixteen keys.
        EXPECT_EQ(vSolutions.size(), size_t(n) + 2);
    }
    // Seventeen keys cannot be counted by a number opcode; claiming sixteen does not fit them.
    CScript script17 = CScript() << OP_16;
    for (int i = 0; i < 17; i++)
        script17 << ParseHex(strKeyC);
    // The multisig shape still matches, so the type is set, but a count of 16 against 17 keys
    // makes Solver return false.
    script17 << OP_16 << OP_CHECKMULTISIG;
    txnouttype type;
    std::vector<valtype> vSolutions;
    EXPECT_FALSE(Solver(script17, type, vSolutions));
    EXPECT_EQ(type, TX_TYPE_MULTISIG);
}

TEST(ScriptStandardTest, NullDataHasNoSizeLimitOfItsOwn)
{
    // Size 2 is OP_RETURN with an empty push. The sizes above MAX_OP_RETURN_RELAY must pass too,
    // because Solver does not apply the relay limit.
    for (size_t nSize : {size_t(2), size_t(MAX_OP_RETURN_RELAY), size_t(MAX_OP_RETURN_RELAY) + 1, size_t(10000)}) {
        const CScript script = NullData(nSize);
        ASSERT_EQ(script.size(), nSize);
        txnouttype type;
        std::vector<valtype> vSolutions;
        EXPECT_TRUE(Solver(script, type, vSolutions)) << nSize;
        EXPECT_EQ(type, TX_TYPE_NULLDATA) << nSize;
    }
}

TEST(ScriptStandardTest, DatacarrierSettingsFollowTheirOptions)
{
    const CEmptyArgsScope args;
    // Checked before any option is read, so the defaults must still be in place; a test that
    // leaves other values behind fails here.
    EXPECT_TRUE(fAcceptDatacarrier);
    EXPECT_EQ(nMaxDatacarrierBytes, 223u);
    ReadDatacarrierArgs();
    EXPECT_TRUE(fAcceptDatacarrier);
    EXPECT_EQ(nMaxDatacarrierBytes, 223u);

    ForceSetArg("-datacarrier", "0");
    // One above the default, so the option can raise the limit, and it is read even though the
    // carrier is switched off.
    ForceSetArg("-datacarriersize", "224");
    ReadDatacarrierArgs();
    EXPECT_FALSE(fAcceptDatacarrier);
    EXPECT_EQ(nMaxDatacarrierBytes, 224u);

    // Sizes out of range are clamped, not wrapped.
    ForceSetArg("-datacarriersize", "-1");
    ReadDatacarrierArgs();
    EXPECT_EQ(nMaxDatacarrierBytes, 0u);
    // This is 2 to the power 32. Wrapped to 32 bits it would read as 0, and -1 as 4294967295, the
    // reverse of what the two cases expect.
    ForceSetArg("-datacarriersize", "4294967296");
    ReadDatacarrierArgs();
    EXPECT_EQ(nMaxDatacarrierBytes, 4294967295u);

    // The settings are globals that outlive the test. The checks above are EXPECT, which carries
    // on after a failure, so the defaults are restored then too.
    fAcceptDatacarrier = DEFAULT_ACCEPT_DATACARRIER;
    nMaxDatacarrierBytes = MAX_OP_RETURN_RELAY;
}

TEST(ScriptStandardTest, TypeTexts)
{
    // The index is the numeric value of the type, so moving an enumerator fails this test even
    // when its text is unchanged.
    const char* const names[] = {"nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig", "nulldata"};
    for (int t = 0; t <= 5; t++)
        EXPECT_STREQ(GetTxnOutputType(static_cast<txnouttype>(t)), names[t]);
    EXPECT_EQ(GetTxnOutputType(static_cast<txnouttype>(6)), nullptr);
    EXPECT_EQ(GetTxnOutputType(static_cast<txnouttype>(-1)), nullptr);
}

TEST(ScriptStandardTest, ExtractDestinationOfEachType)
{
    const CKeyID keyID = CPubKey(ParseHex(strKeyC)).GetID();
    const CKeyID hashID(uint160(ParseHex(strHash)));
    const CScriptID scriptID(uint160(ParseHex(strHash)));
    const CKeyID sentinel(uint160(valtype(20, 0xee)));
    struct Case {
        std::string strScript;
        bool fResult;
        CTxDestination dest;
    } cases[] = {
        {"21" + strKeyC + "ac", true, keyID},
        {"21" + strKeyBad + "ac", false, sentinel},
        {"76a914" + strHash + "88ac", true, hashID},
        {"a914" + strHash + "87", true, scriptID},
        {"5121" + strKeyC + "51ae", false, sentinel},
        {"6a0401020304", false, sentinel},
        {"", false, sentinel},
    };
    for (const Case& c : cases) {
        // Failure must leave dest as it was: the bare multisig, the null data and the key with a
        // wrong header expect the sentinel back.
        CTxDestination dest = sentinel;
        EXPECT_EQ(ExtractDestination(ScriptFromHex(c.strScript), dest), c.fResult) << c.strScript;
        EXPECT_TRUE(dest == c.dest) << c.strScript;
    }
}

TEST(ScriptStandardTest, ExtractDestinationsWithRequiredCount)
{
    // Both encodings stand for one curve point, but the ID is a hash of the bytes as given, so the
    // two differ.
    const CKeyID idC = CPubKey(ParseHex(strKeyC)).GetID(), idU = CPubKey(ParseHex(strKeyU)).GetID();
    // An invalid key in a multisig is skipped, so 1-of-2 with strKeyBad succeeds with one
    // destination. If no key is left the call fails, yet nRequired is already 1. A 0-of-1, which
    // Solver refuses, leaves nRequired at -1.
    struct Case {
        std::string strScript;
        bool fResult;
        txnouttype type;
        std::vector<CTxDestination> vDest;
        int nRequired;
    } cases[] = {
        {"5221" + strKeyC + "41" + strKeyU + "52ae", true, TX_TYPE_MULTISIG, {idC, idU}, 2},
        {"5121" + strKeyBad + "21" + strKeyC + "52ae", true, TX_TYPE_MULTISIG, {idC}, 1},
        {"5121" + strKeyBad + "51ae", false, TX_TYPE_MULTISIG, {}, 1},
        {"0021" + strKeyC + "51ae", false, TX_TYPE_MULTISIG, {}, -1},
        {"21" + strKeyC + "ac", true, TX_TYPE_PUBKEY, {idC}, 1},
        {"21" + strKeyBad + "ac", false, TX_TYPE_PUBKEY, {}, 1},
        {"6a", false, TX_TYPE_NULLDATA, {}, -1},
        {"61", false, TX_TYPE_NONSTANDARD, {}, -1},
    };
    for (const Case& c : cases) {
        // No row expects this type or the placeholder destination, so both must be replaced in
        // each call; nRequired keeps -1 where the call does not set it.
        txnouttype type = TX_TYPE_SCRIPTHASH;
        std::vector<CTxDestination> vDest(1, CNoDestination());
        int nRequired = -1;
        EXPECT_EQ(ExtractDestinations(ScriptFromHex(c.strScript), type, vDest, nRequired), c.fResult) << c.strScript;
        EXPECT_EQ(type, c.type) << c.strScript;
        EXPECT_TRUE(vDest == c.vDest) << c.strScript;
        EXPECT_EQ(nRequired, c.nRequired) << c.strScript;
    }
}

TEST(ScriptStandardTest, ScriptsBuiltFromDestinationsAndKeys)
{
    const uint160 hash(ParseHex(strHash));
    EXPECT_EQ(HexOf(GetScriptForDestination(CNoDestination())), "");
    EXPECT_EQ(HexOf(GetScriptForDestination(CKeyID(hash))), "76a914" + strHash + "88ac");
    EXPECT_EQ(HexOf(GetScriptForDestination(CScriptID(hash))), "a914" + strHash + "87");
    for (const CTxDestination& dest : {CTxDestination(CKeyID(hash)), CTxDestination(CScriptID(hash))}) {
        CTxDestination back;
        EXPECT_TRUE(ExtractDestination(GetScriptForDestination(dest), back));
        EXPECT_TRUE(back == dest);
    }

    EXPECT_EQ(HexOf(GetScriptForRawPubKey(CPubKey(ParseHex(strKeyC)))), "21" + strKeyC + "ac");
    EXPECT_EQ(HexOf(GetScriptForRawPubKey(CPubKey(ParseHex(strKeyU)))), "41" + strKeyU + "ac");
    // The builder does not check the key: an empty one becomes an empty push, 00.
    EXPECT_EQ(HexOf(GetScriptForRawPubKey(CPubKey())), "00ac");

    const CPubKey keyC(ParseHex(strKeyC)), keyU(ParseHex(strKeyU));
    EXPECT_EQ(HexOf(GetScriptForMultisig(2, {keyC, keyU, keyC})),
              "5221" + strKeyC + "41" + strKeyU + "21" + strKeyC + "53ae");
    // The counts are taken as given; it is Solver that refuses 0-of-0.
    EXPECT_EQ(HexOf(GetScriptForMultisig(0, {})), "0000ae");
}
