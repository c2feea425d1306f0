/*
 * Keeps each peer's list of requested blocks in step with a global index by hash, which holds the
 * peer's id and an iterator into that peer's list. InitializeNode makes the state that later calls
 * look up by id; MarkBlockAsInFlight adds to list, index and counters, MarkBlockAsReceived takes
 * away from them, and FinalizeNode removes what is left before it erases the state. Announcements
 * take another path: a hash without a usable index entry waits in the state until
 * ProcessBlockAvailability finds one.
 */
#include "net/nodestate.h"

#include "consensus/params.h"
#include "net/node.h"
#include "net/orphans.h"
#include "net/outbound.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <algorithm>
#include <cassert>

std::map<NodeId, CNodeState> mapNodeState;
std::map<uint256, std::pair<NodeId, QueuedBlockIter>> mapBlocksInFlight;
int nPreferredDownload = 0;
int nPeersWithValidatedDownloads = 0;
int nSyncStarted = 0;
std::list<NodeId> lNodesAnnouncingHeaderAndIDs;

namespace {

// An option value as an unsigned limit of the spam filter; a negative value counts as 0 (filter off).
uint64_t SpamFilterLimit(int64_t nValue) { return static_cast<uint64_t>(std::max<int64_t>(nValue, 0)); }

// pindexBestAnnounced moves to pindex when pindex has at least as much work.
void UpdateBestAnnounced(CNodeState* state, const CBlockIndex* pindex)
{
    // Equal work also moves the pointer, so of two equally long branches the one announced last
    // counts.
    if (state->pindexBestAnnounced == nullptr || pindex->nChainWork >= state->pindexBestAnnounced->nChainWork)
        state->pindexBestAnnounced = pindex;
}

} // namespace

CNodeState* GetNodeState(NodeId nodeid)
{
    const auto it = mapNodeState.find(nodeid);
    return it == mapNodeState.end() ? nullptr : &it->second;
}

void InitializeNode(NodeId nodeid, const CNode* pnode)
{
    const CService addrPeer = pnode->addrPeer;
    const std::string strPeerName = pnode->GetPeerName();
    LOCK(cs_main);
    auto it = mapNodeState.find(nodeid);
    if (it == mapNodeState.end()) {
        it = mapNodeState
                 .emplace(nodeid,
                          CNodeState(addrPeer, strPeerName, SpamFilterLimit(GetIntArg("-headerspamfiltermaxsize")),
                                     SpamFilterLimit(GetIntArg("-headerspamfiltermaxavg"))))
                 .first;
    }
    // Repeats the constructor's values for a new state; for an id already present it refreshes
    // name and address and leaves scores and requests alone.
    it->second.strPeerName = strPeerName;
    it->second.addrPeer = addrPeer;
}

void FinalizeNode(NodeId nodeid)
{
    LOCK(cs_main);
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);

    if (state->fHeadersSyncStarted) nSyncStarted--;
    // Only a well-behaved outbound peer that completed its handshake refreshes its address entry.
    if (state->nMisbehaviorScore == 0 && state->fFullyConnected) AddressCurrentlyConnected(state->addrPeer);
    // The index entries hold iterators into this list, so they must go before the state that owns
    // the list is erased.
    for (const QueuedBlock& entry : state->lBlocksInFlight)
        mapBlocksInFlight.erase(entry.hashBlock);
    EraseOrphansFor(nodeid);
    // The bool counts as 1 or 0, so a peer that was not preferred changes nothing.
    nPreferredDownload -= state->fPreferredPeer;
    nPeersWithValidatedDownloads -= (state->nBlocksInFlightValidHeaders != 0);
    assert(nPeersWithValidatedDownloads >= 0);
    mapNodeState.erase(nodeid);

    // With the last peer gone the totals must be back at zero; a missed or doubled update
    // elsewhere shows up here.
    if (mapNodeState.empty()) {
        assert(mapBlocksInFlight.empty());
        assert(nPreferredDownload == 0);
        assert(nPeersWithValidatedDownloads == 0);
    }
}

