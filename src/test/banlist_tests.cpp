#include "net/banlist.h"

#include "consensus/chainparams.h"
#include "log_capture.h"
#include "net/addrdb.h"
#include "net/addrman.h"
#include "net/net.h"
#include "net/netstart.h"
#include "net/node.h"
#include "primitives/hash.h"
#include "test/file_test_util.h"
#include "test/net_test_util.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;

namespace {

const int64_t T0 = 1700000000;
const int64_t MAX_TIME = std::numeric_limits<int64_t>::max();

CSubNet SubNet(const std::string& str)
{
    CSubNet subnet;
    EXPECT_TRUE(LookupSubNet(str.c_str(), subnet)) << str;
    return subnet;
}

// A fresh data directory with an empty ban list, mock time T0, the "net" log category on and the log on standard
// output; the ban-list signal is counted.
class BanListTest : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        ForceSetArg("-datadir", m_pathRoot.string());
        ForceSetArg("-debug", "net");
        fDebug = true;
        SelectParams("regtest");
        ClearDatadirCache();
        m_pathBanlist = GetDataDir() / "banlist.dat";
        SetMockTime(T0);
        ResetBans();
        m_conn = uiInterface.BannedListChanged.connect([this] { m_nSignals++; });
    }
    void TearDown() override
    {
        m_conn.disconnect();
        ResetBans();
        SetMockTime(0);
        fDebug = false;
        ForceSetArg("-bantime", "86400");
        ClearDatadirCache();
        ConsoleLogFixture::TearDown();
    }
    static void ResetBans()
    {
        CNode::SetBanned(banmap());
        CNode::SetBannedSetDirty(false);
    }
    // Runs f with the log captured, in a thread of its own, which reads the log categories afresh.
    template <typename F> std::string Logged(F f)
    {
        testing::internal::CaptureStdout();
        boost::thread(f).join();
        return testing::internal::GetCapturedStdout();
    }
    banmap Banned()
    {
        banmap banMap;
        CNode::GetBanned(banMap);
        return banMap;
    }
    banmap FileBans()
    {
        banmap banMap;
        EXPECT_TRUE(CBanDB(m_pathBanlist).Read(banMap));
        return banMap;
    }

    const CTestScratchDir m_dir{"corvane-banlist"};
    const fs::path m_pathRoot = m_dir.path;
    fs::path m_pathBanlist;
    int m_nSignals = 0;
    boost::signals2::scoped_connection m_conn;
};

} // namespace

TEST_F(BanListTest, BanEndTimes)
{
    const struct {
        const char* pszName;
        const char* pszBanTimeOption; // null: the default
        int64_t nNow, nBanTime;
        bool fSinceEpoch;
        int64_t nEnd;
    } cases[] = {
        {"relative", nullptr, T0, 100, false, T0 + 100},
        {"absolute", nullptr, T0, 5000, true, 5000},
        {"zero means the option from now", nullptr, T0, 0, false, T0 + 86400},
        {"zero means the option from now, also since the epoch", nullptr, T0, 0, true, T0 + 86400},
        {"negative means the option", nullptr, T0, -7, false, T0 + 86400},
        {"the option", "100", T0, 0, false, T0 + 100},
        {"a negative option means the default", "-5", T0, 0, false, T0 + 86400},
        {"a zero option means the default", "0", T0, 0, false, T0 + 86400},
        {"saturates at the end of the clock", nullptr, T0, MAX_TIME, false, MAX_TIME},
        {"one second past the end", nullptr, T0, MAX_TIME - T0 + 1, false, MAX_TIME},
        {"exactly the end", nullptr, T0, MAX_TIME - T0, false, MAX_TIME},
        {"an option past the end", "9223372036854775807", T0, 0, false, MAX_TIME},
    };
    for (const auto& test : cases) {
        ForceSetArg("-bantime", test.pszBanTimeOption ? test.pszBanTimeOption : "86400");
        EXPECT_EQ(BanEndTime(test.nNow, test.nBanTime, test.fSinceEpoch), test.nEnd) << test.pszName;
    }
}

TEST_F(BanListTest, AVeryLongBanStillBans)
{
    const CNetAddr addr = ParseAddr("1.2.3.4");
    CNode::Ban(addr, BAN_NODE_MISBEHAVING, MAX_TIME);
    EXPECT_TRUE(CNode::IsBanned(addr));
    EXPECT_EQ(Banned().begin()->second.nBannedUntil, MAX_TIME);
}

