/*
 * Checks how the peers file is written and read back, from the exact bytes of an empty table to
 * files that are damaged or made by hand. Hand-made cases fill a CPeersBody, turn it into bytes
 * with Stream and let Envelope add the message start and a matching checksum, so the read gets as
 * far as the body. ReadPeers stores the bytes in the fixture's scratch directory, reads them into
 * a manager and hands back the log. A read refused before the body must leave the manager alone,
 * while one that fails inside the body must leave it empty and usable.
 */
#include "net/addrdb.h"

#include "addrman_test_util.h"
#include "consensus/chainparams.h"
#include "log_capture.h"
#include "net/addrman.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "test/file_test_util.h"
#include "test/net_test_util.h"
#include "util/clientversion.h"
#include "util/timedata.h"
#include "util/util.h"

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// Truncation matters because ReadPeers writes the same peers.dat for case after case: a short file
// must not keep the tail of a longer one. The stream's destructor flushes and closes the file on
// return, before the read opens it.
void WriteAll(const fs::path& path, const std::vector<unsigned char>& vch)
{
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(vch.data()), vch.size());
}

// A whole file from a body: the message start of the network, the body, the checksum.
std::vector<unsigned char> Envelope(const CDataStream& ssBody, const std::string& strNetwork = "regtest")
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << FLATDATA(Params(strNetwork).MessageStart());
    ss.write(ssBody.data(), ssBody.size());
    // The hash covers the message start as well as the body and is taken before it is appended
    // itself. A file under another network's message start therefore still has a matching
    // checksum, and only the network check can refuse it.
    const uint256 hash = Hash(ss.begin(), ss.end());
    ss << hash;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

// The body of a peers file made by hand: the records and bucket lists as given.
struct CPeersBody {
    uint8_t nVersion = 1;
    uint8_t nKeySize = 32;
    // A fixed key puts the same records into the same slots on each run. The collision test
    // searches under this same value, so the two must change together.
    uint256 key = uint256S("11");
    // The counts as written; AUTO writes the number of records given.
    static const int32_t AUTO = INT32_MIN;
    int32_t nNewField = AUTO;
    int32_t nTriedField = AUTO;
    int32_t nBucketField = 1024 ^ (1 << 30);
    std::vector<CAddrInfo> vNew;
    std::vector<CAddrInfo> vTried;
    std::vector<std::vector<int32_t>> vBuckets; // missing buckets are written empty

    CDataStream Stream() const
    {
        CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
        // The order of these fields is the file format. The casts keep each count at four bytes,
        // as the 50-byte header requires.
        ss << nVersion << nKeySize << key << (nNewField == AUTO ? int32_t(vNew.size()) : nNewField)
           << (nTriedField == AUTO ? int32_t(vTried.size()) : nTriedField) << nBucketField;
        for (const CAddrInfo& info : vNew)
            ss << info;
        for (const CAddrInfo& info : vTried)
            ss << info;
        // Undoes the XOR to learn how many bucket lists to write: a field of 512 ^ 2^30 gives 512,
        // while version 0 holds the number plainly. The loop's cap of 1024 bounds the output if
        // the field decodes to something larger.
        const int nBuckets = nVersion == 0 ? nBucketField : (nBucketField ^ (1 << 30));
        for (int n = 0; n < nBuckets && n < 1024; n++) {
            const std::vector<int32_t> vBucket =
                n < static_cast<int>(vBuckets.size()) ? vBuckets[n] : std::vector<int32_t>();
            ss << int32_t(vBucket.size());
            for (int32_t nIndex : vBucket)
                ss << nIndex;
        }
        return ss;
    }
};

class PeersFileTest : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        // Must agree with the default network of Envelope. Under other parameters the hand-made
        // files would fail the network check before their bodies are looked at.
        SelectParams("regtest");
    }

    // Reads the bytes as a peers file; the log of the read in strLog.
    bool ReadPeers(const std::vector<unsigned char>& vchFile, CAddrMan& addrman, std::string& strLog)
    {
        WriteAll(m_pathRoot / "peers.dat", vchFile);
        // The capture starts after the file is written and ends before the return, so strLog holds
        // just what the read printed, whether it succeeded or not.
        testing::internal::CaptureStdout();
        const bool fRead = CAddrDB(m_pathRoot / "peers.dat").Read(addrman);
        strLog = testing::internal::GetCapturedStdout();
        return fRead;
    }

    // Declared before m_pathRoot, which is initialised from it: members are built in the order of
    // declaration.
    const CTestScratchDir m_dir{"corvane-addrdb"};
    const fs::path m_pathRoot = m_dir.path;
};

} // namespace

