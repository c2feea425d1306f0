// What validation asks of peer message processing, the layer above it that keeps the requests, orphans and
// announcements of the node's peers. Message processing implements it and start-up hands it over with
// SetPeerInterface before the block index is loaded; until then (and in tests that run validation without a
// network) there is no peer: no block counts as asked for, no orphan is erased, nobody hears of invalid blocks
// and no new tip is announced.
//
// Threads: called by whichever thread drives validation (the message handler, block import, RPC, the staker),
// with cs_main held except for AnnounceBlocks, which takes the peer-list locks itself.
#ifndef CORVANE_NODE_PEERINTERFACE_H
#define CORVANE_NODE_PEERINTERFACE_H

#include "util/sync.h"
#include "util/uint256.h"

#include <string>
#include <vector>

class COutPoint;

extern CCriticalSection cs_main;

// The id of a connected peer (CNode::nNodeId).
typedef int NodeId;

// A reject message owed to a peer for an invalid block it sent.
struct CPendingBlockReject {
    unsigned char chRejectCode;
    std::string strRejectReason;
    uint256 hashBlock;
};

class CPeerInterface
{
public:
    virtual ~CPeerInterface() = default;

    // Whether the block was in flight (asked of a peer), forgetting the request.
    virtual bool BlockReceived(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // Appends the txids of the orphans spending prevout.
    virtual void CollectOrphanSpenders(const COutPoint& prevout, std::vector<uint256>& vOrphanTxids)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // Removes one orphan: 1 when it was there, else 0.
    virtual int EraseOrphanTx(const uint256& txid) EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // The sender of an invalid block is owed a reject (when it still has its state) and charged nMisbehavior
    // points (0: none).
    virtual void BlockRejected(NodeId nodeid, const CPendingBlockReject& reject, int nMisbehavior)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main) = 0;
    // New blocks of the active chain, oldest first, and the new height, for every peer to hear of.
    virtual void AnnounceBlocks(const std::vector<uint256>& vHashes, int nNewHeight) LOCKS_EXCLUDED(cs_main) = 0;
};

// The installed implementation (borrowed; it must outlive its use), or null. Null removes it.
CPeerInterface* GetPeerInterface();
void SetPeerInterface(CPeerInterface* pPeers);

#endif // CORVANE_NODE_PEERINTERFACE_H
