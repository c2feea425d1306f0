/*
 * Checks which transactions relay policy treats as standard, through IsStandardTx for the
 * transaction itself and AreInputsStandard for what it spends. Table cases take a fresh
 * StandardTx, change it and go through ExpectCases, which compares both the verdict and the
 * reason. Some cases break two rules at once to pin which one is reported. The fixture selects the
 * test network and restores the policy globals afterwards, so a test may change either. InputsTest
 * adds a coin cache where the output being spent is rewritten before each check.
 */
#include "policy/policy.h"

#include "consensus/chainparams.h"
#include "primitives/amount.h"
#include "primitives/coins.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/standard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> valtype;

// The default relay fee rate: a pay-to-key-hash output is dust below 3 x the fee for 182 bytes.
const CFeeRate RELAY_FEE(10000);
// 182 bytes at 10000 per 1,000 bytes cost 1820, and three times that is 5460.
const CAmount P2PKH_DUST_THRESHOLD = 5460;
// The fourth protocol switch on the test network; the instant itself is exempt.
const uint32_t V4_EXEMPT_TIME = 1667779200;

// A compressed-key shape; the templates look at sizes only.
valtype Key(unsigned char nFill)
{
    valtype vch(33, nFill);
    vch[0] = 0x02;
    return vch;
}

CScript PayToKeyHash()
{
    CScript script;
    script << OP_DUP << OP_HASH160 << valtype(20, 0x11) << OP_EQUALVERIFY << OP_CHECKSIG;
    return script;
}

CScript Multisig(int m, int n)
{
    CScript script;
    script << CScript::EncodeOP_N(m);
    for (int i = 0; i < n; i++)
        script << Key(static_cast<unsigned char>(i + 1));
    // The key count has to stand directly before OP_CHECKMULTISIG, because signature operation
    // counting reads it from there.
    script << CScript::EncodeOP_N(n) << OP_CHECKMULTISIG;
    return script;
}

// OP_RETURN followed by pushes, nSize bytes in all.
CScript NullData(size_t nSize)
{
    CScript script;
    script << OP_RETURN;
    // Three bytes are OP_RETURN and a two-byte push header, which fits data of 76 to 255 bytes:
    // 223 gives 1 + 2 + 220. Shorter data needs a one-byte header, so the loop below adds one
    // OP_1: 40 gives 1 + 1 + 37 + 1.
    if (nSize >= 3) script << valtype(nSize - 3, 0xaa);
    while (script.size() < nSize)
        script << OP_1;
    return script;
}

// nSize bytes of OP_1: push-only, of any length.
CScript NumberRun(size_t nSize) { return CScript() + CScript(valtype(nSize, OP_1)); }

// Version 1 at a time after the fourth switch: one input, one pay-to-key-hash output well above dust.
CMutableTransaction StandardTx()
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    // Past the switch, so a case can turn this into a standard version 2 transaction by changing
    // nVersion alone.
    mtx.nTime = V4_EXEMPT_TIME + 1000;
    mtx.vin.push_back(CTxIn(uint256S("01"), 0, NumberRun(72)));
    mtx.vout.push_back(CTxOut(ONE_COIN, PayToKeyHash()));
    return mtx;
}

unsigned int SizeOf(const CMutableTransaction& mtx) { return CTransaction(mtx).GetTotalSize(); }

// Adds inputs with long push-only scriptSigs until the transaction has exactly nTarget bytes.
void PadToSize(CMutableTransaction& mtx, unsigned int nTarget)
{
    const unsigned int nInputOverhead = 32 + 4 + 3 + 4; // outpoint, 3-byte script length, sequence
    // Each round adds 1043 bytes and the loop ends with at most 1693 to go. After at least one
    // round 651 or more remain, so the last script has 608 to 1650 bytes: long enough for the
    // 3-byte length counted above and within the scriptSig limit. The target must exceed the
    // current size, as the subtraction is unsigned, and the input count must stay below 253 to
    // keep its one-byte prefix.
    while (nTarget - SizeOf(mtx) > POLICY_MAX_SCRIPTSIG_BYTES + nInputOverhead)
        mtx.vin.push_back(CTxIn(uint256S("02"), mtx.vin.size(), NumberRun(1000)));
    mtx.vin.push_back(CTxIn(uint256S("03"), 0, NumberRun(nTarget - SizeOf(mtx) - nInputOverhead)));
    // A failed ASSERT leaves only this helper; the calling case still runs on.
    ASSERT_EQ(SizeOf(mtx), nTarget);
}

