/*
 * Pins the byte forms and the checks of the network protocol types: message headers, the table of
 * message names, inventory entries and address records. Objects are serialized to hex and compared
 * with literal bytes, and many are read back through a CDataStream. Malformed or truncated input
 * has to be rejected or throw, and a list count that promises more than the data holds must not
 * cause a large allocation.
 */
#include "net/protocol.h"

#include "test/log_capture.h"
#include "test/net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ios>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const CMessageHeader::MessageStartChars MAGIC = {0xfa, 0xbf, 0xb5, 0xda};

// Writes raw bytes over the command field after construction, so a case can hold what an ordinary
// C string cannot, such as a letter after a NUL. The copy is bounded by the field size.
CMessageHeader HeaderWithCommand(const std::vector<unsigned char>& vCommand, uint32_t nSize)
{
    CMessageHeader hdr(MAGIC, "", nSize);
    memcpy(hdr.pchCommandName, vCommand.data(), std::min<size_t>(vCommand.size(), CMessageHeader::COMMAND_SIZE));
    return hdr;
}

// Pads with NULs to the full field size, so the callers can overwrite single bytes by index
// without going out of range.
std::vector<unsigned char> Command(const std::string& str)
{
    std::vector<unsigned char> v(str.begin(), str.end());
    v.resize(CMessageHeader::COMMAND_SIZE, 0);
    return v;
}

} // namespace

using ProtocolLogTest = ConsoleLogFixture;

TEST_F(ProtocolLogTest, HeaderValidity)
{
    // Gives the bytes v e r s NUL x: text that resumes after the padding has begun.
    std::vector<unsigned char> vGap = Command("vers");
    vGap[4] = 0;
    vGap[5] = 'x';
    std::vector<unsigned char> vDel = Command("ab"), vHigh = Command("ab"), vControl = Command("ab");
    // The bad bytes sit just outside printable ASCII, which runs from 0x20 to 0x7E: 0x7F just
    // above, 0x1F just below, and 0xC3 in the upper half, where a signed char is negative.
    vDel[1] = 0x7F;
    vHigh[1] = 0xC3;
    vControl[1] = 0x1F;
    const struct {
        const char* pszName;
        std::vector<unsigned char> vCommand;
        uint32_t nSize;
        bool fValid;
    } cases[] = {
        {"version padded with NULs, largest size", Command("version"), MAX_SIZE, true},
        {"one byte over the largest size", Command("version"), MAX_SIZE + 1, false},
        {"12 letters without NUL", Command("abcdefghijkl"), 0, true},
        {"all NUL", Command(""), 0, true},
        {"a letter after a NUL", vGap, 0, false},
        {"0x7F", vDel, 0, false},
        {"0xC3", vHigh, 0, false},
        {"a control character", vControl, 0, false},
    };
    for (const auto& c : cases) {
        // Output is captured per case, so the size message must appear for an oversized header and
        // must be absent when only the command is bad.
        testing::internal::CaptureStdout();
        EXPECT_EQ(HeaderWithCommand(c.vCommand, c.nSize).IsValid(MAGIC), c.fValid) << c.pszName;
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_EQ(strLog.find("nMessageSize > MAX_SIZE") != std::string::npos, c.nSize > MAX_SIZE) << c.pszName;
    }

    // Differs from MAGIC in the last byte only, so all four bytes have to be compared.
    const CMessageHeader::MessageStartChars other = {0xfa, 0xbf, 0xb5, 0xdb};
    EXPECT_FALSE(CMessageHeader(MAGIC, "ping", 8).IsValid(other));
}

