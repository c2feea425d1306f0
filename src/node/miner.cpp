/*
 * Fills a block template from the pool under both locks. CreateNewBlock resets the running totals,
 * lets addPriorityTxs and then addPackageTxs append transactions, and writes the coinbase only
 * afterwards, since it pays the fees they collected. Both selections end in AddToBlock, which
 * keeps the block, the per-transaction lists, the totals and setInBlock in step. The pool is not
 * changed, so its stored package values go stale as ancestors enter the block;
 * UpdatePackagesForAdded keeps reduced copies for the descendants. UpdateTime and
 * IncrementExtraNonce can refresh a block after it is built.
 */
#include "node/miner.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/mempoolaccept.h"
#include "node/pow.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "node/verifydb.h"
#include "primitives/merkle.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/version.h"

#include <algorithm>
#include <cassert>
#include <queue>
#include <stdexcept>
#include <utility>

std::atomic<uint64_t> nLastBlockSize{0};
std::atomic<uint64_t> nLastBlockTx{0};

namespace {

// The parent the last extra nonce was counted for.
uint256 hashLastExtraNoncePrev GUARDED_BY(cs_main);

// Ancestor count first, so that within a package every parent precedes its children; then the txid bytes.
struct CompareTxIterByAncestorCount {
    bool operator()(const CTxMemPool::txiter& a, const CTxMemPool::txiter& b) const
    {
        // A child counts its parent and all the parent's ancestors, so its count is strictly
        // higher; ties arise only between entries that do not descend from each other.
        if (a->GetCountWithAncestors() != b->GetCountWithAncestors())
            return a->GetCountWithAncestors() < b->GetCountWithAncestors();
        return TxidBefore(a->GetTxid(), b->GetTxid());
    }
};

typedef std::pair<double, CTxMemPool::txiter> TxCoinAgePriority;

// A max-heap comparator: higher priority on top; then the higher modified fee rate; then the larger txid.
struct TxCoinAgePriorityCompare {
    bool operator()(const TxCoinAgePriority& a, const TxCoinAgePriority& b) const
    {
        if (a.first == b.first) {
            // Fee rates are compared by cross-multiplying, without a division. Fees of 200 and 300
            // for sizes of 100 and 200 give f1 = 200 x 200 = 40000 and f2 = 300 x 100 = 30000, so
            // a goes on top.
            const double f1 = static_cast<double>(a.second->GetModifiedFee()) * b.second->GetTxSize();
            const double f2 = static_cast<double>(b.second->GetModifiedFee()) * a.second->GetTxSize();
            if (f1 == f2) return TxidBefore(a.second->GetTxid(), b.second->GetTxid());
            return f1 < f2;
        }
        return a.first < b.first;
    }
};

// Takes the added entry's share out of a modified entry's package values.
struct update_for_parent_inclusion {
    update_for_parent_inclusion(uint64_t nSizeIn, CAmount nFeeIn, int64_t nSigOpsIn)
        : nSize(nSizeIn), nFee(nFeeIn), nSigOps(nSigOpsIn)
    {
    }
    // Runs inside the container's modify, which then moves the entry to its new place in the score
    // index; a change made around modify would leave that index out of order.
    void operator()(CTxMemPoolModifiedEntry& e) const
    {
        e.nPkgModFees -= nFee;
        e.nPkgSize -= nSize;
        e.nPkgSigOps -= nSigOps;
    }
    uint64_t nSize;
    CAmount nFee;
    int64_t nSigOps;
};

} // namespace

uint64_t ClampBlockMaxSize(int64_t nOption)
{
    // 500 becomes 1000 and 2000000 becomes 999000; -1, huge once unsigned, also becomes 999000.
    return std::max(MIN_BLOCK_MAX_SIZE, std::min(MAX_BLOCK_MAX_SIZE, static_cast<uint64_t>(nOption)));
}

BlockAssembler::BlockAssembler(const CChainParams& params) : chainparams(params)
{
    nMaxBlockBytes = ClampBlockMaxSize(GetIntArg("-blockmaxsize"));
    // Never above the block's own limit. A negative option is huge once unsigned, so it makes the
    // whole block a priority area.
    nBlockPrioritySize = std::min(nMaxBlockBytes, static_cast<uint64_t>(GetIntArg("-blockprioritysize")));
    fPrintPriority = GetBoolArg("-printpriority");
}

void BlockAssembler::resetBlock()
{
    setInBlock.clear();
    // The count starts at the coinbase's reserve because the coinbase is written last: with a
    // limit of 750000, the selected transactions must stay below 749000 bytes.
    nBlockBytes = COINBASE_RESERVED_BYTES;
    nBlockSigOpCount = COINBASE_RESERVED_SIGOPS;
    nBlockTxCount = 0;
    nBlockFees = 0;
    nLateTries = 0;
    fBlockFull = false;
}

