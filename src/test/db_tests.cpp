#include "wallet/db.h"

#include "util/atomicfile.h"
#include "util/clientversion.h"
#include "util/tinyformat.h"
#include "util/uint256.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "wallet_test_util.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <climits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

using DbTest = WalletDbFixture;

const std::string FILE_NAME = "wallet.dat";

std::string PoolKeyPrefix() { return std::string("\x04pool", 5); }

// A file with a few records of two kinds and an old "version".
void WriteSampleFile(const std::string& strFile)
{
    CDB db(strFile, "cr+");
    for (int64_t i = 1; i <= 3; i++)
        ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), i), std::string(40, 'p')));
    ASSERT_TRUE(db.Write(std::string("name"), std::string("kept")));
    ASSERT_TRUE(db.Write(std::string("version"), 60000));
}

std::vector<std::string> KeysOf(const std::string& strFile)
{
    std::vector<std::string> vKeys;
    CDB db(strFile, "r");
    std::unique_ptr<CDBCursor> pcursor = db.OpenCursor();
    if (!pcursor) return vKeys;
    while (true) {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        if (db.ReadAtCursor(*pcursor, ssKey, ssValue) != 0) break;
        vKeys.push_back(ssKey.str());
    }
    return vKeys;
}

std::vector<std::string> FilesIn(const fs::path& path)
{
    std::vector<std::string> vNames;
    for (fs::directory_iterator it(path), end; it != end; ++it)
        if (fs::is_regular_file(it->path())) vNames.push_back(it->path().filename().string());
    std::sort(vNames.begin(), vNames.end());
    return vNames;
}

TEST_F(DbTest, EnvironmentOpenFlagsFollowPrivdb)
{
    const struct {
        const char* pszPrivdb;
        unsigned int nFlags;
    } cases[] = {{nullptr, 0x12723}, {"1", 0x12723}, {"0", 0x2723}};
    for (const auto& c : cases) {
        ShutdownEnvironment();
        if (c.pszPrivdb) ForceSetArg("-privdb", c.pszPrivdb);
        ASSERT_TRUE(bitdb.Open(m_pathData));
        EXPECT_EQ(bitdb.GetOpenFlags(), c.nFlags) << (c.pszPrivdb ? c.pszPrivdb : "default");
    }
    EXPECT_TRUE(fs::is_directory(m_pathData / "database"));
    EXPECT_TRUE(fs::exists(m_pathData / "db.log"));
    // Already open: nothing changes, not even for another directory.
    EXPECT_TRUE(bitdb.Open(m_pathRoot));
    EXPECT_EQ(bitdb.GetHomePath(), m_pathData.string());
}

TEST_F(DbTest, FailedOpenCanBeRetried)
{
    // A log the library cannot recover from makes the open fail until the log directory is moved away, as
    // start-up does with a damaged one. (In a private environment the library keeps some memory of a failed
    // open for good, which the leak checker would report; shared regions live in files.)
    ForceSetArg("-privdb", "0");
    const fs::path pathEnv = m_pathRoot / "env";
    fs::create_directories(pathEnv / "database");
    {
        std::ofstream log((pathEnv / "database" / "log.0000000001").string(), std::ios::binary);
        uint32_t n = 1;
        for (int i = 0; i < 65536; i++) {
            n = n * 1103515245 + 12345;
            log.put(static_cast<char>(n >> 16));
        }
    }
    EXPECT_FALSE(bitdb.Open(pathEnv));
    EXPECT_FALSE(bitdb.IsOpen());
    fs::rename(pathEnv / "database", pathEnv / "database.bak");
    EXPECT_TRUE(bitdb.Open(pathEnv)) << "a retry gets a fresh library environment";
}

TEST_F(DbTest, HandleWithoutFileHasNoDatabase)
{
    CDB db("");
    int nValue = 0;
    EXPECT_FALSE(db.Read(std::string("version"), nValue));
    EXPECT_FALSE(db.Write(std::string("a"), 1));
    EXPECT_FALSE(db.Erase(std::string("a")));
    EXPECT_FALSE(db.Exists(std::string("a")));
    EXPECT_FALSE(db.BeginDbTxn());
    EXPECT_EQ(db.OpenCursor(), nullptr);
    db.Close();
    EXPECT_FALSE(bitdb.IsOpen()) << "no file, no environment";
}

