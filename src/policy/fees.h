// The fee and priority estimator: learns how long pool transactions of each fee rate and priority wait for a block,
// and answers what a transaction needs to confirm within N blocks. No lock of its own: the owning memory pool calls
// it under the pool lock. Also the rounder of the announced fee filter, constant after construction.
#ifndef CORVANE_POLICY_FEES_H
#define CORVANE_POLICY_FEES_H

#include "primitives/amount.h"
#include "primitives/coins.h"
#include "util/uint256.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CAutoFile;

// Confirmation targets tracked: rows of the per-target tables and of the waiting ring.
static const unsigned int FEE_ESTIMATE_TARGETS = 25;
// Applied to every moving average once per block: a sample's weight halves in about 350 blocks.
static const double FEE_ESTIMATE_DECAY = 0.998;
// Share of a range of buckets that must have confirmed within the target for an estimate...
static const double ESTIMATE_SUCCESS_SHARE = 0.95;
// ...and the share below which a range counts as unlikely to confirm.
static const double ESTIMATE_UNLIKELY_SHARE = 0.5;
// Samples a range needs, divided by (1 - decay): about 500 decayed fee samples, 100 priority samples.
static const double FEE_SAMPLES_NEEDED = 1;
static const double PRIORITY_SAMPLES_NEEDED = 0.2;

// Fee-rate buckets (mirells per 1,000 bytes) and priority buckets grow geometrically between these bounds.
static const double FEE_RATE_BUCKET_MIN = 10;
static const double FEE_RATE_BUCKET_MAX = 1e7;
static const double FEE_RATE_BUCKET_STEP = 1.1;
static const double PRIORITY_BUCKET_MIN = 57600000;
static const double PRIORITY_BUCKET_MAX = 1e16;
static const double PRIORITY_BUCKET_STEP = 2;
// The last bucket of each kind ends here, so that every value has a bucket.
static const double INF_FEERATE = 9223372036854775808.0;        // 2^63
static const double INF_PRIORITY = 1e9 * 9223372036854775808.0; // 1e9 * 2^63

// First field of the fee-estimates file: the oldest client version that can read it.
static const int FEE_ESTIMATES_READER_VERSION = 109900;

// What start-up found in the fee-estimates file. Shutdown writes the estimates back only after MISSING or READ, so
// that a file that was refused (or could not be opened for another reason than its absence) stays on disk as it was,
// for inspection, instead of being replaced by statistics that started empty.
enum class FeeEstimatesLoad {
    NOT_LOADED, // start-up did not get as far as the file
    MISSING,
    READ,
    REFUSED,
};

inline bool MayWriteFeeEstimates(FeeEstimatesLoad load)
{
    return load == FeeEstimatesLoad::MISSING || load == FeeEstimatesLoad::READ;
}

// What the estimator reads of a pool entry, so that it does not depend on the pool: dPriority is the entry's
// priority at the height the call is about (its entry height for processTransaction, the block's height for
// processBlock).
struct CEstimatorEntry {
    uint256 txid;
    CAmount nFee = 0; // base fee, without prioritisation deltas
    size_t nTxSize = 0;
    unsigned int nEntryHeight = 0;
    bool fNoPoolInputsAtEntry = true; // it spent no pool transaction when it entered
    double dPriority = 0;
};

// Reads a pool entry (CTxMemPoolEntry, or any type with its accessors) with its priority at nPriorityHeight. A
// template, so that the pool's layer instantiates it and this one links nothing of the pool.
template <typename PoolEntry> CEstimatorEntry EstimatorEntryOf(const PoolEntry& poolEntry, unsigned int nPriorityHeight)
{
    CEstimatorEntry entry;
    entry.txid = poolEntry.GetTx().GetHash();
    entry.nFee = poolEntry.GetFee();
    entry.nTxSize = poolEntry.GetTxSize();
    entry.nEntryHeight = poolEntry.GetHeight();
    entry.fNoPoolInputsAtEntry = poolEntry.WasClearAtEntry();
    entry.dPriority = poolEntry.GetPriority(nPriorityHeight);
    return entry;
}

