/*
 * Keeps the unconfirmed transactions and, for each, running totals of size, fee and count over its
 * in-pool ancestors and descendants. Admission inserts an entry, links it to its parents and adds
 * it to the totals around it; removal first takes it out of its relatives' links and totals and
 * then erases it. Eviction picks its victims by the descendant totals and raises a rolling minimum
 * fee, which decays once a block has arrived. mapTx, mapLinks, mapNextTx and vTxidEntries describe
 * the same set of transactions and must change together under cs, a lock that nested calls here
 * take again.
 */
#include "node/txmempool.h"

#include "consensus/chainparams.h"
#include "node/mempoollimits.h"
#include "policy/fees.h"
#include "primitives/random.h"
#include "primitives/streams.h"
#include "primitives/utilmoneystr.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/memusage.h"
#include "util/tinyformat.h"
#include "util/utiltime.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

// Stops the program like a failed assertion, naming the condition by the text given.
#define assert_text(cond, text) ((cond) ? static_cast<void>(0) : __assert_fail(text, __FILE__, __LINE__, __func__))

namespace {

const uint64_t NO_LIMIT = std::numeric_limits<uint64_t>::max();

// The rolling minimum fee halves in this many seconds while the pool is at least half full.
const double ROLLING_FEE_HALFLIFE = 60 * 60 * 12;
// GetMinFee decays the rolling minimum fee at most once in this many seconds.
const int64_t ROLLING_FEE_DECAY_INTERVAL = 10;
// The coin cache of the consistency check applies pool transactions at this height.
const int CHECK_COINS_HEIGHT = 1000000;

// What one pooled entry costs beyond its transaction: the container's node, which holds the entry and the links
// of the five indexes.
const size_t ENTRY_NODE_USAGE = memusage::MallocUsage(sizeof(CTxMemPoolEntry) + 15 * sizeof(void*));
// One element of a parent or child set.
const size_t LINK_USAGE = memusage::MallocUsage(sizeof(memusage::StlTreeNode<CTxMemPool::txiter>));

// Heap of the transaction object with its shared holder, its input and output vectors and the scripts that do not
// fit inside their objects.
size_t TransactionMemoryUsage(const CTransaction& tx)
{
    size_t nUsage = memusage::MakeSharedUsage<CTransaction>();
    nUsage += memusage::DynamicUsage(tx.vin) + memusage::DynamicUsage(tx.vout);
    for (const CTxIn& txin : tx.vin)
        nUsage += memusage::DynamicUsage(txin.scriptSig);
    for (const CTxOut& txout : tx.vout)
        nUsage += memusage::DynamicUsage(txout.scriptPubKey);
    return nUsage;
}

} // namespace

// A new entry counts itself alone: both totals start with its own size and fee and a count of one,
// and the fee delta is zero. Relatives and prioritisation are added afterwards by addUnchecked.
CTxMemPoolEntry::CTxMemPoolEntry(const CTransaction& tx, const CAmount& nFee, int64_t nTime, double dEntryPriority,
                                 unsigned int nEntryHeight, bool fPoolHasNoInputsOf, CAmount inChainInputValueIn,
                                 bool fSpendsCoinbaseIn, int64_t nSigOpsCount, LockPoints lp)
    : sharedTx(std::make_shared<const CTransaction>(tx)), txid(tx.GetHash()), nBaseFee(nFee),
      nTxSize(tx.GetTotalSize()), nModifiedSize(tx.CalculateModifiedSize(tx.GetTotalSize())),
      nMemoryUsage(TransactionMemoryUsage(tx)), nEntryTime(nTime), dPriorityAtEntry(dEntryPriority),
      nHeightAtEntry(nEntryHeight), fNoPoolInputsAtEntry(fPoolHasNoInputsOf), inChainInputValue(inChainInputValueIn),
      fSpendsCoinbase(fSpendsCoinbaseIn), nSigOpCount(nSigOpsCount), nFeeDelta(0), cachedLockPoints(lp),
      nCountWithDescendants(1), nSizeWithDescendants(nTxSize), nDescendantModFees(nBaseFee), nCountWithAncestors(1),
      nSizeWithAncestors(nTxSize), nAncestorModFees(nBaseFee), nSigOpCountWithAncestors(nSigOpCount)
{
    // The inputs are worth the outputs plus the fee, and the part of them already in the chain
    // cannot exceed that.
    const CAmount nValueIn = tx.GetValueOut() + nFee;
    assert(inChainInputValue <= nValueIn);
}

// Priority grows with each block by the in-chain input value over the modified size. An entry with
// priority 1000, value 5000 and modified size 250 stands at 1000 + 10 * 5000 / 250 = 1200 after
// ten blocks. A height below the entry height, possible after a reorganisation, counts as no
// ageing, because the unsigned subtraction would wrap.
double CTxMemPoolEntry::GetPriority(unsigned int nCurrentHeight) const
{
    const unsigned int nBlocksAged = nCurrentHeight > nHeightAtEntry ? nCurrentHeight - nHeightAtEntry : 0;
    const double dResult = dPriorityAtEntry + static_cast<double>(nBlocksAged) *
                                                  static_cast<double>(inChainInputValue) /
                                                  static_cast<double>(nModifiedSize);
    return dResult < 0 ? 0 : dResult;
}

// Takes the new total delta, not an increment, and shifts both fee totals by the difference: going
// from 100 to 250 adds 150. Passing the same value twice therefore changes nothing. Only this
// entry's totals move; the caller has to update its relatives.
void CTxMemPoolEntry::UpdateFeeDelta(CAmount nNewFeeDelta)
{
    nDescendantModFees += nNewFeeDelta - nFeeDelta;
    nAncestorModFees += nNewFeeDelta - nFeeDelta;
    nFeeDelta = nNewFeeDelta;
}

// The changes are signed, so the same call serves adding and removing. The entry counts itself, so
// size and count must stay above zero; the casts let the assertions catch a total that was taken
// below zero. Fees are not asserted, since a negative prioritisation can legitimately push them
// under zero.
void CTxMemPoolEntry::UpdateDescendantState(int64_t modifySize, CAmount modifyFee, int64_t modifyCount)
{
    nSizeWithDescendants += modifySize;
    assert(int64_t(nSizeWithDescendants) > 0);
    nDescendantModFees += modifyFee;
    nCountWithDescendants += modifyCount;
    assert(int64_t(nCountWithDescendants) > 0);
}

// Works like the descendant update, with signature operations as a further total. That one may be
// zero, because a transaction need not have any.
void CTxMemPoolEntry::UpdateAncestorState(int64_t modifySize, CAmount modifyFee, int64_t modifyCount, int modifySigOps)
{
    nSizeWithAncestors += modifySize;
    assert(int64_t(nSizeWithAncestors) > 0);
    nAncestorModFees += modifyFee;
    nCountWithAncestors += modifyCount;
    assert(int64_t(nCountWithAncestors) > 0);
    nSigOpCountWithAncestors += modifySigOps;
    assert(int(nSigOpCountWithAncestors) >= 0);
}

// Tells whether the entry with its descendants has a higher fee rate than the entry alone,
// cross-multiplying to avoid divisions. For a parent with fee 100 and size 200 whose child brings
// the totals to 1000 and 500, f1 is 100 * 500 = 50000 and f2 is 1000 * 200 = 200000, so the
// package rate is used.
bool CompareTxMemPoolEntryByDescendantScore::UseDescendantScore(const CTxMemPoolEntry& a)
{
    const double f1 = static_cast<double>(a.GetModifiedFee()) * static_cast<double>(a.GetSizeWithDescendants());
    const double f2 = static_cast<double>(a.GetModFeesWithDescendants()) * static_cast<double>(a.GetTxSize());
    return f2 > f1;
}

