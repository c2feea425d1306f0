// The connected peers and the ban list as the graphical wallet sees them: plain copies of the network layer's and
// message processing's per-peer records, made by interfaces::Node, so that the windows never see a network type.
// Values only; each copy belongs to whoever holds it and may be read on any thread.
#ifndef CORVANE_INTERFACES_PEERS_H
#define CORVANE_INTERFACES_PEERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace interfaces {

// A peer's address and port, kept in the node's own form so that a later disconnect or ban finds exactly that
// peer again (a name such as an onion address does not survive a round trip through text).
struct PeerAddress {
    std::vector<unsigned char> vchKey; // the 16 address bytes, then the port big-endian; empty when unset
    std::string strAddress;            // the same as "ip:port" text, for showing
};

// What the network layer records of one connected peer.
struct NodeStats {
    int nNodeId = -1;
    uint64_t nPeerServices = 0;     // service bits from its version message
    int64_t nLastSendTime = 0;      // Unix seconds; 0 = never
    int64_t nLastRecvTime = 0;      // Unix seconds; 0 = never
    int64_t nConnectTime = 0;       // Unix seconds
    int64_t nPeerTimeOffset = 0;    // the peer's clock minus ours, seconds
    std::string strPeerName;        // the name it was connected by, else its address and port
    int nPeerVersion = 0;           // protocol version
    std::string strPeerSubVerClean; // its user agent, cleaned for showing
    bool fInbound = false;
    int nPeerStartHeight = -1;
    uint64_t nBytesSent = 0;
    uint64_t nBytesRecv = 0;
    bool fWhitelistedPeer = false;
    double dPingSeconds = 0.0;     // round trip of the last ping; 0 before the first answer
    double dPingWaitSeconds = 0.0; // how long the ping now outstanding has waited; 0 when none is
    double dMinPingSeconds = 0.0;
    std::string strLocalAddr; // our address as the peer reports it; empty when not valid
    PeerAddress addrPeer;
};

// What message processing records of the same peer. The defaults are what a peer it does not know shows.
struct NodeStateStats {
    int nBanScore = 0;       // misbehaviour score
    int nSyncedHeaders = -1; // height of the peer's best known block; -1 when none
    int nSyncedBlocks = -1;  // height of the last block in common; -1 when none
    std::vector<int> vInFlightHeights;
};

// One end of a ban: what the ban list records for a subnet.
struct BanEntry {
    int nVersion = 1;
    int64_t nCreateTime = 0;  // Unix seconds
    int64_t nBannedUntil = 0; // Unix seconds
    int nBanReason = 0;       // 0 unknown, 1 misbehaving, 2 added by hand
};

} // namespace interfaces

// One row of the peer list: both records of a peer, taken in the same refresh. The state part may be missing when
// validation was busy at that moment; fStateStatsAvailable tells.
struct CNodeCombinedStats {
    interfaces::NodeStats peerStats;
    interfaces::NodeStateStats peerStateStats;
    bool fStateStatsAvailable = false;
};

// One row of the ban list: the banned subnet as the node writes it ("1.2.3.4/32", "10.0.0.0/8") and its record.
// The text is also what unbanning parses back.
struct CCombinedBan {
    std::string bannedSubnet;
    interfaces::BanEntry banRecord;
};

#endif // CORVANE_INTERFACES_PEERS_H