bool GetNodeStateStats(NodeId nodeid, CNodeStateStats& stats)
{
    LOCK(cs_main);
    const CNodeState* state = GetNodeState(nodeid);
    if (state == nullptr) return false;
    stats.nBanScore = state->nMisbehaviorScore;
    stats.nSyncedHeaders = state->pindexBestAnnounced ? state->pindexBestAnnounced->nHeight : -1;
    stats.nSyncedBlocks = state->pindexLastCommon ? state->pindexLastCommon->nHeight : -1;
    for (const QueuedBlock& queue : state->lBlocksInFlight) {
        // A request made without a known header has no height and is left out, so the list can be
        // shorter than the number of blocks in flight.
        if (queue.pindexBlock) stats.vInFlightHeights.push_back(queue.pindexBlock->nHeight);
    }
    return true;
}

void Misbehaving(NodeId nodeid, int howmuch)
{
    if (howmuch == 0) return;
    CNodeState* state = GetNodeState(nodeid);
    if (state == nullptr) return;

    const int nOldScore = state->nMisbehaviorScore;
    state->nMisbehaviorScore += howmuch;
    const int64_t nBanThreshold = GetIntArg("-banscore");
    // True only on the call that crosses the threshold: with 100, going from 90 to 110 sets
    // fBanPending, while a further 10 (110 to 120) is merely logged.
    if (state->nMisbehaviorScore >= nBanThreshold && nOldScore < nBanThreshold) {
        LogPrintf("%s: %s (%d -> %d) BAN THRESHOLD EXCEEDED\n", "Misbehaving", state->strPeerName, nOldScore,
                  state->nMisbehaviorScore);
        state->fBanPending = true;
    } else {
        LogPrintf("%s: %s (%d -> %d)\n", "Misbehaving", state->strPeerName, nOldScore, state->nMisbehaviorScore);
    }
}

void ProcessBlockAvailability(NodeId nodeid)
{
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);
    if (state->hashLastUnknownAnnounced.IsNull()) return;
    const CBlockIndex* pindex = LookupBlockIndex(state->hashLastUnknownAnnounced);
    if (pindex != nullptr && pindex->nChainWork > 0) {
        UpdateBestAnnounced(state, pindex);
        state->hashLastUnknownAnnounced.SetNull();
    }
}

void UpdateBlockAvailability(NodeId nodeid, const uint256& hash)
{
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);
    // Resolves the hash remembered earlier before the else branch below can overwrite it, since
    // only one is kept.
    ProcessBlockAvailability(nodeid);
    const CBlockIndex* pindex = LookupBlockIndex(hash);
    if (pindex != nullptr && pindex->nChainWork > 0) {
        UpdateBestAnnounced(state, pindex);
    } else {
        state->hashLastUnknownAnnounced = hash;
    }
}

bool PeerHasHeader(const CNodeState* state, const CBlockIndex* pindex)
{
    // Compares index entries by address: pindex matches only if it lies on the chain leading to
    // the announced block, not merely at a lower height.
    if (state->pindexBestAnnounced && pindex == state->pindexBestAnnounced->GetAncestor(pindex->nHeight)) return true;
    if (state->pindexLastHeaderSent && pindex == state->pindexLastHeaderSent->GetAncestor(pindex->nHeight)) return true;
    return false;
}

bool CanDirectFetch(const Consensus::Params& consensusParams)
{
    assert(chainActive.Tip() != nullptr);
    // With a spacing of 150 seconds, for example, the tip's time must be less than 3,000 seconds
    // behind the adjusted time.
    return chainActive.Tip()->GetBlockTime() > GetAdjustedTime() - consensusParams.nTargetSpacing * 20;
}

