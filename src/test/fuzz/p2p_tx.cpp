// The payload of a "tx" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_tx, fuzz::InitNodeHarness) { fuzz::ProcessPayload("tx", data, size); }
