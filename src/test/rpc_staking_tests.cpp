#include "rpc/mining.h"

#include "blockindex_test_util.h"
#include "consensus/chain.h"
#include "node/validation.h"
#include "rpc/blockchain.h"
#include "rpc/server.h"
#include "wallet/stake.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <univalue.h>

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

// The figures of getstakinginfo: the estimate scaled and truncated, a negative or out-of-range estimate never
// wrapped, and the expected time from the two weights.
TEST(StakingInfoTest, NetworkWeightAndExpectedTime)
{
    const struct {
        double dKernelPS;
        uint64_t nWant;
    } weights[] = {
        {0.0, 0},
        {-1e12, 0},
        {1000.0, 1142},
        {8e18, 9143200000000000000ULL},
        {1e40, std::numeric_limits<uint64_t>::max()},
    };
    for (const auto& c : weights)
        EXPECT_EQ(NetStakeWeight(c.dKernelPS), c.nWant) << c.dKernelPS;

    const struct {
        uint64_t nNetworkWeight, nWeight, nWant;
    } times[] = {
        {10000000000000ULL, 100000000000ULL, 6691},
        {0, 100000000000ULL, 0},
        {1000, 1, 66912},
        {1000, 0, 0},
    };
    for (const auto& c : times)
        EXPECT_EQ(ExpectedStakeTime(c.nNetworkWeight, c.nWeight), c.nWant) << c.nNetworkWeight << "/" << c.nWeight;
}

class StakingCommandsTest : public BlockIndexFixture
{
protected:
    void SetUp() override
    {
        BlockIndexFixture::SetUp();
        RegisterMiningRPCCommands(m_table);
        pwalletMain = nullptr;
    }
    void TearDown() override
    {
        nLastCoinStakeSearchInterval = 0;
        BlockIndexFixture::TearDown();
    }

    UniValue Call(const std::string& strMethod, const std::vector<UniValue>& vArgs)
    {
        UniValue params(UniValue::VARR);
        for (const UniValue& arg : vArgs)
            params.push_back(arg);
        return m_table[strMethod]->call(params);
    }

    CRPCTable m_table;
};

// Without a wallet the node still reports every figure, with no weight, not staking and no expected time, even
// while the search interval and the network weight are not 0.
TEST_F(StakingCommandsTest, StakingInfoWithoutWallet)
{
    {
        LOCK(cs_main);
        std::vector<CBlockIndex*> vChain = AddChain(m_pgenesis, 3);
        for (size_t i = 0; i < vChain.size(); i++) {
            vChain[i]->nTime = m_pgenesis->nTime + 64 * (i + 1);
            vChain[i]->nStatus |= BLOCK_IS_PROOF_OF_STAKE;
        }
        chainActive.SetTip(vChain.back());
    }
    nLastCoinStakeSearchInterval = 16;
    const UniValue info = Call("getstakinginfo", {});
    const std::vector<std::string> vWantKeys = {"enabled",        "staking",        "errors",      "currentblocksize",
                                                "currentblocktx", "pooledtx",       "difficulty",  "search-interval",
                                                "weight",         "netstakeweight", "expectedtime"};
    EXPECT_EQ(info.getKeys(), vWantKeys);
    EXPECT_FALSE(find_value(info, "staking").get_bool());
    EXPECT_EQ(find_value(info, "weight").get_int64(), 0);
    EXPECT_EQ(find_value(info, "expectedtime").get_int64(), 0);
    EXPECT_EQ(find_value(info, "search-interval").get_int(), 16);
    EXPECT_GT(find_value(info, "netstakeweight").get_int64(), 0);
}

// checkkernel tests its argument types first, then wants a peer before it looks at any candidate.
TEST_F(StakingCommandsTest, CheckKernelWithoutPeers)
{
    UniValue malformed(UniValue::VARR);
    UniValue candidate(UniValue::VOBJ);
    candidate.pushKV("txid", "zz");
    candidate.pushKV("vout", -1);
    malformed.push_back(candidate);
    const struct {
        std::vector<UniValue> vArgs;
        int nCode;
        std::string strMessage;
    } cases[] = {
        {{UniValue("not a list")}, -3, "Expected type array, got string"},
        {{UniValue(UniValue::VARR), NullUniValue}, -3, "Expected type bool, got null"},
        {{malformed}, -9, "Corvane is not connected!"},
        {{UniValue(UniValue::VARR), UniValue(true)}, -9, "Corvane is not connected!"},
    };
    for (const auto& c : cases) {
        try {
            Call("checkkernel", c.vArgs);
            ADD_FAILURE() << c.strMessage << ": no error";
        } catch (const UniValue& error) {
            EXPECT_EQ(find_value(error, "code").get_int(), c.nCode) << c.strMessage;
            EXPECT_EQ(find_value(error, "message").get_str(), c.strMessage);
        }
    }
}

} // namespace
