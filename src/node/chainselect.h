// Chain selection: the active chain follows the valid candidate with the most work, reorganising down to the
// fork point and up the new branch, and blocks can be invalidated and reconsidered by hand. ActivateBestChain and
// NotifyHeaderTip take cs_main themselves and must be called without it; the others need it from the caller.
#ifndef CORVANE_NODE_CHAINSELECT_H
#define CORVANE_NODE_CHAINSELECT_H

#include "util/sync.h"
#include "util/uint256.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CBlock;
class CBlockIndex;
class CChainParams;
class CValidationState;

extern CCriticalSection cs_main;

// Blocks connected in one pass at most; cs_main is released between passes, so peers and RPC calls progress
// during a long reorganisation.
static const int MAX_BLOCKS_PER_PASS = 32;
// Blocks of a row that one pass connects at most before it releases cs_main, when the next block's transactions are
// applied while the script checks of the one below still run: each block it finishes itself is applied straight to
// the tip's coins. Longer passes hold cs_main longer; shorter ones apply more blocks through a cache of their own.
static const int PIPELINED_BLOCKS_PER_PASS = 8;
// New block hashes announced to peers per tip change at most (the newest ones).
static const unsigned int MAX_BLOCKS_TO_ANNOUNCE = 8;

// Blocks still in memory after they were stored, by hash, for chain selection to connect without reading them back.
typedef std::map<uint256, std::shared_ptr<const CBlock>> BlocksAtHand;

// Stores the blocks that arrived while selection ran, adding them to its blocks at hand; called between passes,
// without cs_main. True when it stored any.
typedef std::function<bool()> StoreArrivedBlocks;

// Moves the active chain to the best candidate, a pass at a time. pblock, the block just received, and the blocks
// of pAtHand (those just stored) are connected from memory if they are on the way; each block of pAtHand is taken
// out of it as it is connected, so that it is freed with its connection. False only on a local failure
// (disk, database), with the state in error mode; a block that breaks a rule is marked failed and selection goes on
// with the next best candidate.
//
// With fnStoreArrived, a row that reaches its target leaves the target started, its scripts verifying, while
// fnStoreArrived stores what came in meanwhile; the next pass finishes it and goes on with the new blocks, so
// that a peer's blocks arriving one run after another keep the script threads busy across the runs.
bool ActivateBestChain(CValidationState& state, const CChainParams& chainparams, const CBlock* pblock = nullptr,
                       BlocksAtHand* pAtHand = nullptr, const StoreArrivedBlocks& fnStoreArrived = {})
    LOCKS_EXCLUDED(cs_main);

// Marks pindex failed and disconnects the active chain down to its parent, marking each block taken off as
// descending from a failed block; the caller runs ActivateBestChain afterwards. False when a disconnection
// failed.
bool InvalidateBlock(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindex)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Clears the failure marks of pindex, its descendants and its ancestors, and offers the blocks that become valid
// to chain selection again; the caller runs ActivateBestChain afterwards. Always true.
bool ResetBlockFailureFlags(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Drops the candidates that rank below the active tip.
void PruneBlockIndexCandidates() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Tells the user interface about a new best header, once per change.
void NotifyHeaderTip() LOCKS_EXCLUDED(cs_main);

// The moves of the tip by one block that selection makes. Tests put in their own to drive selection over index
// entries without block data; null restores ConnectTip and DisconnectTip.
struct CTipSteps {
    bool (*Connect)(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindexNew,
                    const CBlock* pblock);
    bool (*Disconnect)(CValidationState& state, const CChainParams& chainparams, bool fBare);
};
void SetTipSteps(const CTipSteps* psteps);

#endif // CORVANE_NODE_CHAINSELECT_H
