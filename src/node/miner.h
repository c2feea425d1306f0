// Block templates on the active tip: a coinbase, then memory-pool transactions chosen first by coin-age priority
// (only when a priority area is configured) and then by package fee rate, a block time and a target. Proof-of-work
// templates pay the subsidy and the fees to the given script and are checked in full before they are returned;
// proof-of-stake templates leave the coinbase output empty for the staker's coinstake. A BlockAssembler is made per
// template and used by one thread; CreateNewBlock takes cs_main and then the pool's lock itself, so callers must
// not hold the wallet's lock. IncrementExtraNonce keeps the last previous-block hash it saw process-wide and is
// called under cs_main.
#ifndef CORVANE_NODE_MINER_H
#define CORVANE_NODE_MINER_H

#include "node/reservescript.h"
#include "node/txmempool.h"
#include "primitives/amount.h"
#include "primitives/block.h"
#include "primitives/script.h"
#include "util/sync.h"

#include <boost/multi_index/indexed_by.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CBlockIndex;
class CChainParams;
namespace Consensus {
struct Params;
}

extern CCriticalSection cs_main;
extern CTxMemPool mempool;

// A block ready to be ground or staked, with each transaction's fee (the coinbase's entry is minus the total) and
// legacy signature-operation count, in block order.
struct CBlockTemplate {
    CBlock block;
    std::vector<CAmount> vTxFees;
    std::vector<int64_t> vTxSigOps;
};

// Size in bytes and transaction count (coinbase not counted) of the last template built by anyone.
extern std::atomic<uint64_t> nLastBlockSize;
extern std::atomic<uint64_t> nLastBlockTx;

static const uint64_t DEFAULT_BLOCK_MAX_SIZE = 750000;
static const uint64_t MIN_BLOCK_MAX_SIZE = 1000;
static const uint64_t MAX_BLOCK_MAX_SIZE = 999000;
static const uint64_t DEFAULT_BLOCK_PRIORITY_SIZE = 0;
// Package selection never fills a block past this size, whatever -blockmaxsize says.
static const uint64_t PACKAGE_BLOCK_SIZE_LIMIT = 750000;
static const uint64_t MAX_BLOCK_SIGOPS_SELECTED = 20000;
static const uint64_t COINBASE_RESERVED_BYTES = 1000;
static const uint64_t COINBASE_RESERVED_SIGOPS = 100;

// -blockmaxsize as the assembler uses it: read as unsigned (so a negative value is huge) and clamped.
uint64_t ClampBlockMaxSize(int64_t nOption);

// A pool entry with its package values after the ancestors already in the block were taken out.
struct CTxMemPoolModifiedEntry {
    explicit CTxMemPoolModifiedEntry(CTxMemPool::txiter entry)
        : iter(entry), nPkgSize(entry->GetSizeWithAncestors()), nPkgModFees(entry->GetModFeesWithAncestors()),
          nPkgSigOps(entry->GetSigOpCountWithAncestors())
    {
    }

    CTxMemPool::txiter iter;
    uint64_t nPkgSize;
    CAmount nPkgModFees;
    int64_t nPkgSigOps;
};

// Higher package fee rate first (products in double precision); equal rates put the smaller txid first.
struct CompareModifiedEntry {
    bool operator()(const CTxMemPoolModifiedEntry& a, const CTxMemPoolModifiedEntry& b) const
    {
        const double f1 = static_cast<double>(a.nPkgModFees) * static_cast<double>(b.nPkgSize);
        const double f2 = static_cast<double>(b.nPkgModFees) * static_cast<double>(a.nPkgSize);
        if (f1 == f2) return TxidBefore(a.iter->GetTxid(), b.iter->GetTxid());
        return f1 > f2;
    }
};

struct CompareCTxMemPoolIter {
    bool operator()(const CTxMemPool::txiter& a, const CTxMemPool::txiter& b) const
    {
        return std::less<const CTxMemPoolEntry*>()(&*a, &*b);
    }
};

struct modifiedentry_iter {
    typedef CTxMemPool::txiter result_type;
    result_type operator()(const CTxMemPoolModifiedEntry& entry) const { return entry.iter; }
};

