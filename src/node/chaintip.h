// Moving the active tip by one block: ConnectTip makes a child of the tip the new tip, DisconnectTip takes the tip
// away, both keeping the coin cache, the memory pool and the wallets in step; UpdateTip moves chainActive, computes
// the version warnings and logs the new tip. All run in the validating thread with cs_main held.
#ifndef CORVANE_CHAINTIP_H
#define CORVANE_CHAINTIP_H

#include "util/sync.h"
#include "util/uint256.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>

class CBlock;
class CBlockIndex;
class CChainParams;
class CTransaction;
class CValidationState;

extern CCriticalSection cs_main;

// The id of a connected peer (CNode::nNodeId).
typedef int NodeId;

// Reject reasons sent to the peer that gave us an invalid block are cut to this length.
static const size_t MAX_BLOCK_REJECT_REASON_LENGTH = 111;
// Blocks of the last this many whose version has bits we do not expect are counted for the tip log line...
static const int UNEXPECTED_VERSION_WINDOW = 100;
// ...and more than this many of them set the miscellaneous warning.
static const int UNEXPECTED_VERSION_WARNING_COUNT = 50;
// Versions up to this one predate version bits and are never unexpected.
static const int32_t LAST_OLD_BLOCK_VERSION = 7;

// The active tip's hash as the tip changes publish it, for waiters on cvBlockChange (node/validation.h), which
// hold csBestBlock and may not take cs_main.
extern CWaitableCriticalSection csBestBlock;
extern uint256 hashTipForWaiters GUARDED_BY(csBestBlock);
// Publishes the tip's hash (null for none) under csBestBlock and wakes the waiters. Under cs_main.
void NotifyTipWaiters(const CBlockIndex* pindexTip) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Which peer sent a block still to be connected, and whether it may be punished if the block is invalid. Filled by
// block processing; an entry goes when its block is connected.
extern std::map<uint256, std::pair<NodeId, bool>> mapBlockSource GUARDED_BY(cs_main);

// A reject message owed to a peer for an invalid block it sent.
struct CPendingBlockReject {
    unsigned char chRejectCode;
    std::string strRejectReason;
    uint256 hashBlock;
};

// What tip changes ask of the layers above the chain state, each installed by that layer at start-up:
// - peer message processing queues a reject for the peer (when it still has its state) and charges it nMisbehavior
//   points (0: none); until installed, nobody hears of invalid blocks;
// - memory-pool admission takes back a transaction of a disconnected block (pool size limit overridden, no fee
//   ceiling); until installed, such transactions leave the pool with their descendants.
struct CTipChangeHooks {
    std::function<void(NodeId nodeid, const CPendingBlockReject& reject, int nMisbehavior)> blockRejected;
    std::function<bool(CValidationState& state, const CTransaction& tx)> reacceptToMemoryPool;
};
void SetTipChangeHooks(const CTipChangeHooks& hooks);

// Connects pindexNew, whose parent must be the tip, with pblock as its block (read from disk when null). False
// with the state invalid for a broken rule (the block is marked failed unless corruption is possible), in error
// after a local failure (the node aborts), or after a failed state flush (the node is shutting down).
bool ConnectTip(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindexNew, const CBlock* pblock)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Disconnects the tip and, unless fBare, offers its transactions back to the memory pool. Undo data that does not
// fit the block means the databases are corrupt: the node aborts, asking for a reindex.
bool DisconnectTip(CValidationState& state, const CChainParams& chainparams, bool fBare = false)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Makes pindexNew the tip, wakes whoever waits for a new tip, updates the version warnings outside initial block
// download and logs the "UpdateTip: new best=..." line.
void UpdateTip(CBlockIndex* pindexNew, const CChainParams& chainParams) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// A block whose connection broke a rule: tells its source peer and, unless corruption is possible, marks it failed
// and drops it from the candidates.
void InvalidBlockFound(CBlockIndex* pindex, const CValidationState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // CORVANE_CHAINTIP_H
