#include "policy/fees.h"

#include "primitives/random.h"
#include "primitives/streams.h"
#include "util/logging.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

// The fee-estimates file, fee_estimates.dat in the network data directory. Integers little-endian, doubles as
// IEEE-754 binary64 (8 bytes), counts as CompactSize:
//   int32   oldest client version able to read the file (FEE_ESTIMATES_READER_VERSION)
//   int32   client version of the writer
//   uint32  height of the last block the estimator processed
//   stats   fee-rate statistics, then the same block for priorities:
//             double  decay
//             count B, B doubles     bucket upper bounds, ascending
//             count B, B doubles     decayed sum of confirmed values per bucket
//             count B, B doubles     decayed count of confirmed transactions per bucket
//             count R, R times: count B, B doubles
//                                    row t-1: decayed count confirmed within t blocks, per bucket
// The pool writes the two version fields and CBlockPolicyEstimator::Write the rest. Waiting transactions are
// not stored: the pool starts empty.

namespace {

const char* const LOG_ESTIMATES = "estimatefee";

// Bounds on what a stats block of the file may hold: more buckets or rows than this are taken for damage.
const size_t MAX_FILE_BUCKETS = 1000;
const size_t MAX_FILE_CONFIRMS = 1008; // one week of blocks

// Estimates are doubles; the conversion to an amount saturates, so that no value read from a file can overflow it.
CAmount AmountFromEstimate(double dValue)
{
    if (!(dValue > 0)) return 0;
    if (dValue >= INF_FEERATE) return MAX_AMOUNT;
    return static_cast<CAmount>(dValue);
}

bool AllFiniteNonNegative(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d) && d >= 0; });
}

// Strictly increasing finite bounds keep the bound-to-bucket map one entry per bucket and its ordering sound.
bool FiniteIncreasing(const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); i++) {
        if (!std::isfinite(v[i])) return false;
        if (i > 0 && !(v[i - 1] < v[i])) return false;
    }
    return true;
}

} // namespace

void TxConfirmStats::Initialize(const std::vector<double>& vDefaultBounds, unsigned int nMaxConfirms, double dDecayIn,
                                const std::string& strKindIn)
{
    dDecay = dDecayIn;
    strKind = strKindIn;
    vBounds = vDefaultBounds;
    const size_t nBuckets = vBounds.size();
    vConfirmedAvg.assign(nMaxConfirms, std::vector<double>(nBuckets, 0));
    vTxCountAvg.assign(nBuckets, 0);
    vValueAvg.assign(nBuckets, 0);
    vBlockConfirmed.clear();
    vUnconfirmed.clear();
    vBlockTxCount.clear();
    vBlockValue.clear();
    vOldUnconfirmed.clear();
    SizeCurrentTables(nBuckets, nMaxConfirms);
}

// Resizes the tables that are not stored, keeping the counts where the new sizes allow.
void TxConfirmStats::SizeCurrentTables(size_t nBuckets, size_t nTargets)
{
    vBlockConfirmed.resize(nTargets);
    vUnconfirmed.resize(nTargets);
    for (size_t t = 0; t < nTargets; t++) {
        vBlockConfirmed[t].resize(nBuckets);
        vUnconfirmed[t].resize(nBuckets);
    }
    vBlockTxCount.resize(nBuckets);
    vBlockValue.resize(nBuckets);
    vOldUnconfirmed.resize(nBuckets);
}

unsigned int TxConfirmStats::FindBucket(double dValue) const
{
    // The first bound not below the value; a value above every bound falls into the last bucket.
    const auto it = std::lower_bound(vBounds.begin(), vBounds.end(), dValue);
    if (it == vBounds.end()) return vBounds.size() - 1;
    return it - vBounds.begin();
}

void TxConfirmStats::ClearCurrent(unsigned int nBlockHeight)
{
    const unsigned int nRow = nBlockHeight % vUnconfirmed.size();
    for (size_t b = 0; b < vBounds.size(); b++) {
        vOldUnconfirmed[b] += vUnconfirmed[nRow][b];
        vUnconfirmed[nRow][b] = 0;
        for (auto& vRow : vBlockConfirmed)
            vRow[b] = 0;
        vBlockTxCount[b] = 0;
        vBlockValue[b] = 0;
    }
}

