// The memory pool: the unconfirmed transactions that admission accepted, each in one entry reachable by txid and
// in the orders that eviction, expiry and mining walk, with exact ancestor and descendant sums per entry.
// Every member is used under the pool's recursive lock cs, taken after cs_main and the wallet lock and before the
// block-file bookkeeping (cs_LastBlockFile).
#ifndef CORVANE_NODE_TXMEMPOOL_H
#define CORVANE_NODE_TXMEMPOOL_H

#include "crypto/common.h"
#include "node/mempoollock.h"
#include "node/txverify.h"
#include "primitives/amount.h"
#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The chain-state lock (node/validation.h), which the chain rules below need and the pool's lock comes after.
extern CCriticalSection cs_main;

class CAutoFile;
class CBlockIndex;
class CBlockPolicyEstimator;

// The package limits admission applies by default (counts include the transaction itself; sizes in 1,000 bytes).
static const unsigned int DEFAULT_ANCESTOR_LIMIT = 25;
static const unsigned int DEFAULT_ANCESTOR_SIZE_LIMIT = 101;
static const unsigned int DEFAULT_DESCENDANT_LIMIT = 25;
static const unsigned int DEFAULT_DESCENDANT_SIZE_LIMIT = 101;
// -checkmempool values above this run the check as rarely as this.
static const int64_t MAX_CHECKMEMPOOL_FREQUENCY = 1000000;

// Whether txid a orders before txid b byte by byte, as uint256's own comparison does, in four word comparisons
// instead of a library call: the pool's link and spend maps compare txids on every step of every lookup.
inline bool TxidBefore(const uint256& a, const uint256& b)
{
    for (int i = 0; i < 32; i += 8) {
        const uint64_t wa = ReadBE64(a.begin() + i), wb = ReadBE64(b.begin() + i);
        if (wa != wb) return wa < wb;
    }
    return false;
}

// A spent outpoint as the key of the pool's spend map: it refers to the outpoint inside the spending transaction,
// and keeps the leading eight bytes of the txid beside the reference, so that walking the map seldom has to reach
// into the transactions. Orders as the outpoints do: txid bytes, then output index.
class SpentOutPointRef
{
    const COutPoint* pOutPoint;
    uint64_t nTxidPrefix;

public:
    // Implicit, so that a lookup reads mapNextTx.find(&outpoint).
    SpentOutPointRef(const COutPoint* pOutPointIn)
        : pOutPoint(pOutPointIn), nTxidPrefix(ReadBE64(pOutPointIn->hash.begin()))
    {
    }

    const COutPoint* get() const { return pOutPoint; }
    const COutPoint* operator->() const { return pOutPoint; }
    const COutPoint& operator*() const { return *pOutPoint; }
    // The very outpoint, not merely an equal one.
    friend bool operator==(const SpentOutPointRef& a, const COutPoint* b) { return a.pOutPoint == b; }

    bool Before(const SpentOutPointRef& other) const
    {
        if (nTxidPrefix != other.nTxidPrefix) return nTxidPrefix < other.nTxidPrefix;
        if (pOutPoint->hash != other.pOutPoint->hash) return TxidBefore(pOutPoint->hash, other.pOutPoint->hash);
        return pOutPoint->n < other.pOutPoint->n;
    }
};

// One pool transaction with what admission learned of it and the sums over its in-pool ancestors and
// descendants. Inside the pool an entry changes only through the container's modify, so that every index sees it.
class CTxMemPoolEntry
{
private:
    std::shared_ptr<const CTransaction> sharedTx;
    // The transaction's txid, kept beside the entry: every index and link set compares by it.
    uint256 txid;
    // Input value minus output value, without any prioritisation.
    CAmount nBaseFee;
    uint64_t nTxSize;
    // The size priority divides by.
    uint64_t nModifiedSize;
    // Heap held by the transaction and its shared holder.
    uint64_t nMemoryUsage;
    int64_t nEntryTime;
    // Coin-age priority at the tip when the transaction entered.
    double dPriorityAtEntry;
    unsigned int nHeightAtEntry;
    // No input spent a pool transaction when the entry was made.
    bool fNoPoolInputsAtEntry;
    // Value of the inputs that were confirmed when the entry was made: what ages with every block.
    CAmount inChainInputValue;
    bool fSpendsCoinbase;
    int64_t nSigOpCount;
    // The prioritisation fee delta in force.
    CAmount nFeeDelta;
    LockPoints cachedLockPoints;

