/*
 * Tests the in-memory stream, the file stream and the ring-buffered file reader, down to the exact
 * text of their failures. File contents come from byte vectors through OpenWith, and FailureOf
 * turns a thrown stream failure into a string that can be compared. The buffered-reader tests
 * compare what is read with the vector the file was written from, at the position the reader
 * reports, so a wrong refill or rewind shows up as a mismatch. Many steps depend on the position
 * left by the step before, so their order matters.
 */
#include "primitives/streams.h"

#include "util/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Takes ints so that literals need no cast; each is narrowed to one byte.
std::vector<unsigned char> Bytes(std::initializer_list<int> values)
{
    return std::vector<unsigned char>(values.begin(), values.end());
}

// The stream's begin() is its read position, so bytes already consumed are not included.
std::vector<unsigned char> Unread(const CDataStream& ss) { return std::vector<unsigned char>(ss.begin(), ss.end()); }

// Runs fn and returns the text of the stream failure it throws.
std::string FailureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    // Reached when fn returns normally. The text equals none of the expected messages, so the
    // caller's comparison fails and shows why.
    return "no failure";
}

// A file holding the given bytes, opened in the given mode; its name is gone once it is open.
FILE* OpenWith(const std::vector<unsigned char>& vch, const char* pszMode)
{
    // The counter and the process id together give each call its own path, also when several test
    // processes run at once.
    static int nFile = 0;
    const std::string strPath =
        testing::TempDir() + "corvane_streams_" + std::to_string(getpid()) + "_" + std::to_string(nFile++);
    FILE* fileOut = std::fopen(strPath.c_str(), "wb");
    EXPECT_NE(fileOut, nullptr);
    if (!vch.empty()) std::fwrite(vch.data(), 1, vch.size(), fileOut);
    std::fclose(fileOut);
    FILE* file = std::fopen(strPath.c_str(), pszMode);
    // On POSIX an open file outlives its name, so the handle stays usable and nothing remains in
    // the temporary directory.
    std::remove(strPath.c_str());
    return file;
}

// Byte i holds i modulo 256, so index 300 holds 44 and a misplaced read shows in the values.
std::vector<unsigned char> Counting(size_t nSize)
{
    std::vector<unsigned char> vch(nSize);
    for (size_t i = 0; i < nSize; i++)
        vch[i] = static_cast<unsigned char>(i);
    return vch;
}

