// A block tree owned by one test: nodes linked as header acceptance links them, each with its own hash, and a
// lookup by hash standing in for the block map.
#ifndef CORVANE_TEST_BLOCK_TREE_TEST_UTIL_H
#define CORVANE_TEST_BLOCK_TREE_TEST_UTIL_H

#include "consensus/chain.h"
#include "util/arith_uint256.h"
#include "util/uint256.h"

#include <map>
#include <memory>
#include <vector>

class TestBlockTree
{
    std::vector<std::unique_ptr<CBlockIndex>> vNodes;
    std::map<uint256, CBlockIndex*> mapByHash;

public:
    struct Header {
        uint32_t nTime = 0;
        uint32_t nBits = 0x1e0fffff;
        bool fProofOfStake = false;
        int32_t nVersion = 1;
    };

    // Appends a block after pprev (a new genesis when null).
    CBlockIndex* Add(CBlockIndex* pprev, const Header& header)
    {
        vNodes.push_back(std::make_unique<CBlockIndex>());
        CBlockIndex* pindex = vNodes.back().get();
        const uint256 hash = ArithToUint256(arith_uint256(0xb10c0000 + vNodes.size()));
        pindex->pBlockHash = &mapByHash.emplace(hash, pindex).first->first;
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nTime = header.nTime;
        pindex->nBits = header.nBits;
        pindex->nVersion = header.nVersion;
        if (header.fProofOfStake) pindex->nStatus |= BLOCK_IS_PROOF_OF_STAKE;
        pindex->BuildSkip();
        return pindex;
    }

    // Appends n blocks after pfrom, nSpacing seconds apart, all alike but for their time.
    CBlockIndex* Extend(CBlockIndex* pfrom, int n, Header header, uint32_t nSpacing = 60)
    {
        for (int i = 0; i < n; i++) {
            header.nTime = (pfrom ? pfrom->nTime : header.nTime) + (pfrom ? nSpacing : 0);
            pfrom = Add(pfrom, header);
        }
        return pfrom;
    }

    CBlockIndex* Find(const uint256& hash) const
    {
        const auto it = mapByHash.find(hash);
        return it == mapByHash.end() ? nullptr : it->second;
    }
};

#endif // CORVANE_TEST_BLOCK_TREE_TEST_UTIL_H
