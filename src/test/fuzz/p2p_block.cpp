// The payload of a "block" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_block, fuzz::InitNodeHarness) { fuzz::ProcessPayload("block", data, size); }