class PolicyTest : public testing::Test
{
protected:
    void SetUp() override { SelectParams("test"); }
    void TearDown() override
    {
        // These are process-wide settings, so a value left behind would change the outcome of
        // later tests.
        fIsBareMultisigStd = DEFAULT_PERMIT_BAREMULTISIG;
        fAcceptDatacarrier = DEFAULT_ACCEPT_DATACARRIER;
        nMaxDatacarrierBytes = MAX_OP_RETURN_RELAY;
        SelectParams("main");
    }
};

struct TxCase {
    const char* strName;
    // Applied to a fresh StandardTx, so cases do not build on one another.
    std::function<void(CMutableTransaction&)> change;
    std::string strReason; // empty for a standard transaction
};

void ExpectCases(const std::vector<TxCase>& vCases)
{
    for (const TxCase& test : vCases) {
        CMutableTransaction mtx = StandardTx();
        test.change(mtx);
        // A marker that must survive a standard result: it shows that IsStandardTx writes a reason
        // only when it refuses.
        std::string strReason = "untouched";
        const bool fStandard = IsStandardTx(CTransaction(mtx), strReason, RELAY_FEE);
        EXPECT_EQ(fStandard, test.strReason.empty()) << test.strName;
        EXPECT_EQ(strReason, fStandard ? "untouched" : test.strReason) << test.strName;
    }
}

TEST_F(PolicyTest, VersionsAndTheFourthSwitch)
{
    ExpectCases({
        {"version 1", [](CMutableTransaction&) {}, ""},
        {"version 2 after the switch", [](CMutableTransaction& m) { m.nVersion = 2; }, ""},
        {"version 2 at the exempt instant", [](CMutableTransaction& m) { m.nVersion = 2, m.nTime = V4_EXEMPT_TIME; },
         "version"},
        {"version 2 one second later", [](CMutableTransaction& m) { m.nVersion = 2, m.nTime = V4_EXEMPT_TIME + 1; },
         ""},
        {"version 2 at the adjusted time", [](CMutableTransaction& m) { m.nVersion = 2, m.nTime = 0; }, ""},
        {"version 0", [](CMutableTransaction& m) { m.nVersion = 0; }, "version"},
        {"version 3", [](CMutableTransaction& m) { m.nVersion = 3; }, "version"},
        {"version -1", [](CMutableTransaction& m) { m.nVersion = -1; }, "version"},
        {"version before size",
         [](CMutableTransaction& m) {
             // Breaks both the version and the size rule; the expected reason shows that the
             // version is checked first.
             m.nVersion = 3;
             PadToSize(m, 200000);
         },
         "version"},
    });
    // Before the switch (main network, until 2099) only version 1 is standard, also at the adjusted time.
    SelectParams("main");
    // The adjusted time used for nTime 0 is past the test network's switch but before this one, so
    // the case that passed above fails here.
    ExpectCases({
        {"main: version 1", [](CMutableTransaction&) {}, ""},
        {"main: version 2", [](CMutableTransaction& m) { m.nVersion = 2; }, "version"},
        {"main: version 2 without time", [](CMutableTransaction& m) { m.nVersion = 2, m.nTime = 0; }, "version"},
    });
}

