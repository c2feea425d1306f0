// The payload of a "version" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_version, fuzz::InitNodeHarness) { fuzz::ProcessPayload("version", data, size); }