bool MarkBlockAsInFlight(NodeId nodeid, const uint256& hash, const Consensus::Params& consensusParams,
                         const CBlockIndex* pindex, QueuedBlockIter* pit)
{
    CNodeState* state = GetNodeState(nodeid);
    assert(state != nullptr);

    const auto itInFlight = mapBlocksInFlight.find(hash);
    if (itInFlight != mapBlocksInFlight.end() && itInFlight->second.first == nodeid) {
        if (pit != nullptr) *pit = itInFlight->second.second;
        return false;
    }

    // A request of another peer is forgotten.
    MarkBlockAsReceived(hash);

    std::unique_ptr<PartiallyDownloadedBlock> pPartialBlock;
    if (pit != nullptr) pPartialBlock.reset(new PartiallyDownloadedBlock(&mempool));
    const QueuedBlockIter it = state->lBlocksInFlight.insert(
        state->lBlocksInFlight.end(), QueuedBlock{hash, pindex, pindex != nullptr, std::move(pPartialBlock)});
    state->nBlocksInFlightCount++;
    state->nBlocksInFlightValidHeaders += it->fHeaderValidated;
    // Only a request entering an empty list starts the clock; later ones wait behind the front
    // entry.
    if (state->nBlocksInFlightCount == 1) state->nDownloadStartMicros = GetTimeMicros();
    // The pindex test prevents a double count: after one request with a header the counter stays
    // at 1 when a headerless one follows, and the peer is already counted.
    if (state->nBlocksInFlightValidHeaders == 1 && pindex != nullptr) nPeersWithValidatedDownloads++;
    // Stored by hash because MarkBlockAsReceived may have erased the entry itInFlight pointed to.
    // A list iterator stays valid while other entries come and go.
    mapBlocksInFlight[hash] = std::make_pair(nodeid, it);
    if (pit != nullptr) *pit = it;
    return true;
}

bool MarkBlockAsReceived(const uint256& hash)
{
    const auto itInFlight = mapBlocksInFlight.find(hash);
    if (itInFlight == mapBlocksInFlight.end()) return false;

    // This is the peer the block was asked of, which need not be the one that delivered it.
    CNodeState* state = GetNodeState(itInFlight->second.first);
    assert(state != nullptr);
    const QueuedBlockIter itEntry = itInFlight->second.second;
    state->nBlocksInFlightValidHeaders -= itEntry->fHeaderValidated;
    // Mirrors the count in MarkBlockAsInFlight: a headerless entry leaving while the counter is
    // already 0 must not subtract the peer again.
    if (state->nBlocksInFlightValidHeaders == 0 && itEntry->fHeaderValidated) nPeersWithValidatedDownloads--;
    // The next block's download clock starts now.
    if (state->lBlocksInFlight.begin() == itEntry)
        state->nDownloadStartMicros = std::max(state->nDownloadStartMicros, GetTimeMicros());
    // Ends the life of itEntry, so its header flag and its place at the front are read before
    // this.
    state->lBlocksInFlight.erase(itEntry);
    state->nBlocksInFlightCount--;
    state->nStallStartMicros = 0;
    mapBlocksInFlight.erase(itInFlight);
    return true;
}

void QueueBlockReject(NodeId nodeid, const CPendingBlockReject& reject, int nMisbehavior)
{
    CNodeState* state = GetNodeState(nodeid);
    // The peer may have gone before validation reports; its reject is then dropped.
    if (state == nullptr) return;
    state->vPendingRejects.push_back(reject);
    if (nMisbehavior > 0) Misbehaving(nodeid, nMisbehavior);
}

void ClearNodeStates()
{
    // The totals are reset by hand because FinalizeNode does not run here; calling it later for a
    // dropped id would fail its assertion.
    mapNodeState.clear();
    mapBlocksInFlight.clear();
    nPreferredDownload = 0;
    nPeersWithValidatedDownloads = 0;
    nSyncStarted = 0;
    lNodesAnnouncingHeaderAndIDs.clear();
}
