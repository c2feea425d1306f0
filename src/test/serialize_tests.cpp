/*
 * Pins the byte forms that the serialization code writes and reads, mostly as hex strings. Small
 * helpers carry a value through a CDataStream: one side turns a value into hex and compares the
 * counted size with the bytes, the other parses hex and expects the stream to end up empty.
 * Malformed input is checked by the message of the exception it raises. The later tests cover
 * memory reserved for false lengths, containers, and a sample record whose single field list
 * serves writing, reading and size counting.
 */
#include "primitives/serialize.h"

#include "primitives/streams.h"
#include "test/exception_test_util.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Walks the stream without consuming it, so a test can still read the same bytes afterwards.
std::string ToHex(const CDataStream& ss)
{
    static const char digits[] = "0123456789abcdef";
    std::string str;
    for (char c : ss) {
        // A plain char may be negative, and shifting it unconverted would give a negative index.
        // Byte 0xfe gives 15 and 14, hence "fe".
        str += digits[static_cast<unsigned char>(c) >> 4];
        str += digits[static_cast<unsigned char>(c) & 15];
    }
    return str;
}

CDataStream FromHex(const std::string& strHex)
{
    std::vector<unsigned char> vch;
    // Comparing i + 1 avoids wrapping below zero on an empty string; a last digit without a
    // partner is dropped.
    for (size_t i = 0; i + 1 < strHex.size(); i += 2)
        vch.push_back(std::stoi(strHex.substr(i, 2), nullptr, 16));
    return CDataStream(vch, SERIALIZE_NETWORK, PROTOCOL_VERSION);
}

// Serializes a value and checks that the counted size matches the bytes.
template <typename T> std::string Written(const T& value)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << value;
    EXPECT_EQ(GetSerializeSize(value, SERIALIZE_NETWORK, PROTOCOL_VERSION), ss.size());
    return ToHex(ss);
}

template <typename T> T ReadBack(const std::string& strHex)
{
    CDataStream ss = FromHex(strHex);
    T value;
    ss >> value;
    // A non-fatal check, since the fatal gtest macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(ss.empty()) << strHex << " left bytes unread";
    return value;
}

std::string WrittenCompactSize(uint64_t n)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    WriteCompactSize(ss, n);
    EXPECT_EQ(GetSizeOfCompactSize(n), ss.size());
    return ToHex(ss);
}

