// The payload of a "feefilter" message from a peer, handled as ProcessMessage handles it.
#include "test/fuzz/node_harness.h"

FUZZ_TARGET_INIT(p2p_feefilter, fuzz::InitNodeHarness) { fuzz::ProcessPayload("feefilter", data, size); }