void TxConfirmStats::Record(int nBlocksToConfirm, double dValue)
{
    if (nBlocksToConfirm < 1) return;
    const unsigned int nBucket = FindBucket(dValue);
    for (size_t t = nBlocksToConfirm; t <= vBlockConfirmed.size(); t++)
        vBlockConfirmed[t - 1][nBucket]++;
    vBlockTxCount[nBucket]++;
    vBlockValue[nBucket] += dValue;
}

void TxConfirmStats::UpdateMovingAverages()
{
    for (size_t b = 0; b < vBounds.size(); b++) {
        for (size_t t = 0; t < vConfirmedAvg.size(); t++)
            vConfirmedAvg[t][b] = vConfirmedAvg[t][b] * dDecay + vBlockConfirmed[t][b];
        vValueAvg[b] = vValueAvg[b] * dDecay + vBlockValue[b];
        vTxCountAvg[b] = vTxCountAvg[b] * dDecay + vBlockTxCount[b];
    }
}

// Walks the buckets from the dear end (fRequireGreater) or the cheap end, gathering buckets into ranges until a
// range holds enough samples; each range that confirmed well enough becomes the best so far, and the walk stops
// at the first range that did not. The answer is drawn from the last good range.
double TxConfirmStats::EstimateMedianVal(int nConfTarget, double dSufficientTxVal, double dSuccessBreakPoint,
                                         bool fRequireGreater, unsigned int nBlockHeight) const
{
    const unsigned int nMaxConfirms = GetMaxConfirms();
    if (nConfTarget < 1 || static_cast<unsigned int>(nConfTarget) > nMaxConfirms) return -1;

    const int nBuckets = vBounds.size();
    const int nStep = fRequireGreater ? -1 : 1;
    const int nFirst = fRequireGreater ? nBuckets - 1 : 0;
    double dConf = 0;  // decayed confirmations within the target, current range
    double dTotal = 0; // decayed confirmed transactions, current range
    int nWait = 0;     // transactions still waiting at least the target, current range
    int nCurNear = nFirst, nBestNear = nFirst, nBestFar = nFirst;
    bool fFound = false;
    for (int b = nFirst; b >= 0 && b < nBuckets; b += nStep) {
        dConf += vConfirmedAvg[nConfTarget - 1][b];
        dTotal += vTxCountAvg[b];
        for (unsigned int k = nConfTarget; k < nMaxConfirms; k++)
            nWait += vUnconfirmed[(nBlockHeight - k) % nMaxConfirms][b];
        nWait += vOldUnconfirmed[b];
        if (dTotal < dSufficientTxVal / (1 - dDecay)) continue;
        const double dShare = dConf / (dTotal + nWait);
        if (fRequireGreater ? dShare < dSuccessBreakPoint : dShare > dSuccessBreakPoint) break;
        fFound = true;
        nBestNear = nCurNear;
        nBestFar = b;
        dConf = 0;
        dTotal = 0;
        nWait = 0;
        nCurNear = b + nStep;
    }

    const int nLo = std::min(nBestNear, nBestFar);
    const int nHi = std::max(nBestNear, nBestFar);
    double dTxSum = 0;
    for (int j = nLo; j <= nHi; j++)
        dTxSum += vTxCountAvg[j];
    double dMedian = -1;
    if (fFound && dTxSum != 0) {
        double dHalf = dTxSum / 2;
        for (int j = nLo; j <= nHi; j++) {
            if (vTxCountAvg[j] < dHalf) {
                dHalf -= vTxCountAvg[j];
            } else {
                dMedian = vValueAvg[j] / vTxCountAvg[j];
                break;
            }
        }
    }

    const char* pszSign = fRequireGreater ? ">" : "<";
    LogPrint(LOG_ESTIMATES,
             "%3d: For conf success %s %4.2f need %s %s: %12.5g from buckets %8g - %8g  Cur Bucket stats %6.2f%%  "
             "%8.1f/(%.1f+%d mempool)\n",
             nConfTarget, pszSign, dSuccessBreakPoint, pszSign, strKind, dMedian, vBounds[nLo], vBounds[nHi],
             100 * dConf / (dTotal + nWait), dConf, dTotal, nWait);
    return dMedian;
}

unsigned int TxConfirmStats::NewTx(unsigned int nBlockHeight, double dValue)
{
    const unsigned int nBucket = FindBucket(dValue);
    vUnconfirmed[nBlockHeight % vUnconfirmed.size()][nBucket]++;
    LogPrint(LOG_ESTIMATES, "adding to %s", strKind);
    return nBucket;
}

