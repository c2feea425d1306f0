// Which inbound peer to drop when the inbound slots are full. Peers that are hard for an attacker
// to imitate are protected first - a spread of network groups, the fastest, those that brought new
// transactions or blocks, the longest connected - and the victim comes from the network group
// with the most of the remaining peers, its most recently connected one. Pure functions over
// snapshots; the socket-handler thread takes the snapshots under cs_vNodes (net/net.h).
#ifndef CORVANE_NET_EVICTION_H
#define CORVANE_NET_EVICTION_H

#include "net/node.h"
#include "net/protocol.h"

#include <cstdint>
#include <vector>

struct NodeEvictionCandidate {
    NodeId nNodeId;
    int64_t nConnectTime;
    int64_t nMinPingMicros;
    int64_t nLastNewBlockTime;
    int64_t nLastNewTxTime;
    bool fHasRelevantServices;
    bool fPeerRelaysTxes;
    bool fHasBloomFilter;
    CAddress addrPeer;
    uint64_t nNetGroupKey;
};

// The orders of the protection rounds: each is true when a sorts before b, and a round protects
// the candidates that sort last.
bool CompareNetGroupKeyed(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b);
bool ReverseCompareNodeMinPingTime(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b);
bool ReverseCompareNodeTimeConnected(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b);
bool CompareNodeBlockTime(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b);
bool CompareNodeTXTime(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b);

// The id of the peer to drop; false when every candidate is protected.
bool SelectNodeToEvict(std::vector<NodeEvictionCandidate> vCandidates, NodeId& nodeIdOut);

#endif // CORVANE_NET_EVICTION_H
