// The fixture of the block-index load and import tests: a fresh regtest data directory with the databases open and
// the genesis block stored and connected, the signing contexts running, the block-index check on, and the clock
// a day after the committed test chains (test/functional/data), which it imports through the node's own reader.
#ifndef CORVANE_TEST_IMPORT_FIXTURE_H
#define CORVANE_TEST_IMPORT_FIXTURE_H

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockfile.h"
#include "node/blockimport.h"
#include "node/blockindexload.h"
#include "node/chainselect.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/streams.h"
#include "util/clientversion.h"
#include "util/utiltime.h"

#include "test/blockfile_test_util.h"
#include "test/ecc_suite.h"
#include "test/storage_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// 2024-01-02 00:00:00 UTC: the test chains run from the first day of 2024.
static const int64_t FIXTURE_CHAIN_NOW = 1704153600;

class ImportFixture : public WithECC<ChainStateFixture>
{
protected:
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        ForgetBlocksWithUnknownParent();
        SetMockTime(FIXTURE_CHAIN_NOW);
        fCheckBlockIndex = true;
        OpenDatabases();
        ASSERT_TRUE(InitBlockIndex(Params()));
        CValidationState state;
        ASSERT_TRUE(ActivateBestChain(state, Params()));
    }
    void TearDown() override
    {
        UnloadBlockIndex();
        ForgetBlocksWithUnknownParent();
        fCheckBlockIndex = false;
        SetMockTime(0);
        ChainStateFixture::TearDown();
    }

    static std::string FixturePath(const std::string& strName)
    {
        return std::string(CORVANE_SOURCE_DIR) + "/test/functional/data/" + strName;
    }

    // Imports a file as -loadblock does (without dbp) or as a reindex reads a block file (with it); the import
    // thread connects the best chain afterwards (ActivateBest).
    static bool Import(const std::string& strPath, CDiskBlockPos* dbp = nullptr)
    {
        FILE* file = fopen(strPath.c_str(), "rb");
        EXPECT_NE(file, nullptr) << strPath;
        return file != nullptr && LoadExternalBlockFile(Params(), file, dbp);
    }

    static void ActivateBest()
    {
        CValidationState state;
        EXPECT_TRUE(ActivateBestChain(state, Params())) << FormatStateMessage(state);
    }

    static int TipHeight()
    {
        LOCK(cs_main);
        return chainActive.Height();
    }
    static uint256 TipHash()
    {
        LOCK(cs_main);
        return chainActive.Tip() ? chainActive.Tip()->GetBlockHash() : uint256();
    }
};

#endif // CORVANE_TEST_IMPORT_FIXTURE_H
