#include "net/nodesignals.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <thread>
#include <vector>

TEST(NodeSignalsTest, NoHandlers)
{
    CNodeSignals signals;
    EXPECT_TRUE(signals.ProcessMessages(nullptr));
    EXPECT_TRUE(signals.SendMessages(nullptr));
    EXPECT_FALSE(signals.GetHeight());
    signals.InitializeNode(1, nullptr);
    signals.FinalizeNode(1);
}

TEST(NodeSignalsTest, CombiningRules)
{
    CNodeSignals signals;
    std::vector<int> vCalled;
    // A handler that notes its number in vCalled and answers fResult.
    const auto handler = [&vCalled](int n, bool fResult) {
        return [&vCalled, n, fResult](CNode*) {
            vCalled.push_back(n);
            return fResult;
        };
    };
    signals.ProcessMessages.connect(handler(1, false));
    signals.ProcessMessages.connect(handler(2, true));
    // The first handler's false stops the call there.
    EXPECT_FALSE(signals.ProcessMessages(nullptr));
    EXPECT_EQ(vCalled, std::vector<int>{1});

    signals.SendMessages.connect(handler(3, true));
    signals.SendMessages.connect(handler(4, true));
    EXPECT_TRUE(signals.SendMessages(nullptr));
    EXPECT_EQ(vCalled, (std::vector<int>{1, 3, 4}));

    // The height of the last handler connected.
    signals.GetHeight.connect([] { return 5; });
    boost::signals2::scoped_connection last = signals.GetHeight.connect([] { return 7; });
    ASSERT_TRUE(signals.GetHeight());
    EXPECT_EQ(*signals.GetHeight(), 7);
    last.disconnect();
    EXPECT_EQ(*signals.GetHeight(), 5);

    int nFinalized = -1;
    signals.FinalizeNode.connect([&](int nodeid) { nFinalized = nodeid; });
    signals.FinalizeNode(9);
    EXPECT_EQ(nFinalized, 9);
}

TEST(NodeSignalsTest, OneHubPerProcess) { EXPECT_EQ(&GetNodeSignals(), &GetNodeSignals()); }

// The wake-up keeps a notice until the next Reset, so that a message completed while the handler
// was busy ends its next wait instead of being lost.
TEST(MessageHandlerWakeTest, ANoticeIsKeptUntilTheNextPassBegins)
{
    CMessageHandlerWake wake;
    EXPECT_FALSE(wake.Wait(0));

    wake.Notify();
    EXPECT_TRUE(wake.Wait(0)) << "a notice given before the wait";
    EXPECT_TRUE(wake.Wait(0)) << "still there: only a new pass forgets it";
    wake.Reset();
    EXPECT_FALSE(wake.Wait(0));

    // A wait with a long limit ends with another thread's notice.
    std::thread notifier([&wake] { wake.Notify(); });
    EXPECT_TRUE(wake.Wait(600000));
    notifier.join();
}
