#include "node/dbwrapper.h"

#include "test/command_test_util.h"
#include "test/exception_test_util.h"
#include "test/file_test_util.h"
#include "test/log_capture.h"
#include "util/atomicfile.h"
#include "util/uint256.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <leveldb/status.h>

#include <cstdio>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

constexpr size_t CACHE_SIZE = 1 << 20;

// A scratch directory for the database (which the wrapper creates as "db" inside it) and a captured log.
class DBWrapperTest : public ConsoleLogFixture
{
protected:
    static std::vector<unsigned char> Serialized(const std::vector<unsigned char>& v)
    {
        CDataStream ss = dbwrapper_private::Serialized(v);
        return std::vector<unsigned char>(ss.begin(), ss.end());
    }

    const CTestScratchDir m_dir{"corvane-dbwrapper"};
    const fs::path m_pathTemp = m_dir.path;
    const fs::path m_pathDb = m_pathTemp / "db";
};

bool IsZero(const std::vector<unsigned char>& v)
{
    return std::all_of(v.begin(), v.end(), [](unsigned char c) { return c == 0; });
}

// Lists a closed database with LevelDB's Python binding: first the raw value of the obfuscation key entry, then one
// line "key value" per other entry, the value with the stored key's XOR undone.
const char* const PYTHON_READER = R"(import sys, plyvel
db = plyvel.DB(sys.argv[1])
entry = db.get(b'\x0e\x00obfuscate_key')
print(entry.hex())
xor = entry[1:1 + entry[0]]
for k, v in db:
    if k != b'\x0e\x00obfuscate_key':
        print(k.hex(), bytes(b ^ xor[i % len(xor)] for i, b in enumerate(v)).hex())
db.close()
)";

std::vector<std::string> RunPythonReader(const fs::path& pathScript, const fs::path& pathDb)
{
    fs::ofstream(pathScript) << PYTHON_READER;
    int nStatus = 0;
    std::vector<std::string> vLines = CommandOutputLines(
        std::string(CORVANE_TEST_PYTHON) + " " + pathScript.string() + " " + pathDb.string(), &nStatus);
    EXPECT_EQ(nStatus, 0);
    return vLines;
}

TEST_F(DBWrapperTest, FreshObfuscatedStoreKeepsItsKeyAndXorsEveryValue)
{
    // 19 bytes serialize to 20: the XOR runs over the 8-byte key two and a half times.
    const std::vector<unsigned char> vLong(19, 0x5a);
    const std::vector<unsigned char> vShort{0x01, 0x02};
    std::vector<unsigned char> vKey;
    {
        CDBWrapper dbw(m_pathDb, CACHE_SIZE, false, false, true);
        vKey = dbwrapper_private::GetObfuscateKey(dbw);
        ASSERT_EQ(vKey.size(), CDBWrapper::OBFUSCATE_KEY_NUM_BYTES);
        EXPECT_FALSE(IsZero(vKey));
        EXPECT_FALSE(dbw.IsEmpty());
        dbw.Write('a', vLong);
        dbw.Write(std::string("b"), vShort, true);
        dbw.Write('c', vShort);
        dbw.Erase('c');
        std::vector<unsigned char> vRead;
        ASSERT_TRUE(dbw.Read('a', vRead));
        EXPECT_EQ(vRead, vLong);
    }
    const std::vector<std::string> vLines = RunPythonReader(m_pathTemp / "reader.py", m_pathDb);
    // In key byte order: the string key "b" is 01 62, the character 'a' is 61.
    const std::vector<std::string> vWant{"08" + HexStr(vKey), "0162 " + HexStr(Serialized(vShort)),
                                         "61 " + HexStr(Serialized(vLong))};
    EXPECT_EQ(vLines, vWant);
}

