/*
 * Backs the chain-state storage tests: it returns the node's globals to a known state, points the
 * data directory at a scratch path, opens the block-tree and coin databases there, and builds
 * blocks and raw file edits. SetUp settles the path and network before it resets the globals; the
 * test calls OpenDatabases itself, and TearDown releases what is still open. The block index, coin
 * cache and block-file records belong to the whole process, so without a reset one test's
 * leftovers would reach the next.
 */
#include "test/storage_test_util.h"

#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/flush.h"
#include "node/validation.h"
#include "test/command_test_util.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>

namespace fs = boost::filesystem;

void ResetChainState()
{
    LOCK2(cs_main, cs_LastBlockFile);
    // Containers and pointers into the block index are emptied before FreeBlockIndex runs, so none
    // is left referring to a freed entry.
    setBlockIndexCandidates.clear();
    mapBlocksUnlinked.clear();
    chainActive.SetTip(nullptr);
    setDirtyBlockIndex.clear();
    pindexBestHeader = nullptr;
    pindexBestInvalid = nullptr;
    pcoinsTip.reset();
    pblocktree.reset();
    FreeBlockIndex();
    vinfoBlockFile.clear();
    nLastBlockFile = 0;
    setDirtyFileInfo.clear();
    fCheckForPruning = false;
    fPruneMode = false;
    nPruneTarget = 0;
    fHavePruned = false;
    fReindex = false;
    nCoinCacheUsage = 5000 * 300;
    ResetFlushState();
    SetFlushClock(nullptr);
    SetFreeSpaceProbe(nullptr);
    fRequestShutdown = false;
}

void ChainStateFixture::SetUp()
{
    ConsoleLogFixture::SetUp();
    ForceSetArg("-datadir", m_pathRoot.string());
    SelectParams(CBaseChainParams::REGTEST);
    // A path cached by an earlier test has to go before GetDataDir is asked, and -datadir and the
    // network must both be set by then, since the result depends on them.
    ClearDatadirCache();
    m_pathData = GetDataDir();
    ResetChainState();
    m_connMessageBox =
        uiInterface.ThreadSafeMessageBox.connect([this](const std::string& message, const std::string&, unsigned int) {
            m_vMessages.push_back(message);
            return false;
        });
}

void ChainStateFixture::TearDown()
{
    m_connMessageBox.disconnect();
    // Destroys pcoinsTip, which holds a raw pointer to m_pcoinsdb, so it has to run before the
    // database itself is released.
    ResetChainState();
    m_pcoinsdb.reset();
    ClearDatadirCache();
    ConsoleLogFixture::TearDown();
}

void ChainStateFixture::OpenDatabases()
{
    LOCK(cs_main);
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20);
    m_pcoinsdb = std::make_unique<CCoinsViewDB>(1 << 20);
    pcoinsTip = std::make_unique<CCoinsViewCache>(m_pcoinsdb.get());
}

void ChainStateFixture::CloseDatabases()
{
    LOCK(cs_main);
    pcoinsTip.reset();
    m_pcoinsdb.reset();
    pblocktree.reset();
}

std::vector<std::string> ChainStateFixture::RunReader(const std::string& strArgs)
{
    const std::string strCommand =
        std::string(CORVANE_TEST_PYTHON) + " " + CORVANE_SOURCE_DIR + "/src/test/data/storage_reader.py " + strArgs;
    int nStatus = 0;
    std::vector<std::string> vLines = CommandOutputLines(strCommand, &nStatus);
    // A nonzero exit status fails the test but does not stop it: the lines are still returned and
    // the caller goes on with them.
    EXPECT_EQ(nStatus, 0) << strCommand;
    return vLines;
}

CBlock MakeStakeBlock(const uint256& hashPrev, uint32_t nTime, const COutPoint& prevoutStake, int nExtraTxs,
                      uint32_t nSalt)
{
    CBlock block;
    block.nVersion = 7;
    block.hashPrevBlock = hashPrev;
    block.nTime = nTime;
    block.nBits = 0x1f00ffff;
    const CScript scriptOut(ParseHex("76a914" + std::string(40, 'c') + "88ac"));
    CMutableTransaction coinbase;
    coinbase.nTime = nTime;
    coinbase.vin.emplace_back(COutPoint(), CScript() << int64_t{nSalt});
    coinbase.vout.emplace_back(0, CScript());
    block.vtx.emplace_back(coinbase);
    CMutableTransaction coinstake;
    coinstake.nTime = nTime;
    coinstake.vin.emplace_back(prevoutStake, CScript());
    // The empty first output is what marks a proof-of-stake transaction as a coinstake; the value
    // goes in output 1.
    coinstake.vout.emplace_back(0, CScript());
    coinstake.vout.emplace_back(100 * ONE_COIN, scriptOut);
    block.vtx.emplace_back(coinstake);
    for (int i = 0; i < nExtraTxs; i++) {
        CMutableTransaction tx;
        tx.nVersion = 2;
        tx.nTime = 0;
        // Each extra transaction spends the same output 1 of the coinstake. The index i in the
        // script and in the first amount keeps them distinct.
        tx.vin.emplace_back(COutPoint(block.vtx[1].GetHash(), 1), CScript() << int64_t{nSalt} << int64_t{i});
        tx.vout.emplace_back(ONE_COIN + i, scriptOut);
        tx.vout.emplace_back(2 * ONE_COIN, scriptOut);
        block.vtx.emplace_back(tx);
    }
    block.vchBlockSig.assign(70, static_cast<unsigned char>(nSalt));
    return block;
}

uint64_t FileSize(const fs::path& path) { return fs::file_size(path); }

std::vector<unsigned char> ReadFileBytes(const fs::path& path, uint64_t nPos, size_t nBytes)
{
    std::vector<unsigned char> vch(nBytes);
    FILE* file = fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // above and gives an empty result.
    if (file == nullptr) return {};
    fseek(file, nPos, SEEK_SET);
    // Trims the result to what was read: asking for 10 bytes 4 before the end returns 4.
    vch.resize(fread(vch.data(), 1, nBytes, file));
    fclose(file);
    return vch;
}

void WriteFileBytes(const fs::path& path, uint64_t nPos, const std::vector<unsigned char>& vch)
{
    // Mode "rb+" needs an existing file and keeps the bytes around the overwritten range, where
    // "wb" would empty it first.
    FILE* file = fopen(path.c_str(), "rb+");
    ASSERT_NE(file, nullptr) << path;
    fseek(file, nPos, SEEK_SET);
    fwrite(vch.data(), 1, vch.size(), file);
    fclose(file);
}

// Gives the bytes in memory order, the reverse of what uint256's GetHex prints.
std::string StoredHex(const uint256& hash) { return HexStr(hash.begin(), hash.end()); }
