// Reading a file of back-to-back block-file records (message start, size, block), as the committed test chains of
// test/functional/data are written, without the node's import code: the tests and the fuzz corpus take the blocks
// from there.
#ifndef CORVANE_TEST_BLOCKFILE_TEST_UTIL_H
#define CORVANE_TEST_BLOCKFILE_TEST_UTIL_H

#include "consensus/chainparams.h"
#include "primitives/block.h"
#include "primitives/streams.h"
#include "util/clientversion.h"

#include <cstdio>
#include <string>
#include <vector>

// The blocks of the file in file order; none when it cannot be opened.
inline std::vector<CBlock> ReadBlockRecords(const std::string& strPath)
{
    CAutoFile filein(std::fopen(strPath.c_str(), "rb"), SERIALIZE_DISK, CLIENT_VERSION);
    std::vector<CBlock> vBlocks;
    while (!filein.IsNull() && std::fgetc(filein.Get()) != EOF) {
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

#endif // CORVANE_TEST_BLOCKFILE_TEST_UTIL_H
