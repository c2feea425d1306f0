#include "script/sigcache.h"

#include "crypto/sha256.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/random.h"
#include "script/sighash.h"
#include "test/key_test_util.h"
#include "util/sync.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets -maxsigcachesize for one scope and forgets it afterwards.
class CScopedCacheSize
{
public:
    explicit CScopedCacheSize(const std::string& strMiB) { ForceSetArg("-maxsigcachesize", strMiB); }
    ~CScopedCacheSize()
    {
        LOCK(cs_args);
        mapArgs.erase("-maxsigcachesize");
        mapMultiArgs.erase("-maxsigcachesize");
    }
    CScopedCacheSize(const CScopedCacheSize&) = delete;
    CScopedCacheSize& operator=(const CScopedCacheSize&) = delete;
};

// A stand-in for the ECDSA check that answers as told and counts how often it was asked.
struct CFakeVerifier {
    std::atomic<int> nCalls{0};
    bool fResult = true;
    bool operator()()
    {
        nCalls++;
        return fResult;
    }
};

// Inputs of one signature check, fresh for every test so that tests sharing the process-wide cache never meet.
struct CCheck {
    uint256 sighash = GetRandHash();
    CPubKey pubkey;
    std::vector<unsigned char> vchSig;

    CCheck()
    {
        std::vector<unsigned char> vchKey(33, 0x02);
        GetRandBytes(vchKey.data() + 1, 32);
        pubkey = CPubKey(vchKey);
        vchSig.resize(70);
        GetRandBytes(vchSig.data(), vchSig.size());
    }
    bool Run(bool fStore, CFakeVerifier& verifier) const
    {
        return sigcache::CheckThroughCache(sighash, pubkey, vchSig, fStore, [&] { return verifier(); });
    }
    uint256 Entry() const { return sigcache::ComputeEntry(sighash, pubkey, vchSig); }
};

TEST(SigCacheTest, StoringChecksFillAndNonStoringChecksConsume)
{
    // Each step: the store flag, what the real check answers, whether it is asked, and the result.
    struct Step {
        bool fStore;
        bool fVerifies;
        int nCallsExpected;
        bool fResult;
    };
    const Step steps[] = {
        {true, false, 1, false},                         // a failure is not remembered...
        {false, false, 1, false}, {true, true, 1, true}, // ...a success with the flag is,
        {true, true, 0, true},                           // and a hit with the flag keeps it,
        {false, true, 0, true},                          // a hit without the flag consumes it,
        {false, true, 1, true},                          // so the next check verifies again,
        {false, true, 1, true},                          // and a success without the flag stores nothing.
    };
    const CCheck check;
    for (size_t i = 0; i < std::size(steps); i++) {
        CFakeVerifier verifier;
        verifier.fResult = steps[i].fVerifies;
        EXPECT_EQ(check.Run(steps[i].fStore, verifier), steps[i].fResult) << "step " << i;
        EXPECT_EQ(verifier.nCalls, steps[i].nCallsExpected) << "step " << i;
    }
}

TEST(SigCacheTest, EntryDependsOnHashKeyAndSignatureAndIsSalted)
{
    const CCheck check;
    EXPECT_EQ(check.Entry(), check.Entry());

    CCheck other = check;
    other.sighash = GetRandHash();
    EXPECT_NE(other.Entry(), check.Entry());
    other = check;
    other.vchSig.back() ^= 1;
    EXPECT_NE(other.Entry(), check.Entry());
    other = CCheck();
    other.sighash = check.sighash;
    other.vchSig = check.vchSig;
    EXPECT_NE(other.Entry(), check.Entry());

    // Without the process's secret the entry of a known signature cannot be computed.
    uint256 unsalted;
    CSHA256()
        .Write(check.sighash.begin(), 32)
        .Write(check.pubkey.begin(), check.pubkey.size())
        .Write(check.vchSig.data(), check.vchSig.size())
        .Finalize(unsalted.begin());
    EXPECT_NE(unsalted, check.Entry());
}

TEST(SigCacheTest, SizeZeroStoresNothing)
{
    for (const char* strSize : {"0", "-1"}) {
        const CScopedCacheSize size(strSize);
        const CCheck check;
        CFakeVerifier verifier;
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(check.Run(true, verifier));
        EXPECT_EQ(verifier.nCalls, 3) << "-maxsigcachesize=" << strSize;
        sigcache::Insert(check.Entry());
        EXPECT_FALSE(sigcache::Contains(check.Entry(), false)) << "-maxsigcachesize=" << strSize;
    }
}

