#include "net/timedata.h"

#include "test/args_test_util.h"
#include "test/net_test_util.h"
#include "util/timedata.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

CNetAddr Peer(int n) { return ParseAddr(strprintf("10.%d.%d.1", n / 256, n % 256)); }

// Each test starts from offset 0, no warning and its own options, and shows the user nothing but
// records what would have been shown.
class TimeDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetTimeOffset(0);
        SetMiscWarning("");
        m_connection = uiInterface.ThreadSafeMessageBox.connect(
            [this](const std::string& message, const std::string& caption, unsigned int style) {
                m_vShown.push_back(message);
                EXPECT_EQ(caption, "");
                EXPECT_EQ(style, 0x10000401u);
                return false;
            });
    }
    void TearDown() override
    {
        SetTimeOffset(0);
        SetMiscWarning("");
    }

    // Adds one sample per value, each from a new address, and returns the offsets after each.
    std::vector<int64_t> Feed(CNetTimeData& data, const std::vector<int64_t>& vSamples)
    {
        std::vector<int64_t> vOffsets;
        for (const int64_t nSample : vSamples) {
            data.Add(Peer(m_nNextPeer++), nSample);
            vOffsets.push_back(GetTimeOffset());
        }
        return vOffsets;
    }

    CEmptyArgsScope m_args;
    boost::signals2::scoped_connection m_connection;
    std::vector<std::string> m_vShown;
    int m_nNextPeer = 1;
};

} // namespace

TEST(MedianFilterTest, WindowAndMedian)
{
    CMedianFilter<int64_t> filter(5, 15);
    EXPECT_EQ(filter.median(), 15);
    filter.input(20); // 15 20
    EXPECT_EQ(filter.median(), 17);
    filter.input(30); // 15 20 30
    EXPECT_EQ(filter.median(), 20);
    filter.input(3); // 3 15 20 30
    EXPECT_EQ(filter.median(), 17);
    filter.input(7); // 3 7 15 20 30
    EXPECT_EQ(filter.median(), 15);
    filter.input(18); // 15 dropped: 3 7 18 20 30
    EXPECT_EQ(filter.median(), 18);
    filter.input(0); // 20 dropped: 0 3 7 18 30
    EXPECT_EQ(filter.median(), 7);
    EXPECT_EQ(filter.size(), 5);
    EXPECT_EQ(filter.sorted(), (std::vector<int64_t>{0, 3, 7, 18, 30}));

    // The mean of two middle values is truncated toward zero.
    CMedianFilter<int64_t> negative(4, -3);
    negative.input(-2);
    EXPECT_EQ(negative.median(), -2);
}

TEST_F(TimeDataTest, OffsetFollowsTheMedianAtOddCounts)
{
    CNetTimeData data;
    // The window starts with our own 0: updates come after the 4th, 6th, ... peer.
    EXPECT_EQ(Feed(data, {10, 20, 30, 40}), (std::vector<int64_t>{0, 0, 0, 20}));
    EXPECT_EQ(GetAdjustedTime() - GetTime(), 20);
    EXPECT_EQ(Feed(data, {50}), std::vector<int64_t>{20});
    EXPECT_EQ(Feed(data, {60}), std::vector<int64_t>{30}); // 0 10 20 30 40 50 60
    EXPECT_TRUE(m_vShown.empty());
}

TEST_F(TimeDataTest, OneSamplePerAddress)
{
    CNetTimeData data;
    Feed(data, {100, 100, 100});
    // The fourth peer's address has been seen: whatever its port, no sample.
    data.Add(Peer(1), 100);
    EXPECT_EQ(GetTimeOffset(), 0);
    Feed(data, {100});
    EXPECT_EQ(GetTimeOffset(), 100);
}