// Each side is scored by the better of its own rate and its package rate, so a cheap parent with a
// well-paying child is not the first to be evicted. The lowest score sorts first, which is why
// TrimToSize takes begin(), and among equal scores the newest entry goes first.
bool CompareTxMemPoolEntryByDescendantScore::operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const
{
    const bool fUseADescendants = UseDescendantScore(a);
    const bool fUseBDescendants = UseDescendantScore(b);
    const double aFees = static_cast<double>(fUseADescendants ? a.GetModFeesWithDescendants() : a.GetModifiedFee());
    const double aSize = static_cast<double>(fUseADescendants ? a.GetSizeWithDescendants() : a.GetTxSize());
    const double bFees = static_cast<double>(fUseBDescendants ? b.GetModFeesWithDescendants() : b.GetModifiedFee());
    const double bSize = static_cast<double>(fUseBDescendants ? b.GetSizeWithDescendants() : b.GetTxSize());
    const double f1 = aFees * bSize;
    const double f2 = aSize * bFees;
    // Strictly later: equal scores at equal times are equivalent, which keeps the ordering strict.
    if (f1 == f2) return a.GetTime() > b.GetTime();
    return f1 < f2;
}

// Highest modified fee rate first; equal rates fall back to the txid, the larger one first, so
// that the order does not depend on arrival.
bool CompareTxMemPoolEntryByScore::operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const
{
    const double f1 = static_cast<double>(a.GetModifiedFee()) * static_cast<double>(b.GetTxSize());
    const double f2 = static_cast<double>(b.GetModifiedFee()) * static_cast<double>(a.GetTxSize());
    if (f1 == f2) return b.GetTxid() < a.GetTxid();
    return f1 > f2;
}

// Highest fee rate of the entry together with its ancestors first. Equal rates are ordered by txid
// with the smaller first, the reverse of the tie rule in CompareTxMemPoolEntryByScore.
bool CompareTxMemPoolEntryByAncestorFee::operator()(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b) const
{
    const double f1 = static_cast<double>(a.GetModFeesWithAncestors()) * static_cast<double>(b.GetSizeWithAncestors());
    const double f2 = static_cast<double>(a.GetSizeWithAncestors()) * static_cast<double>(b.GetModFeesWithAncestors());
    if (f1 == f2) return a.GetTxid() < b.GetTxid();
    return f1 > f2;
}

// The estimator is made here and _clear does not touch it, so what it has learned survives
// emptying the pool.
CTxMemPool::CTxMemPool(const CFeeRate& relayFeeFloorIn) : relayFeeFloor(relayFeeFloorIn)
{
    LOCK(cs);
    _clear();
    pFeeEstimator = std::make_unique<CBlockPolicyEstimator>(relayFeeFloorIn);
}

CTxMemPool::~CTxMemPool() = default;

// The rules are kept as a plain pointer and not owned, so they must outlive their use by the pool.
// They have to be set before removeForReorg runs, and before check does any work, since both
// assert on them.
void CTxMemPool::SetChainRules(const CMemPoolChainRules* pRules)
{
    LOCK(cs);
    pChainRules = pRules;
}

void CTxMemPool::SetCheckFrequency(int64_t nEvery)
{
    LOCK(cs);
    nEvery = std::min(nEvery, MAX_CHECKMEMPOOL_FREQUENCY);
    // check runs when a random number falls below these odds. With nEvery at 100 the odds are
    // 4294967295 / 100 = 42949672, about one call in a hundred; zero or a negative value turns the
    // check off. The odds being nonzero also makes SpendsImmatureOutput assert on absent coins.
    nCheckOdds = nEvery <= 0 ? 0 : static_cast<uint32_t>(UINT32_MAX / static_cast<uint64_t>(nEvery));
}

uint32_t CTxMemPool::GetCheckOdds() const
{
    LOCK(cs);
    return nCheckOdds;
}

// ---- Links and sums ----

const CTxMemPool::setEntries& CTxMemPool::GetMemPoolParents(txiter entry) const
{
    // The reference returned points into mapLinks, so it is good only while the entry's links
    // exist, and a loop over it must not change that same set.
    assert(entry != mapTx.end());
    const txlinksMap::const_iterator it = mapLinks.find(entry);
    assert(it != mapLinks.end());
    return it->second.setParents;
}

const CTxMemPool::setEntries& CTxMemPool::GetMemPoolChildren(txiter entry) const
{
    assert(entry != mapTx.end());
    const txlinksMap::const_iterator it = mapLinks.find(entry);
    assert(it != mapLinks.end());
    return it->second.setChildren;
}

// Changes one side of a link only; the matching UpdateChild is the caller's job. The memory count
// moves only when the set really changed, so adding a link twice or erasing an absent one leaves
// cachedInnerUsage right.
void CTxMemPool::UpdateParent(txiter entry, txiter parent, bool add)
{
    setEntries& setParents = mapLinks[entry].setParents;
    if (add && setParents.insert(parent).second) {
        cachedInnerUsage += LINK_USAGE;
    } else if (!add && setParents.erase(parent) != 0) {
        cachedInnerUsage -= LINK_USAGE;
    }
}

void CTxMemPool::UpdateChild(txiter entry, txiter child, bool add)
{
    setEntries& setChildren = mapLinks[entry].setChildren;
    if (add && setChildren.insert(child).second) {
        cachedInnerUsage += LINK_USAGE;
    } else if (!add && setChildren.erase(child) != 0) {
        cachedInnerUsage -= LINK_USAGE;
    }
}

// Cuts the children's links up to the entry but leaves the entry's own child set alone, so the set
// can be walked here and is counted off later by removeUnchecked.
void CTxMemPool::UpdateChildrenForRemoval(txiter it)
{
    for (txiter child : GetMemPoolChildren(it))
        UpdateParent(child, it, false);
}

// Links the entry to, or unlinks it from, its direct parents and then changes the descendant
// totals of all ancestors given. The parent links of the entry must already be in place, because
// they say whose child sets to change.
void CTxMemPool::UpdateAncestorsOf(bool add, txiter it, const setEntries& setAncestors)
{
    // UpdateChild changes only the parents' child sets, so the parent set can be walked as it is.
    for (txiter parent : GetMemPoolParents(it))
        UpdateChild(parent, it, add);
    // The sign covers both directions: an entry of size 250 and fee 1000 changes each ancestor by
    // +250, +1000 and +1 when added, and by the same amounts negated when removed. The modified
    // fee is used, so any delta must be on the entry by then.
    const int64_t updateCount = add ? 1 : -1;
    const int64_t updateSize = updateCount * static_cast<int64_t>(it->GetTxSize());
    const CAmount updateFee = updateCount * it->GetModifiedFee();
    for (txiter ancestor : setAncestors)
        mapTx.modify(ancestor, update_descendant_state{updateSize, updateFee, updateCount});
}

// Adds the ancestors' sums on top of what the entry holds already, so it may run only once for an
// entry, while its totals still cover nothing but itself.
void CTxMemPool::UpdateEntryForAncestors(txiter it, const setEntries& setAncestors)
{
    int64_t updateSize = 0;
    CAmount updateFee = 0;
    int updateSigOps = 0;
    for (txiter ancestor : setAncestors) {
        updateSize += ancestor->GetTxSize();
        updateFee += ancestor->GetModifiedFee();
        updateSigOps += static_cast<int>(ancestor->GetSigOpCount());
    }
    mapTx.modify(it,
                 update_ancestor_state{updateSize, updateFee, static_cast<int64_t>(setAncestors.size()), updateSigOps});
}

