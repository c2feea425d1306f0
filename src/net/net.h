// The state the network threads share, and the two threads that drive the peers: the
// socket-handler thread ("net": accepts, reads, writes, evicts and retires peers) and the
// message-handler thread ("msghand": offers every peer to message processing). Start-up and
// shutdown of the whole layer are in net/netstart.h, outbound connections in net/outbound.h.
//
// Lock order: a peer's cs_recvQueue, then cs_main, then cs_vNodes, then a peer's cs_invQueues.
// The network layer never takes cs_main while holding cs_vNodes, and holds cs_vNodes only to
// scan or change vNodes and reference counts (never during select, recv, send or a handler);
// it only tries a peer's locks while holding it. cs_vOneShots, cs_vAddedNodes and
// cs_nLastNodeId are leaves.
#ifndef CORVANE_NET_NET_H
#define CORVANE_NET_NET_H

#include "net/addrman.h"
#include "net/limitedmap.h"
#include "net/netbase.h"
#include "net/node.h"
#include "node/chainstate.h"
#include "primitives/transaction.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <vector>

// Full outbound connections kept by the connection thread, and the feeler beside them.
static const int MAX_OUTBOUND_PEERS = 16;
static const int MAX_FEELER_PEERS = 1;
// Slots of the outbound semaphore, inbound slots held back, posts at stop.
static const int MAX_OUTBOUND_CONNECTIONS = MAX_OUTBOUND_PEERS + MAX_FEELER_PEERS;
// Default of -maxconnections.
static const int DEFAULT_MAX_PEER_CONNECTIONS = 125;
// Seconds between two writes of the peers file and the ban list.
static const int PEER_DATA_DUMP_INTERVAL = 15 * 60;
// A peer that sent or received nothing within this many seconds of connecting is dropped.
static const int64_t PEER_FIRST_MESSAGE_TIMEOUT = 60;
// Without traffic either way for this long (receiving: 90 minutes for peers of version 60000 or
// below) a peer is dropped, and so is a peer that leaves a ping unanswered for this long.
static const int64_t PEER_INACTIVITY_TIMEOUT = 20 * 60;
static const int64_t PEER_OLD_RECEIVE_TIMEOUT = 90 * 60;
// Handles at or above this cannot go into a select set.
static const unsigned int MAX_SELECTABLE_SOCKET = 1024;

// One listening socket; peers accepted on a whitelisted one are whitelisted.
struct ListenSocket {
    SOCKET hListenSocket;
    bool fWhitelistedSocket;

    ListenSocket(SOCKET hSocket, bool fWhitelisted) : hListenSocket(hSocket), fWhitelistedSocket(fWhitelisted) {}
};

extern CCriticalSection cs_vNodes ACQUIRED_AFTER(cs_main);
// The registered peers, in connection order. A pointer taken from it stays valid only while
// cs_vNodes is held or the taker holds a reference.
extern std::vector<CNode*> vNodes GUARDED_BY(cs_vNodes);
// Retired peers waiting to be deleted; the socket-handler thread's own.
extern std::list<CNode*> vNodesDisconnected;
// Written before the threads start and at exit only.
extern std::vector<ListenSocket> vhListenSocket;
// Created by StartNode; min(nMaxConnections, 17) slots.
extern CSemaphore* semOutbound;
// The local pseudo-node: no socket, never in vNodes. Created by StartNode.
extern CNode* pnodeLocalHost;
extern std::atomic<bool> fAddressesInitialized;

// Set by start-up before the threads run; read without a lock.
extern int nMaxConnections;
extern bool fListen;
extern bool fDiscover;
extern ServiceFlags nLocalServices;
extern ServiceFlags nRelevantServices;
extern bool fRelayTxes;
extern std::string strSubVersion;
// The nonce of the last version message sent; a version arriving with it is our own.
extern std::atomic<uint64_t> nLocalHostNonce;

extern CCriticalSection cs_vOneShots;
extern std::deque<std::string> vOneShots GUARDED_BY(cs_vOneShots);
extern CCriticalSection cs_vAddedNodes;
extern std::vector<std::string> vAddedNodes GUARDED_BY(cs_vAddedNodes);

extern CCriticalSection cs_nLastNodeId;
extern NodeId nLastNodeId GUARDED_BY(cs_nLastNodeId);

extern CAddrMan addrman;

// When each item was last asked for, from any peer (microseconds); message-handler thread only.
static const size_t MAX_ALREADY_ASKED_FOR = 50000;
extern limitedmap<uint256, int64_t> mapAlreadyAskedFor;

// -port, by default the network's peer-to-peer port.
unsigned short GetListenPort();

// The first peer in vNodes that matches, or null; takes no reference (the caller that keeps the
// peer beyond its own hold of cs_vNodes must add one).
CNode* FindNode(const CNetAddr& ip);
CNode* FindNode(const CService& addr);
CNode* FindNode(const std::string& strName);
CNode* FindNode(NodeId id);

// Queues the transaction's inventory on every peer.
void RelayTransaction(const CTransaction& tx);

// The thread bodies; both end only by interruption.
void ThreadSocketHandler();
void ThreadMessageHandler();
// Cuts the socket thread's wait short, so that it sees an interruption (or new work) at once
// rather than when its select() times out.
void WakeSocketHandler();

// One pass of the socket-handler thread's first two steps: retire the marked and idle peers,
// then delete the retired ones that no thread uses any more. Exposed for tests.
void RetireAndDeletePeers();
// Accepts one connection on a listening socket (the socket-handler thread's step for a
// readable listening socket). Exposed for tests.
void AcceptInboundConnection(const ListenSocket& hListenSocket);
// Marks a peer that has gone quiet for disconnection (the socket-handler thread's last step for
// each peer). Exposed for tests.
void CheckInactivity(CNode* pnode);
// Marks one inbound peer for disconnection to make room; false when none may go.
bool EvictInboundPeer();

// The exit clean-up: closes and deletes what is left once no network thread runs. Runs from a
// static destructor at process exit; tests call it to check it.
void NetCleanup();

#endif // CORVANE_NET_NET_H
