// The network's checkpoint table put to use: an estimate of how far verification has come, and the newest
// checkpoint already in the block tree. The table is constant; the block lookups need cs_main.
#ifndef CORVANE_NODE_CHECKPOINTS_H
#define CORVANE_NODE_CHECKPOINTS_H

#include "consensus/chainparams.h"
#include "util/uint256.h"

#include <functional>

class CBlockIndex;

namespace Checkpoints {

// Finds the block-tree entry of a hash, null when unknown: the block map's lookup.
using BlockIndexLookup = std::function<CBlockIndex*(const uint256& hash)>;

// Fraction (0 to 1) of the transactions expected to exist now that lie at or below pindex, those after the last
// checkpoint counted five times when fSigchecks (their signatures are verified). 0 for a null block.
double GuessVerificationProgress(const CCheckpointData& data, const CBlockIndex* pindex, bool fSigchecks = true);

// The highest checkpoint that lookup knows, or null.
CBlockIndex* GetLastCheckpoint(const CCheckpointData& data, const BlockIndexLookup& lookup);

} // namespace Checkpoints

#endif // CORVANE_NODE_CHECKPOINTS_H