TEST_F(DbTest, CreatingHandleWritesVersionOnce)
{
    {
        CDB db(FILE_NAME, "cr+");
        int nVersion = 0;
        ASSERT_TRUE(db.Read(std::string("version"), nVersion));
        EXPECT_EQ(nVersion, CLIENT_VERSION);
        ASSERT_TRUE(db.Write(std::string("version"), 5));
    }
    CDB db(FILE_NAME, "cr+");
    int nVersion = 0;
    ASSERT_TRUE(db.Read(std::string("version"), nVersion));
    EXPECT_EQ(nVersion, 5) << "an existing file keeps its version";

    EXPECT_THROW(CDB("missing.dat", "r+"), std::runtime_error) << "without 'c' a missing file is not made";
    LOCK(bitdb.cs_env);
    EXPECT_EQ(bitdb.mapFileUseCount["missing.dat"], 0) << "a failed open gives its count back";
}

TEST_F(DbTest, RecordOperations)
{
    CDB db(FILE_NAME, "cr+");
    const std::string strKey = "k";
    EXPECT_TRUE(db.Erase(strKey)) << "erasing a missing record succeeds";
    EXPECT_FALSE(db.Exists(strKey));
    EXPECT_TRUE(db.Write(strKey, std::string("old"), false));
    EXPECT_FALSE(db.Write(strKey, std::string("new"), false)) << "no overwrite of an existing record";
    std::string strValue;
    ASSERT_TRUE(db.Read(strKey, strValue));
    EXPECT_EQ(strValue, "old");
    EXPECT_TRUE(db.Write(strKey, std::string("new")));
    ASSERT_TRUE(db.Read(strKey, strValue));
    EXPECT_EQ(strValue, "new");
    uint256 hash;
    EXPECT_FALSE(db.Read(strKey, hash)) << "a value that does not decode as the type";
    EXPECT_TRUE(db.Erase(strKey));
    EXPECT_FALSE(db.Exists(strKey));
    EXPECT_FALSE(db.Read(strKey, strValue));
}

TEST_F(DbTest, TransactionsCommitOrAbort)
{
    CDB db(FILE_NAME, "cr+");
    ASSERT_TRUE(db.BeginDbTxn());
    EXPECT_FALSE(db.BeginDbTxn()) << "one transaction at a time";
    ASSERT_TRUE(db.Write(std::string("aborted"), 1));
    EXPECT_TRUE(db.Exists(std::string("aborted")));
    EXPECT_TRUE(db.AbortDbTxn());
    EXPECT_FALSE(db.Exists(std::string("aborted")));
    EXPECT_FALSE(db.CommitDbTxn()) << "nothing open";

    ASSERT_TRUE(db.BeginDbTxn());
    ASSERT_TRUE(db.Write(std::string("committed"), 1));
    EXPECT_TRUE(db.CommitDbTxn());
    db.Close();
    CDB dbAgain(FILE_NAME, "r");
    EXPECT_TRUE(dbAgain.Exists(std::string("committed")));
}

TEST_F(DbTest, CursorWalksAndSeeksInKeyOrder)
{
    WriteSampleFile(FILE_NAME);
    const std::vector<std::string> vKeys = KeysOf(FILE_NAME);
    ASSERT_EQ(vKeys.size(), 5u);
    EXPECT_TRUE(std::is_sorted(vKeys.begin(), vKeys.end()));

    CDB db(FILE_NAME, "r");
    std::unique_ptr<CDBCursor> pcursor = db.OpenCursor();
    ASSERT_TRUE(pcursor);
    CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
    CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
    ssKey << std::make_pair(std::string("pool"), int64_t(2));
    ASSERT_EQ(db.ReadAtCursor(*pcursor, ssKey, ssValue, CDB::CURSOR_SET_RANGE), 0);
    std::string strType;
    int64_t nIndex = 0;
    ssKey >> strType >> nIndex;
    EXPECT_EQ(strType, "pool");
    EXPECT_EQ(nIndex, 2);
    ssKey.clear();
    ssKey << std::make_pair(std::string("pool"), int64_t(3));
    ASSERT_EQ(db.ReadAtCursor(*pcursor, ssKey, ssValue, CDB::CURSOR_SET), 0);
    ssKey >> strType >> nIndex;
    EXPECT_EQ(nIndex, 3) << "an exact seek gives back the key it was asked for";
    ASSERT_EQ(db.ReadAtCursor(*pcursor, ssKey, ssValue), 0);
    ASSERT_EQ(db.ReadAtCursor(*pcursor, ssKey, ssValue), CDB::RESULT_NOTFOUND);
}

