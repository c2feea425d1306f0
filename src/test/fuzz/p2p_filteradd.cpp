// The payload of a "filteradd" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_filteradd, fuzz::InitNodeHarness) { fuzz::ProcessPayload("filteradd", data, size); }
