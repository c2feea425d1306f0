#include "node/flush.h"

#include "node/blockstorage.h"
#include "node/txdb.h"
#include "node/validation.h"
#include "storage_test_util.h"
#include "util/arith_uint256.h"
#include "util/atomicfile.h"
#include "util/shutdown.h"
#include "util/utilstrencodings.h"
#include "util/validationinterface.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/signals2/connection.hpp>

#include <cerrno>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

const int64_t MINUTE = 60 * 1000000LL;
const int64_t START = 1600000000 * 1000000LL;
int64_t nClock = START;
int64_t TestClock() { return nClock; }

class FlushTest : public ChainStateFixture
{
protected:
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        SetFlushClock(TestClock);
        m_conn = GetMainSignals().SetBestChain.connect([this](const CBlockLocator&) { m_nSignals++; });
        LOCK(cs_main);
        CBlockIndex* pprev = nullptr;
        for (int i = 0; i < 3; i++) {
            CBlockIndex* pindex = InsertBlockIndex(uint256S(strprintf("%d", 100 + i)));
            pindex->pprev = pprev;
            pindex->nHeight = i;
            pprev = pindex;
        }
        chainActive.SetTip(pprev);
    }
    void TearDown() override
    {
        m_conn.disconnect();
        ChainStateFixture::TearDown();
    }

    // Fresh databases, a cache holding one changed coin record for the tip, and a dirty tip and file.
    void Prepare()
    {
        CloseDatabases();
        fs::remove_all(m_pathData / "blocks");
        fs::remove_all(m_pathData / "chainstate");
        OpenDatabases();
        ResetFlushState();
        m_nSignals = 0;
        LOCK2(cs_main, cs_LastBlockFile);
        {
            CCoinsModifier coins = pcoinsTip->ModifyNewCoins(uint256S("aa"), false);
            coins->vout.assign(3, CTxOut(5, CScript(ParseHex("51"))));
            coins->nVersion = 2;
        }
        pcoinsTip->SetBestBlock(chainActive.Tip()->GetBlockHash());
        setDirtyBlockIndex = {chainActive.Tip()};
        vinfoBlockFile.resize(1);
        setDirtyFileInfo = {0};
    }

    bool IndexWritten()
    {
        LOCK(cs_main);
        return pblocktree->Exists(std::make_pair(DB_BLOCK_RECORD, chainActive.Tip()->GetBlockHash()));
    }
    bool CoinsWritten()
    {
        LOCK(cs_main);
        return m_pcoinsdb->GetBestBlock() == chainActive.Tip()->GetBlockHash();
    }

    int m_nSignals = 0;
    boost::signals2::scoped_connection m_conn;
};

TEST_F(FlushTest, ModesAndThresholdsDecideWhatIsWritten)
{
    enum { FAR = 0, EXACT = 1, ONE_BELOW = 2 }; // where the cache limit lies from the cache's use
    const struct {
        const char* pszCase;
        FlushStateMode mode;
        int64_t nLater;
        int nLimit;
        bool fIndex;
        bool fCoins;
        int nSignals;
    } cases[] = {
        {"first periodic call", FLUSH_PERIODIC, 0, FAR, false, false, 0},
        {"if needed, cache exactly at the limit", FLUSH_IF_NEEDED, 0, EXACT, false, false, 0},
        {"if needed, cache one byte over", FLUSH_IF_NEEDED, 0, ONE_BELOW, true, true, 1},
        {"periodic after 59 minutes", FLUSH_PERIODIC, 59 * MINUTE, FAR, false, false, 0},
        {"periodic after 61 minutes", FLUSH_PERIODIC, 61 * MINUTE, FAR, true, false, 1},
        {"periodic, cache above 90 % of the limit", FLUSH_PERIODIC, 0, EXACT, true, true, 1},
        {"periodic after a day and a minute", FLUSH_PERIODIC, 1441 * MINUTE, FAR, true, true, 1},
        {"always", FLUSH_ALWAYS, 0, FAR, true, true, 1},
        {"none", FLUSH_NONE, 1441 * MINUTE, ONE_BELOW, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        Prepare();
        nClock = START;
        CValidationState state;
        ASSERT_TRUE(FlushStateToDisk(state, FLUSH_NONE)); // starts the timers
        {
            LOCK(cs_main);
            const size_t nUsage = pcoinsTip->DynamicMemoryUsage();
            nCoinCacheUsage = c.nLimit == FAR ? 100 * nUsage : c.nLimit == EXACT ? nUsage : nUsage - 1;
        }
        nClock = START + c.nLater;
        ASSERT_TRUE(FlushStateToDisk(state, c.mode));
        EXPECT_EQ(IndexWritten(), c.fIndex);
        EXPECT_EQ(CoinsWritten(), c.fCoins);
        EXPECT_EQ(m_nSignals, c.nSignals);
        LOCK2(cs_main, cs_LastBlockFile);
        EXPECT_EQ(setDirtyBlockIndex.empty(), c.fIndex);
        EXPECT_EQ(setDirtyFileInfo.empty(), c.fIndex);
        EXPECT_EQ(pcoinsTip->GetCacheSize() == 0, c.fCoins);
    }
}

TEST_F(FlushTest, AlwaysWritesTheLastFileNumberEvenWithNothingDirty)
{
    Prepare();
    {
        LOCK2(cs_main, cs_LastBlockFile);
        setDirtyBlockIndex.clear();
        setDirtyFileInfo.clear();
    }
    CValidationState state;
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_ALWAYS));
    LOCK(cs_main);
    int nLast = -1;
    EXPECT_TRUE(pblocktree->ReadLastBlockFile(nLast));
    EXPECT_EQ(nLast, 0);
    EXPECT_TRUE(CoinsWritten());
}

