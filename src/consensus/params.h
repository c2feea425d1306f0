// The consensus rules that differ between the networks: one record per network, held in its chain
// parameters and handed on its own to validation. Constant once start-up has selected the network;
// any thread may read it without a lock.
#ifndef CORVANE_CONSENSUS_PARAMS_H
#define CORVANE_CONSENSUS_PARAMS_H

#include "util/uint256.h"

#include <cstdint>

namespace Consensus {

// The version-bits deployments, indexing Params::deployments.
enum DeploymentPos {
    DEPLOYMENT_TESTDUMMY,

    MAX_VERSION_BITS_DEPLOYMENTS
};

// One deployment's version bit and the Unix times of its signalling window.
struct VersionBitsDeploymentParams {
    int nBit = 0;
    int64_t nStartTime = 0;
    int64_t nTimeout = 0;
};

// Each protocol switch stays off at one exempt time of its own, also where that time lies after the
// switch time (regression test, V2). The same times on every network; they are consensus.
static const int64_t PROTOCOL_V1_RETARGET_FIX_EXEMPT_TIME = 1395631999;
static const int64_t PROTOCOL_V2_EXEMPT_TIME = 1407053678;
static const int64_t PROTOCOL_V3_EXEMPT_TIME = 1444028400;
static const int64_t PROTOCOL_V4_EXEMPT_TIME = 1667779200;

struct Params {
    uint256 hashGenesisBlock;
    // A header this many blocks or more below the active tip is refused.
    int nMaxReorgDepth = 0;
    // The block whose presence in a chain exempts later blocks from the duplicate-transaction
    // check; -1 means the check always runs.
    int nBip34Height = 0;
    uint256 hashBip34Block;
    // Signalling blocks of one window needed to lock a deployment in, and blocks per window.
    uint32_t nVersionBitsThreshold = 0;
    uint32_t nVersionBitsWindow = 0;
    VersionBitsDeploymentParams deployments[MAX_VERSION_BITS_DEPLOYMENTS];
    // Easiest proof-of-work target, and the target of a block without predecessor.
    uint256 powTargetLimit;
    // Easiest proof-of-stake target before protocol V2, and from V2 on.
    uint256 posTargetLimit;
    uint256 posTargetLimitV2;
    // A block template's target is recomputed whenever its time is updated.
    bool fAllowMinDifficulty = false;
    // Seconds between blocks before protocol V2.
    int64_t nTargetSpacingV1 = 0;
    // The targets never retarget. A fixed work target also lets block times run a day ahead
    // while proof-of-work blocks are still accepted; a fixed stake target makes the staker try
    // every 30 s without waiting for peers.
    bool fPowFixedTarget = false;
    bool fPosFixedTarget = false;
    // Seconds between blocks from protocol V2 on.
    int64_t nTargetSpacing = 0;
    // Seconds of one retarget; the retarget interval is nTargetTimespan / spacing.
    int64_t nTargetTimespan = 0;
    // Unix times of the protocol switches; each switch is on strictly after its time.
    int64_t nProtocolV1RetargetFixTime = 0;
    int64_t nProtocolV2Time = 0;
    int64_t nProtocolV3Time = 0;
    int64_t nProtocolV4Time = 0;
    // Last height at which a proof-of-work block is accepted.
    int nLastPowHeight = 0;
    // Bits that must be clear in a stake block's time from protocol V2 on.
    int nStakeTimeMask = 0;
    // Confirmations before a coinbase or coinstake output may be spent or staked.
    int nCoinMaturity = 0;
    // Below this total work the node counts itself in initial block download.
    uint256 minChainWork;

    // Each switch on the time of the object judged (a block's, a transaction's, or the adjusted
    // time for a transaction without a time of its own).
    bool IsProtocolV1RetargetFixed(int64_t nTime) const
    {
        return nTime > nProtocolV1RetargetFixTime && nTime != PROTOCOL_V1_RETARGET_FIX_EXEMPT_TIME;
    }
    bool IsProtocolV2(int64_t nTime) const { return nTime > nProtocolV2Time && nTime != PROTOCOL_V2_EXEMPT_TIME; }
    bool IsProtocolV3(int64_t nTime) const { return nTime > nProtocolV3Time && nTime != PROTOCOL_V3_EXEMPT_TIME; }
    bool IsProtocolV4(int64_t nTime) const { return nTime > nProtocolV4Time && nTime != PROTOCOL_V4_EXEMPT_TIME; }
};

} // namespace Consensus

#endif // CORVANE_CONSENSUS_PARAMS_H
