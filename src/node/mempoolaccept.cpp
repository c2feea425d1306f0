#include "node/mempoolaccept.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/chainstate.h"
#include "node/mempoollimits.h"
#include "node/pow.h"
#include "node/scriptcheck.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "policy/policy.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Every refusal of admission itself, defined once: peers receive the code and reason. Admission charges a score
// only for a coinbase or coinstake; the transaction and input rules it runs charge their own.
enum PoolRejection {
    REJ_DUST,
    REJ_COINBASE,
    REJ_COINSTAKE,
    REJ_PREMATURE_VERSION2,
    REJ_NON_FINAL,
    REJ_TIME_TOO_NEW,
    REJ_IN_MEMPOOL,
    REJ_MEMPOOL_CONFLICT,
    REJ_ALREADY_KNOWN,
    REJ_INPUTS_SPENT,
    REJ_NON_BIP68_FINAL,
    REJ_NONSTANDARD_INPUTS,
    REJ_FEE_BELOW_MINIMUM,
    REJ_TOO_MANY_SIGOPS,
    REJ_MIN_FEE_NOT_MET,
    REJ_INSUFFICIENT_PRIORITY,
    REJ_RATE_LIMITED,
    REJ_ABSURD_FEE,
    REJ_TOO_LONG_CHAIN,
    REJ_MEMPOOL_FULL,
};

struct CPoolRejectRule {
    int nScore;
    unsigned int nCode;
    const char* pszReason;
};

// Indexed by PoolRejection.
const CPoolRejectRule POOL_REJECT_RULES[] = {
    {0, REJECT_CONSENSUS_INVALID, "too many dust vouts"},
    {100, REJECT_CONSENSUS_INVALID, "coinbase"},
    {100, REJECT_CONSENSUS_INVALID, "coinstake"},
    {0, REJECT_NONSTANDARD, "premature-version2-tx"},
    {0, REJECT_NONSTANDARD, "non-final"},
    {0, REJECT_NONSTANDARD, "time-too-new"},
    {0, REJECT_KNOWN_ALREADY, "txn-already-in-mempool"},
    {0, REJECT_POOL_CONFLICT, "txn-mempool-conflict"},
    {0, REJECT_KNOWN_ALREADY, "txn-already-known"},
    {0, REJECT_DUPLICATE, "bad-txns-inputs-spent"},
    {0, REJECT_NONSTANDARD, "non-BIP68-final"},
    {0, REJECT_NONSTANDARD, "bad-txns-nonstandard-inputs"},
    {0, REJECT_FEE_TOO_LOW, "fee is below minimum"},
    {0, REJECT_NONSTANDARD, "bad-txns-too-many-sigops"},
    {0, REJECT_FEE_TOO_LOW, "mempool min fee not met"},
    {0, REJECT_FEE_TOO_LOW, "insufficient priority"},
    {0, REJECT_FEE_TOO_LOW, "rate limited free transaction"},
    {0, REJECT_FEE_ABSURD, "absurdly-high-fee"},
    {0, REJECT_NONSTANDARD, "too-long-mempool-chain"},
    {0, REJECT_FEE_TOO_LOW, "mempool full"},
};

bool Refuse(CValidationState& state, PoolRejection rejection, const std::string& strDebugText = "")
{
    const CPoolRejectRule& rule = POOL_REJECT_RULES[rejection];
    return state.Reject(rule.nScore, false, rule.nCode, rule.pszReason, false, strDebugText);
}

// Process lifetime, made on first use.
CFreeRelayLimiter& FreeRelayLimiter()
{
    static CFreeRelayLimiter limiter;
    return limiter;
}

// The time the rules judge tx at: its own, or the present for a transaction that carries none.
int64_t CheckTime(const CTransaction& tx)
{
    return (tx.nTime == 0 && tx.nVersion > 1) ? GetAdjustedTime() : int64_t(tx.nTime);
}