TEST_F(DbTest, CursorReadsRecordsOfEverySizeWhole)
{
    // Small and large keys and values in turn, so that the cursor's buffers grow while it walks and a large record
    // follows a small one: no record may be cut, skipped or read twice.
    const std::vector<std::pair<size_t, size_t>> vSizes = {{1, 10}, {3000, 5000}, {2, 100000}, {6000, 1}, {4, 4096}};
    std::vector<std::pair<std::string, std::string>> vRecords;
    {
        CDB db(FILE_NAME, "cr+");
        for (size_t i = 0; i < vSizes.size(); i++) {
            const std::string strKey = std::string(1, static_cast<char>('a' + i)) + std::string(vSizes[i].first, 'k');
            const std::string strValue(vSizes[i].second, static_cast<char>('0' + i));
            ASSERT_TRUE(db.Write(strKey, strValue));
            vRecords.emplace_back(strKey, strValue);
        }
    }
    CDB db(FILE_NAME, "r");
    std::unique_ptr<CDBCursor> pcursor = db.OpenCursor();
    ASSERT_TRUE(pcursor);
    std::vector<std::pair<std::string, std::string>> vRead;
    while (true) {
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        const int ret = db.ReadAtCursor(*pcursor, ssKey, ssValue);
        if (ret == CDB::RESULT_NOTFOUND) break;
        ASSERT_EQ(ret, 0);
        std::string strKey, strValue;
        ssKey >> strKey;
        if (strKey == "version") continue;
        ssValue >> strValue;
        vRead.emplace_back(strKey, strValue);
    }
    // The walk is in the order of the serialized keys, whose length comes first.
    std::sort(vRead.begin(), vRead.end());
    std::sort(vRecords.begin(), vRecords.end());
    EXPECT_EQ(vRead, vRecords);
    // Seeks on fresh cursors: one with a key larger than a fresh buffer, one landing on a value larger than it.
    for (const size_t i : {size_t(3), size_t(2)}) {
        std::unique_ptr<CDBCursor> pseek = db.OpenCursor();
        ASSERT_TRUE(pseek);
        CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
        CDataStream ssValue(SERIALIZE_DISK, CLIENT_VERSION);
        const std::string strWanted = std::string(1, static_cast<char>('a' + i)) + std::string(vSizes[i].first, 'k');
        ssKey << strWanted;
        ASSERT_EQ(db.ReadAtCursor(*pseek, ssKey, ssValue, CDB::CURSOR_SET_RANGE), 0);
        std::string strKey, strValue;
        ssKey >> strKey;
        ssValue >> strValue;
        EXPECT_EQ(strKey, strWanted);
        EXPECT_EQ(strValue, std::string(vSizes[i].second, static_cast<char>('0' + i)));
    }
}

using DbDeathTest = DbTest;

TEST_F(DbDeathTest, ReadOnlyHandleRefusesChanges)
{
    CDB db(FILE_NAME, "cr");
    EXPECT_DEATH(db.Write(std::string("a"), 1), "Write called on database in read-only mode");
    EXPECT_DEATH(db.Erase(std::string("a")), "Erase called on database in read-only mode");
}

TEST_F(DbTest, FlushClosesOnlyIdleFiles)
{
    WriteSampleFile("idle.dat");
    CDB dbBusy(FILE_NAME, "cr+");
    bitdb.Flush(false);
    {
        LOCK(bitdb.cs_env);
        EXPECT_EQ(bitdb.mapFileUseCount.count("idle.dat"), 0u);
        EXPECT_EQ(bitdb.mapFileUseCount[FILE_NAME], 1);
    }
    EXPECT_TRUE(VerifiedByTool(m_pathData / "idle.dat")) << "a flushed file stands without the log";
    bitdb.Flush(true);
    EXPECT_TRUE(bitdb.IsOpen()) << "a file in use keeps the environment open";
    dbBusy.Close();
    bitdb.Flush(true);
    EXPECT_FALSE(bitdb.IsOpen());
    EXPECT_FALSE(fs::exists(m_pathData / "database"));
    EXPECT_TRUE(VerifiedByTool(m_pathData / FILE_NAME));
}

// A power cut keeps of each directory the entries it had at its last sync. The recording sync notes them, so that a
// test can compare what a crash would leave with what the directory holds now.
std::map<fs::path, std::set<std::string>> mapDurableEntries;

