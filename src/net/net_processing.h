// Peer message processing: the handlers through which the network layer's node signals drive the node's side of
// every peer connection. ProcessMessages takes a peer's received messages one at a time into the handlers,
// SendMessages makes what the node sends a peer on its own initiative (pings, addresses, announcements, block
// requests), and InitializeNode and FinalizeNode keep the per-peer state of net/nodestate.h.
//
// Threads: ProcessMessages and SendMessages run on the message-handler thread, one peer at a time,
// ProcessMessages with the peer's receive lock held, SendMessages with its send lock held (it only tries
// cs_main). Lock order: a peer's cs_recvQueue, then cs_main, then cs_vNodes, then a peer's cs_invQueues, then its
// cs_bloomFilter; cs_main is never taken while cs_vNodes is held.
#ifndef CORVANE_NET_NET_PROCESSING_H
#define CORVANE_NET_NET_PROCESSING_H

#include "net/node.h"
#include "util/sync.h"

#include <string>

class CChainParams;
class CPeerInterface;
struct CNodeSignals;

extern CCriticalSection cs_main;

// Connects GetHeight, ProcessMessages, SendMessages, InitializeNode and FinalizeNode, in this order, and nothing
// else; UnregisterNodeSignals disconnects them.
void RegisterNodeSignals(CNodeSignals& nodeSignals);
void UnregisterNodeSignals(CNodeSignals& nodeSignals);

// What validation asks of message processing (node/peerinterface.h): the blocks asked of peers, the rejections
// owed to the senders of invalid blocks, the orphans that connected blocks spend against, and the announcement of
// new tips. Lives as long as the process; start-up hands it to validation before the block index is loaded.
CPeerInterface& PeerProcessingInterface();
// Makes the recently-rejected transaction filter, before the block index is loaded.
void InitPeerProcessing();
// Drops every peer state, request and orphan, for an unloaded block index (no peer may be connected).
void ClearPeerProcessingState();

// Handles at most one complete message at the front of the peer's receive queue, after answering what is left of
// its data requests; false only for another network's message start (the peer is then disconnected).
bool ProcessMessages(CNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main);

// One message; false for a bad or refused message (only logged). Punishment goes through Misbehaving, disconnection
// through the peer's flag. pDecodeJob: the message's block being decoded ahead (CNetMessage::pDecodeJob), if any.
bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived,
                    const CChainParams& chainparams, CBlockDecodeJob* pDecodeJob = nullptr)
    EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue) LOCKS_EXCLUDED(cs_main);

// Everything the node sends the peer on its own initiative; always true.
bool SendMessages(CNode* pto) EXCLUSIVE_LOCKS_REQUIRED(pto->cs_sendQueue) LOCKS_EXCLUDED(cs_main);

#endif // CORVANE_NET_NET_PROCESSING_H