int64_t GetMaxTransactionTime(const CBlock& block)
{
    int64_t nMaxTime = 0;
    for (const CTransaction& tx : block.vtx)
        nMaxTime = std::max(nMaxTime, static_cast<int64_t>(tx.nTime));
    return nMaxTime;
}

int64_t UpdateTime(CBlock* pblock, const Consensus::Params& consensus, const CBlockIndex* pindexPrev)
{
    const int64_t nOldTime = pblock->nTime;
    // The result is negative when the block is already ahead: a block at 1020 with a new time of
    // 1010 keeps 1020, and -10 is returned.
    const int64_t nNewTime = std::max(pindexPrev->GetPastTimeLimit() + 1, GetAdjustedTime());
    if (nOldTime < nNewTime) pblock->nTime = nNewTime;

    // A target that relaxes with the time between blocks moves with the new time.
    if (consensus.fAllowMinDifficulty) {
        const bool fProofOfStake = pblock->vtx.size() > 1 && pblock->vtx[1].IsCoinStake();
        pblock->nBits = GetNextTargetRequired(pindexPrev, pblock, consensus, fProofOfStake);
    }
    return nNewTime - nOldTime;
}

std::unique_ptr<CBlockTemplate> BlockAssembler::CreateNewBlock(const CScript& scriptPubKeyIn, CAmount* pFees,
                                                               bool fProofOfStake)
{
    resetBlock();
    pTemplate.reset(new CBlockTemplate());
    CBlock& block = pTemplate->block;
    // The coinbase's place; it is filled in once the fees are known.
    block.vtx.emplace_back();
    // Placeholders that keep both lists aligned with block.vtx; index 0 is overwritten below.
    pTemplate->vTxFees.push_back(-1);
    pTemplate->vTxSigOps.push_back(-1);

    // Held until the return, so neither the tip nor the pool can change between the selection and
    // the validity test.
    LOCK2(cs_main, mempool.cs);
    CBlockIndex* pindexPrev = chainActive.Tip();
    const Consensus::Params& consensus = chainparams.GetConsensus();
    nNextHeight = pindexPrev->nHeight + 1;
    block.nVersion = ComputeBlockVersion(pindexPrev, consensus);
    if (chainparams.MineOnDemand() && IsArgSet("-blockversion"))
        block.nVersion = static_cast<int32_t>(GetIntArg("-blockversion"));

    // A provisional time, against which addPriorityTxs measures candidates for a stake block; it
    // is replaced after the selection.
    block.nTime = GetAdjustedTime();
    // TestForBlock and TestPackageTransactions judge lock times against the parent's limit, not
    // the block's own time, which is not settled yet.
    nTimeCutoff = pindexPrev->GetPastTimeLimit();

    addPriorityTxs(block.nTime, fProofOfStake);
    addPackageTxs();

    nLastBlockTx = nBlockTxCount;
    nLastBlockSize = nBlockBytes;

    CMutableTransaction coinbase;
    coinbase.nVersion = 1;
    coinbase.nTime = GetAdjustedTime();
    coinbase.nLockTime = 0;
    coinbase.vin.resize(1);
    coinbase.vin[0].prevout.SetNull();
    coinbase.vin[0].scriptSig = CScript() << int64_t(nNextHeight) << OP_0;
    coinbase.vout.resize(1);
    if (fProofOfStake) {
        coinbase.vout[0].SetEmpty();
    } else {
        coinbase.vout[0].scriptPubKey = scriptPubKeyIn;
        coinbase.vout[0].nValue = nBlockFees + GetProofOfWorkSubsidy();
    }
    // Must precede the steps below: the block time and the signature-operation count both read
    // this transaction.
    block.vtx[0] = CTransaction(coinbase);
    // Minus the total, so that the list sums to zero: fees of 300 and 200 put -500 here.
    pTemplate->vTxFees[0] = -nBlockFees;
    if (pFees) *pFees = nBlockFees;

    block.hashPrevBlock = pindexPrev->GetBlockHash();
    block.nTime = std::max(pindexPrev->GetPastTimeLimit() + 1, GetMaxTransactionTime(block));
    if (!fProofOfStake) UpdateTime(&block, consensus, pindexPrev);
    // Comes after the time is set, as the target may depend on it. The kind is passed in because a
    // stake template holds no coinstake yet to tell it by.
    block.nBits = GetNextTargetRequired(pindexPrev, &block, consensus, fProofOfStake);
    block.nNonce = 0;
    pTemplate->vTxSigOps[0] = GetSigOpCountWithoutP2SH(block.vtx[0]);

    if (!fProofOfStake) {
        CValidationState state;
        if (!TestBlockValidity(state, chainparams, block, pindexPrev, false, false))
            throw std::runtime_error(
                strprintf("%s: TestBlockValidity failed: %s", "CreateNewBlock", FormatStateMessage(state)));
    }
    // Ownership passes to the caller and pTemplate is left null; the next call makes a fresh one.
    return std::move(pTemplate);
}