// The rules that need nothing but the transaction, the clock and the active tip.
bool CheckOnItsOwn(const CTransaction& tx, CValidationState& state, int64_t nTxTime) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const size_t nDust = std::count_if(tx.vout.begin(), tx.vout.end(),
                                       [](const CTxOut& txout) { return txout.nValue < DUST_OUTPUT_VALUE; });
    if (nDust > MAX_DUST_OUTPUTS) return Refuse(state, REJ_DUST);
    if (!CheckTransaction(tx, state)) return false;
    if (tx.IsCoinBase()) return Refuse(state, REJ_COINBASE);
    if (tx.IsCoinStake()) return Refuse(state, REJ_COINSTAKE);

    const Consensus::Params& params = Params().GetConsensus();
    if (fRequireStandard) {
        if (tx.nVersion > 1 && !params.IsProtocolV4(nTxTime)) return Refuse(state, REJ_PREMATURE_VERSION2);
        std::string strReason;
        if (!IsStandardTx(tx, strReason, ::minRelayTxFee)) return state.Reject(0, false, REJECT_NONSTANDARD, strReason);
    }
    if (!CheckFinalTx(tx, LOCKTIME_FLAGS_STANDARD)) return Refuse(state, REJ_NON_FINAL);
    if (nTxTime > FutureDrift(GetAdjustedTime(), chainActive.Height(), params)) return Refuse(state, REJ_TIME_TOO_NEW);
    return true;
}

// Pool transactions are never replaced: an output a pool transaction spends is taken.
bool SpendsSpentOutput(const CTxMemPool& pool, const CTransaction& tx)
{
    LOCK(pool.cs);
    return std::any_of(tx.vin.begin(), tx.vin.end(), [&pool](const CTxIn& txin) EXCLUSIVE_LOCKS_REQUIRED(pool.cs) {
        return pool.mapNextTx.count(&txin.prevout) != 0;
    });
}

// Brings every coin record tx spends into view, from the pool and the tip's coins, then cuts view loose onto
// emptyView so that the later steps work on what was fetched alone. Records that were not in pcoinsTip before are
// listed for uncaching. False without a verdict when an input is found nowhere.
bool LoadInputs(const CTxMemPool& pool, const CTransaction& tx, CValidationState& state, CCoinsViewCache& view,
                CCoinsView& emptyView, bool* pfMissingInputs, std::vector<uint256>& vHashTxnToUncache,
                CAmount& nValueIn, LockPoints& lp) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    LOCK(pool.cs);
    CCoinsViewMemPool viewMemPool(pcoinsTip.get(), pool);
    view.SetBackend(viewMemPool);

    const uint256& hash = tx.GetHash();
    const bool fHadTxInCache = pcoinsTip->HaveCoinsInCache(hash);
    if (view.HaveCoins(hash)) {
        if (!fHadTxInCache) vHashTxnToUncache.push_back(hash);
        return Refuse(state, REJ_ALREADY_KNOWN);
    }
    for (const CTxIn& txin : tx.vin) {
        if (!pcoinsTip->HaveCoinsInCache(txin.prevout.hash)) vHashTxnToUncache.push_back(txin.prevout.hash);
        if (!view.HaveCoins(txin.prevout.hash)) {
            if (pfMissingInputs != nullptr) *pfMissingInputs = true;
            return false;
        }
    }
    if (!view.HaveInputs(tx)) return Refuse(state, REJ_INPUTS_SPENT);

    // The script checks take the spend height from the view's best block: fetch it while the tip's coins are in
    // reach.
    view.GetBestBlock();
    nValueIn = view.GetValueIn(tx);
    view.SetBackend(emptyView);

    // The view now holds every input, pool outputs at the pool's height, as the pool's coin view would give them.
    if (!CheckSequenceLocks(chainActive, view, tx, LOCKTIME_FLAGS_STANDARD, &lp))
        return Refuse(state, REJ_NON_BIP68_FINAL);
    return true;
}

bool SpendsCoinbase(const CTransaction& tx, const CCoinsViewCache& view)
{
    return std::any_of(tx.vin.begin(), tx.vin.end(),
                       [&view](const CTxIn& txin) { return view.AccessCoins(txin.prevout.hash)->IsCoinBase(); });
}