// mapNextTx is ordered by outpoint, so the spenders of one transaction lie side by side, starting
// at output 0 or the first spent one after it. When nothing spends the transaction, the result is
// the end or another transaction's outpoint, so callers must compare the hash at each step.
CTxMemPool::nextTxMap::const_iterator CTxMemPool::FirstSpenderOf(const uint256& txid) const
{
    const COutPoint first(txid, 0);
    return mapNextTx.lower_bound(&first);
}

bool CTxMemPool::CalculateMemPoolAncestors(const CTxMemPoolEntry& entry, setEntries& setAncestors,
                                           uint64_t limitAncestorCount, uint64_t limitAncestorSize,
                                           uint64_t limitDescendantCount, uint64_t limitDescendantSize,
                                           std::string& errString, bool fSearchForParents) const
{
    // A worklist: parents holds ancestors found but not yet visited, setAncestors those visited.
    // An ancestor reached by two paths is visited once. On failure setAncestors holds just the
    // part walked so far and must not be used as the full set.
    setEntries parents;
    const CTransaction& tx = entry.GetTx();
    if (fSearchForParents) {
        for (const CTxIn& txin : tx.vin) {
            const txiter parent = mapTx.find(txin.prevout.hash);
            if (parent == mapTx.end()) continue;
            parents.insert(parent);
            if (parents.size() + 1 > limitAncestorCount) {
                errString = strprintf("too many unconfirmed parents [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    } else {
        // Starting from the stored links needs the entry to be in the pool already, while the
        // search by inputs also works for a candidate.
        parents = GetMemPoolParents(mapTx.find(tx.GetHash()));
    }

    uint64_t nTotalSizeWithAncestors = entry.GetTxSize();
    while (!parents.empty()) {
        const txiter stage = *parents.begin();
        setAncestors.insert(stage);
        parents.erase(parents.begin());
        nTotalSizeWithAncestors += stage->GetTxSize();

        // The entry would become a descendant of every ancestor, so each must have room for it: an
        // ancestor whose descendant total is 100000 takes an entry of 1000 only under a limit of
        // at least 101000. An entry already in the pool is part of these totals and would be
        // counted twice; the calls here for such entries pass NO_LIMIT.
        if (stage->GetSizeWithDescendants() + entry.GetTxSize() > limitDescendantSize) {
            errString = strprintf("exceeds descendant size limit for tx %s [limit: %u]", stage->GetTxid().ToString(),
                                  limitDescendantSize);
            return false;
        }
        if (stage->GetCountWithDescendants() + 1 > limitDescendantCount) {
            errString = strprintf("too many descendants for tx %s [limit: %u]", stage->GetTxid().ToString(),
                                  limitDescendantCount);
            return false;
        }
        if (nTotalSizeWithAncestors > limitAncestorSize) {
            errString = strprintf("exceeds ancestor size limit [limit: %u]", limitAncestorSize);
            return false;
        }
        for (txiter grandparent : GetMemPoolParents(stage)) {
            if (setAncestors.count(grandparent) == 0) parents.insert(grandparent);
            // Visited and waiting ancestors are disjoint, so their sizes add up to the number
            // known so far, and the 1 is the entry itself. Under a limit of 25, the 25th ancestor
            // gives 26 and fails, before its own parents are looked at.
            if (parents.size() + setAncestors.size() + 1 > limitAncestorCount) {
                errString = strprintf("too many unconfirmed ancestors [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    }
    return true;
}

// Adds the entry itself and everything below it. Whatever setDescendants holds on entry is taken
// as already walked, so removeRecursive and Expire can pass one set through several calls without
// repeating shared branches. A set filled with entries whose descendants are absent would cut the
// walk short.
void CTxMemPool::CalculateDescendants(txiter entry, setEntries& setDescendants) const
{
    setEntries stage;
    if (setDescendants.count(entry) == 0) stage.insert(entry);
    while (!stage.empty()) {
        const txiter it = *stage.begin();
        setDescendants.insert(it);
        stage.erase(stage.begin());
        for (txiter child : GetMemPoolChildren(it)) {
            if (setDescendants.count(child) == 0) stage.insert(child);
        }
    }
}

// ---- Admission ----

bool CTxMemPool::addUnchecked(const uint256& hash, const CTxMemPoolEntry& entry, setEntries& setAncestors,
                              bool fCurrentEstimate)
{
    // No policy or validity is checked here. The transaction must not be in the pool yet, hash
    // must be its id, and setAncestors must be its full in-pool ancestor set as of now, so cs has
    // to be held from its calculation to this call.
    LOCK(cs);
    const txiter newit = mapTx.insert(entry).first;
    mapLinks.emplace(newit, TxLinks());

    // A transaction can be prioritised before it arrives. Its delta has to be applied before the
    // ancestors are updated below, because they are given the modified fee.
    const auto prioritised = mapPrioritisation.find(hash);
    if (prioritised != mapPrioritisation.end() && prioritised->second.second != 0)
        mapTx.modify(newit, update_fee_delta{prioritised->second.second});

    cachedInnerUsage += entry.DynamicMemoryUsage();

    // Both the keys and the values of mapNextTx are pointers into the pooled transaction, so the
    // transaction is taken from the inserted entry, and removeUnchecked drops these records before
    // the entry goes.
    const CTransaction& tx = newit->GetTx();
    for (const CTxIn& txin : tx.vin)
        mapNextTx.emplace(&txin.prevout, &tx);
    // Every in-pool parent is an ancestor: without ancestors there is nothing to link or sum.
    if (!setAncestors.empty()) {
        std::vector<uint256> vParentHashes;
        vParentHashes.reserve(tx.vin.size());
        for (const CTxIn& txin : tx.vin)
            vParentHashes.push_back(txin.prevout.hash);
        // Several inputs may spend the same parent; sorting and removing duplicates leaves one
        // lookup for each parent.
        std::sort(vParentHashes.begin(), vParentHashes.end());
        vParentHashes.erase(std::unique(vParentHashes.begin(), vParentHashes.end()), vParentHashes.end());
        for (const uint256& parentHash : vParentHashes) {
            const txiter parent = mapTx.find(parentHash);
            if (parent != mapTx.end()) UpdateParent(newit, parent, true);
        }
        // The parent links must be set first, because UpdateAncestorsOf reads them to find the
        // child sets it changes.
        UpdateAncestorsOf(true, newit, setAncestors);
        UpdateEntryForAncestors(newit, setAncestors);
    }

    nTransactionsUpdated++;
    totalTxSize += entry.GetTxSize();
    pFeeEstimator->processTransaction(entry, fCurrentEstimate);

    // Each entry remembers its position in this array, which lets removeUnchecked take it out
    // without a search.
    vTxidEntries.emplace_back(tx.GetHash(), newit);
    newit->SetTxidEntryIndex(vTxidEntries.size() - 1);
    return true;
}

// Finds the ancestors itself, with no limits, so the search cannot fail and its result is ignored.
// cs is held across both steps so that the ancestor set still fits the pool when it is used.
bool CTxMemPool::addUnchecked(const uint256& hash, const CTxMemPoolEntry& entry, bool fCurrentEstimate)
{
    LOCK(cs);
    setEntries setAncestors;
    std::string dummy;
    CalculateMemPoolAncestors(entry, setAncestors, NO_LIMIT, NO_LIMIT, NO_LIMIT, NO_LIMIT, dummy);
    return addUnchecked(hash, entry, setAncestors, fCurrentEstimate);
}

// Joins an entry that came back from a disconnected block to descendants that were in the pool
// before it. Those outside setExclude gain it in their ancestor totals, and it gains them in its
// descendant totals. Say A and B are from the block, B spends A, and pooled C spends B. B is
// handled first and exchanges totals with C; then A walks to B and C, skips B as excluded, and
// exchanges totals with C.
void CTxMemPool::UpdateForDescendants(txiter updateIt, cacheMap& cachedDescendants, const std::set<uint256>& setExclude)
{
    setEntries stage = GetMemPoolChildren(updateIt);
    setEntries setAllDescendants;
    while (!stage.empty()) {
        const txiter it = *stage.begin();
        setAllDescendants.insert(it);
        stage.erase(stage.begin());
        for (txiter child : GetMemPoolChildren(it)) {
            const cacheMap::const_iterator cached = cachedDescendants.find(child);
            if (cached != cachedDescendants.end()) {
                // Walked before: its descendants are known, and the child itself is one of the excluded.
                setAllDescendants.insert(cached->second.begin(), cached->second.end());
            } else if (setAllDescendants.count(child) == 0) {
                stage.insert(child);
            }
        }
    }

    int64_t modifySize = 0;
    CAmount modifyFee = 0;
    int64_t modifyCount = 0;
    // Transactions of the same block are skipped because admission already counted them against
    // each other. What remains is cached for the block's earlier transactions, so that they need
    // not walk this part again.
    for (txiter it : setAllDescendants) {
        if (setExclude.count(it->GetTxid()) != 0) continue;
        modifySize += it->GetTxSize();
        modifyFee += it->GetModifiedFee();
        modifyCount++;
        cachedDescendants[updateIt].insert(it);
        mapTx.modify(it, update_ancestor_state{static_cast<int64_t>(updateIt->GetTxSize()), updateIt->GetModifiedFee(),
                                               1, static_cast<int>(updateIt->GetSigOpCount())});
    }
    mapTx.modify(updateIt, update_descendant_state{modifySize, modifyFee, modifyCount});
}

// The hashes must be in block order, parents before children. addUnchecked links a new entry only
// upwards to its parents, so children that were already pooled when a block transaction returned
// are not linked to it until this runs.
void CTxMemPool::UpdateTransactionsFromBlock(const std::vector<uint256>& vHashesToUpdate)
{
    LOCK(cs);
    cacheMap mapDescendants;
    const std::set<uint256> setExclude(vHashesToUpdate.begin(), vHashesToUpdate.end());

    // Backwards, so that the block's own descendants of a transaction are done, and cached, before it.
    for (auto hashIt = vHashesToUpdate.rbegin(); hashIt != vHashesToUpdate.rend(); ++hashIt) {
        const uint256& hash = *hashIt;
        const txiter it = mapTx.find(hash);
        // Not every transaction of the block need have been taken back into the pool.
        if (it == mapTx.end()) continue;
        setEntries setChildren;
        for (auto next = FirstSpenderOf(hash); next != mapNextTx.end() && next->first->hash == hash; ++next) {
            const uint256& childHash = next->second->GetHash();
            const txiter childIter = mapTx.find(childHash);
            assert(childIter != mapTx.end());
            // A child spending several outputs shows up once for each of them but is linked once.
            // Children from the same block were linked when they were admitted.
            if (setChildren.insert(childIter).second && setExclude.count(childHash) == 0) {
                UpdateChild(it, childIter, true);
                UpdateParent(childIter, it, true);
            }
        }
        UpdateForDescendants(it, mapDescendants, setExclude);
    }
}

// ---- Removal ----

void CTxMemPool::removeUnchecked(txiter it)
{
    // Copied, because the estimator is told after the entry, and the id inside it, is gone.
    // Relatives must have been unlinked and their totals corrected before this call; nothing here
    // does that.
    const uint256 hash = it->GetTxid();
    for (const CTxIn& txin : it->GetTx().vin)
        mapNextTx.erase(&txin.prevout);

    if (vTxidEntries.size() > 1) {
        // The last element fills the gap and learns its new position, so removal takes constant
        // time but does not keep the order. Removing position 1 of five moves the element at 4 to
        // 1. If the removed entry is itself the last, it is copied onto itself and then dropped.
        const size_t nPos = it->GetTxidEntryIndex();
        vTxidEntries[nPos] = vTxidEntries.back();
        vTxidEntries[nPos].second->SetTxidEntryIndex(nPos);
        vTxidEntries.pop_back();
        // Gives memory back once less than half is in use: 49 elements in a capacity of 100
        // shrink, 50 do not.
        if (vTxidEntries.size() * 2 < vTxidEntries.capacity()) vTxidEntries.shrink_to_fit();
    } else {
        vTxidEntries.clear();
    }

    totalTxSize -= it->GetTxSize();
    cachedInnerUsage -= it->DynamicMemoryUsage();
    // The links still in the entry's own sets were counted one by one in UpdateParent and
    // UpdateChild, and leave the running total here.
    cachedInnerUsage -= memusage::DynamicUsage(GetMemPoolParents(it)) + memusage::DynamicUsage(GetMemPoolChildren(it));
    // This erase uses the iterator as its key, so it must come before the one that ends the
    // iterator's life.
    mapLinks.erase(it);
    mapTx.erase(it);
    nTransactionsUpdated++;
    pFeeEstimator->removeTx(hash);
}

// Corrects the relatives of the entries about to go, in an order that keeps each walk possible.
// Descendants are found through child links and so come first. The second loop takes entries out
// of their parents' child sets but walks only parent links. Those are cut in the last loop, once
// the ancestors of all entries have been found; cutting them earlier would hide ancestors of
// entries staged further on.
void CTxMemPool::UpdateForRemoveFromMempool(const setEntries& entriesToRemove, bool fUpdateDescendants)
{
    if (fUpdateDescendants) {
        // The descendants stay: each loses the removed entry from its ancestor sums.
        for (txiter removeIt : entriesToRemove) {
            setEntries setDescendants;
            CalculateDescendants(removeIt, setDescendants);
            setDescendants.erase(removeIt);
            const update_ancestor_state update{-static_cast<int64_t>(removeIt->GetTxSize()),
                                               -removeIt->GetModifiedFee(), -1,
                                               -static_cast<int>(removeIt->GetSigOpCount())};
            for (txiter descendant : setDescendants)
                mapTx.modify(descendant, update);
        }
    }
    // The links, not the inputs, say who the ancestors are: before a disconnected block's transactions are linked
    // again the two can differ.
    for (txiter removeIt : entriesToRemove) {
        setEntries setAncestors;
        std::string dummy;
        CalculateMemPoolAncestors(*removeIt, setAncestors, NO_LIMIT, NO_LIMIT, NO_LIMIT, NO_LIMIT, dummy, false);
        UpdateAncestorsOf(false, removeIt, setAncestors);
    }
    for (txiter removeIt : entriesToRemove)
        UpdateChildrenForRemoval(removeIt);
}

// With fUpdateDescendants false the stage must contain the descendants of each of its entries.
// Otherwise those left behind would keep totals that count an ancestor no longer there.
void CTxMemPool::RemoveStaged(setEntries& stage, bool fUpdateDescendants)
{
    UpdateForRemoveFromMempool(stage, fUpdateDescendants);
    for (txiter it : stage)
        removeUnchecked(it);
}

// Removes a transaction with everything that depends on it, and appends copies to removed without
// clearing that list. When the transaction is not pooled and nothing spends its outputs, nothing
// happens.
void CTxMemPool::removeRecursive(const CTransaction& origTx, std::list<CTransaction>& removed)
{
    LOCK(cs);
    setEntries txToRemove;
    const txiter origit = mapTx.find(origTx.GetHash());
    if (origit != mapTx.end()) {
        txToRemove.insert(origit);
    } else {
        // Gone itself (say, when its block was disconnected and it did not come back): its spenders must go.
        for (unsigned int i = 0; i < origTx.vout.size(); i++) {
            const COutPoint outpoint(origTx.GetHash(), i);
            const auto it = mapNextTx.find(&outpoint);
            if (it == mapNextTx.end()) continue;
            const txiter nextit = mapTx.find(it->second->GetHash());
            assert(nextit != mapTx.end());
            txToRemove.insert(nextit);
        }
    }
    setEntries setAllRemoves;
    for (txiter it : txToRemove)
        CalculateDescendants(it, setAllRemoves);
    // The copies are made first, as RemoveStaged destroys the entries.
    for (txiter it : setAllRemoves)
        removed.push_back(it->GetTx());
    RemoveStaged(setAllRemoves, false);
}

// Removes pooled transactions that spend an input of tx, with their descendants, but not tx itself
// if it is pooled. Each input is looked up afresh, so a conflict spending two of them is gone by
// the second lookup. Only the direct conflict loses its prioritisation; its descendants' deltas
// stay.
void CTxMemPool::removeConflicts(const CTransaction& tx, std::list<CTransaction>& removed)
{
    LOCK(cs);
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapNextTx.find(&txin.prevout);
        if (it == mapNextTx.end() || *it->second == tx) continue;
        // Held here: the removal destroys the pool's own copy.
        const std::shared_ptr<const CTransaction> ptxConflict = mapTx.find(it->second->GetHash())->GetSharedTx();
        removeRecursive(*ptxConflict, removed);
        ClearPrioritisation(ptxConflict->GetHash());
    }
}

void CTxMemPool::removeForBlock(const std::vector<CTransaction>& vtx, unsigned int nBlockHeight,
                                std::list<CTransaction>& conflicts, bool fCurrentEstimate)
{
    LOCK(cs);
    std::vector<CTxMemPoolEntry> entries;
    // An empty pool with nothing prioritised (a reindex, an initial download) has nothing to look up for any of the
    // block's transactions: thousands of lookups and relocks a block saved on the connecting thread.
    if (!mapTx.empty() || !mapPrioritisation.empty()) {
        // The entries are copied before anything is removed, since each removal below changes the
        // ancestor totals of the entries that remain.
        for (const CTransaction& tx : vtx) {
            const txiter it = mapTx.find(tx.GetHash());
            if (it != mapTx.end()) entries.push_back(*it);
        }
        for (const CTransaction& tx : vtx) {
            const txiter it = mapTx.find(tx.GetHash());
            if (it != mapTx.end()) {
                // Only the confirmed transaction leaves. Its children may stay, now spending a
                // confirmed output, so their totals have to be reduced, hence the true.
                setEntries stage;
                stage.insert(it);
                RemoveStaged(stage, true);
            }
            removeConflicts(tx, conflicts);
            ClearPrioritisation(tx.GetHash());
        }
    }
    // By now the removals above have reported each id to the estimator through removeTx, so it
    // works from the copies taken earlier. This and the two lines below run for an empty pool as
    // well.
    pFeeEstimator->processBlock(nBlockHeight, entries, fCurrentEstimate);
    // A block restarts the decay clock and lets GetMinFee begin to lower the rolling minimum.
    nLastFeeDecayTime = GetTime();
    fBlockSinceFeeBump = true;
}

// Tells whether an input spends a coinbase or coinstake output that is too young at
// nMemPoolHeight. With a maturity of 100, an output from height 1000 is refused at 1099, where the
// depth is 99, and accepted at 1100.
bool CTxMemPool::SpendsImmatureOutput(const CTransaction& tx, const CCoinsViewCache& view,
                                      unsigned int nMemPoolHeight) const
{
    const int nCoinMaturity = Params().GetConsensus().nCoinMaturity;
    for (const CTxIn& txin : tx.vin) {
        // An in-pool parent is unconfirmed and has no coins record to test.
        if (mapTx.find(txin.prevout.hash) != mapTx.end()) continue;
        const CCoins* coins = view.AccessCoins(txin.prevout.hash);
        // Absent coins stop the program when consistency checks are on; otherwise they make the
        // transaction count as unspendable, and it is removed.
        if (nCheckOdds != 0) assert(coins);
        if (coins == nullptr) return true;
        if ((coins->IsCoinBase() || coins->IsCoinStake()) &&
            static_cast<int64_t>(nMemPoolHeight) - coins->nHeight < nCoinMaturity)
            return true;
    }
    return false;
}

// Drops what the new tip no longer allows: transactions that are not final, whose sequence locks
// are unmet, or that spend immature outputs. A removed transaction takes its descendants along.
void CTxMemPool::removeForReorg(const CCoinsViewCache* pcoins, unsigned int nMemPoolHeight, int flags)
{
    LOCK(cs);
    assert(pChainRules != nullptr);
    std::vector<std::shared_ptr<const CTransaction>> vRemove;
    for (txiter it = mapTx.begin(); it != mapTx.end(); ++it) {
        const CTransaction& tx = it->GetTx();
        // A local copy, since entries are changed only through modify. The rules get its address,
        // and if the old lock points were no longer valid, whatever the copy then holds is stored
        // back below.
        LockPoints lp = it->GetLockPoints();
        const bool fValidLP = pChainRules->TestLockPointValidity(&lp);
        bool fRemove =
            !pChainRules->CheckFinalTx(tx, flags) || !pChainRules->CheckSequenceLocks(tx, flags, &lp, fValidLP);
        // Coinbase and coinstake outputs alike: an immature spend must never reach a block template, and only
        // coinbase spends are flagged at entry.
        if (!fRemove) fRemove = SpendsImmatureOutput(tx, *pcoins, nMemPoolHeight);
        if (fRemove) vRemove.push_back(it->GetSharedTx());
        if (!fValidLP) mapTx.modify(it, update_lock_points{lp});
    }
    // Removal waits until the walk is over, because it would destroy entries the iterator still
    // needs. The shared pointers keep each transaction alive even if an earlier removal took it as
    // a descendant; in that case its own spenders are gone too and the call does nothing.
    for (const std::shared_ptr<const CTransaction>& ptx : vRemove) {
        std::list<CTransaction> removed;
        removeRecursive(*ptx, removed);
    }
}

// Removes entries strictly older than nTime and returns how many went, descendants included. A
// descendant goes however recent it is, as it cannot stay without its parent.
int CTxMemPool::Expire(int64_t nTime)
{
    LOCK(cs);
    setEntries toRemove;
    const auto& byTime = mapTx.get<entry_time>();
    // The index runs from the oldest entry, so the walk can stop at the first one that is not old
    // enough. project turns a position in the time index into the main index's iterator, which the
    // sets and links use.
    for (auto it = byTime.begin(); it != byTime.end() && it->GetTime() < nTime; ++it)
        toRemove.insert(mapTx.project<0>(it));
    setEntries stage;
    for (txiter it : toRemove)
        CalculateDescendants(it, stage);
    RemoveStaged(stage, false);
    return static_cast<int>(stage.size());
}

// Eviction can only raise the rolling minimum. A raise also stops its decay until the next block,
// since removeForBlock is what sets the flag again.
void CTxMemPool::trackPackageRemoved(const CFeeRate& rate)
{
    const double dRate = static_cast<double>(rate.GetFeePerK());
    if (dRate > dRollingMinFee) {
        dRollingMinFee = dRate;
        fBlockSinceFeeBump = false;
    }
}

// Evicts the package with the lowest descendant score until the pool fits. An entry always goes
// together with its descendants, so one round may free much more than was needed. A limit of zero
// empties the pool.
void CTxMemPool::TrimToSize(size_t nSizeLimit, std::vector<uint256>* pvNoSpendsRemaining)
{
    LOCK(cs);
    unsigned int nTxnRemoved = 0;
    CFeeRate maxFeeRateRemoved(0);
    while (!mapTx.empty() && DynamicMemoryUsage() > nSizeLimit) {
        const auto lowest = mapTx.get<descendant_score>().begin();
        // The whole package sets the new minimum, raised by the relay floor so that a newcomer
        // must pay noticeably more than what it displaced: a package at 2000 per thousand bytes
        // with a floor of 1000 sets 3000.
        CFeeRate removedRate(lowest->GetModFeesWithDescendants(), lowest->GetSizeWithDescendants());
        removedRate += relayFeeFloor;
        trackPackageRemoved(removedRate);
        maxFeeRateRemoved = std::max(maxFeeRateRemoved, removedRate);

        setEntries stage;
        CalculateDescendants(mapTx.project<0>(lowest), stage);
        nTxnRemoved += stage.size();
        // Holds the transactions past their removal, so that their inputs can be read once the
        // entire package is gone and the question of remaining spenders has its final answer.
        std::vector<std::shared_ptr<const CTransaction>> vRemoved;
        if (pvNoSpendsRemaining) {
            for (txiter it : stage)
                vRemoved.push_back(it->GetSharedTx());
        }
        RemoveStaged(stage, false);
        for (const std::shared_ptr<const CTransaction>& ptx : vRemoved) {
            for (const CTxIn& txin : ptx->vin) {
                const uint256& prevHash = txin.prevout.hash;
                // Reports previous transactions that are not pooled and that no pooled transaction
                // spends from any more. An evicted parent from the same package qualifies too, and
                // a hash can be pushed more than once.
                if (mapTx.find(prevHash) != mapTx.end()) continue;
                const auto spender = FirstSpenderOf(prevHash);
                if (spender == mapNextTx.end() || spender->first->hash != prevHash)
                    pvNoSpendsRemaining->push_back(prevHash);
            }
        }
    }
    if (maxFeeRateRemoved > CFeeRate(0))
        LogPrint("mempool", "Removed %u txn, rolling minimum fee bumped to %s\n", nTxnRemoved,
                 maxFeeRateRemoved.ToString());
}

// Returns the rate an eviction has set, decayed by the time passed. Although const, it updates the
// stored rate and decay time, under cs. Until a block has followed the last raise, the rate is
// returned unchanged.
CFeeRate CTxMemPool::GetMinFee(size_t nSizeLimit) const
{
    LOCK(cs);
    if (!fBlockSinceFeeBump || dRollingMinFee == 0) return CFeeRate(static_cast<CAmount>(dRollingMinFee));

    const int64_t nTime = GetTime();
    if (nTime > nLastFeeDecayTime + ROLLING_FEE_DECAY_INTERVAL) {
        // A pool well below its limit has room: the minimum falls faster.
        double dHalfLife = ROLLING_FEE_HALFLIFE;
        // With usage at half the limit or more the half-life stays at 12 hours, below half it is
        // 6, and below a quarter 3. A minimum of 8000 after 6 hours is thus about 5657, 4000 or
        // 2000.
        const size_t nUsage = DynamicMemoryUsage();
        if (nUsage < nSizeLimit / 4) {
            dHalfLife /= 4;
        } else if (nUsage < nSizeLimit / 2) {
            dHalfLife /= 2;
        }
        dRollingMinFee = dRollingMinFee / std::pow(2.0, static_cast<double>(nTime - nLastFeeDecayTime) / dHalfLife);
        nLastFeeDecayTime = nTime;
        // Under half the relay floor the rolling minimum is dropped altogether, so that it does
        // not halve forever. With a floor of 1000, a value of 400 becomes zero, while 600 is kept
        // but reported as 1000 by the maximum below.
        if (dRollingMinFee < static_cast<double>(relayFeeFloor.GetFeePerK() / 2)) {
            dRollingMinFee = 0;
            return CFeeRate(0);
        }
    }
    return std::max(CFeeRate(static_cast<CAmount>(dRollingMinFee)), relayFeeFloor);
}

// The caller holds cs. Prioritisations, the chain rules, the check odds and the estimator are
// kept.
void CTxMemPool::_clear()
{
    // The link map goes before mapTx because its keys are iterators into it.
    mapLinks.clear();
    mapTx.clear();
    mapNextTx.clear();
    // Swapping with an empty vector also releases the storage, which a plain clear would keep.
    std::vector<std::pair<uint256, txiter>>().swap(vTxidEntries);
    totalTxSize = 0;
    cachedInnerUsage = 0;
    nLastFeeDecayTime = GetTime();
    fBlockSinceFeeBump = false;
    dRollingMinFee = 0;
    // Counted on, not reset, so that anyone comparing an earlier value sees that the pool changed.
    ++nTransactionsUpdated;
}

void CTxMemPool::clear()
{
    LOCK(cs);
    _clear();
}

// ---- Fee estimates ----

CFeeRate CTxMemPool::estimateFee(int nBlocks) const
{
    LOCK(cs);
    return pFeeEstimator->estimateFee(nBlocks);
}

// The estimator gets a callback for the pool's current minimum fee, so that it is worked out only
// if the estimator asks. The callback takes cs again within this call.
CFeeRate CTxMemPool::estimateSmartFee(int nBlocks, int* pAnswerFoundAtTarget) const
{
    LOCK(cs);
    return pFeeEstimator->estimateSmartFee(nBlocks, pAnswerFoundAtTarget,
                                           [this] { return GetMinFee(GetMempoolSizeLimit()); });
}

double CTxMemPool::estimatePriority(int nBlocks) const
{
    LOCK(cs);
    return pFeeEstimator->estimatePriority(nBlocks);
}

double CTxMemPool::estimateSmartPriority(int nBlocks, int* pAnswerFoundAtTarget) const
{
    LOCK(cs);
    return pFeeEstimator->estimateSmartPriority(nBlocks, pAnswerFoundAtTarget,
                                                [this] { return GetMinFee(GetMempoolSizeLimit()); });
}

// The file's two version fields come first; the estimator writes and reads the rest (its layout is described
// where the estimator writes it).
bool CTxMemPool::WriteFeeEstimates(CAutoFile& fileout) const
{
    // A failed write is logged and reported as false, never thrown to the caller. cs is held while
    // the estimator writes, so blocks or new entries cannot change its data midway.
    try {
        LOCK(cs);
        fileout << FEE_ESTIMATES_READER_VERSION << CLIENT_VERSION;
        pFeeEstimator->Write(fileout);
    } catch (const std::exception&) {
        LogPrintf("CTxMemPool::WriteFeeEstimates(): unable to write policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

bool CTxMemPool::ReadFeeEstimates(CAutoFile& filein)
{
    try {
        // The writer's own version is not needed: the first field says which readers the file is for.
        int nVersionRequired, nVersionThatWrote;
        filein >> nVersionRequired >> nVersionThatWrote;
        // A file meant for newer readers is refused before the estimator is touched, and the
        // estimates in memory stay as they are.
        if (nVersionRequired > CLIENT_VERSION)
            return error("CTxMemPool::ReadFeeEstimates(): up-version (%d) fee estimate file", nVersionRequired);
        LOCK(cs);
        pFeeEstimator->Read(filein);
    } catch (const std::exception&) {
        LogPrintf("CTxMemPool::ReadFeeEstimates(): unable to read policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

// ---- Prioritisation ----

void CTxMemPool::PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta,
                                       const CAmount& nFeeDelta)
{
    {
        LOCK(cs);
        // Deltas add up over calls and are kept even when the transaction is not pooled;
        // addUnchecked applies the fee part when it arrives. A first call creates the record with
        // zeros.
        std::pair<double, CAmount>& deltas = mapPrioritisation[hash];
        deltas.first += dPriorityDelta;
        deltas.second += nFeeDelta;
        const txiter it = mapTx.find(hash);
        if (it != mapTx.end()) {
            // The entry is given the accumulated total, while its relatives below are given only
            // this call's increment. After calls with 100 and then 50, the second sets the entry's
            // delta to 150 and adds 50 to each relative's fee total. Passing the total to the
            // relatives would count the first 100 twice.
            mapTx.modify(it, update_fee_delta{deltas.second});
            setEntries setAncestors;
            std::string dummy;
            CalculateMemPoolAncestors(*it, setAncestors, NO_LIMIT, NO_LIMIT, NO_LIMIT, NO_LIMIT, dummy, false);
            for (txiter ancestor : setAncestors)
                mapTx.modify(ancestor, update_descendant_state{0, nFeeDelta, 0});
            setEntries setDescendants;
            CalculateDescendants(it, setDescendants);
            // The walk includes the entry itself, whose totals were already changed above.
            setDescendants.erase(it);
            for (txiter descendant : setDescendants)
                mapTx.modify(descendant, update_ancestor_state{0, nFeeDelta, 0, 0});
        }
    }
    LogPrintf("PrioritiseTransaction: %s priority += %f, fee += %d\n", strHash, dPriorityDelta, FormatMoney(nFeeDelta));
}

// Adds to the caller's values instead of setting them, so a transaction without a record leaves
// them as they were.
void CTxMemPool::ApplyDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const
{
    LOCK(cs);
    const auto pos = mapPrioritisation.find(hash);
    if (pos == mapPrioritisation.end()) return;
    dPriorityDelta += pos->second.first;
    nFeeDelta += pos->second.second;
}

void CTxMemPool::ClearPrioritisation(const uint256& hash)
{
    LOCK(cs);
    mapPrioritisation.erase(hash);
}

// ---- Queries ----

bool CTxMemPool::exists(const uint256& hash) const
{
    LOCK(cs);
    return mapTx.count(hash) != 0;
}

// The pointer shares ownership, so the transaction stays readable after it has left the pool and
// without cs.
std::shared_ptr<const CTransaction> CTxMemPool::get(const uint256& hash) const
{
    LOCK(cs);
    const txiter it = mapTx.find(hash);
    if (it == mapTx.end()) return nullptr;
    return it->GetSharedTx();
}

// The copy is made after get has released its lock, which works because the shared pointer keeps
// the transaction alive.
bool CTxMemPool::lookup(const uint256& hash, CTransaction& result) const
{
    const std::shared_ptr<const CTransaction> ptx = get(hash);
    if (!ptx) return false;
    result = *ptx;
    return true;
}

namespace {

TxMempoolInfo MakeInfo(const CTxMemPoolEntry& entry)
{
    TxMempoolInfo info;
    info.tx = entry.GetSharedTx();
    info.nTime = entry.GetTime();
    // The rate is built from GetFee and not from the modified fee by which the pool ranks its
    // entries.
    info.feeRate = CFeeRate(entry.GetFee(), entry.GetTxSize());
    return info;
}

// Fewer in-pool ancestors first, so parents come before their children; then the mining order.
bool DepthAndScoreBefore(const CTxMemPoolEntry& a, const CTxMemPoolEntry& b)
{
    if (a.GetCountWithAncestors() != b.GetCountWithAncestors())
        return a.GetCountWithAncestors() < b.GetCountWithAncestors();
    return CompareTxMemPoolEntryByScore()(a, b);
}

} // namespace

TxMempoolInfo CTxMemPool::info(const uint256& hash) const
{
    LOCK(cs);
    const txiter it = mapTx.find(hash);
    if (it == mapTx.end()) return TxMempoolInfo();
    return MakeInfo(*it);
}

// The caller must hold cs for as long as it uses the iterators, since a removal would leave some
// of them dangling.
std::vector<CTxMemPool::txiter> CTxMemPool::GetSortedDepthAndScore() const
{
    std::vector<txiter> iters;
    iters.reserve(mapTx.size());
    for (txiter it = mapTx.begin(); it != mapTx.end(); ++it)
        iters.push_back(it);
    std::sort(iters.begin(), iters.end(), [](txiter a, txiter b) { return DepthAndScoreBefore(*a, *b); });
    return iters;
}

std::vector<TxMempoolInfo> CTxMemPool::infoAll() const
{
    LOCK(cs);
    std::vector<TxMempoolInfo> vInfo;
    for (txiter it : GetSortedDepthAndScore())
        vInfo.push_back(MakeInfo(*it));
    return vInfo;
}

void CTxMemPool::queryHashes(std::vector<uint256>& vtxid) const
{
    LOCK(cs);
    vtxid.clear();
    for (txiter it : GetSortedDepthAndScore())
        vtxid.push_back(it->GetTxid());
}

// Ids not in the pool sort behind those that are, and two absent ids count as equal, which keeps
// the ordering strict enough for a sort.
bool CTxMemPool::CompareDepthAndScore(const uint256& hasha, const uint256& hashb) const
{
    LOCK(cs);
    const txiter a = mapTx.find(hasha);
    if (a == mapTx.end()) return false;
    const txiter b = mapTx.find(hashb);
    if (b == mapTx.end()) return true;
    return DepthAndScoreBefore(*a, *b);
}

// Each lookup takes the lock separately, so the answer describes a single moment only if the
// caller already holds cs.
bool CTxMemPool::HasNoInputsOf(const CTransaction& tx) const
{
    for (const CTxIn& txin : tx.vin) {
        if (exists(txin.prevout.hash)) return false;
    }
    return true;
}

// Marks as spent in coins the outputs of hash that pooled transactions use. The coins given are
// the caller's own, and the pool does not change.
void CTxMemPool::pruneSpent(const uint256& hash, CCoins& coins) const
{
    LOCK(cs);
    for (auto it = FirstSpenderOf(hash); it != mapNextTx.end() && it->first->hash == hash; ++it)
        coins.Spend(it->first->n);
}

// The counts include the transaction itself and must be below the limit, so a limit of 25 admits
// chains of at most 24. An unknown id is within the limit.
bool CTxMemPool::TransactionWithinChainLimit(const uint256& txid, size_t nChainLimit) const
{
    LOCK(cs);
    const txiter it = mapTx.find(txid);
    return it == mapTx.end() ||
           (it->GetCountWithAncestors() < nChainLimit && it->GetCountWithDescendants() < nChainLimit);
}

unsigned int CTxMemPool::GetTransactionsUpdated() const
{
    LOCK(cs);
    return nTransactionsUpdated;
}

void CTxMemPool::AddTransactionsUpdated(unsigned int n)
{
    LOCK(cs);
    nTransactionsUpdated += n;
}

unsigned long CTxMemPool::size() const
{
    LOCK(cs);
    return mapTx.size();
}

uint64_t CTxMemPool::GetTotalTxSize() const
{
    LOCK(cs);
    return totalTxSize;
}

size_t CTxMemPool::DynamicMemoryUsage() const
{
    LOCK(cs);
    // Entry nodes are priced by a constant times their number, and the transactions and link sets
    // come from the running cachedInnerUsage. Nothing is walked entry by entry here, which matters
    // because TrimToSize asks again after each eviction.
    return ENTRY_NODE_USAGE * mapTx.size() + memusage::DynamicUsage(mapNextTx) +
           memusage::DynamicUsage(mapPrioritisation) + memusage::DynamicUsage(mapLinks) +
           memusage::DynamicUsage(vTxidEntries) + cachedInnerUsage;
}

// ---- Consistency check ----

void CTxMemPool::CheckEntry(txiter it, const CCoinsViewCache& coinsTip, uint64_t& nInnerUsage,
                            bool& fWaitsOnParents) const
{
    // Recomputes one entry's links and totals from its inputs and compares them with the stored
    // ones. It adds the entry's memory to nInnerUsage and sets fWaitsOnParents when an input comes
    // from the pool, which decides when check can apply it.
    const CTransaction& tx = it->GetTx();
    nInnerUsage += it->DynamicMemoryUsage();
    const txlinksMap::const_iterator linksiter = mapLinks.find(it);
    assert(linksiter != mapLinks.end());
    nInnerUsage +=
        memusage::DynamicUsage(linksiter->second.setParents) + memusage::DynamicUsage(linksiter->second.setChildren);

    fWaitsOnParents = false;
    setEntries setParentCheck;
    for (const CTxIn& txin : tx.vin) {
        const txiter parent = mapTx.find(txin.prevout.hash);
        if (parent != mapTx.end()) {
            const CTransaction& tx2 = parent->GetTx();
            // Each input must spend an output that exists, either in its pooled parent or still
            // unspent in the coins below.
            assert(tx2.vout.size() > txin.prevout.n && !tx2.vout[txin.prevout.n].IsNull());
            fWaitsOnParents = true;
            setParentCheck.insert(parent);
        } else {
            const CCoins* coins = coinsTip.AccessCoins(txin.prevout.hash);
            assert(coins && coins->IsAvailable(txin.prevout.n));
        }
        const nextTxMap::const_iterator it3 = mapNextTx.find(&txin.prevout);
        assert(it3 != mapNextTx.end());
        // Pointers are compared, not values: the record must point into this very transaction, as
        // a pointer into an equal copy could dangle later.
        assert(it3->first == &txin.prevout);
        assert(it3->second == &tx);
    }
    assert(setParentCheck == GetMemPoolParents(it));

    setEntries setAncestors;
    std::string dummy;
    // This searches by inputs and not from the entry's stored parent links, which were compared
    // with the inputs just above.
    CalculateMemPoolAncestors(*it, setAncestors, NO_LIMIT, NO_LIMIT, NO_LIMIT, NO_LIMIT, dummy);
    const uint64_t nCountCheck = setAncestors.size() + 1;
    uint64_t nSizeCheck = it->GetTxSize();
    CAmount nFeesCheck = it->GetModifiedFee();
    int64_t nSigOpCheck = it->GetSigOpCount();
    for (txiter ancestor : setAncestors) {
        nSizeCheck += ancestor->GetTxSize();
        nFeesCheck += ancestor->GetModifiedFee();
        nSigOpCheck += ancestor->GetSigOpCount();
    }
    assert(it->GetCountWithAncestors() == nCountCheck);
    assert(it->GetSizeWithAncestors() == nSizeCheck);
    assert(it->GetSigOpCountWithAncestors() == nSigOpCheck);
    assert(it->GetModFeesWithAncestors() == nFeesCheck);

    setEntries setChildrenCheck;
    uint64_t childSizes = 0;
    const uint256& hash = tx.GetHash();
    for (auto next = FirstSpenderOf(hash); next != mapNextTx.end() && next->first->hash == hash; ++next) {
        const txiter childit = mapTx.find(next->second->GetHash());
        assert(childit != mapTx.end());
        if (setChildrenCheck.insert(childit).second) childSizes += childit->GetTxSize();
    }
    assert(setChildrenCheck == GetMemPoolChildren(it));
    // Only direct children are summed, so this is a lower bound; deeper descendants may make the
    // stored total larger.
    assert(it->GetSizeWithDescendants() >= childSizes + it->GetTxSize());
}

// Runs on a random sample of calls, as set by SetCheckFrequency, and stops the program at the
// first disagreement. Besides the bookkeeping it proves that the pool can be applied in some order
// on top of the tip.
void CTxMemPool::check(const CCoinsViewCache* pcoins) const
{
    LOCK(cs);
    if (nCheckOdds == 0 || insecure_rand() >= nCheckOdds) return;
    assert(pChainRules != nullptr);
    LogPrint("mempool", "Checking mempool with %u transactions and %u inputs\n", mapTx.size(), mapNextTx.size());

    // Pool transactions are applied to a throw-away cache over the tip's coins; the tip itself is only read.
    CCoinsViewCache mempoolDuplicate(const_cast<CCoinsViewCache*>(pcoins));
    uint64_t checkTotal = 0;
    uint64_t innerUsage = 0;
    std::list<const CTxMemPoolEntry*> waitingOnDependants;
    for (txiter it = mapTx.begin(); it != mapTx.end(); ++it) {
        checkTotal += it->GetTxSize();
        bool fWaitsOnParents = false;
        CheckEntry(it, *pcoins, innerUsage, fWaitsOnParents);
        // An entry that spends pooled outputs has to wait until its parents are in the cache; the
        // others can be checked and applied at once.
        if (fWaitsOnParents) {
            waitingOnDependants.push_back(&*it);
        } else {
            assert_text(pChainRules->CheckInputs(it->GetTx(), mempoolDuplicate),
                        "CheckInputs(tx, state, mempoolDuplicate, false, 0, false, txdata, NULL)");
            pChainRules->UpdateCoins(it->GetTx(), mempoolDuplicate, CHECK_COINS_HEIGHT);
        }
    }
    unsigned int stepsSinceLastRemove = 0;
    // Entries whose inputs are not ready go back to the end of the queue. Each success resets the
    // counter, so reaching the queue's length means a full round without progress: with three
    // waiting, the third failure in a row stops the program, as would happen with a cycle or a
    // lost parent.
    while (!waitingOnDependants.empty()) {
        const CTxMemPoolEntry* entry = waitingOnDependants.front();
        waitingOnDependants.pop_front();
        if (!mempoolDuplicate.HaveInputs(entry->GetTx())) {
            waitingOnDependants.push_back(entry);
            stepsSinceLastRemove++;
            assert(stepsSinceLastRemove < waitingOnDependants.size());
        } else {
            assert_text(pChainRules->CheckInputs(entry->GetTx(), mempoolDuplicate),
                        "CheckInputs(entry->GetTx(), state, mempoolDuplicate, false, 0, false, txdata, NULL)");
            pChainRules->UpdateCoins(entry->GetTx(), mempoolDuplicate, CHECK_COINS_HEIGHT);
            stepsSinceLastRemove = 0;
        }
    }
    // The reverse of the test in CheckEntry: no spend record may outlive its transaction or point
    // to another copy of it.
    for (nextTxMap::const_iterator it = mapNextTx.begin(); it != mapNextTx.end(); ++it) {
        const txiter it2 = mapTx.find(it->second->GetHash());
        assert(it2 != mapTx.end());
        const CTransaction& tx = it2->GetTx();
        assert(&tx == it->second);
    }
    assert(totalTxSize == checkTotal);
    assert(innerUsage == cachedInnerUsage);
}

// ---- Pool coin view ----

CCoinsViewMemPool::CCoinsViewMemPool(CCoinsView* baseIn, const CTxMemPool& mempoolIn)
    : CCoinsViewBacked(baseIn), mempool(mempoolIn)
{
}

// Pooled transactions come first and appear at POOL_COINS_HEIGHT in place of a block height.
// Outputs that other pooled transactions spend are not taken out here; pruneSpent does that.
bool CCoinsViewMemPool::GetCoins(const uint256& txid, CCoins& coins) const
{
    const std::shared_ptr<const CTransaction> ptx = mempool.get(txid);
    if (ptx) {
        coins = CCoins(*ptx, POOL_COINS_HEIGHT);
        return true;
    }
    // A base record with nothing left unspent counts as not found, though coins has been written
    // by then.
    return base->GetCoins(txid, coins) && !coins.IsPruned();
}

// The base's answer is passed on as it is, without the pruned test that GetCoins makes.
bool CCoinsViewMemPool::HaveCoins(const uint256& txid) const { return mempool.exists(txid) || base->HaveCoins(txid); }
