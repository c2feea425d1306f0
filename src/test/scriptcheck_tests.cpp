#include "scriptcheck.h"

#include "arith_uint256.h"
#include "coins.h"
#include "key_test_util.h"
#include "script/interpreter.h"
#include "script/sigcache.h"
#include "transaction.h"
#include "util.h"
#include "validation.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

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

} // namespace
