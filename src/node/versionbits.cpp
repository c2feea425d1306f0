/*
 * Works out which stage a signalled change has reached for the block after a given parent.
 * GetStateFor holds the one state machine, while the checker classes supply its vote test, times,
 * window and threshold. It steps back period by period to a state that is cached or known
 * outright, then forward again, storing a result for each period. Each deployment or warning bit
 * needs a cache of its own, because the key is the block alone.
 */
#include "node/versionbits.h"

#include "consensus/chain.h"

#include <cassert>
#include <limits>
#include <vector>

const CDeploymentInfo VersionBitsDeploymentInfo[Consensus::MAX_VERSION_BITS_DEPLOYMENTS] = {
    {"testdummy", true},
};

namespace {

// Indexed by the enum value, so the order must follow ThresholdState.
const char* const THRESHOLD_STATE_NAMES[] = {"defined", "started", "locked_in", "active", "failed"};

// The time compared with a deployment's start and timeout: the block's own time once protocol V2 is on at it,
// the median of the last eleven block times before.
int64_t PastTimeLimit(const CBlockIndex* pindex, const Consensus::Params& params)
{
    return pindex->GetPastTimeLimit(params);
}

bool SignalsBit(int32_t nVersion, int nBit)
{
    // 0x20000002 signals bit 1 but not bit 0; 0x00000002 signals nothing, as its top three bits
    // differ.
    return (static_cast<uint32_t>(nVersion) & VERSIONBITS_TOP_MASK) == static_cast<uint32_t>(VERSIONBITS_TOP_BITS) &&
           ((static_cast<uint32_t>(nVersion) >> nBit) & 1) != 0;
}

// A configured deployment.
class VersionBitsConditionChecker : public AbstractThresholdConditionChecker
{
    const Consensus::DeploymentPos pos;

protected:
    bool Condition(const CBlockIndex* pindex, const Consensus::Params& params) const override
    {
        return SignalsBit(pindex->nVersion, params.deployments[pos].nBit);
    }
    int64_t BeginTime(const Consensus::Params& params) const override { return params.deployments[pos].nStartTime; }
    int64_t EndTime(const Consensus::Params& params) const override { return params.deployments[pos].nTimeout; }
    int Period(const Consensus::Params& params) const override { return params.nVersionBitsWindow; }
    int Threshold(const Consensus::Params& params) const override { return params.nVersionBitsThreshold; }

public:
    explicit VersionBitsConditionChecker(Consensus::DeploymentPos posIn) : pos(posIn) {}
};

} // namespace

const char* ThresholdStateName(ThresholdState state) { return THRESHOLD_STATE_NAMES[state]; }

ThresholdState AbstractThresholdConditionChecker::GetStateFor(const CBlockIndex* pindexPrev,
                                                              const Consensus::Params& params,
                                                              ThresholdConditionCache& cache) const
{
    const int nPeriod = Period(params);
    const int nThreshold = Threshold(params);
    const int64_t nTimeStart = BeginTime(params);
    const int64_t nTimeTimeout = EndTime(params);

    // Every block of a period shares the state decided at the last block of the period before.
    if (pindexPrev != nullptr) {
        // Moves back to the last block of the finished period. With a period of 100, height 250
        // gives 250 - 51 = 199, and 299 stays 299. Height 50 gives -1; the loop below takes a null
        // result as the state before genesis.
        pindexPrev = pindexPrev->GetAncestor(pindexPrev->nHeight - ((pindexPrev->nHeight + 1) % nPeriod));
    }

    // Period ends whose state is unknown, newest first. They are replayed in reverse, since each
    // state follows from the one before.
    std::vector<const CBlockIndex*> vToCompute;
    while (cache.count(pindexPrev) == 0) {
        // Before genesis, and before the start time, nothing can have started.
        if (pindexPrev == nullptr || PastTimeLimit(pindexPrev, params) < nTimeStart) {
            cache[pindexPrev] = THRESHOLD_DEFINED;
            break;
        }
        vToCompute.push_back(pindexPrev);
        pindexPrev = pindexPrev->GetAncestor(pindexPrev->nHeight - nPeriod);
    }
    // Both ways out of the loop leave an entry for this key, and it seeds the replay.
    assert(cache.count(pindexPrev));
    ThresholdState state = cache[pindexPrev];

    for (auto it = vToCompute.rbegin(); it != vToCompute.rend(); ++it) {
        const CBlockIndex* pindexKey = *it;
        const int64_t nTime = PastTimeLimit(pindexKey, params);
        switch (state) {
        case THRESHOLD_DEFINED:
            // The timeout is tested first, so a period end past both times goes straight to
            // FAILED.
            if (nTime >= nTimeTimeout) {
                state = THRESHOLD_FAILED;
            } else if (nTime >= nTimeStart) {
                state = THRESHOLD_STARTED;
            }
            break;
        case THRESHOLD_STARTED: {
            // The timeout also beats the votes: a period with enough of them still fails if it
            // ends at or after that time.
            if (nTime >= nTimeTimeout) {
                state = THRESHOLD_FAILED;
                break;
            }
            int nCount = 0;
            const CBlockIndex* pindexCount = pindexKey;
            // Counts exactly the period that ends at the key: with a period of 100 and the key at
            // 299, heights 299 down to 200.
            for (int i = 0; i < nPeriod; i++, pindexCount = pindexCount->pprev) {
                if (Condition(pindexCount, params)) nCount++;
            }
            if (nCount >= nThreshold) state = THRESHOLD_LOCKED_IN;
            break;
        }
        // Lock-in lasts one period and ends without a further test.
        case THRESHOLD_LOCKED_IN:
            state = THRESHOLD_ACTIVE;
            break;
        case THRESHOLD_ACTIVE:
        case THRESHOLD_FAILED:
            break;
        }
        cache[pindexKey] = state;
    }
    return state;
}

void VersionBitsCache::Clear()
{
    // The keys are raw block pointers, so entries must not outlive the blocks: a new block at a
    // reused address would find a stale state.
    for (ThresholdConditionCache& cache : caches)
        cache.clear();
}

ThresholdState VersionBitsState(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                Consensus::DeploymentPos pos, VersionBitsCache& cache)
{
    // A temporary checker is enough, as the lasting data sits in the cache for pos.
    return VersionBitsConditionChecker(pos).GetStateFor(pindexPrev, params, cache.caches[pos]);
}

uint32_t VersionBitsMask(const Consensus::Params& params, Consensus::DeploymentPos pos)
{
    return uint32_t{1} << params.deployments[pos].nBit;
}

bool WarningBitsConditionChecker::Condition(const CBlockIndex* pindex, const Consensus::Params& params) const
{
    // Computed from the parent, because the version of a block is decided before the block itself
    // exists.
    const uint32_t nOwnVersion = static_cast<uint32_t>(computeBlockVersion(pindex->pprev, params));
    return SignalsBit(pindex->nVersion, nBit) && ((nOwnVersion >> nBit) & 1) == 0;
}

// A start of 0 lets the end of the first period move from DEFINED to STARTED, so votes count from
// the second period on.
int64_t WarningBitsConditionChecker::BeginTime(const Consensus::Params&) const { return 0; }

int64_t WarningBitsConditionChecker::EndTime(const Consensus::Params&) const
{
    return std::numeric_limits<int64_t>::max();
}

int WarningBitsConditionChecker::Period(const Consensus::Params& params) const { return params.nVersionBitsWindow; }

int WarningBitsConditionChecker::Threshold(const Consensus::Params& params) const
{
    return params.nVersionBitsThreshold;
}
