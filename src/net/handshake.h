// The node-signal handlers that let peers connect before full message processing exists: the
// received messages are checked (message start, header, checksum) one at a time as message
// processing checks them, and "version", "verack" and "ping" are answered, so that a peer
// completes the version handshake and stays connected; every other message is read and
// dropped. The chain height for our version message comes from the active chain.
//
// Runs in the message-handler thread with the peer's receive lock held (ProcessMessages) and
// takes cs_main only for the height, after that lock, as the lock order says.
#ifndef CORVANE_NET_HANDSHAKE_H
#define CORVANE_NET_HANDSHAKE_H

#include "net/node.h"

struct CNodeSignals;

void RegisterHandshakeHandlers(CNodeSignals& nodeSignals);
void UnregisterHandshakeHandlers(CNodeSignals& nodeSignals);

// Handles at most one complete message at the front of the receive queue; false when the peer
// sent another network's message start.
bool ProcessHandshakeMessages(CNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(pfrom->cs_recvQueue);

#endif // CORVANE_NET_HANDSHAKE_H