bool BlockAssembler::TestForBlock(CTxMemPool::txiter iter)
{
    // Reaching the limit already counts as too large. With a limit of 750000, a misfit at 749950
    // bytes ends the priority selection at once, one at 749500 is counted and the next after 51 of
    // those ends it, and one at 700000 is merely skipped.
    if (nBlockBytes + iter->GetTxSize() >= nMaxBlockBytes) {
        // Near the end a few more small transactions may still fit; give up once that is unlikely.
        if (nBlockBytes > nMaxBlockBytes - 100 || nLateTries > 50) {
            fBlockFull = true;
            return false;
        }
        if (nBlockBytes > nMaxBlockBytes - 1000) nLateTries++;
        return false;
    }
    if (nBlockSigOpCount + iter->GetSigOpCount() >= MAX_BLOCK_SIGOPS_SELECTED) {
        // The block is full once the count stands at 19999, where not even one more operation
        // fits; at a lower count only this entry is refused.
        if (nBlockSigOpCount > MAX_BLOCK_SIGOPS_SELECTED - 2) fBlockFull = true;
        return false;
    }
    return IsFinalTx(iter->GetTx(), nNextHeight, nTimeCutoff);
}

void BlockAssembler::AddToBlock(CTxMemPool::txiter iter)
{
    // The three lists grow together, so one index finds a transaction in each. No limit is checked
    // here: callers test the entry or its package first.
    pTemplate->block.vtx.push_back(iter->GetTx());
    pTemplate->vTxFees.push_back(iter->GetFee());
    pTemplate->vTxSigOps.push_back(iter->GetSigOpCount());
    nBlockBytes += iter->GetTxSize();
    ++nBlockTxCount;
    nBlockSigOpCount += iter->GetSigOpCount();
    nBlockFees += iter->GetFee();
    setInBlock.insert(iter);

    if (fPrintPriority) {
        double dPriority = iter->GetPriority(nNextHeight);
        CAmount nDummy;
        mempool.ApplyDeltas(iter->GetTxid(), dPriority, nDummy);
        LogPrintf("priority %.1f fee %s txid %s\n", dPriority,
                  CFeeRate(iter->GetModifiedFee(), iter->GetTxSize()).ToString(), iter->GetTxid().ToString());
    }
}

void BlockAssembler::addPriorityTxs(int64_t nBlockTime, bool fProofOfStake)
{
    if (nBlockPrioritySize == 0) return;

    // Scores every pool entry for the next height and builds the heap once at the end, which costs
    // less than pushing entries one by one.
    std::vector<TxCoinAgePriority> vecPriority;
    vecPriority.reserve(mempool.mapTx.size());
    for (CTxMemPool::txiter mi = mempool.mapTx.begin(); mi != mempool.mapTx.end(); ++mi) {
        double dPriority = mi->GetPriority(nNextHeight);
        CAmount nDummy;
        mempool.ApplyDeltas(mi->GetTxid(), dPriority, nDummy);
        vecPriority.emplace_back(dPriority, mi);
    }
    const TxCoinAgePriorityCompare pricomparer;
    std::make_heap(vecPriority.begin(), vecPriority.end(), pricomparer);

    // Children whose parents are not in the block yet, with their priorities.
    std::map<CTxMemPool::txiter, double, CTxMemPool::CompareIteratorByHash> waitPriMap;

    while (!vecPriority.empty() && !fBlockFull) {
        CTxMemPool::txiter iter = vecPriority.front().second;
        const double dPriority = vecPriority.front().first;
        std::pop_heap(vecPriority.begin(), vecPriority.end(), pricomparer);
        vecPriority.pop_back();

        assert(!setInBlock.count(iter));
        // A stake block's time is fixed by its coinstake; a later transaction could not go in.
        if (fProofOfStake && static_cast<int64_t>(iter->GetTx().nTime) > nBlockTime) continue;

        bool fParentWaits = false;
        for (CTxMemPool::txiter parent : mempool.GetMemPoolParents(iter)) {
            if (!setInBlock.count(parent)) {
                fParentWaits = true;
                break;
            }
        }
        if (fParentWaits) {
            // Set aside with its priority. It returns to the heap when a parent enters the block,
            // and waits again if another parent is still missing. If that never happens here,
            // addPackageTxs can still pick it.
            waitPriMap.insert(std::make_pair(iter, dPriority));
            continue;
        }

        if (!TestForBlock(iter)) continue;
        AddToBlock(iter);
        // Tested after the add, so the transaction that crosses the line is still in: with an area
        // of 50000 bytes, one that takes the block from 49900 to 50150 is the last.
        if (nBlockBytes >= nBlockPrioritySize || dPriority <= FREE_TX_PRIORITY_THRESHOLD) break;

        for (CTxMemPool::txiter child : mempool.GetMemPoolChildren(iter)) {
            const auto wpiter = waitPriMap.find(child);
            if (wpiter == waitPriMap.end()) continue;
            vecPriority.emplace_back(wpiter->second, child);
            std::push_heap(vecPriority.begin(), vecPriority.end(), pricomparer);
            waitPriMap.erase(wpiter);
        }
    }
}