// The fee rules past the minimum fee: the pool's rolling minimum, priority or the free-relay allowance for
// transactions paying less than the relay fee, and the caller's ceiling.
bool CheckFees(const CTxMemPool& pool, CValidationState& state, const CTxMemPoolEntry& entry, CAmount nModifiedFees,
               bool fLimitFree, CAmount nAbsurdFee) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const size_t nSize = entry.GetTxSize();
    const CAmount nFees = entry.GetFee();
    const CAmount nPoolMinFee = pool.GetMinFee(GetMempoolSizeLimit()).GetFee(nSize);
    if (nPoolMinFee > 0 && nModifiedFees < nPoolMinFee)
        return Refuse(state, REJ_MIN_FEE_NOT_MET, strprintf("%d < %d", nFees, nPoolMinFee));

    const bool fBelowRelayFee = nModifiedFees < ::minRelayTxFee.GetFee(nSize);
    if (GetBoolArg("-relaypriority") && fBelowRelayFee &&
        entry.GetPriority(chainActive.Height() + 1) <= FREE_TX_PRIORITY_THRESHOLD)
        return Refuse(state, REJ_INSUFFICIENT_PRIORITY);
    if (fLimitFree && fBelowRelayFee && !FreeRelayLimiter().Allow(nSize, GetTime(), GetFreeRelayLimit()))
        return Refuse(state, REJ_RATE_LIMITED);

    if (nAbsurdFee != 0 && nFees > nAbsurdFee)
        return Refuse(state, REJ_ABSURD_FEE, strprintf("%d > %d", nFees, nAbsurdFee));
    return true;
}

// Copies into view the coin record of every input of tx, from the pool or the tip's coins, as LoadInputs would
// see them, and drops again from pcoinsTip what the copy pulled into it. False when an input is found nowhere or
// the transaction is in the pool already.
bool CopyInputs(const CTxMemPool& pool, const CTransaction& tx, CCoinsViewCache& view, CCoinsView& emptyView)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    LOCK(pool.cs);
    if (pool.exists(tx.GetHash())) return false;
    CCoinsViewMemPool viewMemPool(pcoinsTip.get(), pool);
    view.SetBackend(viewMemPool);
    std::vector<uint256> vHashTxnToUncache;
    bool fAllFound = true;
    for (const CTxIn& txin : tx.vin) {
        if (!pcoinsTip->HaveCoinsInCache(txin.prevout.hash)) vHashTxnToUncache.push_back(txin.prevout.hash);
        const CCoins* coins = view.AccessCoins(txin.prevout.hash);
        if (coins == nullptr || !coins->IsAvailable(txin.prevout.n)) {
            fAllFound = false;
            break;
        }
    }
    view.SetBackend(emptyView);
    for (const uint256& hashTx : vHashTxnToUncache)
        pcoinsTip->Uncache(hashTx);
    return fAllFound;
}

} // namespace

void PreverifyInputScripts(const CTxMemPool& pool, const CTransaction& tx)
{
    if (tx.IsCoinBase() || tx.IsCoinStake()) return;
    CCoinsView emptyView;
    CCoinsViewCache view(&emptyView);
    {
        LOCK(cs_main);
        if (!CopyInputs(pool, tx, view, emptyView)) return;
    }
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        // The view is this thread's own now, and the check only reads it and the signature cache.
        CScriptCheck check(*view.AccessCoins(tx.vin[i].prevout.hash), tx, i, SCRIPT_FLAGS_STANDARD, true);
        if (!check()) return;
    }
}

bool CFreeRelayLimiter::Allow(unsigned int nSize, int64_t nNow, int64_t nLimit)
{
    LOCK(csFreeLimiter);
    dFreeCount *= std::pow(FREE_RELAY_DECAY, static_cast<double>(nNow - nLastTime));
    nLastTime = nNow;
    if (dFreeCount + nSize >= nLimit) return false;
    LogPrint("mempool", "Rate limit dFreeCount: %g => %g\n", dFreeCount, dFreeCount + nSize);
    dFreeCount += nSize;
    return true;
}