// Which obfuscation key a database ends up with when it is created one way and reopened another.
TEST_F(DBWrapperTest, ReopeningKeepsTheKeyTheStoreWasCreatedWith)
{
    enum class Want { ZERO, FIRST, NEW };
    const struct {
        bool fFirstObfuscate;
        bool fFirstWrites;
        bool fSecondObfuscate;
        Want want;
    } cases[] = {
        {false, true, true, Want::ZERO},  // entries but no key: stays in the clear
        {true, true, false, Want::FIRST}, // a stored key is used whatever the flag
        {false, false, true, Want::NEW},  // still empty, so it is as good as new
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fFirstObfuscate << c.fFirstWrites << c.fSecondObfuscate);
        fs::remove_all(m_pathDb);
        std::vector<unsigned char> vFirstKey;
        {
            CDBWrapper dbw(m_pathDb, CACHE_SIZE, false, false, c.fFirstObfuscate);
            vFirstKey = dbwrapper_private::GetObfuscateKey(dbw);
            if (c.fFirstWrites) dbw.Write('x', uint32_t{0xdeadbeef});
        }
        testing::internal::CaptureStdout();
        CDBWrapper dbw(m_pathDb, CACHE_SIZE, false, false, c.fSecondObfuscate);
        const std::string strLog = testing::internal::GetCapturedStdout();
        const std::vector<unsigned char>& vKey = dbwrapper_private::GetObfuscateKey(dbw);
        EXPECT_EQ(strLog.find("Wrote new obfuscate key") != std::string::npos, c.want == Want::NEW);
        EXPECT_NE(strLog.find("Using obfuscation key for " + m_pathDb.string() + ": " + HexStr(vKey) + "\n"),
                  std::string::npos);
        EXPECT_EQ(dbw.Exists(CDBWrapper::OBFUSCATE_KEY_KEY), c.want != Want::ZERO);
        switch (c.want) {
        case Want::ZERO:
            EXPECT_EQ(vKey, std::vector<unsigned char>(8, 0));
            break;
        case Want::FIRST:
            EXPECT_EQ(vKey, vFirstKey);
            break;
        case Want::NEW:
            EXPECT_EQ(vKey.size(), 8u);
            EXPECT_FALSE(IsZero(vKey));
            break;
        }
        uint32_t nRead = 0;
        EXPECT_EQ(dbw.Read('x', nRead), c.fFirstWrites);
        if (c.fFirstWrites) {
            EXPECT_EQ(nRead, 0xdeadbeef);
        }
    }
}

TEST_F(DBWrapperTest, AbsentAndUndecodableValuesReadAsFalse)
{
    CDBWrapper dbw(m_pathDb, CACHE_SIZE, true, false, true);
    uint64_t nRead = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dbw.Read('n', nRead));
    EXPECT_FALSE(dbw.Exists('n'));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    dbw.Write('n', uint16_t{7});
    EXPECT_TRUE(dbw.Exists('n'));
    EXPECT_FALSE(dbw.Read('n', nRead)); // two bytes are too short for eight
    uint16_t nShort = 0;
    EXPECT_TRUE(dbw.Read('n', nShort));
    EXPECT_EQ(nShort, 7);
    // Keys are compared as serialized bytes, so 'n' and the one-letter string "n" are different entries.
    EXPECT_FALSE(dbw.Exists(std::string("n")));
    dbw.Erase('n');
    EXPECT_FALSE(dbw.Exists('n'));
}

TEST_F(DBWrapperTest, BatchTakesEffectOnlyWhenCommitted)
{
    CDBWrapper dbw(m_pathDb, CACHE_SIZE, true, false, true);
    dbw.Write('e', std::string("erase me"));
    CDBBatch batch(dbw);
    batch.Write('a', std::string("one"));
    batch.Write('b', std::string("gone"));
    batch.Erase('b'); // later operations of a batch win
    batch.Erase('e');
    EXPECT_FALSE(dbw.Exists('a'));
    EXPECT_TRUE(dbw.Exists('e'));
    EXPECT_TRUE(dbw.WriteBatch(batch, true));
    std::string str;
    EXPECT_TRUE(dbw.Read('a', str));
    EXPECT_EQ(str, "one");
    EXPECT_FALSE(dbw.Exists('b'));
    EXPECT_FALSE(dbw.Exists('e'));
}

// Room made ahead is only room: the batch commits what was put into it afterwards and nothing of the filler that
// made the room, whether the room fits, falls short or is none.
TEST_F(DBWrapperTest, ReservedBatchCommitsOnlyWhatWasPut)
{
    CDBWrapper dbw(m_pathDb, CACHE_SIZE, false, false, true);
    dbw.Write('e', std::string("erase me"));
    const std::string strLong(300, 'x');
    const size_t nExact =
        CDBBatch::WriteSize('a', std::string("one")) + CDBBatch::WriteSize('l', strLong) + CDBBatch::EraseSize('e');
    for (size_t nRoom : {nExact, nExact / 2, size_t{0}}) {
        CDBBatch batch(dbw);
        batch.Reserve(nRoom);
        batch.Write('a', std::string("one"));
        batch.Write('l', strLong);
        batch.Erase('e');
        EXPECT_TRUE(dbw.WriteBatch(batch, true));

        // Past the obfuscation key every key is one character: the filler's empty key would not decode as one.
        std::unique_ptr<CDBIterator> pcursor = dbw.NewIterator();
        pcursor->SeekToFirst();
        std::string strFirst;
        ASSERT_TRUE(pcursor->Valid() && pcursor->GetKey(strFirst));
        EXPECT_EQ(strFirst, CDBWrapper::OBFUSCATE_KEY_KEY);
        std::string strKeys;
        for (pcursor->Next(); pcursor->Valid(); pcursor->Next()) {
            char chKey = 0;
            EXPECT_TRUE(pcursor->GetKey(chKey));
            strKeys += chKey;
        }
        EXPECT_EQ(strKeys, "al") << nRoom;
        std::string str;
        EXPECT_TRUE(dbw.Read('l', str));
        EXPECT_EQ(str, strLong);
        dbw.Write('e', std::string("erase me"));
    }
}