void TxConfirmStats::removeTx(unsigned int nEntryHeight, unsigned int nLastBlockHeight, unsigned int nBucketIndex)
{
    // The difference is read as a signed 32-bit value: an entry above the last block shows as negative.
    const int nBlocksAgo = nLastBlockHeight == 0 ? 0 : static_cast<int>(nLastBlockHeight - nEntryHeight);
    if (nBlocksAgo < 0) {
        LogPrint(LOG_ESTIMATES, "Blockpolicy error, blocks ago is negative for mempool tx\n");
        return;
    }
    // A file read since the transaction was counted may have brought fewer buckets.
    if (nBucketIndex >= vBounds.size()) {
        LogPrint(LOG_ESTIMATES, "Blockpolicy error, mempool tx bucketIndex=%u beyond the %u buckets\n", nBucketIndex,
                 vBounds.size());
        return;
    }
    if (static_cast<unsigned int>(nBlocksAgo) < GetMaxConfirms()) {
        const unsigned int nRow = nEntryHeight % vUnconfirmed.size();
        if (vUnconfirmed[nRow][nBucketIndex] > 0) {
            vUnconfirmed[nRow][nBucketIndex]--;
        } else {
            LogPrint(LOG_ESTIMATES, "Blockpolicy error, mempool tx removed from blockIndex=%u,bucketIndex=%u already\n",
                     nRow, nBucketIndex);
        }
    } else if (vOldUnconfirmed[nBucketIndex] > 0) {
        vOldUnconfirmed[nBucketIndex]--;
    } else {
        LogPrint(LOG_ESTIMATES, "Blockpolicy error, mempool tx removed from >25 blocks,bucketIndex=%u already\n",
                 nBucketIndex);
    }
}

void TxConfirmStats::Write(CAutoFile& fileout) const
{
    fileout << dDecay << vBounds << vValueAvg << vTxCountAvg << vConfirmedAvg;
}

void TxConfirmStats::Read(CAutoFile& filein)
{
    double dFileDecay;
    std::vector<double> vFileBounds, vFileValueAvg, vFileTxCountAvg;
    std::vector<std::vector<double>> vFileConfirmedAvg;

    filein >> dFileDecay;
    if (!(dFileDecay > 0 && dFileDecay < 1)) // also refuses NaN
        throw std::runtime_error("Corrupt estimates file. Decay must be between 0 and 1 (non-inclusive)");
    filein >> vFileBounds;
    const size_t nBuckets = vFileBounds.size();
    if (nBuckets < 2 || nBuckets > MAX_FILE_BUCKETS)
        throw std::runtime_error("Corrupt estimates file. Must have between 2 and 1000 fee/pri buckets");
    filein >> vFileValueAvg;
    if (vFileValueAvg.size() != nBuckets)
        throw std::runtime_error("Corrupt estimates file. Mismatch in fee/pri average bucket count");
    filein >> vFileTxCountAvg;
    if (vFileTxCountAvg.size() != nBuckets)
        throw std::runtime_error("Corrupt estimates file. Mismatch in tx count bucket count");
    filein >> vFileConfirmedAvg;
    const size_t nTargets = vFileConfirmedAvg.size();
    if (nTargets < 1 || nTargets > MAX_FILE_CONFIRMS)
        throw std::runtime_error(
            "Corrupt estimates file.  Must maintain estimates for between 1 and 1008 (one week) confirms");
    for (const auto& vRow : vFileConfirmedAvg) {
        if (vRow.size() != nBuckets)
            throw std::runtime_error("Corrupt estimates file. Mismatch in fee/pri conf average bucket count");
    }
    if (!FiniteIncreasing(vFileBounds))
        throw std::runtime_error("Corrupt estimates file. Bucket bounds must be finite and increasing");
    bool fAveragesSound = AllFiniteNonNegative(vFileValueAvg) && AllFiniteNonNegative(vFileTxCountAvg);
    for (const auto& vRow : vFileConfirmedAvg)
        fAveragesSound = fAveragesSound && AllFiniteNonNegative(vRow);
    if (!fAveragesSound) throw std::runtime_error("Corrupt estimates file. Averages must be finite and non-negative");

    dDecay = dFileDecay;
    vBounds = std::move(vFileBounds);
    vValueAvg = std::move(vFileValueAvg);
    vConfirmedAvg = std::move(vFileConfirmedAvg);
    vTxCountAvg = std::move(vFileTxCountAvg);
    SizeCurrentTables(nBuckets, nTargets);
    LogPrint(LOG_ESTIMATES, "Reading estimates: %u %s buckets counting confirms up to %u blocks\n", nBuckets, strKind,
             nTargets);
}

