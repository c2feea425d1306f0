// The committed test chain of test/functional/data: regtest blocks on top of genesis, valid at the harness's clock.
#ifndef CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H
#define CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H

#include "primitives/block.h"
#include "test/blockfile_test_util.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace fuzz {

// The blocks of the file, in order; the program ends when the file cannot be read. The source directory defaults to
// the one the program was built from.
inline std::vector<CBlock> ReadFixtureChain(const std::string& strSourceDir = CORVANE_SOURCE_DIR)
{
    const std::string strPath = strSourceDir + "/test/functional/data/chain-main.dat";
    std::vector<CBlock> vBlocks = ReadBlockRecords(strPath);
    if (vBlocks.empty()) {
        std::cerr << "cannot read " << strPath << "\n";
        std::exit(1);
    }
    return vBlocks;
}

} // namespace fuzz

#endif // CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H