std::set<std::string> EntriesOf(const fs::path& dir)
{
    std::set<std::string> setNames;
    for (fs::directory_iterator it(dir), end; it != end; ++it)
        setNames.insert(it->path().filename().string());
    return setNames;
}

int RecordingDirectorySync(int fdDir)
{
    char szPath[PATH_MAX];
    const ssize_t n = readlink(strprintf("/proc/self/fd/%d", fdDir).c_str(), szPath, sizeof(szPath) - 1);
    if (n > 0) mapDurableEntries[fs::path(std::string(szPath, n))] = EntriesOf(std::string(szPath, n));
    return fsync(fdDir);
}

class DbDurabilityTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        mapDurableEntries.clear();
        SetDirectorySync(RecordingDirectorySync);
        m_pathHome = fs::canonical(m_pathData);
    }
    void TearDown() override
    {
        SetDirectorySync(nullptr);
        DbTest::TearDown();
    }

    // The names a power cut now could lose: those the directory holds but not the entries of its last sync.
    std::set<std::string> NotDurable(const fs::path& dir, const std::string& strPrefix = "")
    {
        std::set<std::string> setLost;
        const std::set<std::string>& setDurable = mapDurableEntries[dir];
        for (const std::string& strName : EntriesOf(dir))
            if (strName.compare(0, strPrefix.size(), strPrefix) == 0 && !setDurable.count(strName))
                setLost.insert(strName);
        return setLost;
    }

    fs::path m_pathHome;
};

// The log runs over several files; after each write that a handle's close flushes, the name of every log file, and
// the log directory's own, is on disk.
TEST_F(DbDurabilityTest, LogFileNamesAreDurableOnceAWriteIsFlushed)
{
    const std::string strValue(20000, 'v');
    std::set<std::string> setLogsSeen;
    for (int i = 0; setLogsSeen.size() < 3; i++) {
        ASSERT_LT(i, 1000) << "the log never moved to a new file";
        {
            CDB db(FILE_NAME, "cr+");
            ASSERT_TRUE(db.Write(std::make_pair(std::string("blob"), i), strValue));
        }
        for (const std::string& strName : EntriesOf(m_pathHome / "database"))
            setLogsSeen.insert(strName);
        ASSERT_EQ(NotDurable(m_pathHome / "database", "log."), std::set<std::string>()) << "after write " << i;
        ASSERT_EQ(NotDurable(m_pathHome, "database"), std::set<std::string>()) << "after write " << i;
    }
}

// A rewrite renames and removes files through the library: once it returns, a crash can bring back neither the
// old file nor the old logs, and loses neither the new file nor the new log.
TEST_F(DbDurabilityTest, RewriteIsDurableWhenItReturns)
{
    WriteSampleFile(FILE_NAME);
    ASSERT_TRUE(CDB::Rewrite(FILE_NAME));
    {
        CDB db(FILE_NAME, "r+");
        ASSERT_TRUE(db.Write(std::string("after"), 1));
    }
    EXPECT_EQ(mapDurableEntries[m_pathHome], EntriesOf(m_pathHome));
    EXPECT_EQ(NotDurable(m_pathHome / "database", "log."), std::set<std::string>());
}

TEST_F(DbTest, InMemoryEnvironmentKeepsNoFiles)
{
    bitdb.MakeMock();
    EXPECT_TRUE(bitdb.IsMock());
    EXPECT_THROW(bitdb.MakeMock(), std::runtime_error);
    {
        CDB db(FILE_NAME, "cr+");
        ASSERT_TRUE(db.Write(std::string("a"), 1));
        int nValue = 0;
        ASSERT_TRUE(db.Read(std::string("a"), nValue));
        EXPECT_EQ(nValue, 1);
    }
    bitdb.Flush(true);
    EXPECT_TRUE(FilesIn(m_pathData).empty());
}

TEST_F(DbTest, RemoveDbDeletesTheFile)
{
    WriteSampleFile("gone.dat");
    ASSERT_TRUE(fs::exists(m_pathData / "gone.dat"));
    EXPECT_TRUE(bitdb.RemoveDb("gone.dat"));
    EXPECT_FALSE(fs::exists(m_pathData / "gone.dat"));
}

