// A block-index record of the block-tree database.
#include "test/fuzz/fuzz.h"

#include "consensus/chain.h"
#include "util/clientversion.h"

FUZZ_TARGET(block_index)
{
    CDiskBlockIndex diskindex;
    if (!fuzz::ReadAndRewrite(data, size, SERIALIZE_DISK, CLIENT_VERSION, diskindex)) return;
    diskindex.GetBlockHeader();
}
