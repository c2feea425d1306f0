/*
 * Checks the byte totals and the daily outbound limit of CNetTraffic under a mocked clock. The
 * tests set the time, record bytes, then move the time on and ask how much of the cycle and of the
 * target is left. A cycle starts with a recorded send, so the time set before that send matters as
 * much as the time set before the queries.
 */
#include "net/traffic.h"

#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

// Mock time for the length of a test.
class TrafficTest : public testing::Test
{
protected:
    // The mock time outlives a test body, so it is cleared here, which also happens after a failed
    // assertion.
    void TearDown() override { SetMockTime(0); }
    const int64_t T0 = 1600000000;
};

} // namespace

// With a target of 0 nothing is limited: the zero bytes and zero seconds left do not mean that the
// limit is reached.
TEST_F(TrafficTest, NoTarget)
{
    SetMockTime(T0);
    CNetTraffic traffic;
    traffic.RecordBytesSent(1000);
    traffic.RecordBytesRecv(300);
    traffic.RecordBytesRecv(200);
    EXPECT_EQ(traffic.GetTotalBytesSent(), 1000u);
    EXPECT_EQ(traffic.GetTotalBytesRecv(), 500u);
    EXPECT_EQ(traffic.GetMaxOutboundTarget(), 0u);
    EXPECT_EQ(traffic.GetMaxOutboundTimeframe(), 86400u);
    EXPECT_FALSE(traffic.OutboundTargetReached(false));
    EXPECT_FALSE(traffic.OutboundTargetReached(true));
    EXPECT_EQ(traffic.GetOutboundTargetBytesLeft(), 0u);
    EXPECT_EQ(traffic.GetMaxOutboundTimeLeftInCycle(), 0u);
}

TEST_F(TrafficTest, TargetBeforeAnyTraffic)
{
    SetMockTime(T0);
    CNetTraffic traffic;
    traffic.SetMaxOutboundTarget(5000000);
    EXPECT_EQ(traffic.GetMaxOutboundTimeLeftInCycle(), 86400u);
    EXPECT_EQ(traffic.GetOutboundTargetBytesLeft(), 5000000u);
    // A whole day left keeps 144 MB in reserve, more than the target.
    EXPECT_TRUE(traffic.OutboundTargetReached(true));
    EXPECT_FALSE(traffic.OutboundTargetReached(false));
}

TEST_F(TrafficTest, HistoricalBlocksStopBeforeTheTarget)
{
    // The reserve is 1 MB for each full 10 minutes left, so 600 s keep 1 MB and 599 s keep none.
    // With a target of 5000000 and 600 s left, old blocks stop at 4000000 bytes sent, not at
    // 3999999.
    const struct {
        const char* pszName;
        uint64_t nTarget;
        int64_t nSecondsLeft;
        uint64_t nSent;
        bool fReached;
        bool fHistoricalReached;
    } cases[] = {
        // 7 hours left keep 42 MB in reserve, which the target cannot hold.
        {"reserve above the target", 5000000, 7 * 3600, 1000000, false, true},
        // 10 minutes left keep 1 MB: 4 MB may go to old blocks.
        {"room for old blocks", 5000000, 600, 3999999, false, false},
        {"old blocks reach the reserve", 5000000, 600, 4000000, false, true},
        {"a few seconds left keep no reserve", 5000000, 599, 4999999, false, false},
        {"target reached", 5000000, 599, 5000000, true, true},
        {"past the target", 5000000, 599, 6000000, true, true},
    };
    for (const auto& c : cases) {
        CNetTraffic traffic;
        traffic.SetMaxOutboundTarget(c.nTarget);
        // This send opens the cycle at T0; with 600 s left, the clock then moves to T0 + 85800.
        SetMockTime(T0);
        traffic.RecordBytesSent(c.nSent);
        SetMockTime(T0 + 86400 - c.nSecondsLeft);
        EXPECT_EQ(traffic.GetMaxOutboundTimeLeftInCycle(), uint64_t(c.nSecondsLeft)) << c.pszName;
        EXPECT_EQ(traffic.OutboundTargetReached(false), c.fReached) << c.pszName;
        EXPECT_EQ(traffic.OutboundTargetReached(true), c.fHistoricalReached) << c.pszName;
        // Past the target the answer stays at 0: an unsigned 5000000 - 6000000 would wrap to a
        // huge number.
        EXPECT_EQ(traffic.GetOutboundTargetBytesLeft(), c.nSent >= c.nTarget ? 0 : c.nTarget - c.nSent) << c.pszName;
    }
}

TEST_F(TrafficTest, CyclesRenewOnlyWithTraffic)
{
    CNetTraffic traffic;
    traffic.SetMaxOutboundTarget(1000000);
    SetMockTime(T0);
    traffic.RecordBytesSent(400000);
    SetMockTime(T0 + 86400);
    // A send exactly 86400 s after the start still counts in the old cycle: 1000000 - 400000 -
    // 100000 leaves 500000.
    traffic.RecordBytesSent(100000);
    EXPECT_EQ(traffic.GetOutboundTargetBytesLeft(), 500000u) << "still the first cycle at its last second";
    EXPECT_EQ(traffic.GetMaxOutboundTimeLeftInCycle(), 0u);

    // Time alone does not start a cycle; the next send after the timeframe does, counting only itself.
    SetMockTime(T0 + 3 * 86400);
    EXPECT_EQ(traffic.GetMaxOutboundTimeLeftInCycle(), 0u);
    EXPECT_EQ(traffic.GetOutboundTargetBytesLeft(), 500000u);
    traffic.RecordBytesSent(300);
    EXPECT_EQ(traffic.GetOutboundTargetBytesLeft(), 1000000u - 300);
    EXPECT_EQ(traffic.GetMaxOutboundTimeLeftInCycle(), 86400u);
    // The total runs across cycles: 400000 + 100000 + 300.
    EXPECT_EQ(traffic.GetTotalBytesSent(), 500300u);
}

TEST(TrafficProcessTest, OneInstancePerProcess) { EXPECT_EQ(&NetTraffic(), &NetTraffic()); }