TEST(ProtocolTest, HeaderForm)
{
    CMessageHeader hdr(MAGIC, "ping", 8);
    // Integers go out low byte first, so this value appears as 01020304 and the size 8 as
    // 08000000.
    hdr.nChecksum = 0x04030201;
    EXPECT_EQ(SerializedHex(hdr), "fabfb5da"
                                  "70696e670000000000000000"
                                  "08000000"
                                  "01020304");
    // 4 bytes of magic, 12 of command, 4 of size and 4 of checksum make 24; the checksum therefore
    // starts at 4 + 12 + 4 = 20.
    EXPECT_EQ(GetSerializeSize(hdr, SERIALIZE_NETWORK, PROTOCOL_VERSION), size_t(CMessageHeader::HEADER_SIZE));
    EXPECT_EQ(CMessageHeader::CHECKSUM_OFFSET, 20);

    // A longer command is cut to 12 characters, without a terminating NUL.
    const CMessageHeader longer(MAGIC, "abcdefghijklmnop", 0);
    EXPECT_EQ(longer.GetCommand(), "abcdefghijkl");
    EXPECT_EQ(CMessageHeader(MAGIC, "verack", 0).GetCommand(), "verack");

    // A header still being received.
    const CMessageHeader receiving(MAGIC);
    // Until the real size arrives the field holds the largest 32-bit value, which is above
    // MAX_SIZE.
    EXPECT_EQ(receiving.nMessageSize, 0xFFFFFFFFu);
    EXPECT_EQ(receiving.GetCommand(), "");

    // These 20 bytes end right before the checksum, so reading must throw rather than return a
    // partly filled header.
    CDataStream ss(ParseHex("fabfb5da70696e67000000000000000008000000"), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    CMessageHeader read(MAGIC);
    EXPECT_THROW(ss >> read, std::ios_base::failure);
}

TEST(ProtocolTest, MessageTypeTable)
{
    const std::vector<std::string> vExpected = {
        "version",    "verack",    "addr",       "inv",         "getdata",     "merkleblock", "getblocks",
        "getheaders", "tx",        "headers",    "block",       "getaddr",     "mempool",     "ping",
        "pong",       "notfound",  "filterload", "filteradd",   "filterclear", "reject",      "sendheaders",
        "feefilter",  "sendcmpct", "cmpctblock", "getblocktxn", "blocktxn"};
    // Vector equality also pins the order of the table, so a new message type has to be added at
    // the same position in both lists.
    EXPECT_EQ(getAllNetMessageTypes(), vExpected);
    for (const std::string& str : vExpected)
        EXPECT_LE(str.size(), size_t(CMessageHeader::COMMAND_SIZE)) << str;
    EXPECT_STREQ(NET_MESSAGE_COMMAND_OTHER, "*other*");
}

TEST(ProtocolTest, InventoryEntries)
{
    const uint256 hash = uint256S("00000000000000000000000000000000000000000000000000000000000000ab");
    // The two highest bits are ignored when naming a type: 0xC0000003 leaves 3, a merkleblock,
    // while 0x40000005 leaves 5, which has no name.
    const struct {
        int nType;
        const char* pszCommand; // null: unknown
    } cases[] = {
        {1, "tx"},
        {2, "block"},
        {3, "merkleblock"},
        {4, "cmpctblock"},
        {0x40000001, "tx"},
        {int(0x80000002), "block"},
        {int(0xC0000003), "merkleblock"},
        {0, nullptr},
        {5, nullptr},
        {0x40000005, nullptr},
    };
    for (const auto& c : cases) {
        const CInv inv(c.nType, hash);
        if (c.pszCommand) {
            EXPECT_EQ(inv.GetCommand(), c.pszCommand) << c.nType;
            EXPECT_EQ(inv.ToString(), std::string(c.pszCommand) + " " + hash.ToString());
        } else {
            // A try block is used so that the text can be checked as well; ADD_FAILURE is reached
            // only if nothing was thrown. The message shows the whole type, high bits included, as
            // signed decimal: 0x40000005 gives 1073741829.
            try {
                inv.GetCommand();
                ADD_FAILURE() << c.nType << " named";
            } catch (const std::out_of_range& e) {
                EXPECT_EQ(std::string(e.what()), strprintf("CInv::GetCommand(): type=%d unknown type", c.nType));
            }
            // Log lines name any entry a peer sends without throwing.
            EXPECT_EQ(inv.ToString(), strprintf("unknown type=%d %s", c.nType, hash.ToString()));
        }
    }

    // The type takes 4 bytes, low byte first. Hash text shows the stored bytes in reverse, so the
    // final ab of the text is written first, followed by 31 zero bytes.
    EXPECT_EQ(SerializedHex(CInv(2, hash)), "02000000"
                                            "ab" +
                                                std::string(62, '0'));
    EXPECT_EQ(CInv().nInvType, 0);
    EXPECT_TRUE(CInv().hashItem.IsNull());

    // Ordered by type, then by the hash bytes from the first stored one.
    const uint256 low = uint256S("ff00000000000000000000000000000000000000000000000000000000000001");
    const uint256 high = uint256S("0000000000000000000000000000000000000000000000000000000000000002");
    EXPECT_LT(CInv(1, high), CInv(2, low));
    // As text low looks larger, but its first stored byte is 01 against 02, and that byte decides.
    // The line above shows that the type outranks the hash.
    EXPECT_LT(CInv(1, low), CInv(1, high));
    EXPECT_FALSE(CInv(1, high) < CInv(1, low));
}

TEST(ProtocolTest, AddressRecordForms)
{
    // Port 258 is 0x0102 and is written high byte first, unlike the other integers here. The
    // address takes 16 bytes in IPv4-mapped form, with ffff before 01020304.
    CAddress addr(ParseService("1.2.3.4:258"), NODE_NETWORK);
    addr.nLastSeenTime = 0x11223344;
    const std::string strService = "00000000000000000000ffff010203040102";
    const std::string strBits = "0100000000000000";
    // The stream type and version select the form: network streams carry the time only from
    // ADDR_TIME_VERSION on, hashing leaves it out, and disk puts the version in front. 130200 is
    // 0x0001fc98, hence 98fc0100.
    const struct {
        const char* pszName;
        int nType;
        int nVersion;
        std::string strHex;
    } cases[] = {
        {"version message", SERIALIZE_NETWORK, INITIAL_STREAM_VERSION, strBits + strService},
        {"just below the time", SERIALIZE_NETWORK, ADDR_TIME_VERSION - 1, strBits + strService},
        {"addr message", SERIALIZE_NETWORK, ADDR_TIME_VERSION, "44332211" + strBits + strService},
        {"addr message, later version", SERIALIZE_NETWORK, PROTOCOL_VERSION, "44332211" + strBits + strService},
        {"hashing", SERIALIZE_HASH, PROTOCOL_VERSION, strBits + strService},
        {"disk", SERIALIZE_DISK, 130200,
         "98fc0100"
         "44332211" +
             strBits + strService},
    };
    // In the order of the cases above. Services, address and port take 8 + 16 + 2 = 26 bytes; the
    // time adds 4, and the disk version 4 more.
    const size_t sizes[] = {26, 26, 30, 30, 26, 34};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(SerializedHex(addr, c.nType, c.nVersion), c.strHex) << c.pszName;
        EXPECT_EQ(c.strHex.size() / 2, sizes[i]) << c.pszName;

        // Reading resets the two extra fields first, so a form without a time leaves the default.
        CDataStream ss(ParseHex(c.strHex), c.nType, c.nVersion);
        CAddress read;
        // Values that are neither the defaults nor the written ones, so a field that reading
        // failed to reset or fill would show.
        read.nLastSeenTime = 7;
        read.nServiceBits = NODE_BLOOM;
        ss >> read;
        EXPECT_TRUE(ss.empty()) << c.pszName;
        EXPECT_EQ(static_cast<const CService&>(read), static_cast<const CService&>(addr)) << c.pszName;
        EXPECT_EQ(read.nServiceBits, NODE_NETWORK) << c.pszName;
        // 52 hex digits are the 26-byte form without a time, where the default must replace the 7
        // set above.
        EXPECT_EQ(read.nLastSeenTime, c.strHex.size() == 52 ? CAddress::TIME_INIT : 0x11223344u) << c.pszName;
    }

    const CAddress fresh;
    EXPECT_EQ(fresh.nServiceBits, NODE_NONE);
    EXPECT_EQ(fresh.nLastSeenTime, 100000000u);
    EXPECT_EQ(fresh.GetPort(), 0);
    // Unknown service bits are carried unchanged.
    const CAddress odd(ParseService("1.2.3.4:1"), static_cast<ServiceFlags>(0x8000000000000005ULL));
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << odd;
    CAddress read;
    ss >> read;
    EXPECT_EQ(read.nServiceBits, static_cast<ServiceFlags>(0x8000000000000005ULL));
}

