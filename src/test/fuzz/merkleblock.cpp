// A filtered block (merkleblock): header and partial Merkle tree, whose matches are extracted as a light client
// or gettxoutproof's verifier does.
#include "test/fuzz/fuzz.h"

#include "net/merkleblock.h"
#include "util/version.h"

FUZZ_TARGET(merkleblock)
{
    CMerkleBlock merkleblock;
    if (!fuzz::ReadAndRewrite(data, size, SERIALIZE_NETWORK, PROTOCOL_VERSION, merkleblock)) return;
    std::vector<uint256> vMatch;
    std::vector<unsigned int> vnIndex;
    const uint256 root = merkleblock.tree.ExtractMatches(vMatch, vnIndex);
    FUZZ_ASSERT(vMatch.size() == vnIndex.size());
    if (root.IsNull()) return;
    // A tree that proves a root matches at most every transaction, each at a position inside the block, in order.
    FUZZ_ASSERT(vMatch.size() <= merkleblock.tree.GetNumTransactions());
    for (size_t i = 0; i < vnIndex.size(); i++) {
        FUZZ_ASSERT(vnIndex[i] < merkleblock.tree.GetNumTransactions());
        if (i > 0) FUZZ_ASSERT(vnIndex[i] > vnIndex[i - 1]);
    }
}