CBlockPolicyEstimator::CBlockPolicyEstimator(const CFeeRate& minRelayFee)
    : feeRateFloor(std::max(minRelayFee, CFeeRate(static_cast<CAmount>(FEE_RATE_BUCKET_MIN))))
{
    std::vector<double> vFeeBounds;
    for (double dBound = feeRateFloor.GetFeePerK(); dBound <= FEE_RATE_BUCKET_MAX; dBound *= FEE_RATE_BUCKET_STEP)
        vFeeBounds.push_back(dBound);
    vFeeBounds.push_back(INF_FEERATE);
    feeRateStats.Initialize(vFeeBounds, FEE_ESTIMATE_TARGETS, FEE_ESTIMATE_DECAY, "FeeRate");

    std::vector<double> vPriorityBounds;
    for (double dBound = PRIORITY_BUCKET_MIN; dBound <= PRIORITY_BUCKET_MAX; dBound *= PRIORITY_BUCKET_STEP)
        vPriorityBounds.push_back(dBound);
    vPriorityBounds.push_back(INF_PRIORITY);
    priorityStats.Initialize(vPriorityBounds, FEE_ESTIMATE_TARGETS, FEE_ESTIMATE_DECAY, "Priority");
}

bool CBlockPolicyEstimator::isFeeDataPoint(const CFeeRate& fee, double dPriority) const
{
    return (dPriority < priorityFloor && fee >= feeRateFloor) || (dPriority < unlikelyPriority && fee > likelyFeeRate);
}

bool CBlockPolicyEstimator::isPriDataPoint(const CFeeRate& fee, double dPriority) const
{
    return (fee < feeRateFloor && dPriority >= priorityFloor) || (fee < unlikelyFeeRate && dPriority > likelyPriority);
}

void CBlockPolicyEstimator::processTransaction(const CEstimatorEntry& entry, bool fCurrentEstimate)
{
    TxStatsInfo& info = mapTracked[entry.txid];
    if (info.pStats != nullptr) {
        if (LogAcceptCategory(LOG_ESTIMATES))
            LogPrint(LOG_ESTIMATES, "Blockpolicy error mempool tx %s already being tracked\n", entry.txid.GetHex());
        return;
    }
    // Entries of an old block, of a chain still catching up, or waiting on pool parents say nothing about the
    // fee a transaction on its own needs now.
    if (entry.nEntryHeight < nLastBlockHeight || !fCurrentEstimate || !entry.fNoPoolInputsAtEntry) return;

    const CFeeRate feeRate(entry.nFee, entry.nTxSize);
    info.nEntryHeight = entry.nEntryHeight;
    // Every admission passes here: the txid's text is built only when the line is logged.
    const bool fLog = LogAcceptCategory(LOG_ESTIMATES);
    if (fLog) LogPrint(LOG_ESTIMATES, "Blockpolicy mempool tx %s ", entry.txid.GetHex().substr(0, 10));
    if (entry.nFee == 0 || isPriDataPoint(feeRate, entry.dPriority)) {
        info.pStats = &priorityStats;
        info.nBucket = priorityStats.NewTx(entry.nEntryHeight, entry.dPriority);
    } else if (isFeeDataPoint(feeRate, entry.dPriority)) {
        info.pStats = &feeRateStats;
        info.nBucket = feeRateStats.NewTx(entry.nEntryHeight, feeRate.GetFeePerK());
    } else if (fLog) {
        LogPrint(LOG_ESTIMATES, "not adding");
    }
    if (fLog) LogPrint(LOG_ESTIMATES, "\n");
}

void CBlockPolicyEstimator::removeTx(const uint256& hash)
{
    const auto it = mapTracked.find(hash);
    if (it == mapTracked.end()) {
        if (LogAcceptCategory(LOG_ESTIMATES))
            LogPrint(LOG_ESTIMATES, "Blockpolicy error mempool tx %s not found for removeTx\n", hash.GetHex());
        return;
    }
    const TxStatsInfo& info = it->second;
    if (info.pStats != nullptr) info.pStats->removeTx(info.nEntryHeight, nLastBlockHeight, info.nBucket);
    mapTracked.erase(it);
}