    // The entry and all its in-pool descendants.
    uint64_t nCountWithDescendants;
    uint64_t nSizeWithDescendants;
    CAmount nDescendantModFees;

    // The entry and all its in-pool ancestors.
    uint64_t nCountWithAncestors;
    uint64_t nSizeWithAncestors;
    CAmount nAncestorModFees;
    int64_t nSigOpCountWithAncestors;

    // Position in the pool's vTxidEntries. No index reads it, so the pool may write it in place.
    mutable size_t nTxidEntryIndex = 0;

public:
    CTxMemPoolEntry(const CTransaction& tx, const CAmount& nFee, int64_t nTime, double dEntryPriority,
                    unsigned int nEntryHeight, bool fPoolHasNoInputsOf, CAmount inChainInputValueIn,
                    bool fSpendsCoinbaseIn, int64_t nSigOpsCount, LockPoints lp);

    const CTransaction& GetTx() const { return *sharedTx; }
    const uint256& GetTxid() const { return txid; }
    std::shared_ptr<const CTransaction> GetSharedTx() const { return sharedTx; }
    // Coin-age priority at nCurrentHeight; never negative. Below the entry height (after a reorganisation) the
    // coins count as aged by nothing.
    double GetPriority(unsigned int nCurrentHeight) const;
    const CAmount& GetFee() const { return nBaseFee; }
    size_t GetTxSize() const { return nTxSize; }
    size_t GetModifiedSize() const { return nModifiedSize; }
    int64_t GetTime() const { return nEntryTime; }
    double GetPriorityAtEntry() const { return dPriorityAtEntry; }
    unsigned int GetHeight() const { return nHeightAtEntry; }
    bool WasClearAtEntry() const { return fNoPoolInputsAtEntry; }
    CAmount GetInChainInputValue() const { return inChainInputValue; }
    bool GetSpendsCoinbase() const { return fSpendsCoinbase; }
    int64_t GetSigOpCount() const { return nSigOpCount; }
    CAmount GetFeeDelta() const { return nFeeDelta; }
    CAmount GetModifiedFee() const { return nBaseFee + nFeeDelta; }
    size_t DynamicMemoryUsage() const { return nMemoryUsage; }
    const LockPoints& GetLockPoints() const { return cachedLockPoints; }

    uint64_t GetCountWithDescendants() const { return nCountWithDescendants; }
    uint64_t GetSizeWithDescendants() const { return nSizeWithDescendants; }
    CAmount GetModFeesWithDescendants() const { return nDescendantModFees; }
    uint64_t GetCountWithAncestors() const { return nCountWithAncestors; }
    uint64_t GetSizeWithAncestors() const { return nSizeWithAncestors; }
    CAmount GetModFeesWithAncestors() const { return nAncestorModFees; }
    int64_t GetSigOpCountWithAncestors() const { return nSigOpCountWithAncestors; }

    size_t GetTxidEntryIndex() const { return nTxidEntryIndex; }
    void SetTxidEntryIndex(size_t nIndex) const { nTxidEntryIndex = nIndex; }

    // Adds the change of the delta to both fee sums.
    void UpdateFeeDelta(CAmount nNewFeeDelta);
    void UpdateLockPoints(const LockPoints& lp) { cachedLockPoints = lp; }
    void UpdateDescendantState(int64_t modifySize, CAmount modifyFee, int64_t modifyCount);
    void UpdateAncestorState(int64_t modifySize, CAmount modifyFee, int64_t modifyCount, int modifySigOps);
};

// The modify functors: the only way an entry inside the pool changes.
struct update_descendant_state {
    int64_t modifySize;
    CAmount modifyFee;
    int64_t modifyCount;
    void operator()(CTxMemPoolEntry& e) const { e.UpdateDescendantState(modifySize, modifyFee, modifyCount); }
};

struct update_ancestor_state {
    int64_t modifySize;
    CAmount modifyFee;
    int64_t modifyCount;
    int modifySigOps;
    void operator()(CTxMemPoolEntry& e) const
    {
        e.UpdateAncestorState(modifySize, modifyFee, modifyCount, modifySigOps);
    }
};

