// The rules a header or a block must meet before it joins the block tree: alone (CheckBlockHeader, CheckBlock)
// and against its predecessor (ContextualCheckBlockHeader, ContextualCheckBlock, CheckIndexAgainstCheckpoint), and
// the version of a new block. Whatever reads the active chain or the block map needs cs_main from its caller;
// ComputeBlockVersion and VersionBitsTipState take it themselves.
#ifndef CORVANE_NODE_BLOCKCHECK_H
#define CORVANE_NODE_BLOCKCHECK_H

#include "consensus/params.h"
#include "node/versionbits.h"
#include "util/sync.h"

#include <cstdint>

class CBlock;
class CBlockHeader;
class CBlockIndex;
class CChainParams;
class CValidationState;

extern CCriticalSection cs_main;

// Legacy signature operations (counted without looking into redeem scripts) allowed in one block.
static const unsigned int MAX_BLOCK_SIGOP_COUNT = 20000;

// The obsolete-version rule and, when fCheckPOW, the proof of work. The genesis block of the network in params
// never needs to meet its own target.
bool CheckBlockHeader(const CBlockHeader& block, CValidationState& state, const Consensus::Params& params,
                      bool fCheckPOW = true);

// Whether the block signature is right: empty for a proof-of-work block; for a proof-of-stake block a signature of
// the block hash by the key the coinstake's second output names, either as a bare key or as OP_RETURN and a key.
bool CheckBlockSignature(const CBlock& block);
// Whether the block signature has the shape every peer of this network gives its blocks and demands of others:
// empty on a mined block, strict DER on a staked one and, with fLowS, a low S. The consensus check above parses
// signatures laxly and passes some that no peer takes.
bool HasPeerBlockSignatureEncoding(const CBlock& block, bool fLowS);

// The rules of a block that need no predecessor. A block that passed with all three tests on is marked fChecked
// and passes at once afterwards. Reads the active chain's height (the future-drift allowance depends on it).
bool CheckBlock(const CBlock& block, CValidationState& state, const Consensus::Params& params, bool fCheckPOW = true,
                bool fCheckMerkleRoot = true, bool fCheckSig = true) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Every test of CheckBlock (all three on) that needs no chain, for a thread that may not take cs_main: a block that
// passes is marked fCheckedAlone, and CheckBlock then only tests the coinbase's future drift. A failure marks
// nothing and reports nothing: CheckBlock finds it again, in its own order and with its own reason.
bool CheckBlockWithoutChain(const CBlock& block, const Consensus::Params& params);

// The rules of a header that need its predecessor (never null, except for the genesis block), the active chain and
// the adjusted time: reorganisation depth, target, stake timestamp mask, future drift and past-time limit.
bool ContextualCheckBlockHeader(const CBlockHeader& block, CValidationState& state, const Consensus::Params& params,
                                const CBlockIndex* pindexPrev) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The rules of a block that need its predecessor (null for the genesis block): finality of every transaction and
// the height at the start of the coinbase script.
bool ContextualCheckBlock(const CBlock& block, CValidationState& state, const Consensus::Params& params,
                          const CBlockIndex* pindexPrev);

// Refuses a block that would fork the chain below the newest checkpoint in the block map.
bool CheckIndexAgainstCheckpoint(const CBlockIndex* pindexPrev, CValidationState& state,
                                 const CChainParams& chainparams) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The version of a new block after pindexPrev: the version-bits top bits plus the bit of every deployment that is
// started or locked in.
int32_t ComputeBlockVersion(const CBlockIndex* pindexPrev, const Consensus::Params& params);

// The state of a deployment for the block after the active tip.
ThresholdState VersionBitsTipState(const Consensus::Params& params, Consensus::DeploymentPos pos);

#endif // CORVANE_NODE_BLOCKCHECK_H