TEST_F(DbTest, RewriteDropsPrefixAndSetsVersion)
{
    WriteSampleFile(FILE_NAME);
    ASSERT_TRUE(CDB::Rewrite(FILE_NAME, PoolKeyPrefix().c_str()));
    const std::vector<std::string> vKeys = KeysOf(FILE_NAME);
    EXPECT_EQ(vKeys, (std::vector<std::string>{std::string("\x04name", 5), std::string("\x07version", 8)}));
    {
        CDB db(FILE_NAME, "r");
        int nVersion = 0;
        ASSERT_TRUE(db.Read(std::string("version"), nVersion));
        EXPECT_EQ(nVersion, CLIENT_VERSION);
    }
    FlushFiles();
    EXPECT_TRUE(VerifiedByTool(m_pathData / FILE_NAME));
    EXPECT_EQ(FilesIn(m_pathData), (std::vector<std::string>{"db.log", FILE_NAME}));
}

// Each step of putting the copy in place may fail, the put back of the old file too; the wallet file must come
// out whole every time: with the old records when the copy is not in place, the rewritten ones when it is.
TEST_F(DbTest, FailedRewriteKeepsTheWallet)
{
    const std::string strOld = RewriteOldName(FILE_NAME);
    const std::string strCopy = RewriteCopyName(FILE_NAME);
    typedef std::pair<DbFaultPoint, std::string> Fault;
    const struct {
        const char* pszStep;
        std::vector<Fault> vFaults;
        size_t nKeys;
    } cases[] = {
        {"copying a record", {{DbFaultPoint::PUT, std::string("\x04name", 5)}}, 5},
        {"moving the old file aside", {{DbFaultPoint::RENAME, FILE_NAME}}, 5},
        {"moving the copy in", {{DbFaultPoint::RENAME, strCopy}}, 5},
        {"moving the copy in and the old file back",
         {{DbFaultPoint::RENAME, strCopy}, {DbFaultPoint::RENAME, strOld}},
         5},
        {"removing the old file", {{DbFaultPoint::REMOVE, strOld}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszStep);
        ShutdownEnvironment();
        fs::remove(m_pathData / FILE_NAME);
        WriteSampleFile(FILE_NAME);
        const std::vector<Fault> vFaults = c.vFaults;
        SetDbFaultInjector([vFaults](DbFaultPoint point, const std::string& strWhat) {
            for (const Fault& fault : vFaults) {
                const bool fRecord = point == DbFaultPoint::PUT || point == DbFaultPoint::DEL;
                if (point == fault.first &&
                    (fRecord ? strWhat.compare(0, fault.second.size(), fault.second) == 0 : strWhat == fault.second))
                    return EIO;
            }
            return 0;
        });
        EXPECT_FALSE(CDB::Rewrite(FILE_NAME, PoolKeyPrefix().c_str()));
        SetDbFaultInjector(nullptr);
        // Opening the file puts back or clears whatever the failed rewrite left beside it.
        EXPECT_EQ(KeysOf(FILE_NAME).size(), c.nKeys);
        FlushFiles();
        EXPECT_EQ(FilesIn(m_pathData), (std::vector<std::string>{"db.log", FILE_NAME}));
        EXPECT_TRUE(VerifiedByTool(m_pathData / FILE_NAME));
    }
}

// The states a crash can leave a rewrite in, as the next start finds them.
TEST_F(DbTest, InterruptedRewriteIsRecoveredAtStart)
{
    const struct {
        const char* pszState;
        bool fFile;
        bool fOld;
        bool fCopy;
        size_t nKeys;
    } cases[] = {
        {"copy being built", true, false, true, 5},
        {"old file moved aside", false, true, true, 5},
        {"copy in place, old file not yet removed", true, true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszState);
        ShutdownEnvironment();
        for (const char* pszName : {"wallet.dat", "wallet.dat.rewrite.old", "old.dat", "new.dat"})
            fs::remove(m_pathData / pszName);
        WriteSampleFile("old.dat");
        WriteSampleFile("new.dat");
        {
            CDB db("new.dat");
            for (int64_t i = 1; i <= 3; i++)
                ASSERT_TRUE(db.Erase(std::make_pair(std::string("pool"), i)));
        }
        ShutdownEnvironment();
        if (c.fFile) fs::copy_file(m_pathData / (c.fOld ? "new.dat" : "old.dat"), m_pathData / FILE_NAME);
        if (c.fOld) fs::copy_file(m_pathData / "old.dat", m_pathData / RewriteOldName(FILE_NAME));
        if (c.fCopy) std::ofstream(m_pathData / RewriteCopyName(FILE_NAME)) << "cut short";
        ASSERT_TRUE(bitdb.Open(m_pathData));
        EXPECT_TRUE(bitdb.RecoverInterruptedRewrite(FILE_NAME));
        EXPECT_EQ(KeysOf(FILE_NAME).size(), c.nKeys);
        EXPECT_FALSE(fs::exists(m_pathData / RewriteOldName(FILE_NAME)));
        EXPECT_FALSE(fs::exists(m_pathData / RewriteCopyName(FILE_NAME)));
    }
}

// A copy left by a crashed rewrite must not lend its records to the next one.
TEST_F(DbTest, RewriteIgnoresStaleCopy)
{
    WriteSampleFile(RewriteCopyName(FILE_NAME));
    {
        CDB db(RewriteCopyName(FILE_NAME));
        ASSERT_TRUE(db.Write(std::string("stale"), std::string("from an earlier rewrite")));
    }
    FlushFiles();
    {
        CDB db(FILE_NAME, "cr+");
        ASSERT_TRUE(db.Write(std::string("name"), std::string("current")));
    }
    FlushFiles();
    ASSERT_TRUE(CDB::Rewrite(FILE_NAME));
    EXPECT_EQ(KeysOf(FILE_NAME), (std::vector<std::string>{std::string("\x04name", 5), std::string("\x07version", 8)}));
}

// Records erased before a rewrite leave no trace in any file of the environment afterwards: not in the
// database file, not in the logs, and (without -privdb) not in the region files. The file is larger than the
// environment's cache, so that cache buffers are reused while it is read.
TEST_F(DbTest, RewriteLeavesNoErasedRecordBehind)
{
    std::vector<std::vector<unsigned char>> vSecrets;
    for (unsigned char i = 0; i < 20; i++)
        vSecrets.push_back(ParseHex(strprintf("5ec2e7c0ffee%02x5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ffee5ec2e7c0ff", i)));
    const auto AnySecretIn = [&vSecrets](const fs::path& path) {
        for (const auto& vchSecret : vSecrets)
            if (FileContainsBytes(path, vchSecret)) return true;
        return false;
    };
    for (const char* pszPrivdb : {"1", "0"}) {
        SCOPED_TRACE(pszPrivdb);
        ShutdownEnvironment();
        fs::remove_all(m_pathData);
        fs::create_directories(m_pathData);
        ForceSetArg("-privdb", pszPrivdb);
        {
            CDB db(FILE_NAME, "cr+");
            for (int i = 0; i < 3000; i++)
                ASSERT_TRUE(db.Write(std::make_pair(std::string("filler"), i), std::string(600, 'f')));
            for (size_t i = 0; i < vSecrets.size(); i++)
                ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), i), vSecrets[i]));
        }
        {
            CDB db(FILE_NAME);
            for (size_t i = 0; i < vSecrets.size(); i++)
                ASSERT_TRUE(db.Erase(std::make_pair(std::string("key"), i)));
        }
        ASSERT_TRUE(AnySecretIn(m_pathData)) << "the test must start with erased records on disk";
        ASSERT_TRUE(CDB::Rewrite(FILE_NAME));
        EXPECT_TRUE(bitdb.IsOpen());
        EXPECT_FALSE(AnySecretIn(m_pathData));
        CDB db(FILE_NAME);
        std::string strFiller;
        EXPECT_TRUE(db.Read(std::make_pair(std::string("filler"), 2999), strFiller));
        EXPECT_TRUE(db.Write(std::string("after"), 1)) << "the environment works on after the rewrite";
        db.Close();
        FlushFiles();
        EXPECT_TRUE(VerifiedByTool(m_pathData / FILE_NAME));
    }
}

