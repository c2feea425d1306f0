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
#include "primitives/streams.h"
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
    // Read in place, the bytes give the block a stream gives, txids included; bytes read to their last are the
    // block's own form, which is then stored as it came.
    const char* pch = reinterpret_cast<const char*>(data);
    CSpanReader reader(pch, pch + size, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    CBlock blockInPlace;
    bool fInPlace = true;
    try {
        reader >> blockInPlace;
    } catch (const std::ios_base::failure&) {
        fInPlace = false;
    }
    CBlock block;
    const bool fRead = fuzz::ReadAndRewrite(data, size, SERIALIZE_NETWORK, PROTOCOL_VERSION, block);
    FUZZ_ASSERT(fRead == fInPlace);
    if (!fRead) return;
    FUZZ_ASSERT(blockInPlace.GetHash() == block.GetHash());
    FUZZ_ASSERT(blockInPlace.vtx.size() == block.vtx.size());
    for (size_t i = 0; i < block.vtx.size(); i++)
        FUZZ_ASSERT(blockInPlace.vtx[i].GetHash() == block.vtx[i].GetHash());
    if (reader.empty())
        FUZZ_ASSERT(fuzz::Serialized(block, SERIALIZE_NETWORK, PROTOCOL_VERSION) == fuzz::Bytes(data, data + size));
    bool fMutated = false;
    BlockMerkleRoot(block, &fMutated);
    LOCK(cs_main);
    CValidationState state;
    if (!CheckBlock(block, state, Params().GetConsensus())) FUZZ_ASSERT(state.IsRejected());
}
