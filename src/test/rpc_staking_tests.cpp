#include "rpc/mining.h"

#include "blockindex_test_util.h"
#include "node/validation.h"
#include "primitives/chain.h"
#include "rpc/blockchain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PoSKernelPSTest : public BlockIndexFixture
{
};

// The estimate takes the difficulties and time gaps of the 72 most recent pairs of stake blocks; older stake
// blocks, here 1,000 s apart instead of 64 s, would change it.
TEST_F(PoSKernelPSTest, EstimateFromTheLast72Pairs)
{
    LOCK(cs_main);
    const int nWork = 3, nSlowStake = 8, nStake = 80;
    std::vector<CBlockIndex*> vChain = AddChain(m_pgenesis, nWork + nStake);
    uint32_t nTime = m_pgenesis->nTime;
    for (int i = 0; i < static_cast<int>(vChain.size()); i++) {
        nTime += i < nWork + nSlowStake ? 1000 : 64;
        vChain[i]->nTime = nTime;
        if (i >= nWork) vChain[i]->nStatus |= BLOCK_IS_PROOF_OF_STAKE;
    }

    chainActive.SetTip(vChain[nWork - 1]);
    EXPECT_EQ(GetPoSKernelPS(), 0.0) << "no stake block";
    chainActive.SetTip(vChain[nWork]);
    EXPECT_EQ(GetPoSKernelPS(), 0.0) << "a single stake block";

    chainActive.SetTip(vChain.back());
    const double dWant = GetDifficulty(vChain.back()) * 4294967296.0 / 64 * 16;
    EXPECT_NEAR(GetPoSKernelPS(), dWant, dWant * 1e-12);

    // Two stake blocks with the same time: no time span, no estimate.
    vChain[nWork + 1]->nTime = vChain[nWork]->nTime;
    chainActive.SetTip(vChain[nWork + 1]);
    EXPECT_EQ(GetPoSKernelPS(), 0.0);
}

} // namespace
