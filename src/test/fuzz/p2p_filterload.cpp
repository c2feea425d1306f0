// The payload of a "filterload" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_filterload, fuzz::InitNodeHarness) { fuzz::ProcessPayload("filterload", data, size); }