TEST(StreamsTest, DataStreamReadsToEmpty)
{
    CDataStream ss(Bytes({1, 2, 3, 4}), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    char buf[5];
    EXPECT_EQ(FailureOf([&] { ss.read(buf, 5); }), "CDataStream::read(): end of data");
    EXPECT_EQ(ss.size(), 4u) << "a failed read consumes nothing";
    ss.read(buf, 4);
    EXPECT_TRUE(ss.empty());

    ss << uint8_t(9) << uint8_t(8); // the emptied stream starts again at the front
    ss.ignore(1);
    EXPECT_EQ(Unread(ss), Bytes({8}));
    // One byte is left here. Both failing calls must leave it in place, or the ignore(1) after
    // them would fail too.
    EXPECT_EQ(FailureOf([&] { ss.ignore(2); }), "CDataStream::ignore(): end of data");
    EXPECT_EQ(FailureOf([&] { ss.ignore(-1); }), "CDataStream::ignore(): nSize negative");
    ss.ignore(1);
    EXPECT_TRUE(ss.empty());
}

TEST(StreamsTest, InsertAtReadPositionReusesConsumedSpace)
{
    CDataStream ss(Bytes({1, 2, 3, 4, 5}), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss.ignore(3);
    const char* pUnread = ss.data();
    const std::vector<char> vTwo{7, 8};
    // Two bytes fit into the three already consumed: they land at offsets 1 and 2, directly before
    // the unread 4 and 5, which need not move.
    ss.insert(ss.begin(), vTwo.begin(), vTwo.end());
    EXPECT_EQ(ss.data(), pUnread - 2) << "the read position moved back into the consumed bytes";
    EXPECT_EQ(Unread(ss), Bytes({7, 8, 4, 5}));

    CDataStream ssGrow(Bytes({1, 2, 3, 4, 5}), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ssGrow.ignore(3);
    // Four bytes are more than the three consumed, so the insert has to make room and only the
    // contents are checked, not the address.
    const std::vector<char> vFour{6, 7, 8, 9};
    ssGrow.insert(ssGrow.begin(), vFour.begin(), vFour.end());
    EXPECT_EQ(Unread(ssGrow), Bytes({6, 7, 8, 9, 4, 5}));
}

// Data byte i is combined with key byte i modulo the key length, so three zero bytes under key 1,
// 2 become 1, 2, 1. An empty key must leave the data as it was.
TEST(StreamsTest, XorRepeatsKey)
{
    const struct {
        std::vector<unsigned char> vchData, vchKey, vchWant;
    } cases[] = {
        {Bytes({0, 0, 0}), Bytes({1, 2}), Bytes({1, 2, 1})},
        {Bytes({0xf0, 0x0f}), Bytes({0xff}), Bytes({0x0f, 0xf0})},
        {Bytes({5, 6}), {}, Bytes({5, 6})},
    };
    for (const auto& c : cases) {
        CDataStream ss(c.vchData, SERIALIZE_DISK, PROTOCOL_VERSION);
        ss.Xor(c.vchKey);
        EXPECT_EQ(Unread(ss), c.vchWant);
    }
}

TEST(StreamsTest, DataStreamNestsWithoutLength)
{
    CDataStream ssInner(Bytes({1, 2, 3}), SERIALIZE_DISK, PROTOCOL_VERSION);
    ssInner.ignore(1);
    CDataStream ssOuter(SERIALIZE_DISK, PROTOCOL_VERSION);
    // Only the two unread bytes are written, with no count in front as a vector would have.
    ssOuter << ssInner;
    EXPECT_EQ(Unread(ssOuter), Bytes({2, 3}));
}

TEST(StreamsTest, AutoFileFailureTexts)
{
    CAutoFile nullFile(nullptr, SERIALIZE_DISK, PROTOCOL_VERSION);
    CAutoFile shortFile(OpenWith(Counting(5000), "rb"), SERIALIZE_DISK, PROTOCOL_VERSION);
    CAutoFile writeOnly(OpenWith({}, "wb"), SERIALIZE_DISK, PROTOCOL_VERSION);
    CAutoFile readOnly(OpenWith({}, "rb"), SERIALIZE_DISK, PROTOCOL_VERSION);
    char buf[8];
    uint32_t n = 0;
    // The lambdas hold references and run in table order in the loop below. Ignoring 10000 of
    // shortFile's 5000 bytes runs it to its end, which is where the read in the next case starts.
    // A read on the write-only handle is a stream error instead, hence the different text.
    const struct {
        std::function<void()> fn;
        const char* pszError;
    } cases[] = {
        {[&] { nullFile.read(buf, 1); }, "CAutoFile::read: file handle is NULL"},
        {[&] { nullFile.write(buf, 1); }, "CAutoFile::write: file handle is NULL"},
        {[&] { nullFile.ignore(1); }, "CAutoFile::ignore: file handle is NULL"},
        {[&] { nullFile << n; }, "CAutoFile::operator<<: file handle is NULL"},
        {[&] { nullFile >> n; }, "CAutoFile::operator>>: file handle is NULL"},
        {[&] { shortFile.ignore(10000); }, "CAutoFile::ignore: end of file"},
        {[&] { shortFile.read(buf, 1); }, "CAutoFile::read: end of file"},
        {[&] { writeOnly.read(buf, 1); }, "CAutoFile::read: fread failed"},
        {[&] { readOnly.write(buf, 1); }, "CAutoFile::write: write failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf(c.fn), c.pszError);
}

TEST(StreamsTest, AutoFileRoundTrip)
{
    CAutoFile file(std::tmpfile(), SERIALIZE_DISK, PROTOCOL_VERSION);
    ASSERT_FALSE(file.IsNull());
    const std::vector<std::string> vWritten{"block", "undo"};
    file << vWritten << uint64_t(7);
    // One byte for the count, 1 + 5 for "block" and 1 + 4 for "undo" make 12.
    EXPECT_EQ(file.GetSerializeSize(vWritten), 12u);
    // C streams need a reposition between writing and reading; this one also returns to the start.
    std::rewind(file.Get());
    // Skips the count byte and the 6 bytes of "block", so the next read starts at the length of
    // "undo".
    file.ignore(7);
    std::string str;
    uint64_t n = 0;
    file >> str >> n;
    EXPECT_EQ(str, "undo");
    EXPECT_EQ(n, 7u);
    file.fclose();
    EXPECT_TRUE(file.IsNull());
}

// Reads n bytes and checks them against the file.
void ReadAndCheck(CBufferedFile& reader, const std::vector<unsigned char>& vchFile, size_t n)
{
    const uint64_t nPos = reader.GetPos();
    std::vector<unsigned char> vch(n);
    reader.read(reinterpret_cast<char*>(vch.data()), n);
    // The range nPos to nPos + n must lie inside vchFile. A failed ASSERT returns from this helper
    // only, so a looping caller has to check for it.
    ASSERT_TRUE(std::equal(vch.begin(), vch.end(), vchFile.begin() + nPos)) << "at " << nPos;
    ASSERT_EQ(reader.GetPos(), nPos + n);
}

// Reads a 1000-byte file through a 100-byte ring that keeps 40 bytes for rewinding, which leaves
// 60 as the largest single read.
class BufferedFileTest : public testing::Test
{
protected:
    // Declared before reader because members are initialised in this order and the reader's file
    // is written from it.
    const std::vector<unsigned char> vchFile = Counting(1000);
    CBufferedFile reader{OpenWith(vchFile, "rb"), 100, 40, SERIALIZE_DISK, PROTOCOL_VERSION};

    // The :: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    void ReadAndCheck(size_t n) { ::ReadAndCheck(reader, vchFile, n); }
};

TEST_F(BufferedFileTest, ReadSizeIsBoundedByRingAndLimit)
{
    char buf[100];
    EXPECT_EQ(FailureOf([&] { reader.read(buf, 61); }), "Read larger than buffer size");
    ReadAndCheck(60);
    // From 60, thirteen reads of 30 end at exactly 450, so a limit of 449 lies behind the position
    // and is refused.
    while (reader.GetPos() < 450)
        ReadAndCheck(30);
    EXPECT_FALSE(reader.SetLimit(449));
    EXPECT_TRUE(reader.SetLimit(500));
    EXPECT_EQ(FailureOf([&] { reader.read(buf, 51); }), "Read attempted past buffer limit");
    ReadAndCheck(50);
    EXPECT_EQ(FailureOf([&] { reader.read(buf, 1); }), "Read attempted past buffer limit");
    // Without an argument the limit is lifted, so the byte at 500 can be read.
    EXPECT_TRUE(reader.SetLimit());
    ReadAndCheck(1);
}

TEST_F(BufferedFileTest, RewindStaysInsideWindow)
{
    ReadAndCheck(60); // exactly 60 bytes taken from the file so far
    // With 60 bytes taken and 40 kept, the window runs from 20 to 60; 19 and 61 are the first
    // positions outside it.
    EXPECT_FALSE(reader.SetPos(19));
    EXPECT_EQ(reader.GetPos(), 20u) << "clamped to the source position minus the rewind size";
    ReadAndCheck(40);
    EXPECT_FALSE(reader.SetPos(61));
    EXPECT_EQ(reader.GetPos(), 60u) << "clamped to the source position";
    EXPECT_TRUE(reader.SetPos(25));
    // Reads from 25 to 85: 35 bytes still in the ring, then 25 that must come from the file.
    ReadAndCheck(60);
}

TEST_F(BufferedFileTest, FindByteStopsOnMatchAndEndIsReported)
{
    reader.FindByte(static_cast<char>(250));
    EXPECT_EQ(reader.GetPos(), 250u);
    // FindByte stops on the match without consuming it. This read steps past it, or the next
    // search would stop at 250 again.
    ReadAndCheck(1);
    reader.FindByte(static_cast<char>(250)); // the next one, a wrap of the counting bytes later
    EXPECT_EQ(reader.GetPos(), 506u);
    // Steps of 50 from 506 reach 956; the last read is cut to 44 so that it ends exactly at 1000.
    while (reader.GetPos() < 1000)
        ReadAndCheck(std::min<uint64_t>(50, 1000 - reader.GetPos()));
    EXPECT_FALSE(reader.eof()) << "the file has not yet reported its end";
    char c;
    EXPECT_EQ(FailureOf([&] { reader.read(&c, 1); }), "CBufferedFile::Fill: end of file");
    EXPECT_TRUE(reader.eof());
    EXPECT_EQ(FailureOf([&] { reader.FindByte(static_cast<char>(250)); }), "CBufferedFile::Fill: end of file");
}

// Random reads, moves and searches across many refills of an odd-sized ring always see the file's own bytes.
TEST(StreamsTest, BufferedFileRandomWalkSeesFileBytes)
{
    // The fixed seed makes every run take the same walk.
    std::mt19937 rng(7);
    std::vector<unsigned char> vchFile(5000);
    // Values below 64 recur often, which keeps searches short, and compare alike as signed or
    // unsigned char.
    for (unsigned char& c : vchFile)
        c = static_cast<unsigned char>(rng() % 64);
    CBufferedFile reader(OpenWith(vchFile, "rb"), 97, 31, SERIALIZE_DISK, PROTOCOL_VERSION);
    // A read takes at most 66 bytes, so stopping 100 before the end keeps every step inside the
    // file.
    while (reader.GetPos() < vchFile.size() - 100) {
        const uint64_t nPos = reader.GetPos();
        switch (rng() % 3) {
        case 0:
            // The ring allows 97 - 31 = 66 bytes a read, and the remainder gives 0 to 66, both
            // ends included.
            ReadAndCheck(reader, vchFile, rng() % 67);
            break;
        case 1: {
            // Aims up to 39 bytes back, not below 0, and up to 9 forward. Some targets fall
            // outside the window, so the check is that the result tells whether the position was
            // reached.
            const uint64_t nTarget = nPos - std::min<uint64_t>(nPos, rng() % 40) + rng() % 10;
            const bool fExact = reader.SetPos(nTarget);
            EXPECT_EQ(fExact, reader.GetPos() == nTarget);
            break;
        }
        case 2: {
            // The byte is taken from the next 20, so the search must succeed. An equal byte may
            // come earlier, so the expected position is looked up with std::find.
            const char ch = static_cast<char>(vchFile[nPos + rng() % 20]);
            reader.FindByte(ch);
            ASSERT_EQ(std::find(vchFile.begin() + nPos, vchFile.end(), ch) - vchFile.begin(), reader.GetPos());
            break;
        }
        }
        if (HasFatalFailure()) return;
    }
}

TEST(StreamsTest, BufferedFileReadFailures)
{
    CBufferedFile writeOnly(OpenWith({}, "wb"), 100, 40, SERIALIZE_DISK, PROTOCOL_VERSION);
    char c;
    EXPECT_EQ(FailureOf([&] { writeOnly.read(&c, 1); }), "CBufferedFile::Fill: fread failed");
    // The rewind size must be strictly smaller: 40 of 40 would leave no room to read into.
    EXPECT_EQ(FailureOf([] { CBufferedFile(std::tmpfile(), 40, 40, SERIALIZE_DISK, PROTOCOL_VERSION); }),
              "CBufferedFile: rewind size must be below the buffer size");
}

} // namespace
