// The payload of a "ping" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_ping, fuzz::InitNodeHarness) { fuzz::ProcessPayload("ping", data, size); }
