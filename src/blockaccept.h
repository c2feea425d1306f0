// Taking headers and blocks into the block tree: a checked header becomes an index entry, a checked block is
// stored in the block files and becomes a candidate for the active chain once its ancestors' data is known.
// Everything but ProcessNewBlock runs under cs_main, held by the caller; ProcessNewBlock takes it itself.
#ifndef CORVANE_BLOCKACCEPT_H
#define CORVANE_BLOCKACCEPT_H

#include "blockfile.h"
#include "sync.h"
#include "uint256.h"

class CBlock;
class CBlockHeader;
class CBlockIndex;
class CValidationState;

extern CCriticalSection cs_main;

// The entry of the header's hash: the known one unchanged, or a new entry linked under its parent (when that is
// known), with its chain work, at least BLOCK_VALID_LINKED, perhaps the new best header, and marked dirty.
CBlockIndex* AddToBlockIndex(const CBlockHeader& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Records that the block's transactions are stored at pos. When every ancestor's data is known too, the entry and
// the children waiting for it in mapBlocksUnlinked (parents first) get their chain transaction counts and sequence
// ids and become candidates; otherwise the entry waits under its parent in mapBlocksUnlinked. Always true.
bool ReceivedBlockTransactions(const CBlock& block, CValidationState& state, CBlockIndex* pindexNew,
                               const CDiskBlockPos& pos) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // CORVANE_BLOCKACCEPT_H