// With no entries, no record size enters the sum: 4 + 1 + 1 + 32 + 3 * 4 = 50 bytes of header,
// 1024 * 4 = 4096 bytes of zero counts and 32 bytes of checksum make 4178.
TEST_F(PeersFileTest, EmptyManagerWritesTheFixedSizeFile)
{
    CAddrManDeterministic addrman;
    ASSERT_TRUE(CAddrDB(m_pathRoot / "peers.dat").Write(addrman));
    const std::vector<unsigned char> vch = ReadFileBytes(m_pathRoot / "peers.dat");
    // 50 bytes of header, 1024 empty bucket counts, the checksum.
    ASSERT_EQ(vch.size(), 4178u);
    // Four bytes of message start, then version 1 and the key size 0x20, which is 32.
    EXPECT_EQ(HexStr(vch.begin(), vch.begin() + 6), "7035220601"
                                                    "20");
    // The bucket field is the last four bytes of the header. 1024 XOR 2^30 is 0x40000400, stored
    // low byte first as 00 04 00 40.
    EXPECT_EQ(HexStr(vch.begin() + 46, vch.begin() + 50), "00040040") << "1024 XOR 2^30";
    const uint256 hash = Hash(vch.begin(), vch.end() - 32);
    EXPECT_TRUE(std::equal(hash.begin(), hash.end(), vch.end() - 32));
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_pathRoot), fs::directory_iterator()), 1);
}

TEST_F(PeersFileTest, RoundTripKeepsEntriesTablesAndKey)
{
    CAddrManDeterministic addrman;
    for (int n = 0; n < 300; n++)
        addrman.Add(Addr(NthAddress(n)), ParseAddr(NthAddress(n + 1000)));
    // Tries to promote 43 of the 300 addresses (0, 7, ... 294). Some may lose their slot to
    // another, so the test asks only for more than 20 tried entries.
    for (int n = 0; n < 300; n += 7)
        addrman.MarkGood(ParseService(NthAddress(n), 35714));
    ASSERT_GT(addrman.CountTried(), 20);
    ASSERT_TRUE(CAddrDB(m_pathRoot / "peers.dat").Write(addrman));

    CAddrManDeterministic loaded;
    std::string strLog;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(CAddrDB(m_pathRoot / "peers.dat").Read(loaded));
    strLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded.Count(), addrman.Count());
    EXPECT_EQ(loaded.CountNew(), addrman.CountNew());
    EXPECT_EQ(loaded.CountTried(), addrman.CountTried());
    EXPECT_EQ(loaded.GetBucketKey(), addrman.GetBucketKey());
    EXPECT_EQ(loaded.Check(), 0);

    // Written again, the same bytes: the tables came back slot for slot.
    ASSERT_TRUE(CAddrDB(m_pathRoot / "again.dat").Write(loaded));
    EXPECT_EQ(ReadFileBytes(m_pathRoot / "again.dat"), ReadFileBytes(m_pathRoot / "peers.dat"));
}

TEST_F(PeersFileTest, FailuresLeaveTheManagerAsItWas)
{
    CAddrManDeterministic source;
    for (int n = 0; n < 10; n++)
        source.Add(Addr(NthAddress(n)), ParseAddr(NthAddress(n)));
    ASSERT_TRUE(CAddrDB(m_pathRoot / "good.dat").Write(source));
    const std::vector<unsigned char> vchGood = ReadFileBytes(m_pathRoot / "good.dat");

    std::vector<unsigned char> vchDamaged = vchGood;
    // Byte 100 lies past the 50-byte header, among the records. The stored checksum stays as it
    // was, so the change must surface as a mismatch.
    vchDamaged[100] ^= 1;
    // Cutting 40 bytes removes the 32-byte checksum and 8 bytes of the body. The last 32 bytes
    // that remain are then taken for the checksum, so the error is a mismatch and not an end of
    // file.
    std::vector<unsigned char> vchTruncated(vchGood.begin(), vchGood.end() - 40);
    // The same body under the main network's message start.
    CDataStream ssBody(vchGood.begin() + 4, vchGood.end() - 32, SERIALIZE_DISK, CLIENT_VERSION);

    const struct {
        const char* pszName;
        std::vector<unsigned char> vchFile;
        const char* pszError;
    } cases[] = {
        {"shorter than a checksum", {1, 2, 3}, "ERROR: Read: Deserialize or I/O error - CAutoFile::read: end of file"},
        {"damaged byte", vchDamaged, "ERROR: Read: Checksum mismatch, data corrupted"},
        {"truncated", vchTruncated, "ERROR: Read: Checksum mismatch, data corrupted"},
        {"foreign network", Envelope(ssBody, "main"), "ERROR: Read: Invalid network magic number"},
    };
    for (const auto& test : cases) {
        CAddrManDeterministic addrman;
        // One entry put in beforehand tells the outcomes apart: a count of 1 means the manager was
        // untouched, 0 would mean it was reset.
        addrman.Add(Addr("5.6.7.8"), ParseAddr("8.8.8.8"));
        std::string strLog;
        EXPECT_FALSE(ReadPeers(test.vchFile, addrman, strLog)) << test.pszName;
        EXPECT_NE(strLog.find(test.pszError), std::string::npos) << test.pszName << ": " << strLog;
        EXPECT_EQ(addrman.Count(), 1u) << test.pszName << ": untouched";
    }

    CAddrManDeterministic addrman;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CAddrDB(m_pathRoot / "missing.dat").Read(addrman));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: Read: Failed to open file " +
                                                          (m_pathRoot / "missing.dat").string()),
              std::string::npos);
}

