// A byte stream from a peer as the socket thread hands it over: split into messages (message start, command, size,
// checksum, payload) and each complete message processed, starting before the version handshake. The first byte
// sets the size of the pieces the bytes arrive in.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_stream, fuzz::InitNodeHarness)
{
    if (size == 0) return;
    const size_t nPiece = 1 + data[0];
    data++;
    size--;
    {
        CNode* pnode = fuzz::NewPeer(false);
        while (size > 0 && !pnode->fDisconnectRequested) {
            const size_t nBytes = std::min(size, nPiece);
            LOCK(pnode->cs_recvQueue);
            {
                LOCK(pnode->cs_recvWire);
                if (!pnode->ReceiveMsgBytes(reinterpret_cast<const char*>(data), nBytes)) break;
            }
            data += nBytes;
            size -= nBytes;
            // Every message completed so far; ProcessMessages takes one per call.
            pnode->TakeCompleteMessages();
            while (!pnode->fDisconnectRequested && pnode->HasCompleteMessage()) {
                const size_t nQueued = pnode->vRecvQueue.size();
                if (!ProcessMessages(pnode)) break;
                if (pnode->vRecvQueue.size() == nQueued) break; // held back by the send buffer
            }
        }
        fuzz::RunSendStep(pnode);
    }
    fuzz::ResetAfterInput();
}
