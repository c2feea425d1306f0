// The payload of a "cmpctblock" message, handled as ProcessMessage handles it, from a peer that asked for compact
// blocks. The node holds the first 19 blocks of the test chain and the header of the 20th, so that a compact block
// of the 20th (which spends earlier coins) is rebuilt, asked for or refused.
#include "test/fuzz/node_harness.h"

static const size_t FIXTURE_HEIGHT = 19;

static void Initialize() { fuzz::InitNodeHarnessWithBlocks(FIXTURE_HEIGHT, 1); }

FUZZ_TARGET_INIT(p2p_cmpctblock, Initialize)
{
    {
        CNode* pnode = fuzz::NewPeer(true);
        CDataStream ssSendCmpct(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        ssSendCmpct << true << uint64_t{1};
        const fuzz::Bytes vchSendCmpct(ssSendCmpct.begin(), ssSendCmpct.end());
        fuzz::ProcessOne(pnode, NetMsgType::SENDCMPCT, vchSendCmpct.data(), vchSendCmpct.size());
        fuzz::ProcessOne(pnode, NetMsgType::CMPCTBLOCK, data, size);
        fuzz::RunSendStep(pnode);
    }
    fuzz::ResetAfterInput();
}