// The checksums are correct here, so reading the body begins and can fail with the manager partly
// filled. Hence the expected count is 0, unlike in FailuresLeaveTheManagerAsItWas.
TEST_F(PeersFileTest, UnreadableBodiesResetTheManager)
{
    CAddrInfo info(Addr("5.6.7.8"), ParseAddr("8.8.8.8"));
    CPeersBody keySize;
    keySize.nKeySize = 31;
    CPeersBody tooManyNew;
    tooManyNew.nNewField = 65537;
    CPeersBody tooManyTried;
    tooManyTried.nTriedField = 16385;
    CPeersBody shortBody;
    // Claims three records but supplies one. The bytes that follow get used up as the other two,
    // and the stream ends before the reader has what it needs.
    shortBody.nNewField = 3;
    shortBody.vNew = {info};
    // A negative count would give the tables negative sizes and the next entry a negative id.
    CPeersBody negativeNew;
    negativeNew.nNewField = -2;
    negativeNew.nTriedField = 0;
    CPeersBody negativeTried;
    negativeTried.nNewField = 0;
    negativeTried.nTriedField = -1000;
    CPeersBody nullKey;
    nullKey.key.SetNull();

    const struct {
        const char* pszName;
        // A reference, so the bodies above have to outlive this table.
        const CPeersBody& body;
        const char* pszError;
    } cases[] = {
        {"key size 31", keySize, "Incorrect keysize in addrman deserialization"},
        {"new count over the limit", tooManyNew, "Corrupt CAddrMan serialization, nNew exceeds limit."},
        {"tried count over the limit", tooManyTried, "Corrupt CAddrMan serialization, nTried exceeds limit."},
        {"records missing", shortBody, "CDataStream::read(): end of data"},
        {"negative new count", negativeNew, "Corrupt CAddrMan serialization, nNew is negative."},
        {"negative tried count", negativeTried, "Corrupt CAddrMan serialization, nTried is negative."},
        {"null bucket key", nullKey, "Corrupt CAddrMan serialization, null bucket key."},
    };
    for (const auto& test : cases) {
        CAddrManDeterministic addrman;
        addrman.Add(Addr("9.9.9.9"), ParseAddr("8.8.8.8"));
        std::string strLog;
        EXPECT_FALSE(ReadPeers(Envelope(test.body.Stream()), addrman, strLog)) << test.pszName;
        EXPECT_NE(strLog.find(std::string("ERROR: Read: Deserialize or I/O error - ") + test.pszError),
                  std::string::npos)
            << test.pszName << ": " << strLog;
        EXPECT_EQ(addrman.Count(), 0u) << test.pszName << ": reset";
        EXPECT_EQ(addrman.Check(), 0) << test.pszName;
        // Still usable.
        EXPECT_TRUE(addrman.Add(Addr("9.9.9.9"), ParseAddr("8.8.8.8"))) << test.pszName;
        EXPECT_EQ(addrman.Check(), 0) << test.pszName;
    }
}

