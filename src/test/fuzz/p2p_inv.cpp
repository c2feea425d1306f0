// The payload of a "inv" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_inv, fuzz::InitNodeHarness) { fuzz::ProcessPayload("inv", data, size); }