// The transaction index is written behind block connection; a flush must not make blocks part of the chain on
// disk (their index entries and coins) while their transaction index is still on its way.
TEST_F(FlushTest, TheTransactionIndexIsOnDiskBeforeTheBlocksAndCoins)
{
    Prepare();
    const int nBatches = 4;
    const int nPerBatch = 50000;
    {
        LOCK(cs_main);
        for (int b = 0; b < nBatches; b++) {
            std::vector<std::pair<uint256, CDiskTxPos>> vPos;
            for (int n = 0; n < nPerBatch; n++)
                vPos.emplace_back(ArithToUint256(arith_uint256(b * nPerBatch + n + 1)),
                                  CDiskTxPos(CDiskBlockPos(0, 8), n));
            pblocktree->WriteTxIndexLater(std::move(vPos));
        }
    }
    CValidationState state;
    ASSERT_TRUE(FlushStateToDisk(state, FLUSH_ALWAYS));
    ASSERT_TRUE(IndexWritten() && CoinsWritten());
    // Counted straight from the database, which does not wait for the writer as ReadTxIndex does.
    LOCK(cs_main);
    std::unique_ptr<CDBIterator> pcursor = pblocktree->NewIterator();
    int nIndexed = 0;
    for (pcursor->Seek(std::make_pair(DB_TX_POSITION, uint256())); pcursor->Valid(); pcursor->Next()) {
        std::pair<char, uint256> key;
        if (!pcursor->GetKey(key) || key.first != DB_TX_POSITION) break;
        nIndexed++;
    }
    EXPECT_EQ(nIndexed, nBatches * nPerBatch);
}

// The directory syncs a flush asks for: which directory, and whether the index was written by then.
struct CDirectorySync {
    ino_t nInode;
    bool fIndexWritten;
};
std::vector<CDirectorySync> vDirectorySyncs;
std::function<bool()> fnIndexWritten;

int RecordingDirectorySync(int fdDir)
{
    struct stat st;
    fstat(fdDir, &st);
    vDirectorySyncs.push_back({st.st_ino, fnIndexWritten()});
    return fsync(fdDir);
}

int FailingDirectorySync(int)
{
    errno = EIO;
    return -1;
}

// A new block or undo file may reach the disk without its name until the blocks directory is synced: the index
// that points into it must not get there first. A flush that created no file pays no directory sync.
TEST_F(FlushTest, TheNameOfANewBlockFileIsOnDiskBeforeTheIndex)
{
    Prepare();
    struct stat stBlocks;
    ASSERT_EQ(stat((m_pathData / "blocks").c_str(), &stBlocks), 0);
    fnIndexWritten = [this] { return IndexWritten(); };
    vDirectorySyncs.clear();
    SetDirectorySync(RecordingDirectorySync);
    CValidationState state;
    EXPECT_TRUE(FlushStateToDisk(state, FLUSH_ALWAYS));
    SetDirectorySync(nullptr);
    ASSERT_TRUE(fs::exists(m_pathData / "blocks" / "corv00000.dat") &&
                fs::exists(m_pathData / "blocks" / "rev00000.dat"));
    // The databases sync their own directories after each synced batch; of the blocks directory there is one sync.
    const auto blocksSyncs = [&] {
        std::vector<CDirectorySync> vBlocks;
        for (const CDirectorySync& sync : vDirectorySyncs)
            if (sync.nInode == stBlocks.st_ino) vBlocks.push_back(sync);
        return vBlocks;
    };
    ASSERT_EQ(blocksSyncs().size(), 1u);
    EXPECT_FALSE(blocksSyncs()[0].fIndexWritten);
    EXPECT_TRUE(IndexWritten());

    {
        LOCK2(cs_main, cs_LastBlockFile);
        setDirtyBlockIndex = {chainActive.Genesis()};
        setDirtyFileInfo = {0};
    }
    vDirectorySyncs.clear();
    SetDirectorySync(RecordingDirectorySync);
    EXPECT_TRUE(FlushStateToDisk(state, FLUSH_ALWAYS));
    SetDirectorySync(nullptr);
    EXPECT_TRUE(blocksSyncs().empty());
}