struct update_fee_delta {
    CAmount feeDelta;
    void operator()(CTxMemPoolEntry& e) const { e.UpdateFeeDelta(feeDelta); }
};

struct update_lock_points {
    const LockPoints& lp;
    void operator()(CTxMemPoolEntry& e) const { e.UpdateLockPoints(lp); }
};

// The key of the txid index.
struct mempoolentry_txid {
    typedef uint256 result_type;
    const result_type& operator()(const CTxMemPoolEntry& entry) const { return entry.GetTxid(); }
};

// Lowest score first, where the score is the higher of the entry's own fee rate and that of its package with
// all descendants: what eviction removes first. Equal scores put the later entry first.
class CompareTxMemPoolEntryByDescendantScore
{
public:
    bool operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const;
    // The descendant package pays a higher rate than the entry alone.
    static bool UseDescendantScore(const CTxMemPoolEntry& a);
};

// Earliest entry time first; equal times in insertion order.
class CompareTxMemPoolEntryByEntryTime
{
public:
    bool operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const { return a.GetTime() < b.GetTime(); }
};

// Highest modified fee per byte first; equal rates put the larger txid first, so no two entries are equivalent.
class CompareTxMemPoolEntryByScore
{
public:
    bool operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const;
};

// Highest fee rate of the entry with all its ancestors first; equal rates put the smaller txid first.
class CompareTxMemPoolEntryByAncestorFee
{
public:
    bool operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const;
};

// Tags of the ordered indexes of CTxMemPool::mapTx.
struct descendant_score {
};
struct entry_time {
};
struct mining_score {
};
struct ancestor_score {
};

// What info and infoAll report of one entry.
struct TxMempoolInfo {
    // Empty when the txid is not in the pool.
    std::shared_ptr<const CTransaction> tx;
    int64_t nTime = 0;
    // Of the fee the transaction pays itself, without prioritisation.
    CFeeRate feeRate;
};

// The chain rules that the pool applies to its entries but that validation decides: finality and sequence locks
// after a reorganisation, and the input checks and coin updates of the consistency check. Validation installs
// one instance (CTxMemPool::SetChainRules) before the node uses the pool; tests install their own. The rules that read
// the active chain need cs_main.
class CMemPoolChainRules
{
public:
    virtual ~CMemPoolChainRules() = default;
    // Final for the next block of the active chain under the lock-time flags.
    virtual bool CheckFinalTx(const CTransaction& tx, int flags) const EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // The relative lock times are met for the next block; with fUseExisting false, lp is recomputed first.
    virtual bool CheckSequenceLocks(const CTransaction& tx, int flags, LockPoints* lp, bool fUseExisting) const
        EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // The cached lock points still hold on the active chain.
    virtual bool TestLockPointValidity(const LockPoints* lp) const EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // The inputs are available in view and their values, maturity and fee pass (scripts are not run).
    virtual bool CheckInputs(const CTransaction& tx, const CCoinsViewCache& view) const = 0;
    // Spends the inputs of tx in view and adds its outputs at nHeight.
    virtual void UpdateCoins(const CTransaction& tx, CCoinsViewCache& view, int nHeight) const = 0;
};

// The pool lock cs comes from CTxMemPoolLock.
class CTxMemPool : public CTxMemPoolLock
{
public:
    typedef boost::multi_index_container<
        CTxMemPoolEntry, boost::multi_index::indexed_by<
                             // 0: lookups by txid; walks over all entries run in its hash order
                             boost::multi_index::hashed_unique<mempoolentry_txid, SaltedTxidHasher>,
                             // 1: walked from its lowest end by the size limit
                             boost::multi_index::ordered_non_unique<boost::multi_index::tag<descendant_score>,
                                                                    boost::multi_index::identity<CTxMemPoolEntry>,
                                                                    CompareTxMemPoolEntryByDescendantScore>,
                             // 2: walked from its oldest end by expiry
                             boost::multi_index::ordered_non_unique<boost::multi_index::tag<entry_time>,
                                                                    boost::multi_index::identity<CTxMemPoolEntry>,
                                                                    CompareTxMemPoolEntryByEntryTime>,
                             // 3: the mining order
                             boost::multi_index::ordered_unique<boost::multi_index::tag<mining_score>,
                                                                boost::multi_index::identity<CTxMemPoolEntry>,
                                                                CompareTxMemPoolEntryByScore>,
                             // 4: the mining order of packages with their ancestors
                             boost::multi_index::ordered_non_unique<boost::multi_index::tag<ancestor_score>,
                                                                    boost::multi_index::identity<CTxMemPoolEntry>,
                                                                    CompareTxMemPoolEntryByAncestorFee>>>
        indexed_transaction_set;