bool BlockAssembler::TestPackage(uint64_t nPackageSize, int64_t nPackageSigOps) const
{
    // Applies the fixed ceiling; nMaxBlockBytes is applied later by TestPackageTransactions. On
    // top of the 1000 reserved bytes, a package of 748999 passes and one of 749000 does not.
    if (nBlockBytes + nPackageSize >= PACKAGE_BLOCK_SIZE_LIMIT) return false;
    if (nBlockSigOpCount + nPackageSigOps >= MAX_BLOCK_SIGOPS_SELECTED) return false;
    return true;
}

bool BlockAssembler::TestPackageTransactions(const CTxMemPool::setEntries& package) const
{
    uint64_t nPotentialBlockSize = nBlockBytes;
    for (CTxMemPool::txiter it : package) {
        // A package enters whole or not at all, so a single member that is not final refuses it.
        if (!IsFinalTx(it->GetTx(), nNextHeight, nTimeCutoff)) return false;
        nPotentialBlockSize += ::GetSerializeSize(it->GetTx(), SERIALIZE_NETWORK, PROTOCOL_VERSION);
        if (nPotentialBlockSize >= nMaxBlockBytes) return false;
    }
    return true;
}

bool BlockAssembler::SkipMapTxEntry(CTxMemPool::txiter it, indexed_modified_transaction_set& mapModifiedTx,
                                    const CTxMemPool::setEntries& failedTx) const
{
    // The pool's values for a modified entry are stale, so it competes through its copy in
    // mapModifiedTx instead.
    return mapModifiedTx.count(it) || setInBlock.count(it) || failedTx.count(it);
}

void BlockAssembler::UpdatePackagesForAdded(const CTxMemPool::setEntries& alreadyAdded,
                                            indexed_modified_transaction_set& mapModifiedTx)
{
    for (CTxMemPool::txiter it : alreadyAdded) {
        CTxMemPool::setEntries descendants;
        mempool.CalculateDescendants(it, descendants);
        for (CTxMemPool::txiter desc : descendants) {
            if (alreadyAdded.count(desc)) continue;
            modtxiter mit = mapModifiedTx.find(desc);
            if (mit == mapModifiedTx.end()) {
                // Starts from the pool's full values; further added ancestors reduce the same
                // copy. A package of 600 bytes whose added ancestors take 200 and 100 goes to 400,
                // then 300.
                CTxMemPoolModifiedEntry modEntry(desc);
                modEntry.nPkgSize -= it->GetTxSize();
                modEntry.nPkgModFees -= it->GetModifiedFee();
                modEntry.nPkgSigOps -= it->GetSigOpCount();
                mapModifiedTx.insert(modEntry);
            } else {
                mapModifiedTx.modify(mit,
                                     update_for_parent_inclusion(it->GetTxSize(), it->GetFee(), it->GetSigOpCount()));
            }
        }
    }
}

void BlockAssembler::SortForBlock(const CTxMemPool::setEntries& package,
                                  std::vector<CTxMemPool::txiter>& sortedEntries) const
{
    sortedEntries.assign(package.begin(), package.end());
    std::sort(sortedEntries.begin(), sortedEntries.end(), CompareTxIterByAncestorCount());
}