// Confirmation statistics over one kind of value (fee rate or priority), sorted into buckets by value: per bucket
// and per target the decayed count of transactions that confirmed within the target, and the transactions still
// waiting. B is the bucket count, R the target count (rows).
class TxConfirmStats
{
private:
    std::vector<double> vBounds;                    // upper bound of each bucket, strictly ascending
    std::vector<double> vTxCountAvg;                // decayed confirmed transactions per bucket
    std::vector<int> vBlockTxCount;                 // the same, in the block being processed
    std::vector<std::vector<double>> vConfirmedAvg; // [t-1][b]: decayed count confirmed within t blocks
    std::vector<std::vector<int>> vBlockConfirmed;  // the same, in the block being processed
    std::vector<double> vValueAvg;                  // decayed sum of the confirmed values per bucket
    std::vector<double> vBlockValue;                // the same, in the block being processed
    std::string strKind;                            // "FeeRate" or "Priority", for the log
    double dDecay = FEE_ESTIMATE_DECAY;
    std::vector<std::vector<int>> vUnconfirmed; // [entry height mod R][b]: transactions waiting
    std::vector<int> vOldUnconfirmed;           // transactions that have waited R blocks or more

    unsigned int FindBucket(double dValue) const;
    void SizeCurrentTables(size_t nBuckets, size_t nTargets);

public:
    // vDefaultBounds must be strictly ascending.
    void Initialize(const std::vector<double>& vDefaultBounds, unsigned int nMaxConfirms, double dDecayIn,
                    const std::string& strKindIn);

    // Starts the block at nBlockHeight: the ring row it reuses moves to the old waiting counts.
    void ClearCurrent(unsigned int nBlockHeight);
    // One transaction of the current block, confirmed after nBlocksToConfirm blocks.
    void Record(int nBlocksToConfirm, double dValue);
    // Folds the current block into the decayed averages.
    void UpdateMovingAverages();

    // The average value in the bucket of the median transaction of the cheapest (fRequireGreater) or dearest range
    // of buckets that confirmed within nConfTarget blocks at the share dSuccessBreakPoint; -1 when there is none.
    double EstimateMedianVal(int nConfTarget, double dSufficientTxVal, double dSuccessBreakPoint, bool fRequireGreater,
                             unsigned int nBlockHeight) const;

    // A transaction starts waiting; returns its bucket.
    unsigned int NewTx(unsigned int nBlockHeight, double dValue);
    // A waiting transaction left the pool.
    void removeTx(unsigned int nEntryHeight, unsigned int nLastBlockHeight, unsigned int nBucketIndex);

    unsigned int GetMaxConfirms() const { return vConfirmedAvg.size(); }
    const std::vector<double>& GetBounds() const { return vBounds; }

    // Decay, bounds and the decayed averages; the waiting and current-block counts are not stored.
    void Write(CAutoFile& fileout) const;
    // Replaces the stored fields only when the whole block is sound; otherwise throws std::runtime_error naming
    // the fault (or the stream's failure) and changes nothing.
    void Read(CAutoFile& filein);
};

// The estimator the memory pool feeds with every added, removed and confirmed transaction.
class CBlockPolicyEstimator
{
public:
    // The pool's relay fee rate; rates below FEE_RATE_BUCKET_MIN are raised to it.
    explicit CBlockPolicyEstimator(const CFeeRate& minRelayFee);
    // Tracked transactions point into their own estimator's statistics.
    CBlockPolicyEstimator(const CBlockPolicyEstimator&) = delete;
    CBlockPolicyEstimator& operator=(const CBlockPolicyEstimator&) = delete;

    // A transaction entered the pool; counted only when the chain is current and it has no pool parents.
    void processTransaction(const CEstimatorEntry& entry, bool fCurrentEstimate);
    // A block at nBlockHeight confirmed these pool entries (already removed through removeTx).
    void processBlock(unsigned int nBlockHeight, const std::vector<CEstimatorEntry>& entries, bool fCurrentEstimate);
    void processBlockTx(unsigned int nBlockHeight, const CEstimatorEntry& entry);

