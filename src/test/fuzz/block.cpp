// A block as a peer or a block file hands it over: read, put through the context-free block checks, and written
// back to the same bytes.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "primitives/merkle.h"
#include "primitives/pubkey.h"
#include "util/sync.h"
#include "util/version.h"

#include <memory>

static void Initialize()
{
    SelectParams("regtest");
    static const ECCVerifyHandle verifyHandle;
}

FUZZ_TARGET_INIT(block, Initialize)
{
    CBlock block;
    if (!fuzz::ReadAndRewrite(data, size, SERIALIZE_NETWORK, PROTOCOL_VERSION, block)) return;
    bool fMutated = false;
    BlockMerkleRoot(block, &fMutated);
    LOCK(cs_main);
    CValidationState state;
    if (!CheckBlock(block, state, Params().GetConsensus())) FUZZ_ASSERT(state.IsRejected());
}
