// The payload of a "getdata" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_getdata, fuzz::InitNodeHarness) { fuzz::ProcessPayload("getdata", data, size); }
