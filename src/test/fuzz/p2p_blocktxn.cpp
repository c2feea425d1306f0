// The payload of a "blocktxn" message, handled as ProcessMessage handles it, as the answer it would be: the peer has
// first sent the compact block of the test chain's 20th block, whose transactions the node (holding the 19 before it
// and its header) then asked it for.
#include "test/fuzz/node_harness.h"

#include "net/blockencodings.h"
#include "net/nodestate.h"

static const size_t FIXTURE_HEIGHT = 19;

static void Initialize() { fuzz::InitNodeHarnessWithBlocks(FIXTURE_HEIGHT, 1); }

FUZZ_TARGET_INIT(p2p_blocktxn, Initialize)
{
    static const fuzz::Bytes vchCmpctBlock = fuzz::Serialized(
        CBlockHeaderAndShortTxIDs(fuzz::Harness().vFixture[FIXTURE_HEIGHT]), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    {
        CNode* pnode = fuzz::NewPeer(true);
        fuzz::ProcessOne(pnode, NetMsgType::CMPCTBLOCK, vchCmpctBlock.data(), vchCmpctBlock.size());
        // The block is in flight from this peer, its transactions asked for; without that no answer is read.
        {
            LOCK(cs_main);
            FUZZ_ASSERT(mapBlocksInFlight.count(fuzz::Harness().vFixture[FIXTURE_HEIGHT].GetHash()) == 1);
        }
        fuzz::ProcessOne(pnode, NetMsgType::BLOCKTXN, data, size);
        fuzz::RunSendStep(pnode);
    }
    fuzz::ResetAfterInput();
}