TEST_F(TimeDataTest, LimitOfTheAdjustment)
{
    const struct {
        const char* pszLimit; // null: the default, 4200 s
        int64_t nSample;
        int64_t nOffset;
    } cases[] = {
        {nullptr, 4200, 4200}, {nullptr, -4200, -4200}, {nullptr, 4201, 0}, {nullptr, -4201, 0},
        {"60", 60, 60},        {"60", 61, 0},           {"-5", 1, 0},       {"-5", 0, 0},
    };
    for (const auto& c : cases) {
        CEmptyArgsScope args;
        if (c.pszLimit) ForceSetArg("-maxtimeadjustment", c.pszLimit);
        SetTimeOffset(12345);
        CNetTimeData data;
        // Four peers at the sample make it the median, whatever our own 0.
        Feed(data, {c.nSample, c.nSample, c.nSample, c.nSample});
        EXPECT_EQ(GetTimeOffset(), c.nOffset) << (c.pszLimit ? c.pszLimit : "default") << " " << c.nSample;
    }
    // A negative limit takes only a median of exactly 0: here two peers at 0 and two at 1.
    CEmptyArgsScope args;
    ForceSetArg("-maxtimeadjustment", "-5");
    SetTimeOffset(12345);
    CNetTimeData data;
    Feed(data, {0, 0, 1, 1});
    EXPECT_EQ(GetTimeOffset(), 0);
}

TEST_F(TimeDataTest, WarnsOnceWhenNoPeerIsCloseToOurClock)
{
    CNetTimeData data;
    Feed(data, {5000, 5000, 5000, 5000});
    EXPECT_EQ(GetTimeOffset(), 0) << "beyond the limit the offset is 0, not the limit";
    ASSERT_EQ(m_vShown.size(), 1u);
    EXPECT_EQ(m_vShown[0], "Please check that your computer's date and time are correct! If your clock is wrong, "
                           "Corvane will not work properly.");
    EXPECT_EQ(GetMiscWarning(), m_vShown[0]);

    Feed(data, {5000, 5000});
    EXPECT_EQ(GetTimeOffset(), 0);
    EXPECT_EQ(m_vShown.size(), 1u) << "shown once a run";
}

// A peer within five minutes of our clock (not at exactly 0, which is our own vote, and not at
// exactly 300 s) suggests that ours is right after all.
TEST_F(TimeDataTest, ClosePeerHoldsTheWarningBack)
{
    const struct {
        int64_t nClose;
        bool fWarned;
    } cases[] = {{299, false}, {-299, false}, {1, false}, {300, true}, {-300, true}, {0, true}};
    for (const auto& c : cases) {
        m_vShown.clear();
        SetMiscWarning("");
        CNetTimeData data;
        Feed(data, {5000, 5000, 5000, c.nClose});
        EXPECT_EQ(GetTimeOffset(), 0) << c.nClose;
        EXPECT_EQ(m_vShown.size(), c.fWarned ? 1u : 0u) << c.nClose;
        EXPECT_EQ(GetMiscWarning().empty(), !c.fWarned) << c.nClose;
    }
}

TEST_F(TimeDataTest, SamplingStopsAfter200Addresses)
{
    CNetTimeData data;
    std::vector<int64_t> vSamples(199, 60);
    Feed(data, vSamples); // our 0 and 199 samples: the window is full and 0 dropped out
    EXPECT_EQ(GetTimeOffset(), 60);
    Feed(data, {-10}); // the 200th address: counted, an even count
    EXPECT_EQ(GetTimeOffset(), 60);
    // From now on every call returns at once; even a flood of new addresses changes nothing.
    Feed(data, std::vector<int64_t>(50, -1000));
    EXPECT_EQ(GetTimeOffset(), 60);
}

TEST_F(TimeDataTest, ProcessSamplingSetsTheAdjustedTime)
{
    SetMockTime(1600000000);
    for (int i = 0; i < 4; ++i)
        AddTimeData(Peer(1000 + i), 90);
    EXPECT_EQ(GetAdjustedTime(), 1600000090);
    SetMockTime(0);
}

TEST(PeerTimeOffsetTest, SaturatesInsteadOfOverflowing)
{
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    const int64_t nMin = std::numeric_limits<int64_t>::min();
    const struct {
        int64_t nPeerTime;
        int64_t nNow;
        int64_t nOffset;
    } cases[] = {
        {1704153700, 1704153600, 100},
        {1704153500, 1704153600, -100},
        {0, 1704153600, -1704153600},
        // A version message's time far in the past, as the fuzzer sent it: the difference is below the range.
        {-9223372036854775553LL, 1704153600, -nMax},
        {nMin, 0, -nMax},
        {nMin + 1, 0, -nMax},
        {nMax, 1704153600, nMax - 1704153600},
        {nMax, -1, nMax},
        {nMax, 0, nMax},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeerTimeOffset(c.nPeerTime, c.nNow), c.nOffset) << c.nPeerTime << " at " << c.nNow;
}