void BlockAssembler::addPackageTxs()
{
    // Descendants of what is already in the block, with the package values that remain for them.
    indexed_modified_transaction_set mapModifiedTx;
    // Modified entries that did not fit; they are not evaluated again.
    CTxMemPool::setEntries failedTx;

    // Accounts for the priority transactions first; otherwise their descendants would be weighed
    // together with ancestors already in the block.
    UpdatePackagesForAdded(setInBlock, mapModifiedTx);

    auto mi = mempool.mapTx.get<ancestor_score>().begin();
    while (mi != mempool.mapTx.get<ancestor_score>().end() || !mapModifiedTx.empty()) {
        if (mi != mempool.mapTx.get<ancestor_score>().end() &&
            SkipMapTxEntry(mempool.mapTx.project<0>(mi), mapModifiedTx, failedTx)) {
            ++mi;
            continue;
        }

        // The better of the next index entry and the best modified entry.
        bool fUsingModified = false;
        CTxMemPool::txiter iter;
        modtxscoreiter modit = mapModifiedTx.get<ancestor_score>().begin();
        if (mi == mempool.mapTx.get<ancestor_score>().end()) {
            // The loop condition guarantees a modified entry when the index is exhausted, so modit
            // can be read.
            iter = modit->iter;
            fUsingModified = true;
        } else {
            iter = mempool.mapTx.project<0>(mi);
            if (modit != mapModifiedTx.get<ancestor_score>().end() &&
                CompareModifiedEntry()(*modit, CTxMemPoolModifiedEntry(iter))) {
                iter = modit->iter;
                fUsingModified = true;
            } else {
                // Advanced before the tests, so a refused index entry is not offered again. When a
                // modified entry wins, mi stays put and competes in the next round.
                ++mi;
            }
        }
        assert(!setInBlock.count(iter));

        const uint64_t nPackageSize = fUsingModified ? modit->nPkgSize : iter->GetSizeWithAncestors();
        const CAmount nPackageFees = fUsingModified ? modit->nPkgModFees : iter->GetModFeesWithAncestors();
        const int64_t nPackageSigOps = fUsingModified ? modit->nPkgSigOps : iter->GetSigOpCountWithAncestors();

        // Everything left pays a lower rate than this package.
        if (nPackageFees < minRelayTxFee.GetFee(nPackageSize)) return;

        if (!TestPackage(nPackageSize, nPackageSigOps)) {
            // A refused modified entry must leave the map, or it would come up as the best again
            // and the loop would not end. failedTx keeps the index from offering it with its stale
            // values.
            if (fUsingModified) {
                mapModifiedTx.get<ancestor_score>().erase(modit);
                failedTx.insert(iter);
            }
            continue;
        }

        CTxMemPool::setEntries ancestors;
        std::string strDummy;
        const uint64_t nNoLimit = std::numeric_limits<uint64_t>::max();
        // The search has no limits, so it also yields ancestors already in the block; they are
        // taken out below, or they would be added twice.
        mempool.CalculateMemPoolAncestors(*iter, ancestors, nNoLimit, nNoLimit, nNoLimit, nNoLimit, strDummy, false);
        for (auto it = ancestors.begin(); it != ancestors.end();) {
            if (setInBlock.count(*it))
                it = ancestors.erase(it);
            else
                ++it;
        }
        ancestors.insert(iter);

        if (!TestPackageTransactions(ancestors)) {
            if (fUsingModified) {
                mapModifiedTx.get<ancestor_score>().erase(modit);
                failedTx.insert(iter);
            }
            continue;
        }

        std::vector<CTxMemPool::txiter> sortedEntries;
        SortForBlock(ancestors, sortedEntries);
        for (CTxMemPool::txiter entry : sortedEntries) {
            AddToBlock(entry);
            // An entry left in the map could be picked again and trip the assertion above.
            mapModifiedTx.erase(entry);
        }
        UpdatePackagesForAdded(ancestors, mapModifiedTx);
    }
}

void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
{
    if (hashLastExtraNoncePrev != pblock->hashPrevBlock) {
        nExtraNonce = 0;
        hashLastExtraNoncePrev = pblock->hashPrevBlock;
    }
    ++nExtraNonce;
    const int nHeight = pindexPrev->nHeight + 1;
    CMutableTransaction coinbase(pblock->vtx[0]);
    // The script is rebuilt whole, so the new count replaces the last one instead of piling up
    // behind it.
    coinbase.vin[0].scriptSig = (CScript() << int64_t(nHeight) << CScriptNum::serialize(nExtraNonce)) + COINBASE_FLAGS;
    // Consensus allows a coinbase script at most 100 bytes.
    assert(coinbase.vin[0].scriptSig.size() <= 100);
    pblock->vtx[0] = CTransaction(coinbase);
    // The root covers the coinbase, so it is computed after the replacement; the changed root
    // gives the miner a fresh range of nonces to try.
    pblock->hashMerkleRoot = BlockMerkleRoot(*pblock);
}
