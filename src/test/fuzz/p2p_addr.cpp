// The payload of a "addr" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_addr, fuzz::InitNodeHarness) { fuzz::ProcessPayload("addr", data, size); }