void CBlockPolicyEstimator::processBlockTx(unsigned int nBlockHeight, const CEstimatorEntry& entry)
{
    if (!entry.fNoPoolInputsAtEntry) return;
    const int nBlocksToConfirm = static_cast<int>(nBlockHeight - entry.nEntryHeight);
    if (nBlocksToConfirm <= 0) {
        LogPrint(LOG_ESTIMATES, "Blockpolicy error Transaction had negative blocksToConfirm\n");
        return;
    }
    // Recorded under its value now, whatever bucket it waited in.
    const CFeeRate feeRate(entry.nFee, entry.nTxSize);
    if (entry.nFee == 0 || isPriDataPoint(feeRate, entry.dPriority)) {
        priorityStats.Record(nBlocksToConfirm, entry.dPriority);
    } else if (isFeeDataPoint(feeRate, entry.dPriority)) {
        feeRateStats.Record(nBlocksToConfirm, feeRate.GetFeePerK());
    }
}

void CBlockPolicyEstimator::processBlock(unsigned int nBlockHeight, const std::vector<CEstimatorEntry>& entries,
                                         bool fCurrentEstimate)
{
    if (!StartBlock(nBlockHeight, fCurrentEstimate)) return;
    for (const CEstimatorEntry& entry : entries)
        processBlockTx(nBlockHeight, entry);
    FinishBlock(entries.size());
}

bool CBlockPolicyEstimator::StartBlock(unsigned int nBlockHeight, bool fCurrentEstimate)
{
    // Side chains and re-organisations are not learnt from.
    if (nBlockHeight <= nLastBlockHeight) return false;
    nLastBlockHeight = nBlockHeight;
    if (!fCurrentEstimate) return false;

    UpdateCutoffs(nBlockHeight);
    feeRateStats.ClearCurrent(nBlockHeight);
    priorityStats.ClearCurrent(nBlockHeight);
    return true;
}

void CBlockPolicyEstimator::FinishBlock(size_t nConfirmed)
{
    feeRateStats.UpdateMovingAverages();
    priorityStats.UpdateMovingAverages();
    LogPrint(LOG_ESTIMATES, "Blockpolicy after updating estimates for %u confirmed entries, new mempool map size %u\n",
             nConfirmed, mapTracked.size());
}

// A transaction paying more than what surely confirms, with a priority below what surely does not, is a fee
// sample even above the priority floor (and the reverse for priorities). -1 from a median means no answer.
void CBlockPolicyEstimator::UpdateCutoffs(unsigned int nBlockHeight)
{
    LogPrint(LOG_ESTIMATES, "Blockpolicy recalculating dynamic cutoffs:\n");
    double dMedian =
        priorityStats.EstimateMedianVal(2, PRIORITY_SAMPLES_NEEDED, ESTIMATE_SUCCESS_SHARE, true, nBlockHeight);
    likelyPriority = dMedian == -1 ? INF_PRIORITY : dMedian;
    dMedian = feeRateStats.EstimateMedianVal(2, FEE_SAMPLES_NEEDED, ESTIMATE_SUCCESS_SHARE, true, nBlockHeight);
    likelyFeeRate = CFeeRate(dMedian == -1 ? MAX_AMOUNT : AmountFromEstimate(dMedian));
    dMedian =
        priorityStats.EstimateMedianVal(10, PRIORITY_SAMPLES_NEEDED, ESTIMATE_UNLIKELY_SHARE, false, nBlockHeight);
    unlikelyPriority = dMedian == -1 ? 0 : dMedian;
    dMedian = feeRateStats.EstimateMedianVal(10, FEE_SAMPLES_NEEDED, ESTIMATE_UNLIKELY_SHARE, false, nBlockHeight);
    unlikelyFeeRate = CFeeRate(dMedian == -1 ? 0 : AmountFromEstimate(dMedian));
}

CFeeRate CBlockPolicyEstimator::estimateFee(int nConfTarget) const
{
    // One block is never answered: a transaction cannot be sure of the very next block.
    if (nConfTarget <= 1 || static_cast<unsigned int>(nConfTarget) > feeRateStats.GetMaxConfirms()) return CFeeRate(0);
    const double dMedian =
        feeRateStats.EstimateMedianVal(nConfTarget, FEE_SAMPLES_NEEDED, ESTIMATE_SUCCESS_SHARE, true, nLastBlockHeight);
    return CFeeRate(AmountFromEstimate(dMedian));
}