TEST_F(BanListTest, BansOnlyGrowLonger)
{
    const CSubNet subnet = SubNet("1.2.3.0/24");
    std::string strLog = Logged([&] { CNode::Ban(subnet, BAN_MANUALLY_ADDED, 1000); });
    EXPECT_EQ(m_nSignals, 1);
    EXPECT_NE(strLog.find("Flushed 1 banned node ips/subnets to banlist.dat"), std::string::npos) << strLog;
    EXPECT_EQ(Banned()[subnet].nBannedUntil, T0 + 1000);

    // A shorter ban changes nothing: no signal, no disconnection, no write.
    CNode* pnode = new CNode(INVALID_SOCKET, CAddress(ParseService("1.2.3.9:1000"), NODE_NONE), "", true);
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    strLog = Logged([&] { CNode::Ban(subnet, BAN_MANUALLY_ADDED, 500); });
    EXPECT_EQ(m_nSignals, 1);
    EXPECT_EQ(strLog, "");
    EXPECT_FALSE(pnode->fDisconnectRequested);
    EXPECT_EQ(Banned()[subnet].nBannedUntil, T0 + 1000);

    // A longer one replaces it and disconnects the peers inside.
    CNode::Ban(subnet, BAN_MANUALLY_ADDED, 2000);
    EXPECT_EQ(m_nSignals, 2);
    EXPECT_TRUE(pnode->fDisconnectRequested);
    EXPECT_EQ(FileBans()[subnet].nBannedUntil, T0 + 2000);
    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    delete pnode;
}

TEST_F(BanListTest, MatchingAndExpiry)
{
    CNode::Ban(SubNet("1.2.3.0/24"), BAN_NODE_MISBEHAVING, 100);
    CNode::Ban(ParseAddr("5.6.7.8"), BAN_NODE_MISBEHAVING, T0 - 1, true);
    const struct {
        const char* pszAddr;
        bool fBanned;
    } addrs[] = {{"1.2.3.4", true}, {"1.2.3.255", true}, {"1.2.4.1", false}, {"5.6.7.8", false}, {"8.8.8.8", false}};
    for (const auto& test : addrs)
        EXPECT_EQ(CNode::IsBanned(ParseAddr(test.pszAddr)), test.fBanned) << test.pszAddr;
    // A subnet counts as banned only by its own entry.
    EXPECT_TRUE(CNode::IsBanned(SubNet("1.2.3.0/24")));
    EXPECT_FALSE(CNode::IsBanned(SubNet("1.2.0.0/16")));
    EXPECT_FALSE(CNode::IsBanned(SubNet("1.2.3.4/32")));

    // The past ban is stored until a sweep; a ban ending right now bans no more but stays one sweep longer.
    EXPECT_EQ(Banned().size(), 2u);
    SetMockTime(T0 + 100);
    EXPECT_FALSE(CNode::IsBanned(ParseAddr("1.2.3.4")));
    const std::string strLog = Logged([] { CNode::SweepBanned(); });
    EXPECT_EQ(strLog, "SweepBanned: Removed banned node ip/subnet from banlist.dat: 5.6.7.8/32\n");
    EXPECT_EQ(Banned().size(), 1u);
    SetMockTime(T0 + 101);
    CNode::SweepBanned();
    EXPECT_TRUE(Banned().empty());
}

TEST_F(BanListTest, WhatIsWrittenWhen)
{
    // A misbehaviour ban waits for the next dump.
    CNode::Ban(ParseAddr("1.2.3.4"), BAN_NODE_MISBEHAVING);
    EXPECT_FALSE(fs::exists(m_pathBanlist));
    EXPECT_TRUE(CNode::BannedSetIsDirty());
    DumpBanlist();
    EXPECT_EQ(FileBans().size(), 1u);
    EXPECT_FALSE(CNode::BannedSetIsDirty());

    // Removing what is not there changes nothing.
    fs::remove(m_pathBanlist);
    const int nSignals = m_nSignals;
    EXPECT_FALSE(CNode::Unban(ParseAddr("9.9.9.9")));
    EXPECT_EQ(m_nSignals, nSignals);
    EXPECT_FALSE(fs::exists(m_pathBanlist));

    // Removing what is there writes at once.
    EXPECT_TRUE(CNode::Unban(ParseAddr("1.2.3.4")));
    EXPECT_EQ(m_nSignals, nSignals + 1);
    EXPECT_TRUE(FileBans().empty());

    // Clearing writes an empty list: the message start, a zero count and the checksum.
    CNode::Ban(ParseAddr("1.2.3.4"), BAN_MANUALLY_ADDED);
    ASSERT_EQ(FileBans().size(), 1u);
    CNode::ClearBanned();
    EXPECT_EQ(ReadFileBytes(m_pathBanlist).size(), 37u);
    EXPECT_TRUE(FileBans().empty());
}