TEST(ProtocolTest, ListsReadInBatches)
{
    // A count of three with data for two: the two are read, then the end of the data stops it.
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    WriteCompactSize(ss, 3);
    ss << CAddress(ParseService("1.2.3.4:1"), NODE_NETWORK) << CAddress(ParseService("1.2.3.5:2"), NODE_NETWORK);
    std::vector<CAddress> vAddr;
    EXPECT_THROW(ss >> vAddr, std::ios_base::failure);
    // The vector may already have been enlarged for entries that never arrived, so only a lower
    // bound holds; it also guards the index below.
    ASSERT_GE(vAddr.size(), 2u);
    EXPECT_EQ(vAddr[1].ToString(), "1.2.3.5:2");

    // A count alone never reserves more than one batch: 5,000,000 bytes of entries, 138,888 inventory
    // entries or 125,000 addresses.
    EXPECT_EQ(MAX_VECTOR_ALLOCATE / sizeof(CInv), 138888u);
    EXPECT_EQ(MAX_VECTOR_ALLOCATE / sizeof(CAddress), 125000u);
    CDataStream huge(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // The count itself is within the limit, but just one entry follows, so reading fails at the
    // end of the data. The capacity afterwards shows how much was reserved on the strength of the
    // count.
    WriteCompactSize(huge, MAX_SIZE);
    huge << CInv(1, uint256());
    std::vector<CInv> vInv;
    EXPECT_THROW(huge >> vInv, std::ios_base::failure);
    EXPECT_LE(vInv.capacity(), 138888u);

    CDataStream tooMany(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    WriteCompactSize(tooMany, uint64_t(MAX_SIZE) + 1);
    EXPECT_THROW(tooMany >> vInv, std::ios_base::failure);
}
