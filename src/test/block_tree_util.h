// A block tree owned by one test: nodes linked the way header acceptance links them, each with its own hash.
// Belongs to the test that made it.
#ifndef CORVANE_TEST_BLOCK_TREE_UTIL_H
#define CORVANE_TEST_BLOCK_TREE_UTIL_H

#include "arith_uint256.h"
#include "chain.h"
#include "uint256.h"

#include <memory>
#include <vector>

class CTestBlockTree
{
    std::vector<std::unique_ptr<CBlockIndex>> vNodes;
    std::vector<std::unique_ptr<uint256>> vHashes;

public:
    // nSalt keeps the hashes of separate trees apart.
    explicit CTestBlockTree(uint64_t nSaltIn = 0) : nSalt(nSaltIn << 32) {}

    CBlockIndex* Add(CBlockIndex* pprev, uint32_t nTime)
    {
        vHashes.push_back(std::make_unique<uint256>(ArithToUint256(arith_uint256(nSalt + vHashes.size() + 1))));
        vNodes.push_back(std::make_unique<CBlockIndex>());
        CBlockIndex* pindex = vNodes.back().get();
        pindex->pBlockHash = vHashes.back().get();
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nTime = nTime;
        pindex->nBits = 0x1f00ffff;
        pindex->BuildSkip();
        pindex->nChainWork = (pprev ? pprev->nChainWork : arith_uint256(0)) + GetBlockProof(*pindex);
        return pindex;
    }

    // Appends n blocks after pfrom (a new genesis when null), nSpacing seconds apart, and returns the last.
    CBlockIndex* Extend(CBlockIndex* pfrom, int n, uint32_t nFirstTime, uint32_t nSpacing = 60)
    {
        for (int i = 0; i < n; i++)
            pfrom = Add(pfrom, pfrom ? pfrom->nTime + nSpacing : nFirstTime);
        return pfrom;
    }

    const std::vector<std::unique_ptr<CBlockIndex>>& Nodes() const { return vNodes; }

private:
    const uint64_t nSalt;
};

#endif // CORVANE_TEST_BLOCK_TREE_UTIL_H