    // The handle of one entry: valid while the entry is in the pool.
    typedef indexed_transaction_set::nth_index<0>::type::const_iterator txiter;

    // Orders handles by the txid bytes, ascending: every walk over a set of entries runs in this order.
    struct CompareIteratorByHash {
        bool operator()(const txiter& a, const txiter& b) const { return TxidBefore(a->GetTxid(), b->GetTxid()); }
    };
    typedef std::set<txiter, CompareIteratorByHash> setEntries;

    struct TxLinks {
        setEntries setParents;
        setEntries setChildren;
    };
    // The link map is searched but never walked, so it orders handles by where their entries live: a search then
    // reads no entry, which keeps adds to a large pool cheap.
    struct CompareIteratorByAddress {
        bool operator()(const txiter& a, const txiter& b) const
        {
            return std::less<const CTxMemPoolEntry*>()(&*a, &*b);
        }
    };
    typedef std::map<txiter, TxLinks, CompareIteratorByAddress> txlinksMap;

    // Keys refer to the outpoints inside the pool's own copies of the spending transactions and compare by value.
    struct CompareSpentOutPoint {
        bool operator()(const SpentOutPointRef& a, const SpentOutPointRef& b) const { return a.Before(b); }
    };
    typedef std::map<SpentOutPointRef, const CTransaction*, CompareSpentOutPoint> nextTxMap;

private:
    // Odds out of 2^32 that one call of check runs; 0: never.
    uint32_t nCheckOdds GUARDED_BY(cs) = 0;
    // +1 for every added and removed entry and every clear.
    unsigned int nTransactionsUpdated GUARDED_BY(cs) = 0;
    std::unique_ptr<CBlockPolicyEstimator> pFeeEstimator GUARDED_BY(cs);

    uint64_t totalTxSize GUARDED_BY(cs) = 0;
    // Memory of the entries' transactions and of every element of every link set.
    uint64_t cachedInnerUsage GUARDED_BY(cs) = 0;

    // The relay fee rate the pool was built with: added to evicted package rates and the floor of GetMinFee.
    const CFeeRate relayFeeFloor;
    // The rolling minimum fee; GetMinFee moves it on as time passes.
    mutable int64_t nLastFeeDecayTime GUARDED_BY(cs) = 0;
    mutable bool fBlockSinceFeeBump GUARDED_BY(cs) = false;
    mutable double dRollingMinFee GUARDED_BY(cs) = 0;

    // Borrowed from validation, which installs it once before the pool is used.
    const CMemPoolChainRules* pChainRules GUARDED_BY(cs) = nullptr;

public:
    indexed_transaction_set mapTx GUARDED_BY(cs);

private:
    txlinksMap mapLinks GUARDED_BY(cs);

public:
    // One record per input of every pool transaction.
    nextTxMap mapNextTx GUARDED_BY(cs);
    // txid -> (priority delta, fee delta), kept whether or not the txid is in the pool.
    std::map<uint256, std::pair<double, CAmount>> mapPrioritisation GUARDED_BY(cs);
    // Every entry once, in no particular order, for compact-block reconstruction; an entry's
    // GetTxidEntryIndex is its position.
    std::vector<std::pair<uint256, txiter>> vTxidEntries GUARDED_BY(cs);

    // Builds the fee estimator from the same rate. The pool is empty with one change counted.
    explicit CTxMemPool(const CFeeRate& relayFeeFloorIn);
    ~CTxMemPool();
    CTxMemPool(const CTxMemPool&) = delete;
    CTxMemPool& operator=(const CTxMemPool&) = delete;

    void SetChainRules(const CMemPoolChainRules* pRules);
    // Makes check run on about one call in nEvery (clamped to 0 ... MAX_CHECKMEMPOOL_FREQUENCY); 0 or less: never.
    void SetCheckFrequency(int64_t nEvery);
    uint32_t GetCheckOdds() const;

