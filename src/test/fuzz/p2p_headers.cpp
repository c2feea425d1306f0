// The payload of a "headers" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_headers, fuzz::InitNodeHarness) { fuzz::ProcessPayload("headers", data, size); }
