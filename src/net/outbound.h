// To whom the node connects: thread "opencon" keeps up to 16 outbound peers from the address
// manager, spread over network groups, adds a short-lived feeler now and then, falls back to the
// fixed seeds, serves the one-shot destinations, or in -connect mode connects only where told;
// thread "addcon" keeps the -addnode entries connected. Outbound slots are units of semOutbound
// (net/net.h); a slot travels with the peer it opened and comes back when the peer is retired.
//
// Connecting and name resolution run without locks; cs_vNodes is held only to scan or register
// peers. cs_vOneShots and cs_vAddedNodes are leaves.
#ifndef CORVANE_NET_OUTBOUND_H
#define CORVANE_NET_OUTBOUND_H

#include "net/netaddress.h"
#include "net/protocol.h"
#include "util/sync.h"

#include <string>
#include <vector>

class CNode;

struct AddedNodeInfo {
    std::string strAddedNodeName;
    CService addrResolved; // unset when not connected
    bool fConnectedNow;
    bool fConnectedInbound;
};

// Opens a connection and registers the peer: to the address, or with pszDest to the destination
// name. True when a peer exists for it now. The grant, when given, moves into the new peer.
bool OpenNetworkConnection(const CAddress& addrConnect, bool fCountFailure, CSemaphoreGrant* grantOutbound = nullptr,
                           const char* pszDest = nullptr, bool fOneShot = false, bool fFeeler = false);
// The registered peer for the destination; a new one carries one reference (its registration),
// one that already existed none more. Null when the connection failed.
CNode* ConnectNode(CAddress addrConnect, const char* pszDest = nullptr, bool fCountFailure = false);

void AddOneShot(const std::string& strDest);
// The -addnode entries with the peer each is connected to, in their order.
std::vector<AddedNodeInfo> GetAddedNodeInfo();
// Message processing's word that a peer at the address is (still) connected.
void AddressCurrentlyConnected(const CService& addr);

// The thread bodies; both end only by interruption.
void ThreadOpenConnections();
void ThreadOpenAddedConnections();

#endif // CORVANE_NET_OUTBOUND_H