// Takes a plain function pointer, so a lambda passed here must capture nothing. Exceptions of
// other types pass through to the test.
std::string ReadFailure(const std::string& strHex, void (*fnRead)(CDataStream&))
{
    CDataStream ss = FromHex(strHex);
    try {
        fnRead(ss);
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "no failure";
}

TEST(SerializeTest, FixedWidthFormsAreLittleEndian)
{
    EXPECT_EQ(Written(int16_t(-2)), "feff");
    EXPECT_EQ(Written(uint32_t(0x01020304)), "04030201");
    EXPECT_EQ(Written(int64_t(-1)), "ffffffffffffffff");
    EXPECT_EQ(Written(true), "01");
    EXPECT_EQ(Written('A'), "41");
    EXPECT_EQ(Written(1.0), "000000000000f03f");
    EXPECT_EQ(ReadBack<double>("000000000000f03f"), 1.0);
    EXPECT_EQ(ReadBack<int32_t>("feffffff"), -2);
    EXPECT_EQ(ReadBack<uint64_t>("0102030405060708"), 0x0807060504030201ULL);
}

TEST(SerializeTest, CompactSizeTakesShortestForm)
{
    // The values sit on the edges of the forms: 252 is the last to fit one byte, 253 needs the fd
    // marker and two bytes, and 0x10000 the fe marker and four.
    const struct {
        uint64_t n;
        const char* pszHex;
    } cases[] = {
        {0, "00"}, {252, "fc"}, {253, "fdfd00"}, {0xFFFF, "fdffff"}, {0x10000, "fe00000100"}, {MAX_SIZE, "fe00000002"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrittenCompactSize(c.n), c.pszHex);
        CDataStream ss = FromHex(c.pszHex);
        EXPECT_EQ(ReadCompactSize(ss), c.n) << c.pszHex;
    }
    // Checked for writing alone: the value is above MAX_SIZE, and the reader refuses these same
    // bytes in the next test.
    EXPECT_EQ(WrittenCompactSize(0x100000000ULL), "ff0000000001000000");
}

TEST(SerializeTest, CompactSizeRejectsLongFormsAndLargeValues)
{
    // The first three hold 252, 0xFFFF and 0xFFFFFFFF, each in a form one step longer than needed.
    // The fourth is 0x02000001, one above MAX_SIZE. The last promises two bytes after its marker
    // and has one.
    const struct {
        const char* pszHex;
        const char* pszError;
    } cases[] = {
        {"fdfc00", "non-canonical ReadCompactSize()"},
        {"feffff0000", "non-canonical ReadCompactSize()"},
        {"ffffffffff00000000", "non-canonical ReadCompactSize()"},
        {"fe01000002", "ReadCompactSize(): size too large"},
        {"ff0000000001000000", "ReadCompactSize(): size too large"},
        {"fdfd", "CDataStream::read(): end of data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadFailure(c.pszHex, [](CDataStream& ss) { ReadCompactSize(ss); }), c.pszError) << c.pszHex;
    }
}

TEST(SerializeTest, VarIntRoundTrips)
{
    // Seven bits go in each byte, highest group first, with the top bit set on all but the last
    // byte. One is subtracted at each carry, so no value has two forms. For 300 the low group is
    // 44 (2c) and the rest is 2 - 1 = 1, written 81. The same rule makes 16511 the last two-byte
    // value and 16512 the first of three.
    const struct {
        uint64_t n;
        const char* pszHex;
    } cases[] = {
        {0, "00"},
        {127, "7f"},
        {128, "8000"},
        {255, "807f"},
        {256, "8100"},
        {16383, "fe7f"},
        {16384, "ff00"},
        {16511, "ff7f"},
        {16512, "808000"},
        {65535, "82fe7f"},
        {0xFFFFFFFF, "8efefefe7f"},
        {std::numeric_limits<uint64_t>::max(), "80fefefefefefefefe7f"},
    };
    for (const auto& c : cases) {
        CDataStream ss(SERIALIZE_DISK, PROTOCOL_VERSION);
        WriteVarInt(ss, c.n);
        // The bytes and the size must be checked before the read below, which empties the stream.
        EXPECT_EQ(ToHex(ss), c.pszHex);
        EXPECT_EQ(GetSizeOfVarInt(c.n), ss.size());
        EXPECT_EQ(ReadVarInt<uint64_t>(ss), c.n) << c.pszHex;
    }
}

TEST(SerializeTest, VarIntEdgesOfNarrowAndSignedTypes)
{
    CDataStream ss(SERIALIZE_DISK, PROTOCOL_VERSION);
    WriteVarInt(ss, uint32_t(0xFFFFFFFF));
    EXPECT_EQ(ToHex(ss), "8efefefe7f");
    EXPECT_EQ(ReadVarInt<uint32_t>(ss), 0xFFFFFFFFu);

    // Negative values keep their value through their unsigned form.
    for (int32_t n : {-1, std::numeric_limits<int32_t>::min()}) {
        WriteVarInt(ss, n);
        EXPECT_EQ(ReadVarInt<int32_t>(ss), n);
    }

    // Digits beyond the width are shifted out: 2^64 - 1 read as 32 bits keeps its low 32 bits.
    ss = FromHex("80fefefefefefefefe7f");
    EXPECT_EQ(ReadVarInt<uint32_t>(ss), 0xFFFFFFFFu);
}

// A length claim far beyond the data present may reserve no more than one step.
template <typename V> void ExpectBoundedReservation(size_t nMaxCapacity)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // The claim is below MAX_SIZE (33554432), so the length itself is accepted and the failure has
    // to come from the missing data. Only ten bytes follow.
    WriteCompactSize(ss, 30000000);
    ss << uint64_t(0) << uint16_t(0);
    V v;
    EXPECT_EQ(ThrownMessage<std::ios_base::failure>([&] { ss >> v; }), "CDataStream::read(): end of data");
    // The vector is captured by reference, so what it reserved can still be seen after the throw.
    EXPECT_LE(v.capacity(), nMaxCapacity);
}

TEST(SerializeTest, FalseLengthReservesAtMostOneStep)
{
    ExpectBoundedReservation<std::vector<unsigned char>>(5000000);
    ExpectBoundedReservation<prevector<28, unsigned char>>(5000000);
    // Capacity counts elements, so the 5000000-byte step becomes 1250000 words.
    ExpectBoundedReservation<std::vector<uint32_t>>(5000000 / sizeof(uint32_t));
}

TEST(SerializeTest, LongVectorsReadAcrossSteps)
{
    // With steps of 5000000 bytes this takes three, the last one partial. The 1300000 words below
    // make 5200000 bytes, just over one step.
    std::vector<unsigned char> vBytes(12000000);
    // The pattern repeats every 256 bytes, which does not divide the step: byte 5000000 is 192
    // where byte 0 is 0, so a step stored in the wrong place shows.
    for (size_t i = 0; i < vBytes.size(); i++)
        vBytes[i] = static_cast<unsigned char>(i * 7);
    std::vector<uint32_t> vWords(1300000);
    for (size_t i = 0; i < vWords.size(); i++)
        vWords[i] = static_cast<uint32_t>(i);

    CDataStream ss(SERIALIZE_DISK, PROTOCOL_VERSION);
    ss << vBytes << vWords;
    std::vector<unsigned char> vBytesRead;
    // Starts with contents, which the read must replace rather than extend.
    std::vector<uint32_t> vWordsRead{1, 2};
    ss >> vBytesRead >> vWordsRead;
    EXPECT_TRUE(vBytesRead == vBytes);
    EXPECT_TRUE(vWordsRead == vWords);
}

TEST(SerializeTest, ContainerForms)
{
    EXPECT_EQ(Written(std::string("abc")), "03616263");
    EXPECT_EQ(Written(std::vector<unsigned char>{1, 2}), "020102");
    const std::vector<unsigned char> vch{9, 8, 7};
    EXPECT_EQ(Written(prevector<28, unsigned char>(vch.begin(), vch.end())), "03090807");
    // The count is of elements, not bytes: 2, then two little-endian pairs.
    EXPECT_EQ(Written(std::vector<uint16_t>{1, 0x0203}), "0201000302");
    EXPECT_EQ(Written(std::make_pair('k', std::string("v"))), "6b0176");
    // Entries go out in key order, whatever order they were given in.
    EXPECT_EQ(Written(std::map<std::string, uint8_t>{{"b", 2}, {"a", 1}}), "020161010162"
                                                                           "02");
    EXPECT_EQ(Written(std::set<uint8_t>{5, 3}), "020305");
    // A shared pointer writes just what it points to, with no count or marker.
    EXPECT_EQ(Written(std::make_shared<const uint32_t>(7)), "07000000");
    EXPECT_EQ(Written(std::vector<std::vector<uint8_t>>{{}, {4}}), "02000104");

    EXPECT_EQ(ReadBack<std::string>("03616263"), "abc");
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((ReadBack<std::vector<std::vector<uint8_t>>>("02000104")), (std::vector<std::vector<uint8_t>>{{}, {4}}));
    EXPECT_EQ(*ReadBack<std::shared_ptr<const uint32_t>>("07000000"), 7u);
    EXPECT_EQ(ReadBack<std::set<uint8_t>>("020305"), (std::set<uint8_t>{3, 5}));
}

TEST(SerializeTest, MapKeepsFirstValueOfRepeatedKey)
{
    // The count says two and both pairs have key 7. ReadBack expects no bytes left, so the second
    // pair must be read even though its value is dropped.
    const auto m = ReadBack<std::map<uint8_t, uint8_t>>("02"
                                                        "0701"
                                                        "0702");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.at(7), 1);
}

