#include "node/verifydb.h"

#include "node/blockstorage.h"
#include "node/validation.h"
#include "primitives/streams.h"
#include "util/datadir.h"
#include "util/shutdown.h"

#include "test/connect_fixture.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <string>

namespace {

const CAmount COIN = ONE_COIN;

class VerifyDBTest : public ConnectFixture
{
protected:
    // A chain of staked blocks up to nHeight after genesis, connected and flushed into the coin database.
    CBlockIndex* BuildChain(int nHeight)
    {
        LOCK(cs_main);
        CBlockIndex* pindex = m_pindexGenesis;
        while (pindex->nHeight < nHeight)
            pindex = StakeOn(pindex, true);
        EXPECT_TRUE(pcoinsTip->Flush());
        return pindex;
    }

    // A staked block on pprev; without fConnect it is only built, and with fSpent its staked coin is gone again.
    CBlockIndex* StakeOn(CBlockIndex* pprev, bool fConnect, bool fSpent = false)
    {
        // Seeded at height 1: undo data restores a fully spent coin's metadata only above height 0.
        const CTransaction seed = m_builder->SeedCoins({10 * COIN}, m_builder->scriptKeyHash, 1);
        const uint32_t nTime = TEST_CHAIN_TIME + (pprev->nHeight + 1) * TEST_BLOCK_SPACING;
        m_lastBlock = m_builder->StakeBlock(pprev, nTime, seed, 0, 0);
        if (fSpent) pcoinsTip->ModifyCoins(seed.GetHash())->Clear();
        if (!fConnect) return nullptr;
        CBlockIndex* pindex = m_builder->Store(m_lastBlock);
        CValidationState state;
        EXPECT_TRUE(Connect(m_lastBlock, pindex, state)) << FormatStateMessage(state);
        return pindex;
    }

    // Runs the verifier and returns its log; what it found damaged goes to m_fault and m_strFaultDetail.
    std::string Verify(int nLevel, int nDepth, bool& fResult)
    {
        testing::internal::CaptureStdout();
        {
            CVerifyDB verifier;
            fResult = verifier.VerifyDB(Params(), m_pcoinsdb.get(), nLevel, nDepth);
            m_fault = verifier.GetFault();
            m_strFaultDetail = verifier.GetFaultDetail();
        }
        return testing::internal::GetCapturedStdout();
    }

