// The node's own public addresses, each with a score of how far it is trusted (where it came
// from, and how often peers confirmed it), and the networks the node must not connect to. The
// best address for a peer is the one it can reach best, then the best scored. Every function may
// run in any thread; cs_mapLocalHost is a leaf, held only for the table operation itself.
#ifndef CORVANE_NET_LOCALADDRESS_H
#define CORVANE_NET_LOCALADDRESS_H

#include "net/netaddress.h"
#include "net/protocol.h"
#include "util/sync.h"

#include <map>

class CNode;

// The score an address starts with, by where it was learnt.
enum {
    LOCAL_NONE,   // unknown
    LOCAL_IF,     // an address of a network interface
    LOCAL_BIND,   // the address of a bound listening socket
    LOCAL_UPNP,   // the gateway's external address, by UPnP
    LOCAL_MANUAL, // -externalip, or the onion service
    LOCAL_MAX
};
static const int LOCAL_SCORE_IF = LOCAL_IF;
static const int LOCAL_SCORE_BIND = LOCAL_BIND;
static const int LOCAL_SCORE_UPNP = LOCAL_UPNP;
static const int LOCAL_SCORE_MANUAL = LOCAL_MANUAL;

struct LocalServiceInfo {
    int nScore;
    int nPort;
};

extern CCriticalSection cs_mapLocalHost;
extern std::map<CNetAddr, LocalServiceInfo> mapLocalHost GUARDED_BY(cs_mapLocalHost);

// False for an address that is not routable, from a limited network, or (below the manual
// score) found while discovery is off. Adding an address again with at least its score raises
// the score by one and takes the new port.
bool AddLocal(const CService& addr, int nScore = LOCAL_NONE);
// With the listening port.
bool AddLocal(const CNetAddr& addr, int nScore = LOCAL_NONE);
bool RemoveLocal(const CService& addr);
// The non-routable kind cannot be limited.
void SetLimited(enum Network net, bool fLimited = true);
bool IsLimited(enum Network net);
bool IsLimited(const CNetAddr& addr);
bool IsReachable(enum Network net);
bool IsReachable(const CNetAddr& addr);
// The address (port ignored) is one of ours.
bool IsLocal(const CService& addr);
int GetnScore(const CService& addr);
// A peer saw us at this address: one more point for it. False when it is not ours.
bool SeenLocal(const CService& addr);
// Our best address for the peer (or for anyone); false when listening is off or none is known.
bool GetLocal(CService& addr, const CNetAddr* paddrPeer = nullptr);
// That address with our services and the adjusted time, or the unset address with the listening
// port when there is none.
CAddress GetLocalAddress(const CNetAddr* paddrPeer = nullptr);
// Whether the peer's view of our address is worth advertising.
bool IsPeerAddrLocalGood(CNode* pnode);
// Queues our address for the peer (message-handler thread).
void AdvertiseLocal(CNode* pnode);

#endif // CORVANE_NET_LOCALADDRESS_H