// A dump that fails keeps the list marked changed and says so; "Flushed" is logged only for a write that worked.
TEST_F(BanListTest, FailedWritesAreReportedAndRetried)
{
    fs::create_directory(m_pathBanlist); // a rename over a directory fails
    CNode::Ban(ParseAddr("1.2.3.4"), BAN_NODE_MISBEHAVING);
    std::string strLog = Logged([] { DumpBanlist(); });
    EXPECT_EQ(strLog.find("Flushed"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("ERROR: Write: Rename-into-place failed"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("Failed to write 1 banned node ips/subnets to banlist.dat"), std::string::npos) << strLog;
    EXPECT_TRUE(CNode::BannedSetIsDirty());

    fs::remove(m_pathBanlist);
    strLog = Logged([] { DumpBanlist(); });
    EXPECT_NE(strLog.find("Flushed 1 banned node ips/subnets to banlist.dat"), std::string::npos) << strLog;
    EXPECT_EQ(FileBans().size(), 1u);

    // The peers file alike.
    fs::create_directory(GetDataDir() / "peers.dat");
    strLog = Logged([] { DumpAddresses(); });
    EXPECT_EQ(strLog.find("Flushed"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("Failed to write 0 addresses to peers.dat"), std::string::npos) << strLog;
    fs::remove(GetDataDir() / "peers.dat");
    strLog = Logged([] { DumpAddresses(); });
    EXPECT_NE(strLog.find("Flushed 0 addresses to peers.dat"), std::string::npos) << strLog;
}

namespace {
// The first writer that reaches the rename waits there until the other ban has been made and dumped (or half a
// second has passed, when the dumps take turns).
std::atomic<int> g_nHookCalls{0};
std::atomic<bool> g_fSecondDone{false};
void HoldFirstWriter(const fs::path&)
{
    if (g_nHookCalls++ != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!g_fSecondDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
} // namespace

TEST_F(BanListTest, ADumpNeverOvertakesALaterOne)
{
    CNode::Ban(ParseAddr("1.1.1.1"), BAN_NODE_MISBEHAVING);
    g_nHookCalls = 0;
    g_fSecondDone = false;
    SetEnvelopeWriteHookForTests(HoldFirstWriter);

    // The periodic dump copies the list with one ban and is held before its rename ...
    boost::thread periodic([] { DumpBanlist(); });
    while (g_nHookCalls == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // ... while a manual ban is made and dumped.
    boost::thread manual([] {
        CNode::Ban(ParseAddr("2.2.2.2"), BAN_MANUALLY_ADDED);
        g_fSecondDone = true;
    });
    periodic.join();
    manual.join();
    SetEnvelopeWriteHookForTests(nullptr);

    const banmap fileBans = FileBans();
    EXPECT_EQ(fileBans.size(), 2u) << "the manual ban must reach the file";
    EXPECT_TRUE(fileBans.count(CSubNet(ParseAddr("2.2.2.2"))));
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(GetDataDir()), fs::directory_iterator()), 1);
}

TEST_F(BanListTest, TemporaryNamesInUseAreNeverWrittenThrough)
{
    // Every temporary name but one is taken by a link to a file that must stay untouched.
    const fs::path pathVictim = m_pathRoot / "victim";
    std::ofstream(pathVictim.string()) << "keep";
    for (int n = 0; n < 0x10000; n++) {
        if (n == 0x1234) continue;
        fs::create_symlink(pathVictim, fs::path(m_pathBanlist.string() + strprintf(".%04x", n)));
    }
    CNode::Ban(ParseAddr("1.2.3.4"), BAN_NODE_MISBEHAVING);
    DumpBanlist();
    EXPECT_EQ(ReadFileBytes(pathVictim), std::vector<unsigned char>({'k', 'e', 'e', 'p'}));
}

TEST_F(BanListTest, FileForm)
{
    // 253 entries take a three-byte count.
    banmap banMap;
    for (int n = 0; n < 253; n++) {
        CBanEntry entry(T0, BAN_MANUALLY_ADDED);
        entry.nBannedUntil = T0 + n;
        banMap[CSubNet(ParseAddr(strprintf("9.9.%d.%d", n / 256, n % 256 + 1)))] = entry;
    }
    ASSERT_TRUE(CBanDB(m_pathBanlist).Write(banMap));
    std::vector<unsigned char> vch = ReadFileBytes(m_pathBanlist);
    ASSERT_EQ(vch.size(), 4 + 3 + 253 * 54 + 32u);
    EXPECT_EQ(HexStr(vch.begin(), vch.begin() + 7), "70352206fdfd00");
    EXPECT_EQ(FileBans().size(), 253u);

    // A record of a subnet with its valid flag cleared, and a repeat of a subnet: written by hand.
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << FLATDATA(Params().MessageStart());
    WriteCompactSize(ss, 3);
    CDataStream ssSubnet(SERIALIZE_DISK, CLIENT_VERSION);
    ssSubnet << CSubNet(ParseAddr("1.2.3.4"));
    std::vector<char> vchInvalid(ssSubnet.begin(), ssSubnet.end());
    vchInvalid.back() = 0; // the valid byte
    CBanEntry first(T0, BAN_MANUALLY_ADDED), repeat(T0, BAN_NODE_MISBEHAVING);
    first.nBannedUntil = T0 + 10;
    repeat.nBannedUntil = T0 + 99;
    ss.write(vchInvalid.data(), vchInvalid.size());
    ss << first << CSubNet(ParseAddr("5.5.5.5")) << first << CSubNet(ParseAddr("5.5.5.5")) << repeat;
    ss << Hash(ss.begin(), ss.end());
    std::ofstream(m_pathBanlist.string(), std::ios::binary | std::ios::trunc).write(ss.data(), ss.size());
    const banmap loaded = FileBans();
    ASSERT_EQ(loaded.size(), 2u) << "a repeated subnet counts once";
    EXPECT_EQ(loaded.at(CSubNet(ParseAddr("5.5.5.5"))).nBannedUntil, T0 + 10) << "the first record of it";
    bool fFoundInvalid = false;
    for (const auto& entry : loaded) {
        if (entry.first.IsValid()) continue;
        fFoundInvalid = true;
        EXPECT_FALSE(entry.first.Match(ParseAddr("1.2.3.4"))) << "an invalid subnet matches nothing";
    }
    EXPECT_TRUE(fFoundInvalid) << "loaded unchanged";

    // Damage: truncated inside the last record, the checksum fails first; another network's file is refused.
    vch.resize(vch.size() - 40);
    std::ofstream(m_pathBanlist.string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(vch.data()), vch.size());
    banmap untouched;
    untouched[CSubNet(ParseAddr("7.7.7.7"))] = CBanEntry();
    std::string strLog = Logged([&] { EXPECT_FALSE(CBanDB(m_pathBanlist).Read(untouched)); });
    EXPECT_NE(strLog.find("ERROR: Read: Checksum mismatch, data corrupted"), std::string::npos) << strLog;
    EXPECT_EQ(untouched.size(), 1u);
    ASSERT_TRUE(CBanDB(m_pathBanlist).Write(banMap));
    SelectParams("main");
    strLog = Logged([&] { EXPECT_FALSE(CBanDB(m_pathBanlist).Read(untouched)); });
    SelectParams("regtest");
    EXPECT_NE(strLog.find("ERROR: Read: Invalid network magic number"), std::string::npos) << strLog;
    EXPECT_EQ(untouched.size(), 1u);
}

TEST_F(BanListTest, Whitelist)
{
    EXPECT_FALSE(CNode::IsWhitelistedRange(ParseAddr("10.1.2.3")));
    CNode::AddWhitelistedRange(SubNet("10.1.0.0/16"));
    EXPECT_TRUE(CNode::IsWhitelistedRange(ParseAddr("10.1.2.3")));
    EXPECT_FALSE(CNode::IsWhitelistedRange(ParseAddr("10.2.2.3")));
}