    // The sampled consistency check against the chain tip's coins; stops the program on any inconsistency.
    void check(const CCoinsViewCache* pcoins) const;

    // Inserts an entry whose txid is not in the pool yet, with its ancestor set computed on the current pool.
    bool addUnchecked(const uint256& hash, const CTxMemPoolEntry& entry, setEntries& setAncestors,
                      bool fCurrentEstimate = true);
    // The same, finding the ancestors itself without limits.
    bool addUnchecked(const uint256& hash, const CTxMemPoolEntry& entry, bool fCurrentEstimate = true);

    // The transaction (or, when absent, the pool spenders of its outputs) with all descendants.
    void removeRecursive(const CTransaction& tx, std::list<CTransaction>& removed);
    // What a reorganisation made non-final, lock-bound or prematurely spending a coinbase or coinstake.
    void removeForReorg(const CCoinsViewCache* pcoins, unsigned int nMemPoolHeight, int flags)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Other pool spenders of the inputs of tx, with their descendants.
    void removeConflicts(const CTransaction& tx, std::list<CTransaction>& removed);
    void removeForBlock(const std::vector<CTransaction>& vtx, unsigned int nBlockHeight,
                        std::list<CTransaction>& conflicts, bool fCurrentEstimate = true);
    // Removes the entries that entered strictly before nTime, with their descendants; returns how many.
    int Expire(int64_t nTime);
    // Evicts the lowest-scoring packages until DynamicMemoryUsage is at most nSizeLimit. With pvNoSpendsRemaining,
    // lists the txids the evicted transactions spent that are neither in the pool nor spent by it any more.
    void TrimToSize(size_t nSizeLimit, std::vector<uint256>* pvNoSpendsRemaining = nullptr);
    // The fee rate below which admission turns transactions away for a pool limited to nSizeLimit bytes.
    CFeeRate GetMinFee(size_t nSizeLimit) const;

    void clear();
    void _clear() EXCLUSIVE_LOCKS_REQUIRED(cs);

    // The estimates of the pool's fee and priority estimator. The smart forms try longer targets until one answers
    // (the last target tried goes to *pAnswerFoundAtTarget) and weigh the pool's minimum fee rate at -maxmempool.
    CFeeRate estimateFee(int nBlocks) const;
    CFeeRate estimateSmartFee(int nBlocks, int* pAnswerFoundAtTarget = nullptr) const;
    double estimatePriority(int nBlocks) const;
    double estimateSmartPriority(int nBlocks, int* pAnswerFoundAtTarget = nullptr) const;

    // The fee-estimates file, whole. Both log their failure and return false; a failed read leaves the
    // estimator as it was.
    bool WriteFeeEstimates(CAutoFile& fileout) const;
    bool ReadFeeEstimates(CAutoFile& filein);

