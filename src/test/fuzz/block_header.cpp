// A block header as the headers message and the block files carry it: read, hashed and checked alone.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "util/version.h"

static void Initialize() { SelectParams("regtest"); }

FUZZ_TARGET_INIT(block_header, Initialize)
{
    CBlockHeader header;
    if (!fuzz::ReadAndRewrite(data, size, SERIALIZE_NETWORK, PROTOCOL_VERSION, header)) return;
    CValidationState state;
    if (!CheckBlockHeader(header, state, Params().GetConsensus())) FUZZ_ASSERT(state.IsRejected());
}
