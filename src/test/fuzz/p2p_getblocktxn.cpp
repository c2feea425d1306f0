// The payload of a "getblocktxn" message, handled as ProcessMessage handles it, by a node that holds the first 20
// blocks of the test chain: the tip carries spends, the deeper blocks are answered as whole blocks.
#include "test/fuzz/node_harness.h"

static void Initialize() { fuzz::InitNodeHarnessWithBlocks(20); }

FUZZ_TARGET_INIT(p2p_getblocktxn, Initialize) { fuzz::ProcessPayload(NetMsgType::GETBLOCKTXN, data, size); }