TEST_F(PolicyTest, SizesOfTransactionAndScriptSig)
{
    ExpectCases({
        {"99,999 bytes", [](CMutableTransaction& m) { PadToSize(m, POLICY_MAX_TX_BYTES - 1); }, ""},
        {"100,000 bytes", [](CMutableTransaction& m) { PadToSize(m, POLICY_MAX_TX_BYTES); }, "tx-size"},
        // The same transaction without its time field.
        {"100,000 bytes as version 2",
         [](CMutableTransaction& m) {
             PadToSize(m, POLICY_MAX_TX_BYTES);
             // Changed after padding: dropping the 4-byte time leaves 99,996 bytes, under the
             // limit. Padding afterwards would fill the transaction up to 100,000 again.
             m.nVersion = 2;
         },
         ""},
        {"scriptSig of 1,650 bytes", [](CMutableTransaction& m) { m.vin[0].scriptSig = NumberRun(1650); }, ""},
        {"scriptSig of 1,651 bytes before a later non-push input",
         [](CMutableTransaction& m) {
             // The second input breaks a different rule, so the reason shows that the first
             // input's failure is the one reported.
             m.vin[0].scriptSig = NumberRun(1651);
             m.vin.push_back(CTxIn(uint256S("04"), 0, CScript() << OP_NOP));
         },
         "scriptsig-size"},
        {"scriptSig with an operation", [](CMutableTransaction& m) { m.vin[0].scriptSig << OP_NOP; },
         "scriptsig-not-pushonly"},
    });
}

TEST_F(PolicyTest, OutputRules)
{
    const auto SetOutput = [](CAmount nValue, CScript script) {
        // Captures by copy, because the returned function is stored in a TxCase and runs after
        // SetOutput has returned.
        return [=](CMutableTransaction& m) { m.vout[0] = CTxOut(nValue, script); };
    };
    // The same script as PayToKeyHash except for the push: 20 bytes need only a one-byte length
    // opcode, so OP_PUSHDATA1 is a longer encoding than necessary.
    valtype vchNonCanonical = {OP_DUP, OP_HASH160, OP_PUSHDATA1, 20};
    vchNonCanonical.insert(vchNonCanonical.end(), 20, 0x11);
    vchNonCanonical.insert(vchNonCanonical.end(), {OP_EQUALVERIFY, OP_CHECKSIG});
    const CScript nonCanonical(vchNonCanonical);

    ExpectCases({
        {"dust threshold", SetOutput(P2PKH_DUST_THRESHOLD, PayToKeyHash()), ""},
        {"below the dust threshold", SetOutput(P2PKH_DUST_THRESHOLD - 1, PayToKeyHash()), "dust"},
        {"nonstandard script", SetOutput(ONE_COIN, CScript() << OP_NOP), "scriptpubkey"},
        {"hash pushed with OP_PUSHDATA1", SetOutput(ONE_COIN, nonCanonical), "scriptpubkey-non-canonical-push"},
        {"bare 1-of-3", SetOutput(ONE_COIN, Multisig(1, 3)), ""},
        {"bare 1-of-4", SetOutput(ONE_COIN, Multisig(1, 4)), "scriptpubkey"},
        {"null data of 223 bytes", SetOutput(0, NullData(223)), ""},
        {"null data of 224 bytes", SetOutput(0, NullData(224)), "scriptpubkey"},
    });

    // Stays off for the rest of the test. An output of value 1 then breaks two rules, and dust is
    // the one reported.
    fIsBareMultisigStd = false;
    ExpectCases({
        {"1-of-3 not permitted", SetOutput(ONE_COIN, Multisig(1, 3)), "bare-multisig"},
        {"dust before bare multisig", SetOutput(1, Multisig(1, 3)), "dust"},
    });
    fAcceptDatacarrier = false;
    ExpectCases({{"null data not accepted", SetOutput(0, NullData(3)), "scriptpubkey"}});
}

TEST_F(PolicyTest, DataOutputsAreAtMostHalf)
{
    // (outputs, of which null data, standard)
    const struct {
        int nOutputs, nData;
        // A lone data output passes although it is more than half; beyond that, 2 of 4 passes and
        // 2 of 3 does not.
        bool fStandard;
    } cases[] = {{1, 1, true}, {3, 2, false}, {4, 2, true}, {5, 3, false}, {6, 3, true}};
    for (const auto& test : cases) {
        CMutableTransaction mtx = StandardTx();
        // The default payment output would otherwise be counted too and shift the proportion.
        mtx.vout.clear();
        for (int i = 0; i < test.nOutputs; i++)
            mtx.vout.push_back(i < test.nData ? CTxOut(0, NullData(40)) : CTxOut(ONE_COIN, PayToKeyHash()));
        std::string strReason;
        EXPECT_EQ(IsStandardTx(CTransaction(mtx), strReason, RELAY_FEE), test.fStandard)
            << test.nData << " of " << test.nOutputs;
        if (!test.fStandard) {
            EXPECT_EQ(strReason, "multi-op-return");
        }
    }
}

