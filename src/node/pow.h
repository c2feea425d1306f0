// Targets of the next block of each kind (proof of work and proof of stake retarget on their own sequences),
// the proof-of-work test of a hash against compact bits, and the furthest future time a block or transaction may
// carry. Pure functions of the block tree and the consensus record: callers hold cs_main while the tree may change.
#ifndef CORVANE_NODE_POW_H
#define CORVANE_NODE_POW_H

#include "consensus/params.h"
#include "util/uint256.h"

#include <cstdint>

class CBlockHeader;
class CBlockIndex;

// Compact target the block after pindexLast must carry. The first two blocks of each kind after genesis carry the
// limit of their kind; a null pindexLast gets the proof-of-work limit whatever the kind. pblock is not read.
unsigned int GetNextTargetRequired(const CBlockIndex* pindexLast, const CBlockHeader* pblock,
                                   const Consensus::Params& params, bool fProofOfStake);
// One retarget step from pindexLast, the newest block of the kind, given the time of the block of that kind
// before it: old * ((N - 1) * S + 2 * A) / ((N + 1) * S), clamped to the limit.
unsigned int CalculateNextTargetRequired(const CBlockIndex* pindexLast, int64_t nFirstBlockTime,
                                         const Consensus::Params& params, bool fProofOfStake);

// Whether hash meets nBits; false for bits that are negative, zero, overflowing or easier than the limit.
bool CheckProofOfWork(const uint256& hash, unsigned int nBits, const Consensus::Params& params);
// Whether the header's scrypt hash meets its own nBits: the test every proof-of-work header passes. The fuzz build
// (CORVANE_FUZZING_BUILD_UNSAFE) stands a cheap test in for it, see pow.cpp; no node program builds with that.
bool CheckBlockProofOfWork(const CBlockHeader& header, const Consensus::Params& params);

// The latest acceptable time when nTime is "now". nActiveHeight is the active chain's height (read under
// cs_main): a network with a fixed proof-of-work target allows a day ahead while it is still in its
// proof-of-work phase.
int64_t FutureDrift(int64_t nTime, int nActiveHeight, const Consensus::Params& params);

#endif // CORVANE_NODE_POW_H