std::string DumpOf(const std::vector<std::string>& vLines)
{
    std::string strDump;
    for (const std::string& strLine : vLines)
        strDump += strLine + "\n";
    return strDump;
}

TEST_F(DbTest, SalvageDumpReader)
{
    const std::string strHeader =
        DumpOf({"VERSION=3", "format=bytevalue", "database=main", "type=btree", "HEADER=END"});
    const struct {
        const char* pszCase;
        std::string strDump;
        bool fResult;
        size_t nPairs;
        std::vector<std::string> vWarnings;
    } cases[] = {
        {"complete", strHeader + DumpOf({" 6b31", " 7631", " 6b32", " 7632", "DATA=END"}), true, 2, {}},
        {"only the first block",
         strHeader + DumpOf({" 6b31", " 7631", "DATA=END"}) + strHeader + DumpOf({" 6b32", " 7632", "DATA=END"}),
         true,
         1,
         {}},
        {"key without value",
         strHeader + DumpOf({" 6b31", " 7631", " 6b32", "DATA=END"}),
         false,
         1,
         {"Number of keys in data does not match number of values", "Unexpected end of file"}},
        {"no end", strHeader + DumpOf({" 6b31", " 7631"}), false, 1, {"Unexpected end of file"}},
        {"no header end", DumpOf({"VERSION=3"}), false, 0, {"Unexpected end of file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        std::istringstream dump(c.strDump);
        std::vector<CDBEnv::KeyValPair> vPairs;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ReadSalvageDump(dump, vPairs), c.fResult);
        const std::string strLog = testing::internal::GetCapturedStdout();
        ASSERT_EQ(vPairs.size(), c.nPairs);
        if (c.nPairs > 0) {
            EXPECT_EQ(HexStr(vPairs[0].first), "6b31");
        }
        if (c.nPairs > 0) {
            EXPECT_EQ(HexStr(vPairs[0].second), "7631");
        }
        for (const std::string& strWarning : c.vWarnings)
            EXPECT_NE(strLog.find(strWarning), std::string::npos) << strLog;
        if (c.vWarnings.empty()) {
            EXPECT_EQ(strLog, "");
        }
    }
}

// Salvaged records, and the dump text they come from, hold private keys: both live in memory that is locked
// while in use and wiped when released.
TEST(DbSecretsTest, SalvageKeepsRecordsInSecureMemory)
{
    static_assert(std::is_same<CDBEnv::KeyValPair::first_type::allocator_type, secure_allocator<unsigned char>>::value,
                  "salvaged keys in secure memory");
    static_assert(std::is_same<CDBEnv::KeyValPair::second_type::allocator_type, secure_allocator<unsigned char>>::value,
                  "salvaged values in secure memory");
    static_assert(std::is_same<SalvageDumpStream::allocator_type, secure_allocator<char>>::value,
                  "the dump text in secure memory");
}

// A database file loaded by Berkeley DB's own db5.3_load, then damaged: the B-tree's internal page and its
// second leaf page are overwritten, so that the tree no longer leads to the records and one page of them is gone;
// with fTruncate the file also loses its last bytes.
void MakeDamagedFile(const fs::path& pathFile, int nRecords, bool fTruncate = false)
{
    const fs::path pathDump = pathFile.string() + ".txt";
    {
        std::ofstream dump(pathDump.string());
        dump << "VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\nHEADER=END\n";
        for (int i = 0; i < nRecords; i++) {
            CDataStream ssKey(SERIALIZE_DISK, CLIENT_VERSION);
            ssKey << std::make_pair(std::string("pool"), int64_t(i));
            dump << " " << HexStr(ssKey.begin(), ssKey.end()) << "\n";
            dump << " " << HexStr(std::vector<unsigned char>(40, static_cast<unsigned char>(i))) << "\n";
        }
        dump << "DATA=END\n";
    }
    ASSERT_EQ(RunCommand("db5.3_load -f " + pathDump.string() + " " + pathFile.string()), 0);
    fs::remove(pathDump);
    ASSERT_TRUE(VerifiedByTool(pathFile));
    std::fstream file(pathFile.string(), std::ios::in | std::ios::out | std::ios::binary);
    const size_t nPageSize = 4096;
    const size_t nPages = fs::file_size(pathFile) / nPageSize;
    int nInternal = 0;
    int nLeaves = 0;
    for (size_t nPage = 0; nPage < nPages; nPage++) {
        file.seekg(nPage * nPageSize + 25); // the page type: 3 is an internal B-tree page, 5 a leaf
        const int nType = file.get();
        const bool fDamage = (nType == 3 && ++nInternal == 1) || (nType == 5 && ++nLeaves == 2);
        if (!fDamage) continue;
        file.seekp(nPage * nPageSize + 26);
        file << std::string(200, '\xff');
    }
    ASSERT_EQ(nInternal, 1);
    ASSERT_GE(nLeaves, 2);
    file.close();
    if (fTruncate) fs::resize_file(pathFile, fs::file_size(pathFile) - 100);
    ASSERT_FALSE(VerifiedByTool(pathFile));
}

TEST_F(DbTest, SalvageReadsWhatTheLibraryFinds)
{
    WriteSampleFile(FILE_NAME);
    FlushFiles();
    {
        std::vector<CDBEnv::KeyValPair> vPairs;
        EXPECT_TRUE(bitdb.Salvage(FILE_NAME, false, vPairs));
        EXPECT_EQ(vPairs.size(), 5u);
    }
    const int nRecords = 300;
    MakeDamagedFile(m_pathData / "damaged.dat", nRecords);
    {
        std::vector<CDBEnv::KeyValPair> vPairs;
        EXPECT_FALSE(bitdb.Salvage("damaged.dat", false, vPairs));
        EXPECT_TRUE(vPairs.empty());
    }
    // Aggressive salvage reads on past the errors it reports (here those of the cut-off end).
    MakeDamagedFile(m_pathData / "truncated.dat", nRecords, true);
    std::vector<CDBEnv::KeyValPair> vPairs;
    EXPECT_FALSE(bitdb.Salvage("truncated.dat", true, vPairs));
    int nIntact = 0;
    for (const CDBEnv::KeyValPair& pair : vPairs) {
        CDataStream ssKey(pair.first.begin(), pair.first.end(), SERIALIZE_DISK, CLIENT_VERSION);
        std::pair<std::string, int64_t> key;
        ssKey >> key;
        if (key.first == "pool" && pair.second == CKeyingMaterial(40, static_cast<unsigned char>(key.second)))
            nIntact++;
    }
    EXPECT_GT(nIntact, nRecords / 2);
    EXPECT_LT(nIntact, nRecords) << "the damaged page's records are lost";
}

// A wallet erases records all the time (a key handed out leaves the pool, a transaction is zapped); an aggressive
// salvage of a file the library finds intact must give back its records alone, not erased ones found on its pages.
TEST_F(DbTest, AggressiveSalvageOfAnIntactFileGivesItsRecordsAlone)
{
    const int nRecords = 3000;
    {
        CDB db(FILE_NAME, "cr+");
        for (int64_t i = 0; i < nRecords; i++)
            ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), i), std::string(60 + i % 7, 'p')));
        for (int64_t i = 0; i < nRecords; i += 3)
            ASSERT_TRUE(db.Erase(std::make_pair(std::string("pool"), i)));
    }
    FlushFiles();
    std::vector<CDBEnv::KeyValPair> vPairs;
    EXPECT_TRUE(bitdb.Salvage(FILE_NAME, true, vPairs));
    std::set<int64_t> setSeen;
    for (const CDBEnv::KeyValPair& pair : vPairs) {
        CDataStream ssKey(pair.first.begin(), pair.first.end(), SERIALIZE_DISK, CLIENT_VERSION);
        std::string strType;
        int64_t n = -1;
        try {
            ssKey >> strType;
            if (strType == "pool") ssKey >> n;
        } catch (const std::ios_base::failure&) {
            ADD_FAILURE() << "a value read as a key: " << HexStr(pair.first.begin(), pair.first.end());
            continue;
        }
        if (strType != "pool") continue;
        EXPECT_NE(n % 3, 0) << "erased record " << n << " came back";
        setSeen.insert(n);
    }
    EXPECT_EQ(setSeen.size(), size_t(nRecords - (nRecords + 2) / 3));
    EXPECT_EQ(vPairs.size(), setSeen.size() + 1) << "the records and \"version\", each once";
}

bool g_fRepairResult;
std::string g_strRepaired;

bool RecordRepair(CDBEnv& env, const std::string& strFile)
{
    g_strRepaired = strFile;
    return g_fRepairResult;
}

TEST_F(DbTest, VerifyHandsDamagedFilesToRepair)
{
    WriteSampleFile(FILE_NAME);
    MakeDamagedFile(m_pathData / "damaged.dat", 300);
    ShutdownEnvironment();
    ASSERT_TRUE(bitdb.Open(m_pathData));
    EXPECT_EQ(bitdb.Verify(FILE_NAME, nullptr), CDBEnv::VERIFY_RESULT_OK);
    EXPECT_EQ(bitdb.Verify("damaged.dat", nullptr), CDBEnv::VERIFY_RESULT_REPAIR_FAILED);
    for (bool fRepaired : {true, false}) {
        g_fRepairResult = fRepaired;
        g_strRepaired.clear();
        EXPECT_EQ(bitdb.Verify("damaged.dat", RecordRepair),
                  fRepaired ? CDBEnv::VERIFY_RESULT_REPAIRED : CDBEnv::VERIFY_RESULT_REPAIR_FAILED);
        EXPECT_EQ(g_strRepaired, "damaged.dat");
    }
}

} // namespace