// Inputs spending outputs of one earlier transaction held in a cache over an empty view.
class InputsTest : public PolicyTest
{
protected:
    // Declared before the cache that points to it, so that it is also destroyed after it.
    CCoinsView viewEmpty;
    CCoinsViewCache view{&viewEmpty};
    const uint256 txidPrev = uint256S("0a");

    bool Spends(const CScript& scriptPubKey, const CScript& scriptSig)
    {
        {
            // The inner block ends the modifier's life before the view is read below.
            CCoinsModifier coins = view.ModifyCoins(txidPrev);
            // Replaces the outputs from an earlier call, so one test can spend many scripts under
            // the same txid.
            coins->vout.assign(1, CTxOut(ONE_COIN, scriptPubKey));
        }
        CMutableTransaction mtx = StandardTx();
        mtx.vin.assign(1, CTxIn(txidPrev, 0, scriptSig));
        return AreInputsStandard(CTransaction(mtx), view);
    }
};

CScript PayToScriptHash(const CScript& redeemScript)
{
    const CScriptID id(redeemScript);
    CScript script;
    script << OP_HASH160 << valtype(id.begin(), id.end()) << OP_EQUAL;
    return script;
}

// A scriptSig that pushes the redeem script last.
CScript PushesRedeemScript(const CScript& redeemScript)
{
    CScript scriptSig;
    // Pay-to-script-hash takes the last push as the redeem script. The OP_0 before it merely
    // occupies a place; no signature is needed, since the test only looks at how many signature
    // operations the script holds.
    scriptSig << OP_0 << valtype(redeemScript.begin(), redeemScript.end());
    return scriptSig;
}

TEST_F(InputsTest, RedeemScriptSignatureOperations)
{
    CScript checksigs15, checksigs16, multisigWithoutCount;
    for (int i = 0; i < 15; i++)
        checksigs15 << OP_CHECKSIG;
    checksigs16 = checksigs15;
    checksigs16 << OP_CHECKSIG;
    // OP_DROP separates the key pushes from OP_CHECKMULTISIG, so no number precedes it and the
    // maximum of 20 is counted, above the 15 allowed. Multisig(2, 2) has its OP_2 there and counts
    // 2.
    multisigWithoutCount << OP_1 << Key(1) << Key(2) << OP_DROP << OP_CHECKMULTISIG;

    const struct {
        const char* strName;
        CScript redeemScript;
        bool fStandard;
    } cases[] = {
        {"2-of-2 counts 2", Multisig(2, 2), true},
        {"15 signature checks", checksigs15, true},
        {"16 signature checks", checksigs16, false},
        {"multisig without a count before it counts 20", multisigWithoutCount, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Spends(PayToScriptHash(test.redeemScript), PushesRedeemScript(test.redeemScript)), test.fStandard)
            << test.strName;
    }
}

TEST_F(InputsTest, WhatIsSpentAndHow)
{
    const CScript redeemScript = Multisig(1, 1);
    // An empty scriptSig is enough here: signatures are not verified, only the kind of output
    // spent is judged.
    EXPECT_TRUE(Spends(PayToKeyHash(), CScript()));
    EXPECT_FALSE(Spends(CScript() << OP_NOP, CScript()));
    EXPECT_FALSE(Spends(PayToScriptHash(redeemScript), CScript())) << "nothing left on the stack";
    // OP_VERIFY needs a stack element and finds none, so running the scriptSig fails before a
    // redeem script can be taken.
    EXPECT_FALSE(Spends(PayToScriptHash(redeemScript), CScript() << OP_VERIFY)) << "evaluation fails";

    // A coinbase spends nothing that a view could hold.
    CMutableTransaction coinbase;
    // The null outpoint marks it as a coinbase. The view holds no coins for it, so a lookup could
    // not find a standard output.
    coinbase.vin.assign(1, CTxIn(COutPoint(), CScript() << OP_NOP));
    coinbase.vout.assign(1, CTxOut(ONE_COIN, PayToKeyHash()));
    EXPECT_TRUE(AreInputsStandard(CTransaction(coinbase), view));
}

} // namespace