TEST(SigCacheTest, EvictionKeepsTheEstimateWithinTheLimit)
{
    const CScopedCacheSize size("1");
    const size_t nLimit = 1048576;
    std::vector<uint256> vEntries;
    for (int i = 0; i < 40000; i++) {
        vEntries.push_back(GetRandHash());
        sigcache::Insert(vEntries.back());
        // Past the growth of the bucket array, an insertion exceeds the limit by its own entry at most.
        if (i >= 30000) {
            ASSERT_LE(sigcache::MemoryUsage(), nLimit + 64) << "insertion " << i;
        }
    }
    EXPECT_GT(sigcache::MemoryUsage(), nLimit / 2);

    size_t nOldKept = 0, nNewKept = 0;
    for (int i = 0; i < 1000; i++) {
        nOldKept += sigcache::Contains(vEntries[i], false);
        nNewKept += sigcache::Contains(vEntries[vEntries.size() - 1 - i], false);
    }
    EXPECT_LT(nOldKept, 500u);
    EXPECT_GT(nNewKept, 900u);
}

TEST(SigCacheTest, ConcurrentLookupsConsumersAndInserters)
{
    const int nThreads = 8, nPerThread = 300;
    std::vector<CCheck> vRead(nPerThread), vConsume(nThreads * nPerThread), vInsert(nThreads * nPerThread);
    for (const CCheck& check : vRead)
        sigcache::Insert(check.Entry());
    for (const CCheck& check : vConsume)
        sigcache::Insert(check.Entry());

    CFakeVerifier verifier;
    std::atomic<int> nWrong{0};
    std::vector<std::thread> vThreads;
    for (int t = 0; t < nThreads; t++) {
        vThreads.emplace_back([&, t] {
            for (int i = 0; i < nPerThread; i++) {
                const int n = t * nPerThread + i;
                if (!vRead[(i + t) % nPerThread].Run(true, verifier)) nWrong++;
                if (!vConsume[n].Run(false, verifier)) nWrong++;
                if (!vInsert[n].Run(true, verifier)) nWrong++;
            }
        });
    }
    for (std::thread& thread : vThreads)
        thread.join();

    EXPECT_EQ(nWrong, 0);
    // Only the checks that were not cached reached the real verifier.
    EXPECT_EQ(verifier.nCalls, nThreads * nPerThread);
    for (const CCheck& check : vRead)
        EXPECT_TRUE(sigcache::Contains(check.Entry(), false));
    for (const CCheck& check : vConsume)
        EXPECT_FALSE(sigcache::Contains(check.Entry(), false));
    for (const CCheck& check : vInsert)
        EXPECT_TRUE(sigcache::Contains(check.Entry(), false));
}

// The checker answers the interpreter's signature checks through the cache.
class SigCacheCheckerTest : public ECCTest
{
};

TEST_F(SigCacheCheckerTest, RealSignaturesEnterAndLeaveTheCache)
{
    CKey key;
    key.MakeNewKey(true);
    const CPubKey pubkey = key.GetPubKey();
    const std::vector<unsigned char> vchPubKey(pubkey.begin(), pubkey.end());
    CScript scriptCode;
    scriptCode << vchPubKey << OP_CHECKSIG;

    CMutableTransaction mtx;
    mtx.vin.push_back(CTxIn(GetRandHash(), 0));
    mtx.vout.push_back(CTxOut(1000, scriptCode));
    const CTransaction tx(mtx);
    const uint256 sighash = SignatureHash(scriptCode, tx, 0, SIGHASH_ALL, 0);
    std::vector<unsigned char> vchSig;
    ASSERT_TRUE(key.Sign(sighash, vchSig));
    const uint256 entry = sigcache::ComputeEntry(sighash, pubkey, vchSig);
    std::vector<unsigned char> vchSigWithType = vchSig;
    vchSigWithType.push_back(SIGHASH_ALL);

    const CachingTransactionSignatureChecker storing(&tx, 0, 0, true), consuming(&tx, 0, 0, false);
    EXPECT_TRUE(consuming.CheckSig(vchSigWithType, vchPubKey, scriptCode));
    EXPECT_FALSE(sigcache::Contains(entry, false));
    EXPECT_TRUE(storing.CheckSig(vchSigWithType, vchPubKey, scriptCode));
    EXPECT_TRUE(sigcache::Contains(entry, false));
    EXPECT_TRUE(consuming.CheckSig(vchSigWithType, vchPubKey, scriptCode));
    EXPECT_FALSE(sigcache::Contains(entry, false));

    // A signature that does not verify never enters.
    std::vector<unsigned char> vchBad = vchSigWithType;
    vchBad[10] ^= 1;
    EXPECT_FALSE(storing.CheckSig(vchBad, vchPubKey, scriptCode));
    vchBad.pop_back();
    EXPECT_FALSE(sigcache::Contains(sigcache::ComputeEntry(sighash, pubkey, vchBad), false));
}

} // namespace
