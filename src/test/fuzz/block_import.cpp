// A block file as -loadblock and bootstrap.dat imports read it: records of message start, size and block, with
// garbage between them skipped. Run against a node that holds the regtest genesis block.
#include "test/fuzz/node_harness.h"

#include "node/blockimport.h"

#include <cstdio>

FUZZ_TARGET_INIT(block_import, fuzz::InitNodeHarness)
{
    // fmemopen refuses an empty buffer.
    fuzz::Bytes vch(data, data + size);
    vch.push_back(0);
    FILE* file = fmemopen(vch.data(), size, "rb");
    if (file == nullptr) return; // nothing to read
    LoadExternalBlockFile(Params(), file);
    fuzz::ResetAfterInput();
}