TEST(SerializeTest, LimitedStringAcceptsItsLimit)
{
    const std::string strTwelve(12, 'x');
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // Addition binds tighter than the shift, so this writes two strings, of 12 and 13 bytes.
    ss << strTwelve << strTwelve + "y";
    std::string str;
    ss >> LIMITED_STRING(str, 12);
    EXPECT_EQ(str, strTwelve);
    EXPECT_EQ(ThrownMessage<std::ios_base::failure>([&] { ss >> LIMITED_STRING(str, 12); }),
              "String length limit exceeded")
        << "a 13-byte string passed a limit of 12";
}

// A record whose later fields depend on an earlier one, as the field list reads them.
struct CSampleRecord {
    int32_t nVersion = 1;
    uint32_t nHeight = 0;
    std::string strName;
    unsigned char magic[2] = {0, 0};

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nSerVersion)
    {
        // The version has to come first: when reading, the condition below tests the value just
        // taken from the stream, not the default of 1.
        READWRITE(nVersion, VARINT(nHeight));
        if (nVersion >= 2) READWRITE(LIMITED_STRING(strName, 8));
        // The magic is two raw bytes without a count. This tests the stream's type, while the line
        // above tests the record's own version.
        if (!(nType & SERIALIZE_HASH)) READWRITE(FLATDATA(magic));
    }
};

TEST(SerializeTest, RecordFieldListServesAllDirections)
{
    CSampleRecord rec;
    rec.nHeight = 300;
    rec.strName = "ab";
    rec.magic[0] = 0xf9;
    rec.magic[1] = 0xbe;
    // At version 1 the name is set but not written: four bytes of version, 300 as 812c, then the
    // magic.
    EXPECT_EQ(Written(rec), "01000000"
                            "812c"
                            "f9be");
    rec.nVersion = 2;
    const std::string strHex = Written(rec);
    EXPECT_EQ(strHex, "02000000"
                      "812c"
                      "026162"
                      "f9be");
    // Version 4, height 2, name 1 + 2, making 9; the network form has 11. The 0 is the stream's
    // version and leaves the record's own at 2.
    EXPECT_EQ(GetSerializeSize(rec, SERIALIZE_HASH, 0), 9u) << "the hash form leaves out the magic";

    const CSampleRecord recRead = ReadBack<CSampleRecord>(strHex);
    EXPECT_EQ(recRead.nVersion, 2);
    EXPECT_EQ(recRead.nHeight, 300u);
    EXPECT_EQ(recRead.strName, "ab");
    EXPECT_EQ(recRead.magic[1], 0xbe);
}

} // namespace