// Entries come back in the order of their serialized keys: little-endian numbers do not sort numerically.
TEST_F(DBWrapperTest, IteratorWalksSerializedKeyOrder)
{
    CDBWrapper dbw(m_pathDb, CACHE_SIZE, true, false, true);
    typedef std::pair<char, uint32_t> Key;
    for (uint32_t n : {1u, 256u, 2u})
        dbw.Write(Key('k', n), n * 10);
    dbw.Write('z', uint256S("01"));

    std::unique_ptr<CDBIterator> pcursor = dbw.NewIterator();
    pcursor->SeekToFirst();
    ASSERT_TRUE(pcursor->Valid());
    std::string strFirst;
    EXPECT_TRUE(pcursor->GetKey(strFirst));
    EXPECT_EQ(strFirst, CDBWrapper::OBFUSCATE_KEY_KEY);

    pcursor->Seek(Key('k', 0));
    std::vector<uint32_t> vSeen;
    Key key;
    for (; pcursor->Valid() && pcursor->GetKey(key); pcursor->Next()) {
        uint32_t nValue = 0;
        ASSERT_TRUE(pcursor->GetValue(nValue));
        EXPECT_EQ(nValue, key.second * 10);
        EXPECT_EQ(pcursor->GetValueSize(), 4u);
        vSeen.push_back(key.second);
    }
    EXPECT_EQ(vSeen, (std::vector<uint32_t>{256, 1, 2}));
    // The loop stopped at 'z', whose one-byte key does not decode as a pair.
    ASSERT_TRUE(pcursor->Valid());
    uint256 hash;
    EXPECT_TRUE(pcursor->GetValue(hash));
    EXPECT_EQ(hash, uint256S("01"));
    pcursor->Next();
    EXPECT_FALSE(pcursor->Valid());
}

TEST_F(DBWrapperTest, InMemoryStoreTouchesNoDisk)
{
    const fs::path path = m_pathTemp / "missing" / "db";
    testing::internal::CaptureStdout();
    {
        CDBWrapper dbw(path, CACHE_SIZE, true, true, true);
        EXPECT_FALSE(dbw.IsEmpty());
        EXPECT_FALSE(IsZero(dbwrapper_private::GetObfuscateKey(dbw)));
        dbw.Write('m', std::string("memory"));
        std::string str;
        EXPECT_TRUE(dbw.Read('m', str));
        EXPECT_EQ(str, "memory");
    }
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strLog.find("Wiping"), std::string::npos);
    EXPECT_EQ(strLog.find("Opening LevelDB"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_pathTemp / "missing"));
    // Nothing outlives the wrapper.
    CDBWrapper dbw(path, CACHE_SIZE, true);
    EXPECT_TRUE(dbw.IsEmpty());
}

TEST_F(DBWrapperTest, WipeStartsOverWithANewKey)
{
    std::vector<unsigned char> vOldKey;
    {
        CDBWrapper dbw(m_pathDb, CACHE_SIZE, false, false, true);
        vOldKey = dbwrapper_private::GetObfuscateKey(dbw);
        dbw.Write('w', 1);
    }
    testing::internal::CaptureStdout();
    CDBWrapper dbw(m_pathDb, CACHE_SIZE, false, true, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Wiping LevelDB in " + m_pathDb.string() + "\n"),
              std::string::npos);
    EXPECT_FALSE(dbw.Exists('w'));
    EXPECT_NE(dbwrapper_private::GetObfuscateKey(dbw), vOldKey);
}

