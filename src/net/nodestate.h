// What message processing knows of each connected peer (CNodeState, keyed by the peer's id) and the tables that
// index the blocks asked of peers: which blocks a peer has, which were requested from it and since when, how it
// wants new blocks announced, its misbehaviour score and the block rejections still owed to it.
//
// Everything here is guarded by cs_main. InitializeNode, FinalizeNode and GetNodeStateStats take it themselves
// (they run in whichever thread makes or destroys a peer, or serves statistics); every other function expects the
// caller to hold it.
#ifndef CORVANE_NET_NODESTATE_H
#define CORVANE_NET_NODESTATE_H

#include "net/blockencodings.h"
#include "net/headerspam.h"
#include "net/netaddress.h"
#include "node/chaintip.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CNode;
namespace Consensus {
struct Params;
}

extern CCriticalSection cs_main;

// Default of -banscore: the misbehaviour score at which a peer is banned (or, when local, disconnected).
static const int DEFAULT_BANSCORE_THRESHOLD = 100;
// Blocks asked of one peer at a time, at most.
static const int MAX_BLOCKS_IN_TRANSIT_PER_PEER = 16;

// One block asked of a peer.
struct QueuedBlock {
    uint256 hashBlock;
    const CBlockIndex* pindexBlock; // null when asked for without a known header
    bool fHeaderValidated;          // pindexBlock was known when the block was asked for
    // The reconstruction state of a block asked as a compact block; freed with the request.
    std::unique_ptr<PartiallyDownloadedBlock> pPartialBlock;
};

struct CNodeState {
    // The peer's address and name for log lines, copied from the peer object when the state is made.
    CService addrPeer;
    // An outbound peer that completed the handshake with its verack.
    bool fFullyConnected = false;
    int nMisbehaviorScore = 0;
    // The score crossed the ban threshold; the next SendMessages pass acts on it.
    bool fBanPending = false;
    std::string strPeerName;
    // Rejections of invalid blocks this peer sent, queued by validation and sent by SendMessages.
    std::vector<CPendingBlockReject> vPendingRejects;
    // The block with the most work the peer is known to have.
    const CBlockIndex* pindexBestAnnounced = nullptr;
    // The last block the peer announced that had no index entry with work at the time.
    uint256 hashLastUnknownAnnounced;
    // The last block both this node and the peer have; the download walk starts here.
    const CBlockIndex* pindexLastCommon = nullptr;
    // The best header sent to the peer.
    const CBlockIndex* pindexLastHeaderSent = nullptr;
    // Consecutive short headers messages whose first header did not connect.
    int nUnconnectingHeaders = 0;
    bool fHeadersSyncStarted = false;
    // Since when (microseconds) the peer holds up the download window; 0 when it does not.
    int64_t nStallStartMicros = 0;
    // Oldest request first.
    std::list<QueuedBlock> lBlocksInFlight;
    // When the block at the front of lBlocksInFlight started to download (microseconds).
    int64_t nDownloadStartMicros = 0;
    int nBlocksInFlightCount = 0;
    int nBlocksInFlightValidHeaders = 0;
    bool fPreferredPeer = false;
    // The peer sent sendheaders: new blocks go to it as headers.
    bool fWantsHeaders = false;
    // Set by compact-block relay: the peer wants new blocks pushed as compact blocks, or can serve them.
    bool fWantsCmpctAnnounce = false;
    bool fSendsCmpct = false;
    CHeaderSpamFilter headerSpamFilter;

    CNodeState(const CService& addrPeerIn, const std::string& strPeerNameIn, uint64_t nSpamMaxSize,
               uint64_t nSpamMaxAvg)
        : addrPeer(addrPeerIn), strPeerName(strPeerNameIn), headerSpamFilter(nSpamMaxSize, nSpamMaxAvg)
    {
    }
};

// The snapshot of a peer's state for the peer lists.
struct CNodeStateStats {
    int nBanScore = 0;
    int nSyncedHeaders = -1; // height of pindexBestAnnounced
    int nSyncedBlocks = -1;  // height of pindexLastCommon
    std::vector<int> vInFlightHeights;
};

typedef std::list<QueuedBlock>::iterator QueuedBlockIter;

extern std::map<NodeId, CNodeState> mapNodeState GUARDED_BY(cs_main);
// Every block in flight, with the peer asked for it and its place in that peer's list; a block is in flight
// from one peer at most.
extern std::map<uint256, std::pair<NodeId, QueuedBlockIter>> mapBlocksInFlight GUARDED_BY(cs_main);
// States with fPreferredPeer, with blocks in flight that have known headers, and with header sync started.
extern int nPreferredDownload GUARDED_BY(cs_main);
extern int nPeersWithValidatedDownloads GUARDED_BY(cs_main);
extern int nSyncStarted GUARDED_BY(cs_main);
// The peers asked to push new blocks as compact blocks (at most 3), kept by compact-block relay.
extern std::list<NodeId> lNodesAnnouncingHeaderAndIDs GUARDED_BY(cs_main);

CNodeState* GetNodeState(NodeId nodeid) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The node-signal handlers for the birth and death of a peer object.
void InitializeNode(NodeId nodeid, const CNode* pnode) LOCKS_EXCLUDED(cs_main);
void FinalizeNode(NodeId nodeid) LOCKS_EXCLUDED(cs_main);

// False for an unknown peer (stats untouched); vInFlightHeights is appended to.
bool GetNodeStateStats(NodeId nodeid, CNodeStateStats& stats) LOCKS_EXCLUDED(cs_main);

// Adds howmuch to the peer's score; crossing -banscore sets fBanPending. Never disconnects by itself.
void Misbehaving(NodeId nodeid, int howmuch) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The peer announced the block: it becomes pindexBestAnnounced when its header is known with at least as much work,
// else it is remembered until its header arrives (ProcessBlockAvailability).
void UpdateBlockAvailability(NodeId nodeid, const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
void ProcessBlockAvailability(NodeId nodeid) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The peer has pindex's header: it announced or was sent a descendant of it.
bool PeerHasHeader(const CNodeState* state, const CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The tip is recent enough (20 block spacings) to fetch announced blocks at once.
bool CanDirectFetch(const Consensus::Params& consensusParams) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Asks the block of the peer, forgetting a request to another peer; false when it is already in flight from this
// peer. With pit, the request's place in the peer's list is stored there (also when it was already in flight), and
// a new request gets an empty compact-block reconstruction state on the node's memory pool.
bool MarkBlockAsInFlight(NodeId nodeid, const uint256& hash, const Consensus::Params& consensusParams,
                         const CBlockIndex* pindex, QueuedBlockIter* pit = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Forgets the request of a block that arrived; false when it was not in flight.
bool MarkBlockAsReceived(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Validation's report of an invalid block from a peer: the reject is queued and the score charged, while the peer is
// still connected.
void QueueBlockReject(NodeId nodeid, const CPendingBlockReject& reject, int nMisbehavior)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Drops every peer state and request (the block index is being unloaded; no peer may be connected).
void ClearNodeStates() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // CORVANE_NET_NODESTATE_H