    // The same, fed with the pool's own entries.
    template <typename PoolEntry> void processTransaction(const PoolEntry& poolEntry, bool fCurrentEstimate)
    {
        processTransaction(EstimatorEntryOf(poolEntry, poolEntry.GetHeight()), fCurrentEstimate);
    }
    template <typename PoolEntry>
    void processBlock(unsigned int nBlockHeight, const std::vector<PoolEntry>& entries, bool fCurrentEstimate)
    {
        if (!StartBlock(nBlockHeight, fCurrentEstimate)) return;
        for (const PoolEntry& poolEntry : entries)
            processBlockTx(nBlockHeight, EstimatorEntryOf(poolEntry, nBlockHeight));
        FinishBlock(entries.size());
    }
    // A transaction left the pool, for any reason.
    void removeTx(const uint256& hash);

    // The sample tests: whether a transaction counts towards the fee-rate or the priority statistics.
    bool isFeeDataPoint(const CFeeRate& fee, double dPriority) const;
    bool isPriDataPoint(const CFeeRate& fee, double dPriority) const;

    // The fee rate that confirmed within nConfTarget blocks (2 to R); 0 when unknown.
    CFeeRate estimateFee(int nConfTarget) const;
    // The same, trying longer targets until one answers; the pool's minimum fee rate (asked only when a target
    // in range is given) wins when it is higher. *pAnswerFoundAtTarget, when given, gets the last target tried.
    CFeeRate estimateSmartFee(int nConfTarget, int* pAnswerFoundAtTarget,
                              const std::function<CFeeRate()>& poolMinFee) const;
    // The priority that confirmed within nConfTarget blocks (1 to R); -1 when unknown.
    double estimatePriority(int nConfTarget) const;
    // The same, trying longer targets; INF_PRIORITY while the pool has a minimum fee rate (a full pool takes no
    // free transaction).
    double estimateSmartPriority(int nConfTarget, int* pAnswerFoundAtTarget,
                                 const std::function<CFeeRate()>& poolMinFee) const;

    // The last block height and both statistics: the file after its two version fields.
    void Write(CAutoFile& fileout) const;
    // All or nothing: on any failure (thrown) the estimator keeps its state.
    void Read(CAutoFile& filein);

    unsigned int GetLastBlockHeight() const { return nLastBlockHeight; }
    size_t GetTrackedCount() const { return mapTracked.size(); }
    const TxConfirmStats& GetFeeRateStats() const { return feeRateStats; }
    const TxConfirmStats& GetPriorityStats() const { return priorityStats; }

private:
    // One per transaction passed to processTransaction, until its removeTx.
    struct TxStatsInfo {
        TxConfirmStats* pStats = nullptr; // null when it was not counted
        unsigned int nEntryHeight = 0;
        unsigned int nBucket = 0;
    };

    CFeeRate feeRateFloor;
    double priorityFloor = PRIORITY_BUCKET_MIN;
    unsigned int nLastBlockHeight = 0; // highest block processed
    // Looked up for every transaction entering or leaving the pool, never walked: hashed, under a salt, since
    // txids are chosen by whoever sends them.
    std::unordered_map<uint256, TxStatsInfo, SaltedTxidHasher> mapTracked;
    TxConfirmStats feeRateStats;
    TxConfirmStats priorityStats;

    // Cut-offs deciding which transactions are samples, recomputed every current block.
    CFeeRate likelyFeeRate{MAX_AMOUNT};
    CFeeRate unlikelyFeeRate{0};
    double likelyPriority = INF_PRIORITY;
    double unlikelyPriority = 0;

    // Takes the block's height; true when the block is to be learnt from, with its tables cleared.
    bool StartBlock(unsigned int nBlockHeight, bool fCurrentEstimate);
    void FinishBlock(size_t nConfirmed);
    void UpdateCutoffs(unsigned int nBlockHeight);
};

// Rounds the fee rate a node announces to its peers to one of a fixed ladder of values, stepping down at random
// two times in three, so that the announced value reveals less about the pool.
class FeeFilterRounder
{
public:
    // The ladder starts at half the given rate (at least 1) and climbs by 10% up to FEE_RATE_BUCKET_MAX, after 0.
    explicit FeeFilterRounder(const CFeeRate& minIncrementalFee);
    CAmount round(CAmount currentMinFee) const;

private:
    std::set<double> setBounds;
};

#endif // CORVANE_POLICY_FEES_H
