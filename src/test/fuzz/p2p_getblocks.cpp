// The payload of a "getblocks" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_getblocks, fuzz::InitNodeHarness) { fuzz::ProcessPayload("getblocks", data, size); }
