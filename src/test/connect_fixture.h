// The fixture of the block-connection tests: a fresh regtest data directory with the databases open, the signing
// contexts running, a chain builder whose genesis block is the tip, and the clock at the chain's time.
#ifndef CORVANE_TEST_CONNECT_FIXTURE_H
#define CORVANE_TEST_CONNECT_FIXTURE_H

#include "consensus/chainparams.h"
#include "node/blockconnect.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/pubkey.h"
#include "test/connect_test_util.h"
#include "test/ecc_suite.h"
#include "test/storage_test_util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <memory>

class ConnectFixture : public WithECC<ChainStateFixture>
{
protected:
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        OpenDatabases();
        SetMockTime(TEST_CHAIN_TIME + 600);
        LOCK(cs_main);
        m_builder = std::make_unique<CTestChainBuilder>();
        m_pindexGenesis = m_builder->StartChain();
    }
    void TearDown() override
    {
        SetStakeInputLookup(nullptr);
        SetMockTime(0);
        ChainStateFixture::TearDown();
    }

    // Connects block (entry pindex) on a cache over the tip's coins; a real connection is written through and
    // becomes the tip.
    bool Connect(const CBlock& block, CBlockIndex* pindex, CValidationState& state, bool fJustCheck = false)
    {
        LOCK(cs_main);
        CCoinsViewCache view(pcoinsTip.get());
        if (!ConnectBlock(block, state, pindex, view, Params(), fJustCheck)) return false;
        if (!fJustCheck) {
            view.Flush();
            chainActive.SetTip(pindex);
        }
        return true;
    }

    std::unique_ptr<CTestChainBuilder> m_builder;
    CBlockIndex* m_pindexGenesis = nullptr;
};

#endif // CORVANE_TEST_CONNECT_FIXTURE_H