CFeeRate CBlockPolicyEstimator::estimateSmartFee(int nConfTarget, int* pAnswerFoundAtTarget,
                                                 const std::function<CFeeRate()>& poolMinFee) const
{
    if (pAnswerFoundAtTarget != nullptr) *pAnswerFoundAtTarget = nConfTarget;
    const int nMaxConfirms = feeRateStats.GetMaxConfirms();
    if (nConfTarget <= 0 || nConfTarget > nMaxConfirms) return CFeeRate(0);
    if (nConfTarget == 1) nConfTarget = 2;

    double dMedian = -1;
    while (dMedian < 0 && nConfTarget <= nMaxConfirms) {
        dMedian = feeRateStats.EstimateMedianVal(nConfTarget++, FEE_SAMPLES_NEEDED, ESTIMATE_SUCCESS_SHARE, true,
                                                 nLastBlockHeight);
    }
    if (pAnswerFoundAtTarget != nullptr) *pAnswerFoundAtTarget = nConfTarget - 1;

    // Nothing below the pool's minimum can enter a full pool, whatever the blocks say.
    const CFeeRate minPoolFee = poolMinFee();
    if (minPoolFee > CFeeRate(0) && minPoolFee.GetFeePerK() > dMedian) return minPoolFee;
    return CFeeRate(AmountFromEstimate(dMedian));
}

double CBlockPolicyEstimator::estimatePriority(int nConfTarget) const
{
    if (nConfTarget <= 0 || static_cast<unsigned int>(nConfTarget) > priorityStats.GetMaxConfirms()) return -1;
    return priorityStats.EstimateMedianVal(nConfTarget, PRIORITY_SAMPLES_NEEDED, ESTIMATE_SUCCESS_SHARE, true,
                                           nLastBlockHeight);
}

double CBlockPolicyEstimator::estimateSmartPriority(int nConfTarget, int* pAnswerFoundAtTarget,
                                                    const std::function<CFeeRate()>& poolMinFee) const
{
    if (pAnswerFoundAtTarget != nullptr) *pAnswerFoundAtTarget = nConfTarget;
    const int nMaxConfirms = priorityStats.GetMaxConfirms();
    if (nConfTarget <= 0 || nConfTarget > nMaxConfirms) return -1;
    // A pool with a minimum fee rate is full: no free transaction gets in, whatever its priority.
    if (poolMinFee() > CFeeRate(0)) return INF_PRIORITY;

    double dMedian = -1;
    while (dMedian < 0 && nConfTarget <= nMaxConfirms) {
        dMedian = priorityStats.EstimateMedianVal(nConfTarget++, PRIORITY_SAMPLES_NEEDED, ESTIMATE_SUCCESS_SHARE, true,
                                                  nLastBlockHeight);
    }
    if (pAnswerFoundAtTarget != nullptr) *pAnswerFoundAtTarget = nConfTarget - 1;
    return dMedian;
}

void CBlockPolicyEstimator::Write(CAutoFile& fileout) const
{
    fileout << nLastBlockHeight;
    feeRateStats.Write(fileout);
    priorityStats.Write(fileout);
}

void CBlockPolicyEstimator::Read(CAutoFile& filein)
{
    unsigned int nFileHeight;
    filein >> nFileHeight;
    // Both blocks are read into copies first, so that a damaged priority block cannot leave the fee-rate
    // statistics of the file beside the old height.
    TxConfirmStats fileFeeRateStats = feeRateStats;
    fileFeeRateStats.Read(filein);
    TxConfirmStats filePriorityStats = priorityStats;
    filePriorityStats.Read(filein);
    feeRateStats = std::move(fileFeeRateStats);
    priorityStats = std::move(filePriorityStats);
    nLastBlockHeight = nFileHeight;
}

FeeFilterRounder::FeeFilterRounder(const CFeeRate& minIncrementalFee)
{
    // Half of a rate below 2 would be 0, and a ladder starting at 0 never climbs.
    const CAmount nStart = std::max<CAmount>(1, minIncrementalFee.GetFeePerK() / 2);
    setBounds.insert(0);
    for (double dBound = nStart; dBound <= FEE_RATE_BUCKET_MAX; dBound *= FEE_RATE_BUCKET_STEP)
        setBounds.insert(dBound);
}

CAmount FeeFilterRounder::round(CAmount currentMinFee) const
{
    auto it = setBounds.lower_bound(currentMinFee);
    if ((it != setBounds.begin() && insecure_rand() % 3 != 0) || it == setBounds.end()) --it;
    return static_cast<CAmount>(*it);
}