    // Extra fee and priority that mining and eviction count for a txid, in the pool or not; deltas accumulate.
    void PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta,
                               const CAmount& nFeeDelta);
    void ApplyDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const;
    void ClearPrioritisation(const uint256& hash);

    bool exists(const uint256& hash) const;
    // Empty when absent.
    std::shared_ptr<const CTransaction> get(const uint256& hash) const;
    bool lookup(const uint256& hash, CTransaction& result) const;
    TxMempoolInfo info(const uint256& hash) const;
    // Parents before children.
    std::vector<TxMempoolInfo> infoAll() const;
    void queryHashes(std::vector<uint256>& vtxid) const;
    // Whether hasha goes before hashb in the order of queryHashes; an absent txid goes last.
    bool CompareDepthAndScore(const uint256& hasha, const uint256& hashb) const;
    bool HasNoInputsOf(const CTransaction& tx) const;
    // Marks spent in coins every output of hash that a pool transaction spends.
    void pruneSpent(const uint256& hash, CCoins& coins) const;
    // Not in the pool, or fewer than nChainLimit ancestors and descendants (each counting itself).
    bool TransactionWithinChainLimit(const uint256& txid, size_t nChainLimit) const;

    unsigned int GetTransactionsUpdated() const;
    void AddTransactionsUpdated(unsigned int n);
    unsigned long size() const;
    uint64_t GetTotalTxSize() const;
    // Estimated heap of the whole pool, in constant time.
    size_t DynamicMemoryUsage() const;

    // The ancestors of entry: from its inputs with fSearchForParents, else from the links of an entry already in
    // the pool. False, with the reason in errString, as soon as one of the limits would be passed.
    bool CalculateMemPoolAncestors(const CTxMemPoolEntry& entry, setEntries& setAncestors, uint64_t limitAncestorCount,
                                   uint64_t limitAncestorSize, uint64_t limitDescendantCount,
                                   uint64_t limitDescendantSize, std::string& errString,
                                   bool fSearchForParents = true) const EXCLUSIVE_LOCKS_REQUIRED(cs);
    // Adds it and all its in-pool descendants to setDescendants.
    void CalculateDescendants(txiter it, setEntries& setDescendants) const EXCLUSIVE_LOCKS_REQUIRED(cs);
    const setEntries& GetMemPoolParents(txiter entry) const EXCLUSIVE_LOCKS_REQUIRED(cs);
    const setEntries& GetMemPoolChildren(txiter entry) const EXCLUSIVE_LOCKS_REQUIRED(cs);
    // Parents before children; among equals, the mining order.
    std::vector<txiter> GetSortedDepthAndScore() const EXCLUSIVE_LOCKS_REQUIRED(cs);

    // Links the transactions of a disconnected block that came back into the pool (txids in block order) to their
    // in-pool children and brings the sums of both up to date.
    void UpdateTransactionsFromBlock(const std::vector<uint256>& vHashesToUpdate);
    // Removes a set of entries. With fUpdateDescendants the set leaves without its descendants (a confirmed
    // transaction); without, the set must already hold every descendant of its members.
    void RemoveStaged(setEntries& stage, bool fUpdateDescendants) EXCLUSIVE_LOCKS_REQUIRED(cs);

private:
    typedef std::map<txiter, setEntries, CompareIteratorByHash> cacheMap;

    void UpdateParent(txiter entry, txiter parent, bool add) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void UpdateChild(txiter entry, txiter child, bool add) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void UpdateChildrenForRemoval(txiter entry) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void UpdateAncestorsOf(bool add, txiter hash, const setEntries& setAncestors) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void UpdateEntryForAncestors(txiter it, const setEntries& setAncestors) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void UpdateForDescendants(txiter updateIt, cacheMap& cachedDescendants, const std::set<uint256>& setExclude)
        EXCLUSIVE_LOCKS_REQUIRED(cs);
    void UpdateForRemoveFromMempool(const setEntries& entriesToRemove, bool fUpdateDescendants)
        EXCLUSIVE_LOCKS_REQUIRED(cs);
    void removeUnchecked(txiter entry) EXCLUSIVE_LOCKS_REQUIRED(cs);
    void trackPackageRemoved(const CFeeRate& rate) EXCLUSIVE_LOCKS_REQUIRED(cs);
    // The entries spending outputs of txid, lowest output index first.
    nextTxMap::const_iterator FirstSpenderOf(const uint256& txid) const EXCLUSIVE_LOCKS_REQUIRED(cs);
    bool SpendsImmatureOutput(const CTransaction& tx, const CCoinsViewCache& coins, unsigned int nMemPoolHeight) const
        EXCLUSIVE_LOCKS_REQUIRED(cs);
    void CheckEntry(txiter it, const CCoinsViewCache& coins, uint64_t& nInnerUsage, bool& fWaitsOnParents) const
        EXCLUSIVE_LOCKS_REQUIRED(cs);
};

// A coin view that answers from the pool's transactions first, then from its base view. It holds no lock: each
// pool lookup takes the pool lock for itself, so a caller that needs a stable pool holds the lock across its calls.
class CCoinsViewMemPool : public CCoinsViewBacked
{
protected:
    const CTxMemPool& mempool;

public:
    CCoinsViewMemPool(CCoinsView* baseIn, const CTxMemPool& mempoolIn);
    // A pool transaction gives all its spendable outputs at POOL_COINS_HEIGHT; a base record only with an unspent one.
    bool GetCoins(const uint256& txid, CCoins& coins) const override;
    bool HaveCoins(const uint256& txid) const override;
};

#endif // CORVANE_NODE_TXMEMPOOL_H
