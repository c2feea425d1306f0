// The payload of a "getheaders" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_getheaders, fuzz::InitNodeHarness) { fuzz::ProcessPayload("getheaders", data, size); }
