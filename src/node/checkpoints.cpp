#include "node/checkpoints.h"

#include "consensus/chain.h"
#include "util/utiltime.h"

#include <algorithm>

namespace Checkpoints {

namespace {

const double SIGCHECK_VERIFICATION_FACTOR = 5.0;
const double SECONDS_PER_DAY = 86400.0;

} // namespace

double GuessVerificationProgress(const CCheckpointData& data, const CBlockIndex* pindex, bool fSigchecks)
{
    if (pindex == nullptr) return 0.0;

    const int64_t nNow = GetTime();
    const double fWorkFactor = fSigchecks ? SIGCHECK_VERIFICATION_FACTOR : 1.0;
    const int64_t nChainTx = pindex->nChainTx;
    double fWorkBefore;
    double fWorkAfter;
    if (nChainTx <= data.nTxCountAtLastCheckpoint) {
        fWorkBefore = nChainTx;
        fWorkAfter = (data.nTxCountAtLastCheckpoint - nChainTx) +
                     (nNow - data.nLastCheckpointTime) / SECONDS_PER_DAY * data.dTxPerDay * fWorkFactor;
    } else {
        fWorkBefore = data.nTxCountAtLastCheckpoint + (nChainTx - data.nTxCountAtLastCheckpoint) * fWorkFactor;
        fWorkAfter = (nNow - pindex->GetBlockTime()) / SECONDS_PER_DAY * data.dTxPerDay * fWorkFactor;
    }

    // A clock behind the block or the checkpoint leaves no work, rather than pushing the fraction past 1. Nothing
    // done and nothing expected (a block without data on a network that expects no transactions) is no progress.
    fWorkAfter = std::max(0.0, fWorkAfter);
    if (fWorkBefore + fWorkAfter <= 0.0) return 0.0;
    return fWorkBefore / (fWorkBefore + fWorkAfter);
}

CBlockIndex* GetLastCheckpoint(const CCheckpointData& data, const BlockIndexLookup& lookup)
{
    for (auto it = data.checkpointsByHeight.rbegin(); it != data.checkpointsByHeight.rend(); ++it) {
        CBlockIndex* pindex = lookup(it->second);
        if (pindex != nullptr) return pindex;
    }
    return nullptr;
}

} // namespace Checkpoints