// One long sequence of checks in a fixed order, cheapest first: coin lookups before any script, scripts last.
bool AcceptToMemoryPoolWorker(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                              bool* pfMissingInputs, bool fOverrideMempoolLimit, const CAmount& nAbsurdFee,
                              std::vector<uint256>& vHashTxnToUncache)
{
    const uint256& hash = tx.GetHash();
    if (pfMissingInputs != nullptr) *pfMissingInputs = false;

    const int64_t nTxTime = CheckTime(tx);
    if (!CheckOnItsOwn(tx, state, nTxTime)) return false;
    if (pool.exists(hash)) return Refuse(state, REJ_IN_MEMPOOL);
    if (SpendsSpentOutput(pool, tx)) return Refuse(state, REJ_MEMPOOL_CONFLICT);

    CCoinsView emptyView;
    CCoinsViewCache view(&emptyView);
    CAmount nValueIn = 0;
    LockPoints lp;
    if (!LoadInputs(pool, tx, state, view, emptyView, pfMissingInputs, vHashTxnToUncache, nValueIn, lp)) return false;
    if (fRequireStandard && !AreInputsStandard(tx, view)) return Refuse(state, REJ_NONSTANDARD_INPUTS);

    const int64_t nSigOps = GetTransactionSigOpCount(tx, view, SCRIPT_FLAGS_STANDARD);
    // An output sum beyond the largest amount is refused here rather than thrown at the caller.
    CAmount nValueOut = 0;
    if (!CheckValueOut(tx, state, nValueOut)) return false;
    const CAmount nFees = nValueIn - nValueOut;
    // The consensus minimum, which prioritisation does not lift.
    if (Params().GetConsensus().IsProtocolV4(nTxTime) && nFees < GetMinFee(tx, static_cast<uint32_t>(nTxTime)))
        return Refuse(state, REJ_FEE_BELOW_MINIMUM);
    double dPriorityDelta = 0;
    CAmount nModifiedFees = nFees;
    pool.ApplyDeltas(hash, dPriorityDelta, nModifiedFees);

    CAmount inChainInputValue = 0;
    const double dPriority = view.GetPriority(tx, chainActive.Height(), inChainInputValue);
    const CTxMemPoolEntry entry(tx, nFees, GetTime(), dPriority, chainActive.Height(), pool.HasNoInputsOf(tx),
                                inChainInputValue, SpendsCoinbase(tx, view), nSigOps, lp);
    if (nSigOps > MAX_TX_SIGOPS_STANDARD) return Refuse(state, REJ_TOO_MANY_SIGOPS, strprintf("%d", nSigOps));
    if (!CheckFees(pool, state, entry, nModifiedFees, fLimitFree, nAbsurdFee)) return false;

    const bool fCurrentEstimate = !IsInitialBlockDownload();
    const CPackageLimits limits = GetPackageLimits();
    {
        // From the ancestor search to the add, so that the ancestors found are still the pool's.
        LOCK(pool.cs);
        CTxMemPool::setEntries setAncestors;
        std::string strError;
        if (!pool.CalculateMemPoolAncestors(entry, setAncestors, limits.nAncestorCount, limits.nAncestorSize,
                                            limits.nDescendantCount, limits.nDescendantSize, strError))
            return Refuse(state, REJ_TOO_LONG_CHAIN, strError);

        if (!CheckInputs(tx, state, view, true, SCRIPT_FLAGS_STANDARD, true)) return false;
        // Finds every signature in the cache the first run filled: a failure here is a fault of the flag sets.
        if (!CheckInputs(tx, state, view, true, SCRIPT_FLAGS_MANDATORY, true)) {
            return error("%s: BUG! PLEASE REPORT THIS! ConnectInputs failed against MANDATORY but not STANDARD flags "
                         "%s, %s",
                         __func__, hash.ToString(), FormatStateMessage(state));
        }

        pool.addUnchecked(hash, entry, setAncestors, fCurrentEstimate);
        if (!fOverrideMempoolLimit) {
            LimitMempoolSize(pool, GetMempoolSizeLimit(), GetMempoolExpiry());
            if (!pool.exists(hash)) return Refuse(state, REJ_MEMPOOL_FULL);
        }
    }
    SyncWithWallets(tx, nullptr, nullptr);
    return true;
}

bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                        bool* pfMissingInputs, bool fOverrideMempoolLimit, CAmount nAbsurdFee)
{
    std::vector<uint256> vHashTxToUncache;
    const bool fAccepted = AcceptToMemoryPoolWorker(pool, state, tx, fLimitFree, pfMissingInputs, fOverrideMempoolLimit,
                                                    nAbsurdFee, vHashTxToUncache);
    // A refused transaction must not leave its inputs filling the coin cache.
    if (!fAccepted) {
        for (const uint256& hashTx : vHashTxToUncache)
            pcoinsTip->Uncache(hashTx);
    }
    return fAccepted;
}

bool ReacceptToMemoryPool(CValidationState& state, const CTransaction& tx)
{
    return AcceptToMemoryPool(mempool, state, tx, false, nullptr, true, 0);
}

void LimitMempoolSize(CTxMemPool& pool, size_t nLimit, int64_t nAge)
{
    const int nExpired = pool.Expire(GetTime() - nAge);
    if (nExpired != 0) LogPrint("mempool", "Expired %i transactions from the memory pool\n", nExpired);

    std::vector<uint256> vNoSpendsRemaining;
    pool.TrimToSize(nLimit, &vNoSpendsRemaining);
    for (const uint256& removed : vNoSpendsRemaining)
        pcoinsTip->Uncache(removed);
}