typedef boost::multi_index_container<
    CTxMemPoolModifiedEntry,
    boost::multi_index::indexed_by<boost::multi_index::ordered_unique<modifiedentry_iter, CompareCTxMemPoolIter>,
                                   boost::multi_index::ordered_non_unique<
                                       boost::multi_index::tag<ancestor_score>,
                                       boost::multi_index::identity<CTxMemPoolModifiedEntry>, CompareModifiedEntry>>>
    indexed_modified_transaction_set;

typedef indexed_modified_transaction_set::nth_index<0>::type::iterator modtxiter;
typedef indexed_modified_transaction_set::index<ancestor_score>::type::iterator modtxscoreiter;

class BlockAssembler
{
public:
    // Reads -blockmaxsize, -blockprioritysize and -printpriority.
    explicit BlockAssembler(const CChainParams& params);

    // A new template on the active tip. A proof-of-work template pays the subsidy and the fees to scriptPubKeyIn
    // and is checked in full (except its proof of work and Merkle root) before it is returned: a failure throws
    // std::runtime_error. A proof-of-stake template has an empty coinbase output, to be followed by a coinstake.
    // *pFees, when given, receives the fees of the selected transactions.
    std::unique_ptr<CBlockTemplate> CreateNewBlock(const CScript& scriptPubKeyIn, CAmount* pFees, bool fProofOfStake);

    uint64_t GetMaxBlockBytes() const { return nMaxBlockBytes; }

private:
    void resetBlock();
    void AddToBlock(CTxMemPool::txiter iter) EXCLUSIVE_LOCKS_REQUIRED(mempool.cs);
    bool TestForBlock(CTxMemPool::txiter iter) EXCLUSIVE_LOCKS_REQUIRED(mempool.cs);
    void addPriorityTxs(int64_t nBlockTime, bool fProofOfStake) EXCLUSIVE_LOCKS_REQUIRED(mempool.cs);
    void addPackageTxs() EXCLUSIVE_LOCKS_REQUIRED(mempool.cs);
    bool TestPackage(uint64_t nPackageSize, int64_t nPackageSigOps) const;
    bool TestPackageTransactions(const CTxMemPool::setEntries& package) const;
    bool SkipMapTxEntry(CTxMemPool::txiter it, indexed_modified_transaction_set& mapModifiedTx,
                        const CTxMemPool::setEntries& failedTx) const;
    void UpdatePackagesForAdded(const CTxMemPool::setEntries& alreadyAdded,
                                indexed_modified_transaction_set& mapModifiedTx) EXCLUSIVE_LOCKS_REQUIRED(mempool.cs);
    void SortForBlock(const CTxMemPool::setEntries& package, std::vector<CTxMemPool::txiter>& sortedEntries) const;

    const CChainParams& chainparams;
    std::unique_ptr<CBlockTemplate> pTemplate;
    uint64_t nMaxBlockBytes;
    uint64_t nBlockPrioritySize;
    bool fPrintPriority;

    uint64_t nBlockBytes = 0;
    uint64_t nBlockTxCount = 0;
    uint64_t nBlockSigOpCount = 0;
    CAmount nBlockFees = 0;
    CTxMemPool::setEntries setInBlock;
    int nNextHeight = 0;
    int64_t nTimeCutoff = 0;
    int nLateTries = 0;
    bool fBlockFull = false;
};

// Raises the block's time to the later of the parent's past-time limit + 1 and the adjusted time (never lowers it);
// on networks that allow minimum-difficulty blocks also recomputes the target for the block's kind. Returns the
// new minimum time minus the old block time.
int64_t UpdateTime(CBlock* pblock, const Consensus::Params& consensus, const CBlockIndex* pindexPrev);

// Puts the next extra nonce into the coinbase (after the height) and recomputes the Merkle root. The count starts
// again whenever the parent differs from the last one seen, so the first template on each tip uses 1.
void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The latest transaction time in the block; 0 for a block without transactions.
int64_t GetMaxTransactionTime(const CBlock& block);

#endif // CORVANE_NODE_MINER_H