    CBlock m_lastBlock;
    VerifyFault m_fault = VerifyFault::NONE;
    std::string m_strFaultDetail;
};

TEST_F(VerifyDBTest, LevelsAndDepthsOfAHealthyChain)
{
    BuildChain(12);
    struct Case {
        int nLevel;
        int nDepth;
        const char* pszHead;
        const char* pszTail; // null: no final lines
    } cases[] = {
        {-1, 0, "Verifying last 12 blocks at level 0", "No coin database inconsistencies in last 0 blocks"},
        {2, 5, "Verifying last 5 blocks at level 2", "No coin database inconsistencies in last 0 blocks"},
        // Depth 5 reads the tip and five blocks below it, so six are disconnected.
        {3, 5, "Verifying last 5 blocks at level 3", "No coin database inconsistencies in last 6 blocks (12 "},
        {9, 50, "Verifying last 12 blocks at level 4", "No coin database inconsistencies in last 12 blocks (24 "},
    };
    const uint256 hashBest = m_pcoinsdb->GetBestBlock();
    for (const Case& c : cases) {
        bool fResult = false;
        const std::string strLog = Verify(c.nLevel, c.nDepth, fResult);
        EXPECT_TRUE(fResult) << strLog;
        EXPECT_NE(strLog.find(c.pszHead), std::string::npos) << strLog;
        EXPECT_EQ(strLog.find("[0%]..."), strLog.find('\n') + 1) << strLog;
        EXPECT_NE(strLog.find(c.pszTail), std::string::npos) << strLog;
    }
    // The throw-away view is never written through.
    EXPECT_EQ(m_pcoinsdb->GetBestBlock(), hashBest);
}

TEST_F(VerifyDBTest, GenesisOnlyChainLogsNothing)
{
    bool fResult = false;
    const std::string strLog = Verify(4, 0, fResult);
    EXPECT_TRUE(fResult);
    EXPECT_EQ(strLog, "");
}

TEST_F(VerifyDBTest, MemoryBoundStopsTheDisconnections)
{
    BuildChain(6);
    nCoinCacheUsage = 0;
    bool fResult = false;
    const std::string strLog = Verify(3, 0, fResult);
    EXPECT_TRUE(fResult);
    EXPECT_NE(strLog.find("No coin database inconsistencies in last 0 blocks (0 transactions)"), std::string::npos)
        << strLog;
}

TEST_F(VerifyDBTest, DamagedBlockIsFoundFromLevelOne)
{
    CBlockIndex* pindexTip = BuildChain(6);
    // A flipped bit in the coinstake's lock time: the header, and so the hash the read checks, stays.
    CBlockIndex* pindex = pindexTip->pprev;
    const boost::filesystem::path path = GetBlockPosFilename(CDiskBlockPos(pindex->nFile, 0), BLOCK_FILE_PREFIX);
    CBlock block;
    ASSERT_TRUE(ReadBlockFromDisk(block, pindex, Params().GetConsensus()));
    CDataStream ssBlock(SERIALIZE_DISK, CLIENT_VERSION);
    ssBlock << block;
    CDataStream ssTx(SERIALIZE_DISK, CLIENT_VERSION);
    ssTx << block.vtx[1];
    const size_t nTxOffset = ssBlock.str().find(ssTx.str());
    ASSERT_NE(nTxOffset, std::string::npos);
    const uint64_t nPos = pindex->nBlockDataPos + nTxOffset + ssTx.size() - 1;
    std::vector<unsigned char> vch = ReadFileBytes(path, nPos, 1);
    vch[0] ^= 1;
    WriteFileBytes(path, nPos, vch);

    bool fResult = true;
    Verify(0, 0, fResult);
    EXPECT_TRUE(fResult);
    const std::string strLog = Verify(1, 0, fResult);
    EXPECT_FALSE(fResult);
    EXPECT_NE(strLog.find(strprintf("*** found bad block at %d", pindex->nHeight)), std::string::npos) << strLog;
    // Only reading the blocks again mends block data, so the user is told which file holds the damaged block.
    EXPECT_EQ(m_fault, VerifyFault::BLOCK_DATA);
    EXPECT_EQ(m_strFaultDetail, strprintf("block %d in %s is damaged", pindex->nHeight, path.string()));

    // A block file cut short holds no readable tip any more.
    boost::filesystem::resize_file(path, pindex->nBlockDataPos);
    Verify(0, 0, fResult);
    EXPECT_FALSE(fResult);
    EXPECT_EQ(m_fault, VerifyFault::BLOCK_DATA);
    EXPECT_EQ(m_strFaultDetail, strprintf("block %d cannot be read from %s", pindexTip->nHeight, path.string()));
}

TEST_F(VerifyDBTest, UndoDataIsReadOnlyWhereItIsRecorded)
{
    CBlockIndex* pindexTip = BuildChain(4);
    const boost::filesystem::path path = GetBlockPosFilename(CDiskBlockPos(pindexTip->nFile, 0), UNDO_FILE_PREFIX);
    {
        LOCK(cs_main);
        // Damage the undo record of the tip: its checksum no longer matches.
        std::vector<unsigned char> vch = ReadFileBytes(path, pindexTip->nUndoDataPos, 1);
        vch[0] ^= 0xff;
        WriteFileBytes(path, pindexTip->nUndoDataPos, vch);
    }
    bool fResult = true;
    std::string strLog = Verify(2, 0, fResult);
    EXPECT_FALSE(fResult);
    EXPECT_NE(strLog.find(strprintf("*** found bad undo data at %d", pindexTip->nHeight)), std::string::npos);
    EXPECT_EQ(m_fault, VerifyFault::UNDO_DATA);
    EXPECT_EQ(m_strFaultDetail,
              strprintf("the undo data of block %d cannot be read from %s", pindexTip->nHeight, path.string()));

    // Without the undo bit the record is not looked at.
    pindexTip->nStatus &= ~BLOCK_HAVE_UNDO_DATA;
    strLog = Verify(2, 0, fResult);
    EXPECT_TRUE(fResult) << strLog;
}

TEST_F(VerifyDBTest, UncleanDisconnectionIsReportedAfterTheWalk)
{
    CBlockIndex* pindexTip = BuildChain(8);
    // The coin database lacks the coinstake of block 5, so disconnecting block 5 finds less than it undoes.
    CBlockIndex* pindexBad = pindexTip->GetAncestor(5);
    CBlock block;
    ASSERT_TRUE(ReadBlockFromDisk(block, pindexBad, Params().GetConsensus()));
    {
        LOCK(cs_main);
        pcoinsTip->ModifyCoins(block.vtx[1].GetHash())->Clear();
        ASSERT_TRUE(pcoinsTip->Flush());
    }
    bool fResult = true;
    const std::string strLog = Verify(3, 0, fResult);
    EXPECT_FALSE(fResult);
    // The walk went on below block 5: the failure counts from the tip down to it, the good transactions below it.
    EXPECT_NE(strLog.find("coin database inconsistencies found (last 4 blocks, 8 good transactions before that)"),
              std::string::npos)
        << strLog;
    // Sound blocks and undo data: the coins alone can be rebuilt from them.
    EXPECT_EQ(m_fault, VerifyFault::COINS);
    EXPECT_EQ(m_strFaultDetail, "");
}

TEST_F(VerifyDBTest, PrunedBlocksEndTheWalkAndShutdownEndsItEarly)
{
    CBlockIndex* pindexTip = BuildChain(6);
    fPruneMode = true;
    pindexTip->GetAncestor(3)->nStatus &= ~BLOCK_HAVE_DATA;
    bool fResult = false;
    std::string strLog = Verify(3, 0, fResult);
    EXPECT_TRUE(fResult);
    EXPECT_NE(strLog.find("block verification stopping at height 3 (pruning, no data)"), std::string::npos);
    EXPECT_NE(strLog.find("inconsistencies in last 3 blocks"), std::string::npos) << strLog;

    StartShutdown();
    strLog = Verify(3, 0, fResult);
    EXPECT_TRUE(fResult);
    EXPECT_EQ(strLog.find("[DONE]"), std::string::npos) << strLog;
}

TEST_F(VerifyDBTest, TestBlockValidityLeavesTheTipAlone)
{
    CBlockIndex* pindexTip = BuildChain(3);
    LOCK(cs_main);
    const uint256 hashBest = pcoinsTip->GetBestBlock();
    for (const bool fSpent : {false, true}) {
        StakeOn(pindexTip, false, fSpent);
        CValidationState state;
        const bool fValid = TestBlockValidity(state, Params(), m_lastBlock, pindexTip, false, true, true);
        EXPECT_EQ(fValid, !fSpent) << FormatStateMessage(state);
        // The staked coin stays unspent in the tip's view.
        EXPECT_EQ(pcoinsTip->HaveCoins(m_lastBlock.vtx[1].vin[0].prevout.hash), !fSpent);
        if (!fValid) {
            EXPECT_EQ(state.GetReason(), "bad-txns-inputs-missingorspent");
        }
    }
    EXPECT_EQ(pcoinsTip->GetBestBlock(), hashBest);
    EXPECT_EQ(chainActive.Tip(), pindexTip);
}

} // namespace
