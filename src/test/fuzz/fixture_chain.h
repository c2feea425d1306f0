// The committed test chain of test/functional/data: regtest blocks on top of genesis, valid at the harness's clock.
// The fuzz build tests proof of work with its stand-in (node/pow.h), so the blocks are mined again for that test
// when read: each block's nonce moves until it passes, and the next block names the new hash as its parent.
#ifndef CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H
#define CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H

#include "consensus/chainparams.h"
#include "node/pow.h"
#include "primitives/block.h"
#include "test/blockfile_test_util.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace fuzz {

// Mines the chain again for the selected network's proof-of-work test; the first block keeps its parent.
inline void MineFixtureChain(std::vector<CBlock>& vBlocks)
{
    const Consensus::Params& params = Params().GetConsensus();
    for (size_t i = 0; i < vBlocks.size(); i++) {
        CBlock& block = vBlocks[i];
        if (i > 0) block.hashPrevBlock = vBlocks[i - 1].GetHash();
        while (!CheckBlockProofOfWork(block, params))
            block.nNonce++;
    }
}

// The blocks of the file, in order, as the build's proof-of-work test accepts them (regtest must be selected); the
// program ends when the file cannot be read. The source directory defaults to the one the program was built from.
inline std::vector<CBlock> ReadFixtureChain(const std::string& strSourceDir = CORVANE_SOURCE_DIR)
{
    const std::string strPath = strSourceDir + "/test/functional/data/chain-main.dat";
    std::vector<CBlock> vBlocks = ReadBlockRecords(strPath);
    if (vBlocks.empty()) {
        std::cerr << "cannot read " << strPath << "\n";
        std::exit(1);
    }
    MineFixtureChain(vBlocks);
    return vBlocks;
}

} // namespace fuzz

#endif // CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H
