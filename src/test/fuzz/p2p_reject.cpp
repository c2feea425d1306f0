// The payload of a "reject" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_reject, fuzz::InitNodeHarness) { fuzz::ProcessPayload("reject", data, size); }