// Damage inside a table file surfaces on the reads that check the damaged block. The damage lies past the first
// block, which holds the obfuscation key entry that opening reads.
TEST_F(DBWrapperTest, CorruptedTableMakesReadsThrow)
{
    const int nEntries = 100;
    {
        CDBWrapper dbw(m_pathDb, CACHE_SIZE, false, false, true);
        for (int i = 0; i < nEntries; i++)
            dbw.Write(std::make_pair('c', i), std::vector<unsigned char>(1000, i));
    }
    // Reopening moves the log into a table file.
    {
        CDBWrapper dbw(m_pathDb, CACHE_SIZE);
    }
    fs::path pathTable;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_pathDb))
        if (entry.path().extension() == ".ldb") pathTable = entry.path();
    ASSERT_FALSE(pathTable.empty());
    std::string strTable = ReadFileText(pathTable);
    ASSERT_GT(strTable.size(), size_t{nEntries * 1000});
    strTable[strTable.size() / 2] ^= 0xff;
    fs::ofstream(pathTable, std::ios::binary | std::ios::trunc) << strTable;

    CDBWrapper dbw(m_pathDb, CACHE_SIZE);
    int nThrown = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < nEntries; i++) {
        std::vector<unsigned char> vRead;
        try {
            EXPECT_TRUE(dbw.Read(std::make_pair('c', i), vRead));
            EXPECT_EQ(vRead, std::vector<unsigned char>(1000, i));
        } catch (const dbwrapper_error& e) {
            EXPECT_STREQ(e.what(), "Database corrupted");
            nThrown++;
        }
    }
    const std::string strLog = testing::internal::GetCapturedStdout();
    EXPECT_GT(nThrown, 0);
    EXPECT_LT(nThrown, nEntries);
    EXPECT_NE(strLog.find("LevelDB read failure: Corruption: "), std::string::npos);
    EXPECT_NE(strLog.find("\nCorruption: "), std::string::npos);
}

std::vector<ino_t> vSyncedDirectories;

int RecordingDirectorySync(int fdDir)
{
    struct stat st;
    if (fstat(fdDir, &st) == 0) vSyncedDirectories.push_back(st.st_ino);
    return fsync(fdDir);
}

// A synced batch may be the first in a log the store has just begun, whose name the store itself puts on disk only
// with its next manifest change: the wrapper syncs the directory after it. An unsynced batch promises nothing, and
// costs no sync.
TEST_F(DBWrapperTest, ASyncedBatchLeavesTheDirectoryOnDisk)
{
    CDBWrapper db(m_pathDb, CACHE_SIZE);
    struct stat stDb;
    ASSERT_EQ(stat(m_pathDb.c_str(), &stDb), 0);
    vSyncedDirectories.clear();
    SetDirectorySync(RecordingDirectorySync);
    db.Write(uint256S("01"), 1);
    EXPECT_TRUE(vSyncedDirectories.empty());
    db.Write(uint256S("02"), 2, true);
    EXPECT_EQ(vSyncedDirectories, std::vector<ino_t>{stDb.st_ino});
    EXPECT_TRUE(db.Sync());
    EXPECT_EQ(vSyncedDirectories.size(), 2u);
    SetDirectorySync(nullptr);
}

TEST(DBWrapperErrorTest, EachStatusKindHasItsMessage)
{
    const struct {
        leveldb::Status status;
        const char* pszMessage;
    } cases[] = {
        {leveldb::Status::Corruption("c"), "Database corrupted"},
        {leveldb::Status::IOError("i"), "Database I/O error"},
        {leveldb::Status::NotFound("n"), "Database entry missing"},
        {leveldb::Status::InvalidArgument("a"), "Unknown database error"},
        {leveldb::Status::NotSupported("s"), "Unknown database error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThrownMessage<dbwrapper_error>([&] { dbwrapper_private::HandleError(c.status); }), c.pszMessage);
    }
    EXPECT_NO_THROW(dbwrapper_private::HandleError(leveldb::Status::OK()));
}

// Sizes count table files only, so the entries are moved out of the write buffer by reopening.
TEST_F(DBWrapperTest, EstimateSizeCoversTheKeyRange)
{
    {
        CDBWrapper dbw(m_pathDb, CACHE_SIZE);
        for (int i = 0; i < 1000; i++)
            dbw.Write(std::make_pair('s', i), std::vector<unsigned char>(100, 1));
        EXPECT_TRUE(dbw.Sync());
    }
    CDBWrapper dbw(m_pathDb, CACHE_SIZE);
    EXPECT_GT(dbw.EstimateSize('s', 't'), 100000u);
    EXPECT_EQ(dbw.EstimateSize('a', 'b'), 0u);
}

} // namespace
