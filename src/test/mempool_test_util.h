// Builders of pool transactions and entries, and chain rules a test controls, for the memory-pool tests and
// benchmarks. Plain helpers without state of their own; any thread may use them.
#ifndef CORVANE_TEST_MEMPOOL_TEST_UTIL_H
#define CORVANE_TEST_MEMPOOL_TEST_UTIL_H

#include "node/txmempool.h"
#include "primitives/coins.h"
#include "primitives/hash.h"
#include "primitives/script.h"
#include "primitives/transaction.h"

#include <atomic>
#include <set>
#include <vector>

// An outpoint of a transaction nobody has seen: output 0 of a txid that is new on every call.
inline COutPoint FreshOutPoint()
{
    static std::atomic<uint64_t> nCounter{0};
    const uint64_t n = ++nCounter;
    return COutPoint(Hash(reinterpret_cast<const unsigned char*>(&n), reinterpret_cast<const unsigned char*>(&n + 1)),
                     0);
}

// Spends the outpoints into one anyone-can-spend output per amount.
inline CMutableTransaction SpendTx(const std::vector<COutPoint>& vPrevouts, const std::vector<CAmount>& vAmounts,
                                   int32_t nVersion = 2)
{
    CMutableTransaction mtx;
    mtx.nVersion = nVersion;
    mtx.nTime = nVersion < 2 ? 1500000000 : 0;
    for (const COutPoint& prevout : vPrevouts)
        mtx.vin.emplace_back(prevout, CScript() << OP_1);
    for (CAmount nAmount : vAmounts)
        mtx.vout.emplace_back(nAmount, CScript() << OP_1);
    return mtx;
}

// Grows the last output's script until the transaction's byte size is nSize (it must be smaller before).
inline void PadToSize(CMutableTransaction& mtx, unsigned int nSize)
{
    while (CTransaction(mtx).GetTotalSize() < nSize)
        mtx.vout.back().scriptPubKey << OP_NOP;
}

// The entry admission would make, with the values a test cares about settable in a chain.
struct TestEntry {
    CAmount nFee = 0;
    int64_t nTime = 0;
    double dPriority = 0;
    unsigned int nHeight = 1;
    bool fSpendsCoinbase = false;
    int64_t nSigOps = 1;
    CAmount inChainValue = 0;
    LockPoints lp;

    TestEntry& Fee(CAmount n) { return Set(nFee, n); }
    TestEntry& Time(int64_t n) { return Set(nTime, n); }
    TestEntry& Priority(double d) { return Set(dPriority, d); }
    TestEntry& Height(unsigned int n) { return Set(nHeight, n); }
    TestEntry& SpendsCoinbase(bool f) { return Set(fSpendsCoinbase, f); }
    TestEntry& SigOps(int64_t n) { return Set(nSigOps, n); }
    TestEntry& InChainValue(CAmount n) { return Set(inChainValue, n); }

    CTxMemPoolEntry FromTx(const CTransaction& tx) const
    {
        return CTxMemPoolEntry(tx, nFee, nTime, dPriority, nHeight, true, inChainValue, fSpendsCoinbase, nSigOps, lp);
    }

private:
    // Each setter above sets one value and hands the entry back, so that a test writes the ones it cares about in
    // a chain.
    template <typename T> TestEntry& Set(T& value, T newValue)
    {
        value = newValue;
        return *this;
    }
};

// Chain rules under the test's control: transactions it names are not final or lock-bound; inputs pass when they
// are available and pay for the outputs.
class TestChainRules : public CMemPoolChainRules
{
public:
    std::set<uint256> setNonFinal;
    std::set<uint256> setLocked;
    bool fLockPointsValid = true;
    // What a recomputation of the lock points gives.
    LockPoints lpRecomputed;

    bool CheckFinalTx(const CTransaction& tx, int flags) const override { return setNonFinal.count(tx.GetHash()) == 0; }
    bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp, bool fUseExisting) const override
    {
        if (!fUseExisting) *lp = lpRecomputed;
        return setLocked.count(tx.GetHash()) == 0;
    }
    bool TestLockPointValidity(const LockPoints* lp) const override { return fLockPointsValid; }
    bool CheckInputs(const CTransaction& tx, const CCoinsViewCache& view) const override
    {
        return view.HaveInputs(tx) && view.GetValueIn(tx) >= tx.GetValueOut();
    }
    void UpdateCoins(const CTransaction& tx, CCoinsViewCache& view, int nHeight) const override
    {
        for (const CTxIn& txin : tx.vin) {
            CCoinsModifier coins = view.ModifyCoins(txin.prevout.hash);
            coins->Spend(txin.prevout.n);
        }
        CCoinsModifier coins = view.ModifyNewCoins(tx.GetHash(), tx.IsCoinBase());
        *coins = CCoins(tx, nHeight);
    }
};

// Adds a confirmed record with one anyone-can-spend output to the view and returns that output.
inline COutPoint FundOutput(CCoinsViewCache& view, CAmount nValue, int nHeight = 1, bool fCoinBase = false,
                            bool fCoinStake = false)
{
    const COutPoint outpoint = FreshOutPoint();
    CCoinsModifier coins = view.ModifyNewCoins(outpoint.hash, fCoinBase);
    coins->fIsCoinBase = fCoinBase;
    coins->fIsCoinStake = fCoinStake;
    coins->nHeight = nHeight;
    coins->nVersion = 2;
    coins->vout.assign(1, CTxOut(nValue, CScript() << OP_1));
    return outpoint;
}

#endif // CORVANE_TEST_MEMPOOL_TEST_UTIL_H
