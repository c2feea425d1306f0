#include "node/scriptcheck.h"

#include "consensus/chainparams.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script/sigcache.h"
#include "test/key_test_util.h"
#include "test/validation_test_util.h"
#include "util/arith_uint256.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> valtype;

TEST(ScriptCheckThreadsTest, ParGivesAtMostSixteenThreads)
{
    struct Case {
        int64_t nPar;
        int nCores;
        int nThreads;
    };
    const Case cases[] = {
        {0, 8, 8},  {0, 1, 0},   {1, 8, 0},   {2, 1, 2},   {-2, 8, 6},  {-7, 8, 0},
        {-9, 8, 0}, {16, 4, 16}, {17, 4, 16}, {40, 4, 16}, {0, 64, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "-par=" << c.nPar << " on " << c.nCores << " cores");
        EXPECT_EQ(ScriptCheckThreadsFromPar(c.nPar, c.nCores), c.nThreads);
    }
}

// The workers join the connecting thread, which works through the queue itself.
TEST(ScriptCheckThreadsTest, WorkersStartedFromPar)
{
    const std::pair<const char*, size_t> cases[] = {{"40", 15}, {"1", 0}, {"2", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ForceSetArg("-par", c.first);
        boost::thread_group workers;
        StartScriptCheckThreads(workers);
        EXPECT_EQ(workers.size(), c.second);
        EXPECT_EQ(nScriptCheckThreads, c.second == 0 ? 0 : int(c.second) + 1);
        workers.interrupt_all();
        workers.join_all();
    }
    nScriptCheckThreads = 0;
    LOCK(cs_args);
    mapArgs.erase("-par");
    mapMultiArgs.erase("-par");
}

// Pay-to-key-hash spends signed by one fixed key.
class ScriptCheckTest : public ECCTest
{
protected:
    CKey key;
    CCoins coins;

    void SetUp() override
    {
        const unsigned char secret[32] = {7, 7, 7};
        key.AssignSecret(secret, secret + 32, true);
        const CKeyID id = key.GetPubKey().GetID();
        coins.vout.assign(2, CTxOut(5000, CScript() << OP_DUP << OP_HASH160 << valtype(id.begin(), id.end())
                                                    << OP_EQUALVERIFY << OP_CHECKSIG));
        coins.nVersion = 1;
    }

    // A spend of both outputs of transaction 1, each input signed; nHashType is the byte after each signature.
    CTransaction SignedSpend(unsigned char nHashType = SIGHASH_ALL)
    {
        CMutableTransaction mtx;
        for (uint32_t n = 0; n < 2; n++)
            mtx.vin.push_back(CTxIn(ArithToUint256(arith_uint256(1)), n));
        mtx.vout.push_back(CTxOut(9000, coins.vout[0].scriptPubKey));
        for (unsigned int i = 0; i < 2; i++) {
            const uint256 hash = SignatureHash(coins.vout[i].scriptPubKey, CTransaction(mtx), i, SIGHASH_ALL, 5000);
            valtype vchSig;
            EXPECT_TRUE(key.Sign(hash, vchSig));
            vchSig.push_back(nHashType);
            const CPubKey pubkey = key.GetPubKey();
            mtx.vin[i].scriptSig = CScript() << vchSig << valtype(pubkey.begin(), pubkey.end());
        }
        return CTransaction(mtx);
    }
};

TEST_F(ScriptCheckTest, CheckRunsTheInputsScripts)
{
    const CTransaction tx = SignedSpend();
    CScriptCheck check(coins, tx, 1, SCRIPT_FLAGS_STANDARD, false);
    EXPECT_EQ(check.GetScriptError(), SCRIPT_ERROR_UNKNOWN);
    EXPECT_TRUE(check());
    EXPECT_EQ(check.GetScriptError(), SCRIPT_ERROR_NONE);

    // An undefined hash type breaks the encoding rules before any signature is verified.
    const CTransaction txOddType = SignedSpend(0x21);
    CScriptCheck strict(coins, txOddType, 0, SCRIPT_FLAGS_STANDARD, false);
    EXPECT_FALSE(strict());
    EXPECT_EQ(strict.GetScriptError(), SCRIPT_ERROR_SIG_HASH_TYPE);
}

// Swapping hands over the whole check: the vector's element runs as the original would have.
TEST_F(ScriptCheckTest, SwapMovesTheCheck)
{
    const CTransaction tx = SignedSpend();
    CMutableTransaction mtxBad(tx);
    mtxBad.vout[0].nValue++;
    const CTransaction txBad(mtxBad);

    std::vector<CScriptCheck> vChecks;
    for (const CTransaction* ptx : {&tx, &txBad}) {
        CScriptCheck check(coins, *ptx, 0, SCRIPT_FLAGS_MANDATORY, false);
        vChecks.emplace_back();
        check.swap(vChecks.back());
        EXPECT_EQ(check.GetScriptError(), SCRIPT_ERROR_UNKNOWN);
    }
    EXPECT_TRUE(vChecks[0]());
    EXPECT_FALSE(vChecks[1]());
    EXPECT_EQ(vChecks[1].GetScriptError(), SCRIPT_ERROR_FALSE_RESULT);
}

// Checks of the memory pool store what verified, so that the block's checks find it; the others leave no trace.
TEST_F(ScriptCheckTest, CacheStoreFlagReachesTheSignatureCache)
{
    for (bool fStore : {false, true}) {
        SCOPED_TRACE(fStore);
        // A fresh signature each round: an entry stored by the first round would answer the second.
        CMutableTransaction mtx(SignedSpend());
        mtx.nLockTime = fStore ? 2 : 1;
        const uint256 hash = SignatureHash(coins.vout[0].scriptPubKey, CTransaction(mtx), 0, SIGHASH_ALL, 5000);
        valtype vchSig;
        ASSERT_TRUE(key.Sign(hash, vchSig));
        const CPubKey pubkey = key.GetPubKey();
        valtype vchSigWithType = vchSig;
        vchSigWithType.push_back(SIGHASH_ALL);
        mtx.vin[0].scriptSig = CScript() << vchSigWithType << valtype(pubkey.begin(), pubkey.end());
        const CTransaction tx(mtx);

        CScriptCheck check(coins, tx, 0, SCRIPT_FLAGS_STANDARD, fStore);
        EXPECT_TRUE(check());
        EXPECT_EQ(sigcache::Contains(sigcache::ComputeEntry(hash, pubkey, vchSig), false), fStore);
    }
}

// The signature with S replaced by its negation modulo the curve order, which verifies just as well. vchSig is DER
// with the hash-type byte.
valtype HighS(const valtype& vchSig)
{
    const size_t nLenR = vchSig[3];
    const size_t nPosS = 4 + nLenR + 2;
    const valtype vchS(vchSig.begin() + nPosS, vchSig.begin() + nPosS + vchSig[nPosS - 1]);
    const arith_uint256 order =
        UintToArith256(uint256S("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"));
    const arith_uint256 s = UintToArith256(uint256S(HexStr(vchS.begin(), vchS.end())));
    const uint256 negated = ArithToUint256(order - s);
    valtype vchHigh(negated.begin(), negated.end()); // little-endian
    std::reverse(vchHigh.begin(), vchHigh.end());
    vchHigh.insert(vchHigh.begin(), 0); // the top bit is set: DER needs a sign byte

    valtype vchOut(vchSig.begin(), vchSig.begin() + nPosS - 1);
    vchOut.push_back(static_cast<unsigned char>(vchHigh.size()));
    vchOut.insert(vchOut.end(), vchHigh.begin(), vchHigh.end());
    vchOut[1] = static_cast<unsigned char>(vchOut.size() - 2);
    vchOut.push_back(vchSig.back());
    return vchOut;
}

// The signature by OP_PUSHDATA1 where a direct push would do.
CScript NonMinimalPush(const valtype& vchSig, const valtype& vchPubKey)
{
    CScript script;
    script.push_back(OP_PUSHDATA1);
    script.push_back(static_cast<unsigned char>(vchSig.size()));
    script.insert(script.end(), vchSig.begin(), vchSig.end());
    return script << vchPubKey;
}

CScript HighSPush(const valtype& vchSig, const valtype& vchPubKey) { return CScript() << HighS(vchSig) << vchPubKey; }

// Spends checked against a coin view whose best block sits at height 10 of the node's block index.
class CheckInputsTest : public ScriptCheckTest
{
protected:
    CCoinsView empty;
    CCoinsViewCache view{&empty};

    void SetUp() override
    {
        ScriptCheckTest::SetUp();
        SelectParams("main");
        const uint256 hashBest = ArithToUint256(arith_uint256(0xbe57));
        {
            LOCK(cs_main);
            InsertBlockIndex(hashBest)->nHeight = 10;
        }
        view.SetBestBlock(hashBest);
        CCoinsModifier spent = view.ModifyCoins(ArithToUint256(arith_uint256(1)));
        *spent = coins;
        spent->nHeight = 5;
    }
    void TearDown() override
    {
        LOCK(cs_main);
        FreeBlockIndex();
    }

    // The signed spend with input 0's script rewritten by rewrite from its signature and key.
    CTransaction Rewritten(CScript (*rewrite)(const valtype& vchSig, const valtype& vchPubKey))
    {
        CMutableTransaction mtx(SignedSpend());
        CScript::const_iterator pc = mtx.vin[0].scriptSig.begin();
        opcodetype opcode;
        valtype vchSig, vchPubKey;
        EXPECT_TRUE(mtx.vin[0].scriptSig.GetOp(pc, opcode, vchSig));
        EXPECT_TRUE(mtx.vin[0].scriptSig.GetOp(pc, opcode, vchPubKey));
        mtx.vin[0].scriptSig = rewrite(vchSig, vchPubKey);
        return CTransaction(mtx);
    }
};

TEST_F(CheckInputsTest, ScriptFailuresAreTriedWithoutPolicyFlags)
{
    CMutableTransaction mtxAltered(SignedSpend());
    mtxAltered.vout[0].nValue--;
    struct Case {
        const char* pszName;
        CTransaction tx;
        unsigned int flags;
        CVerdict expected;
    };
    const Case cases[] = {
        {"signed spend", SignedSpend(), SCRIPT_FLAGS_STANDARD, {true, 0, 0, ""}},
        {"non-minimal push",
         Rewritten(NonMinimalPush),
         SCRIPT_FLAGS_STANDARD,
         {false, 0, REJECT_NONSTANDARD, "non-mandatory-script-verify-flag (Data push larger than necessary)"}},
        {"non-minimal push under consensus flags", Rewritten(NonMinimalPush), SCRIPT_FLAGS_MANDATORY, {true, 0, 0, ""}},
        {"high S",
         Rewritten(HighSPush),
         SCRIPT_FLAGS_STANDARD,
         {false, 100, REJECT_CONSENSUS_INVALID,
          "mandatory-script-verify-flag-failed (Non-canonical signature: S value is unnecessarily high)"}},
        // The reason names what the first run, with every flag, found.
        {"wrong signature",
         CTransaction(mtxAltered),
         SCRIPT_FLAGS_STANDARD,
         {false, 100, REJECT_CONSENSUS_INVALID,
          "mandatory-script-verify-flag-failed (Signature must be zero for failed CHECK(MULTI)SIG operation)"}},
        {"wrong signature under consensus flags",
         CTransaction(mtxAltered),
         SCRIPT_FLAGS_MANDATORY,
         {false, 100, REJECT_CONSENSUS_INVALID,
          "mandatory-script-verify-flag-failed (Script evaluated without error but finished with a false/empty top "
          "stack element)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CValidationState state;
        ExpectVerdict(CheckInputs(c.tx, state, view, true, c.flags, false), state, c.expected);
    }
}

// Block connection collects the checks and runs them later; a bad signature shows only then.
TEST_F(CheckInputsTest, DeferredAndSkippedScriptChecks)
{
    CMutableTransaction mtxAltered(SignedSpend());
    mtxAltered.vout[0].nValue--;
    const CTransaction tx(mtxAltered);
    CValidationState state;

    std::vector<CScriptCheck> vChecks;
    EXPECT_TRUE(CheckInputs(tx, state, view, true, SCRIPT_FLAGS_MANDATORY, false, &vChecks));
    ASSERT_EQ(vChecks.size(), 2U);
    EXPECT_FALSE(vChecks[0]());
    EXPECT_FALSE(vChecks[1]());

    std::vector<CScriptCheck> vNone;
    EXPECT_TRUE(CheckInputs(tx, state, view, false, SCRIPT_FLAGS_MANDATORY, false, &vNone));
    EXPECT_TRUE(vNone.empty());
    EXPECT_TRUE(CheckInputs(tx, state, view, false, SCRIPT_FLAGS_MANDATORY, false));
    EXPECT_TRUE(state.IsValid());
}

TEST_F(CheckInputsTest, RulesOfTheSpentOutputsComeFirst)
{
    CMutableTransaction mtx(SignedSpend());
    mtx.vin[1].prevout.hash = ArithToUint256(arith_uint256(2)); // not in the view
    CValidationState state;
    EXPECT_FALSE(CheckInputs(CTransaction(mtx), state, view, true, SCRIPT_FLAGS_STANDARD, false));
    EXPECT_EQ(state.GetDebugText(), "Inputs unavailable");

    // A coinbase spends nothing and passes before anything is looked up.
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vin[0].scriptSig = CScript() << OP_1 << OP_1;
    coinbase.vout.push_back(CTxOut(1, CScript() << OP_1));
    CCoinsViewCache viewEmpty(&empty);
    EXPECT_TRUE(CheckInputs(CTransaction(coinbase), state, viewEmpty, true, SCRIPT_FLAGS_STANDARD, false));
}

} // namespace
