/*
 * Answers questions about the chain from global state guarded by cs_main. The download check tests
 * the tip under that lock until it first passes, then a one-way latch answers without it. The
 * other functions look up the block index or hand chainActive to overloads that take a chain.
 */
#include "node/chainstate.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "primitives/coins.h"
#include "util/arith_uint256.h"
#include "util/utiltime.h"

#include <atomic>
#include <cassert>

namespace {

// Set once, under cs_main; read without it as a fast path.
std::atomic<bool> latchToFalse{false};

bool StillCatchingUp() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (fImporting || fReindex) return true;
    const CBlockIndex* pindexTip = chainActive.Tip();
    // Must come first: the tests below read through the tip.
    if (pindexTip == nullptr) return true;
    if (pindexTip->nChainWork < UintToArith256(Params().GetConsensus().minChainWork)) return true;
    // The wall clock, not the adjusted time: peers must not be able to move a node out of catching up.
    return pindexTip->GetBlockTime() < GetTime() - nMaxTipAge;
}

} // namespace

bool IsInitialBlockDownload()
{
    if (latchToFalse.load(std::memory_order_relaxed)) return false;
    LOCK(cs_main);
    // Another thread may have set the latch while this one waited for the lock; without a second
    // look, a tip that has aged since could turn the answer back to true.
    if (latchToFalse.load(std::memory_order_relaxed)) return false;
    if (StillCatchingUp()) return true;
    latchToFalse.store(true, std::memory_order_relaxed);
    return false;
}

int GetSpendHeight(const CCoinsViewCache& inputs)
{
    LOCK(cs_main);
    const CBlockIndex* pindex = LookupBlockIndex(inputs.GetBestBlock());
    assert(pindex != nullptr);
    return pindex->nHeight + 1;
}

CBlockIndex* FindForkInGlobalIndex(const CChain& chain, const CBlockLocator& locator)
{
    for (const uint256& hash : locator.vBlockHashes) {
        CBlockIndex* pindex = LookupBlockIndex(hash);
        if (pindex == nullptr) continue;
        if (chain.Contains(pindex)) return pindex;
        // With the tip at height 100, a known block at 105 whose ancestor at 100 is that tip gives
        // the tip.
        if (pindex->GetAncestor(chain.Height()) == chain.Tip()) return chain.Tip();
    }
    return chain.Genesis();
}

bool CheckFinalTx(const CTransaction& tx, int flags) { return CheckFinalTx(chainActive, tx, flags); }

bool TestLockPointValidity(const LockPoints* lp) { return TestLockPointValidity(chainActive, lp); }
