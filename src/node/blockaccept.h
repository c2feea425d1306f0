// Taking headers and blocks into the block tree: a checked header becomes an index entry, a checked block is
// stored in the block files and becomes a candidate for the active chain once its ancestors' data is known.
// Everything but ProcessNewBlock runs under cs_main, held by the caller; ProcessNewBlock takes it itself.
#ifndef CORVANE_NODE_BLOCKACCEPT_H
#define CORVANE_NODE_BLOCKACCEPT_H

#include "node/blockfile.h"
#include "node/chainselect.h"
#include "node/chaintip.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <atomic>
#include <cstdint>

class CDataStream;

class CBlock;
class CBlockHeader;
class CBlockIndex;
class CChainParams;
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

// Checks a header and gives it an index entry; every block above the last proof-of-work height is marked as
// staked. A header already known is handed out (*ppindex) without checks, unless it is marked failed: then it is
// refused as "duplicate" with score 0. fProofOfStake skips the proof-of-work test.
bool AcceptBlockHeader(const CBlockHeader& block, CValidationState& state, const CChainParams& chainparams,
                       CBlockIndex** ppindex, bool fProofOfStake) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Checks the block and stores it (at *dbp when it already lies there, as on import), making it a candidate once its
// ancestors' data is known. A block nobody asked for (fRequested false) is dropped silently unless it would
// extend the best chain and is not too far ahead of it. *fNewBlock tells whether the block was new and checked.
// A block breaking a rule is marked failed unless it may have been damaged in transit. pssRecord, when given, is the
// block's record as SerializeBlockRecord makes it (serialized ahead by another thread), written instead.
bool AcceptBlock(const CBlock& block, CValidationState& state, const CChainParams& chainparams,
                 CBlockIndex** ppindex = nullptr, bool fRequested = true, const CDiskBlockPos* dbp = nullptr,
                 bool* fNewBlock = nullptr, const CDataStream* pssRecord = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The peer a block came from, as block processing needs it: its id, recorded as the block's source, and its time
// of the last new block, set when the block was new to this node. Peer message processing fills it from its
// connection.
struct CBlockSender {
    NodeId nodeId;
    std::atomic<int64_t>* pnLastNewBlockTime;
};

// The entry of every new block: from a peer (pfrom), the staker or RPC (pfrom null). Refuses a peer's block
// whose signature is not strictly encoded, accepts and stores the block, then moves the active chain. Blocks
// asked for, or fForceProcessing, are stored even when they would not extend the best chain. The sender is
// recorded with fMayBanPeerIfInvalid, in case the block breaks a rule only when it is connected. False, with the
// reason in the state, when the block was not accepted or selection failed locally. Without fActivate the block
// is only stored: a caller with more blocks at hand moves the chain once for all of them (ActivateBestChain),
// which connects them in one pass, each block's scripts checked while the next is applied. pssRecord: as for
// AcceptBlock; pAtHand: blocks stored before and still in memory, which chain selection connects from there.
bool ProcessNewBlock(CValidationState& state, const CChainParams& chainparams, const CBlockSender* pfrom,
                     const CBlock* pblock, bool fForceProcessing, const CDiskBlockPos* dbp, bool fMayBanPeerIfInvalid,
                     bool fActivate = true, const CDataStream* pssRecord = nullptr, BlocksAtHand* pAtHand = nullptr)
    LOCKS_EXCLUDED(cs_main);

#endif // CORVANE_NODE_BLOCKACCEPT_H
