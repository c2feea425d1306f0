#include "storage_test_util.h"

#include "blockstorage.h"
#include "chainparams.h"
#include "chainparamsbase.h"
#include "datadir.h"
#include "flush.h"
#include "shutdown.h"
#include "ui_interface.h"
#include "util.h"
#include "utilstrencodings.h"
#include "validation.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>

namespace fs = boost::filesystem;

void ResetChainState()
{
    LOCK2(cs_main, cs_LastBlockFile);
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
    m_pathRoot = fs::temp_directory_path() / fs::unique_path("corvane-chainstate-%%%%-%%%%-%%%%");
    fs::create_directories(m_pathRoot);
    ForceSetArg("-datadir", m_pathRoot.string());
    SelectParams(CBaseChainParams::REGTEST);
    ClearDatadirCache();
    m_pathData = GetDataDir();
    ResetChainState();
    m_connMessageBox = uiInterface.ThreadSafeMessageBox.connect(
        [this](const std::string& message, const std::string&, unsigned int) {
            m_vMessages.push_back(message);
            return false;
        });
}

void ChainStateFixture::TearDown()
{
    m_connMessageBox.disconnect();
    ResetChainState();
    m_pcoinsdb.reset();
    ClearDatadirCache();
    fs::remove_all(m_pathRoot);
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
    const std::string strCommand = std::string(CORVANE_TEST_PYTHON) + " " + CORVANE_SOURCE_DIR +
                                   "/src/test/data/storage_reader.py " + strArgs;
    std::vector<std::string> vLines;
    FILE* pipe = popen(strCommand.c_str(), "r");
    if (pipe == nullptr) return vLines;
    char buf[4096];
    while (fgets(buf, sizeof(buf), pipe) != nullptr) {
        std::string str(buf);
        if (!str.empty() && str.back() == '\n') str.pop_back();
        vLines.push_back(str);
    }
    EXPECT_EQ(pclose(pipe), 0) << strCommand;
    return vLines;
}

std::string StoredHex(const uint256& hash) { return HexStr(hash.begin(), hash.end()); }
