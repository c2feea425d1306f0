#include "node/peerinterface.h"

#include <atomic>

namespace {

// Read by the validating threads while start-up or a test may install it.
std::atomic<CPeerInterface*> pPeerInterface{nullptr};

} // namespace

CPeerInterface* GetPeerInterface() { return pPeerInterface.load(); }

void SetPeerInterface(CPeerInterface* pPeers) { pPeerInterface = pPeers; }
