// The payload of a "pong" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_pong, fuzz::InitNodeHarness) { fuzz::ProcessPayload("pong", data, size); }
