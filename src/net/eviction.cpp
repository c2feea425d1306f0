#include "net/eviction.h"

#include <algorithm>
#include <map>

bool CompareNetGroupKeyed(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b)
{
    return a.nNetGroupKey < b.nNetGroupKey;
}

bool ReverseCompareNodeMinPingTime(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b)
{
    return a.nMinPingMicros > b.nMinPingMicros;
}

bool ReverseCompareNodeTimeConnected(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b)
{
    return a.nConnectTime > b.nConnectTime;
}

bool CompareNodeBlockTime(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b)
{
    if (a.nLastNewBlockTime != b.nLastNewBlockTime) return a.nLastNewBlockTime < b.nLastNewBlockTime;
    if (a.fHasRelevantServices != b.fHasRelevantServices) return b.fHasRelevantServices;
    return a.nConnectTime > b.nConnectTime;
}

bool CompareNodeTXTime(const NodeEvictionCandidate& a, const NodeEvictionCandidate& b)
{
    if (a.nLastNewTxTime != b.nLastNewTxTime) return a.nLastNewTxTime < b.nLastNewTxTime;
    if (a.fPeerRelaysTxes != b.fPeerRelaysTxes) return b.fPeerRelaysTxes;
    if (a.fHasBloomFilter != b.fHasBloomFilter) return a.fHasBloomFilter;
    return a.nConnectTime > b.nConnectTime;
}

namespace {

// Sorts by the order and drops the last nProtect candidates (all of them when fewer remain).
template <typename Compare>
void ProtectLast(std::vector<NodeEvictionCandidate>& vCandidates, Compare comparer, size_t nProtect)
{
    std::sort(vCandidates.begin(), vCandidates.end(), comparer);
    vCandidates.erase(vCandidates.end() - std::min(nProtect, vCandidates.size()), vCandidates.end());
}

} // namespace

bool SelectNodeToEvict(std::vector<NodeEvictionCandidate> vCandidates, NodeId& nodeIdOut)
{
    if (vCandidates.empty()) return false;

    // A spread of network groups, by a hash an attacker cannot predict.
    ProtectLast(vCandidates, CompareNetGroupKeyed, 4);
    if (vCandidates.empty()) return false;
    // The fastest.
    ProtectLast(vCandidates, ReverseCompareNodeMinPingTime, 8);
    if (vCandidates.empty()) return false;
    // Those that brought new transactions most recently.
    ProtectLast(vCandidates, CompareNodeTXTime, 4);
    if (vCandidates.empty()) return false;
    // Those that brought new blocks most recently.
    ProtectLast(vCandidates, CompareNodeBlockTime, 4);
    if (vCandidates.empty()) return false;
    // The longest-connected half of the rest.
    ProtectLast(vCandidates, ReverseCompareNodeTimeConnected, vCandidates.size() / 2);
    if (vCandidates.empty()) return false;

    // The group with the most remaining peers; between groups of equal size, the one whose most
    // recent member connected last.
    uint64_t naMostConnections = 0;
    unsigned int nMostConnections = 0;
    int64_t nMostConnectionsTime = 0;
    std::map<uint64_t, std::vector<NodeEvictionCandidate>> mapNetGroupNodes;
    for (const NodeEvictionCandidate& node : vCandidates) {
        std::vector<NodeEvictionCandidate>& vGroup = mapNetGroupNodes[node.nNetGroupKey];
        vGroup.push_back(node);
        const int64_t nGroupTime = vGroup[0].nConnectTime;
        if (vGroup.size() > nMostConnections ||
            (vGroup.size() == nMostConnections && nGroupTime > nMostConnectionsTime)) {
            nMostConnections = vGroup.size();
            nMostConnectionsTime = nGroupTime;
            naMostConnections = node.nNetGroupKey;
        }
    }

    // The most recently connected of that group (the walk kept the order of the last round).
    nodeIdOut = mapNetGroupNodes[naMostConnections].front().nNodeId;
    return true;
}
