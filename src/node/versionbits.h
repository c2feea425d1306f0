// Soft-fork deployments signalled in block versions: the per-period state machine with its caches, its use for
// the configured deployments, and the checker that spots version bits this node does not know. The caches are
// shared globals guarded by cs_main; every caller holds it.
#ifndef CORVANE_NODE_VERSIONBITS_H
#define CORVANE_NODE_VERSIONBITS_H

#include "consensus/params.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class CBlockIndex;

// Block versions that signal have these top three bits.
static const int32_t VERSIONBITS_TOP_BITS = 0x20000000;
static const uint32_t VERSIONBITS_TOP_MASK = 0xE0000000;
// Bits 0 to 28 can signal.
static const int VERSIONBITS_NUM_BITS = 29;

// Numbered as the commands show them; ACTIVE and FAILED are final.
enum ThresholdState {
    THRESHOLD_DEFINED,
    THRESHOLD_STARTED,
    THRESHOLD_LOCKED_IN,
    THRESHOLD_ACTIVE,
    THRESHOLD_FAILED,
};

// "defined", "started", "locked_in", "active" or "failed".
const char* ThresholdStateName(ThresholdState state);

// Key: the last block of a period (null for the state before genesis); value: the state of every block of the
// period after it. Entries depend only on the key and its ancestors, so they survive reorganisations.
using ThresholdConditionCache = std::map<const CBlockIndex*, ThresholdState>;

// How a deployment is described to block-template clients.
struct CDeploymentInfo {
    const char* pszName;
    // Clients that do not know the deployment must still build on it.
    bool fForceInTemplate;
};

extern const CDeploymentInfo VersionBitsDeploymentInfo[Consensus::MAX_VERSION_BITS_DEPLOYMENTS];

// One threshold-signalled change: what a block counts as a vote, the signalling window and its thresholds.
class AbstractThresholdConditionChecker
{
protected:
    virtual bool Condition(const CBlockIndex* pindex, const Consensus::Params& params) const = 0;
    virtual int64_t BeginTime(const Consensus::Params& params) const = 0;
    virtual int64_t EndTime(const Consensus::Params& params) const = 0;
    virtual int Period(const Consensus::Params& params) const = 0;
    virtual int Threshold(const Consensus::Params& params) const = 0;

public:
    // The state for the block after pindexPrev, computing and caching the periods not yet known.
    ThresholdState GetStateFor(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                               ThresholdConditionCache& cache) const;

protected:
    ~AbstractThresholdConditionChecker() = default;
};

// The caches of the configured deployments, one per position.
struct VersionBitsCache {
    ThresholdConditionCache caches[Consensus::MAX_VERSION_BITS_DEPLOYMENTS];

    void Clear();
};

// The state of deployment pos for the block after pindexPrev.
ThresholdState VersionBitsState(const CBlockIndex* pindexPrev, const Consensus::Params& params,
                                Consensus::DeploymentPos pos, VersionBitsCache& cache);
uint32_t VersionBitsMask(const Consensus::Params& params, Consensus::DeploymentPos pos);

// The version this node would give the block after a parent (validation's block-version computation).
using BlockVersionFunction = std::function<int32_t(const CBlockIndex* pindexPrev, const Consensus::Params& params)>;

// Counts a block for an unknown bit: it signals the bit while the version this node computes for it does not.
// Never times out, so an unknown bit may stay STARTED for ever but never FAILS.
class WarningBitsConditionChecker : public AbstractThresholdConditionChecker
{
    const int nBit;
    const BlockVersionFunction computeBlockVersion;

protected:
    bool Condition(const CBlockIndex* pindex, const Consensus::Params& params) const override;
    int64_t BeginTime(const Consensus::Params& params) const override;
    int64_t EndTime(const Consensus::Params& params) const override;
    int Period(const Consensus::Params& params) const override;
    int Threshold(const Consensus::Params& params) const override;

public:
    WarningBitsConditionChecker(int nBitIn, BlockVersionFunction computeBlockVersionIn)
        : nBit(nBitIn), computeBlockVersion(std::move(computeBlockVersionIn))
    {
    }
};

#endif // CORVANE_NODE_VERSIONBITS_H