TEST_F(PeersFileTest, RepeatedAddressesKeepOneEntry)
{
    // The same address three times among the new records (the third on another port) and once among the tried
    // ones, every new record listed in a bucket.
    CPeersBody body;
    for (const char* pszService : {"5.6.7.8:35714", "9.9.9.9:35714", "5.6.7.8:35714", "5.6.7.8:1234"})
        body.vNew.emplace_back(Addr(pszService), ParseAddr("8.8.8.8"));
    CAddrInfo tried(Addr("9.9.9.9:35714"), ParseAddr("8.8.4.4"));
    tried.nLastSuccessTime = GetAdjustedTime();
    body.vTried.push_back(tried);
    body.vBuckets = {{0, 1, 2, 3}, {2, 3}, {0}};

    CAddrManDeterministic addrman;
    std::string strLog;
    ASSERT_TRUE(ReadPeers(Envelope(body.Stream()), addrman, strLog)) << strLog;
    EXPECT_EQ(addrman.Count(), 2u) << strLog;
    EXPECT_EQ(addrman.CountTried(), 0) << "the tried record repeats a new one";
    EXPECT_EQ(addrman.Check(), 0);

    // What was loaded behaves: the address can be promoted and written out again.
    addrman.MarkGood(ParseService("5.6.7.8:35714"));
    // Promotion works only through the stored port, so this also shows that 35714 of the first
    // record was kept and not 1234 of the last.
    EXPECT_EQ(addrman.CountTried(), 1);
    EXPECT_EQ(addrman.Check(), 0);
    ASSERT_TRUE(CAddrDB(m_pathRoot / "again.dat").Write(addrman));
}

TEST_F(PeersFileTest, OtherBucketLayoutsPlaceEntriesBySource)
{
    std::vector<CAddrInfo> vEntries;
    for (int n = 0; n < 40; n++)
        vEntries.emplace_back(Addr(NthAddress(n)), ParseAddr(NthAddress(n + 500)));

    CPeersBody version0;
    version0.nVersion = 0;
    version0.nBucketField = 1024; // version 0 stores the count plainly
    version0.vNew = vEntries;
    CPeersBody otherCount;
    // Stream decodes this to 512 and writes that many lists, so the body is well formed and
    // differs only in its bucket count.
    otherCount.nBucketField = 512 ^ (1 << 30);
    otherCount.vNew = vEntries;
    CPeersBody version2;
    version2.nVersion = 2;
    version2.vNew = vEntries;
    // Listed only in bucket lists that are ignored, and at indexes out of range.
    version0.vBuckets = {{0, 1, 2, 99, -1}};
    otherCount.vBuckets = {{0, 1, 2, 99, -1}};
    version2.vBuckets = {{0, 1, 2, 99, -1}};

    for (const CPeersBody* pbody : {&version0, &otherCount, &version2}) {
        CAddrManDeterministic addrman;
        std::string strLog;
        ASSERT_TRUE(ReadPeers(Envelope(pbody->Stream()), addrman, strLog)) << strLog;
        // Records 3 to 39 appear in no list, so a count of 40 shows that the lists did not decide
        // the placement. The fixed key in the body gives the same slots on each run, so no chance
        // collision can lower the count.
        EXPECT_EQ(addrman.Count(), 40u) << "every entry finds its own source's slot: " << strLog;
        EXPECT_EQ(addrman.Check(), 0);
    }
}

TEST_F(PeersFileTest, TriedRecordsCollidingInOneSlotAreCountedLost)
{
    // Under the file's key (0x11...), search two tried records for one slot.
    const uint256 key = uint256S("11");
    // The search stops at the first repeated slot, so nSecond is the last candidate and those
    // before it all lie in different slots.
    const CSlotCollision found = FindSlotCollision(key, false, 100000, [](int n) {
        CAddrInfo info(Addr(NthAddress(n)), ParseAddr("8.8.8.8"));
        info.nLastSuccessTime = GetAdjustedTime();
        return info;
    });
    ASSERT_GE(found.nFirst, 0);
    const std::vector<CAddrInfo>& vFound = found.vCandidates;
    const int nFirst = found.nFirst, nSecond = found.nSecond;
    CPeersBody body;
    // The third record is the candidate just before nFirst, or candidate 1 when nFirst is 0 and
    // has none before it. Two of the three records share a slot, so two are kept and one is
    // reported lost.
    body.vTried = {vFound[nFirst], vFound[nSecond], vFound[nFirst + (nFirst == 0 ? 1 : -1)]};
    CAddrManDeterministic addrman;
    fDebug = true;
    ForceSetArg("-debug", "addrman");
    std::string strLog;
    bool fRead = false;
    // In a thread of its own, which reads the log categories afresh.
    boost::thread([&] { fRead = ReadPeers(Envelope(body.Stream()), addrman, strLog); }).join();
    // Cleared before the assertion, because a failing ASSERT_TRUE leaves the test at once and
    // would keep debug output switched on.
    fDebug = false;
    ASSERT_TRUE(fRead);
    EXPECT_EQ(addrman.CountTried(), 2);
    EXPECT_NE(strLog.find("addrman lost 0 new and 1 tried addresses due to collisions"), std::string::npos) << strLog;
    EXPECT_EQ(addrman.Check(), 0);
}
