/*
 * Joins the pool to the active chain in both directions. RegisterMempoolChainHooks hands the pool
 * an object of chain rules and hands the transaction lookup a function that asks the pool. The
 * rules pass each question on to the global function of the same name; the relative-lock question
 * reaches CheckSequenceLocks below, which lays the pool's outputs over the tip's coins.
 */
#include "node/mempoolchain.h"

#include "node/blockconnect.h"
#include "node/chainstate.h"
#include "node/scriptcheck.h"
#include "node/txlookup.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"

#include <memory>

namespace {

// The pool calls these under its own lock, from callers that hold cs_main, as the chain functions need.
class CActiveChainRules : public CMemPoolChainRules
{
public:
    bool CheckFinalTx(const CTransaction& tx, int flags) const EXCLUSIVE_LOCKS_REQUIRED(cs_main) override
    {
        // The leading :: picks the global function; without it the method would call itself.
        return ::CheckFinalTx(tx, flags);
    }

    bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp, bool fUseExisting) const
        EXCLUSIVE_LOCKS_REQUIRED(cs_main) override
    {
        return ::CheckSequenceLocks(tx, flags, lp, fUseExisting);
    }

    bool TestLockPointValidity(const LockPoints* lp) const EXCLUSIVE_LOCKS_REQUIRED(cs_main) override
    {
        return ::TestLockPointValidity(lp);
    }

    bool CheckInputs(const CTransaction& tx, const CCoinsViewCache& view) const override
    {
        // Only the verdict goes back to the pool; whatever this state records is dropped.
        CValidationState state;
        return ::CheckInputs(tx, state, view, false, 0, false);
    }

    void UpdateCoins(const CTransaction& tx, CCoinsViewCache& view, int nHeight) const override
    {
        ::UpdateCoins(tx, view, nHeight);
    }
};

// Stateless and constant: outlives every use the pool makes of it.
const CActiveChainRules activeChainRules;

std::shared_ptr<const CTransaction> LookupInMempool(const uint256& txid) { return mempool.get(txid); }

} // namespace

bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp, bool fUseExisting)
{
    // Held while the view reads the pool. The lock is recursive, so the pool may arrive here
    // through its rules with it already taken.
    LOCK(mempool.cs);
    CCoinsViewMemPool viewMemPool(pcoinsTip.get(), mempool);
    return CheckSequenceLocks(chainActive, viewMemPool, tx, flags, lp, fUseExisting);
}

void RegisterMempoolChainHooks()
{
    mempool.SetChainRules(&activeChainRules);
    SetMempoolTxLookup(&LookupInMempool);
}