// A coin database that fails every write, as LevelDB does on an I/O error.
class FailingCoinsView : public CCoinsView
{
public:
    bool BatchWrite(CCoinsMap& mapCoins, const uint256&) override
    {
        mapCoins.clear();
        throw dbwrapper_error("Database I/O error");
    }
};

// After a failed write nothing more is written: the index and coin databases stay as the last good flush left
// them, so a restart never finds coins ahead of their index or a best block without its coins.
TEST_F(FlushTest, AFailedWriteStaysFailed)
{
    FailingCoinsView failing;
    enum Fault { SYNC_FAILS, DIRECTORY_SYNC_FAILS, UNDO_FILE_DOES_NOT_OPEN, COINS_FAIL };
    const struct {
        const char* pszCase;
        Fault fault;
        std::string strReason;
        bool fIndexWritten; // by the failing flush
    } cases[] = {
        {"block files cannot be synced", SYNC_FAILS, "Failed to write block files", false},
        {"the names of new block files cannot be synced", DIRECTORY_SYNC_FAILS, "Failed to write block files", false},
        {"the undo file does not open", UNDO_FILE_DOES_NOT_OPEN, "Failed to write block files", false},
        {"coin database fails", COINS_FAIL, "System error while flushing: Database I/O error", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        Prepare();
        fRequestShutdown = false;
        m_vMessages.clear();
        if (c.fault == COINS_FAIL) {
            LOCK(cs_main);
            pcoinsTip = std::make_unique<CCoinsViewCache>(&failing);
            CCoinsModifier coins = pcoinsTip->ModifyNewCoins(uint256S("aa"), false);
            coins->vout.assign(1, CTxOut(5, CScript(ParseHex("51"))));
        } else if (c.fault == SYNC_FAILS) {
            fs::create_directories(m_pathData / "blocks");
            fs::create_symlink("/dev/full", m_pathData / "blocks" / "corv00000.dat");
        } else if (c.fault == DIRECTORY_SYNC_FAILS) {
            SetDirectorySync(FailingDirectorySync);
        } else {
            // A directory where the undo file should be: no mode of opening gets a writable file there.
            fs::create_directories(m_pathData / "blocks" / "rev00000.dat");
        }
        CValidationState state;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(FlushStateToDisk(state, FLUSH_ALWAYS));
        const std::string strLog = testing::internal::GetCapturedStdout();
        SetDirectorySync(nullptr);
        EXPECT_EQ(state.GetReason(), c.strReason);
        EXPECT_NE(strLog.find("*** " + c.strReason + "\n"), std::string::npos);
        EXPECT_TRUE(ShutdownRequested());
        EXPECT_EQ(m_vMessages.size(), 1u);
        EXPECT_EQ(IndexWritten(), c.fIndexWritten);
        EXPECT_FALSE(CoinsWritten());
        EXPECT_EQ(m_nSignals, 0);
        {
            LOCK(cs_main);
            EXPECT_EQ(setDirtyBlockIndex.empty(), c.fIndexWritten);
            // A later flush, as at shutdown, refuses to write anything.
            setDirtyBlockIndex.insert(chainActive.Genesis());
        }
        fs::remove(m_pathData / "blocks" / "corv00000.dat");
        fs::remove(m_pathData / "blocks" / "rev00000.dat");
        CValidationState stateLater;
        EXPECT_FALSE(FlushStateToDisk(stateLater, FLUSH_ALWAYS));
        EXPECT_EQ(stateLater.GetReason(), c.strReason);
        LOCK(cs_main);
        EXPECT_FALSE(pblocktree->Exists(std::make_pair(DB_BLOCK_RECORD, chainActive.Genesis()->GetBlockHash())));
        EXPECT_EQ(setDirtyBlockIndex.count(chainActive.Genesis()), 1u);
    }
}

} // namespace
