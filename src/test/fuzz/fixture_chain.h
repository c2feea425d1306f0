// The committed test chain of test/functional/data: regtest blocks on top of genesis, valid at the harness's clock.
#ifndef CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H
#define CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H

#include "net/protocol.h"
#include "primitives/block.h"
#include "primitives/streams.h"
#include "util/clientversion.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace fuzz {

// The blocks of the file, in order; the program ends when the file cannot be read. The source directory defaults to
// the one the program was built from.
inline std::vector<CBlock> ReadFixtureChain(const std::string& strSourceDir = CORVANE_SOURCE_DIR)
{
    const std::string strPath = strSourceDir + "/test/functional/data/chain-main.dat";
    CAutoFile filein(std::fopen(strPath.c_str(), "rb"), SERIALIZE_DISK, CLIENT_VERSION);
    std::vector<CBlock> vBlocks;
    if (filein.IsNull()) {
        std::cerr << "cannot read " << strPath << "\n";
        std::exit(1);
    }
    while (std::fgetc(filein.Get()) != EOF) {
        std::fseek(filein.Get(), -1, SEEK_CUR);
        unsigned char pchMessageStart[MESSAGE_START_SIZE];
        uint32_t nSize = 0;
        filein.read(reinterpret_cast<char*>(pchMessageStart), sizeof(pchMessageStart));
        filein >> nSize;
        vBlocks.emplace_back();
        filein >> vBlocks.back();
    }
    return vBlocks;
}

} // namespace fuzz

#endif // CORVANE_TEST_FUZZ_FIXTURE_CHAIN_H
