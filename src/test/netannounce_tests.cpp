/*
 * Exercises how a node decides what to announce to its peers and what to request from them, and
 * when. The nodes have no socket, so whatever they queue stays put and the tests read the queues
 * and schedules directly. Request times also go through mapAlreadyAskedFor, which all nodes in the
 * process share; the tests use fresh random hashes so that entries left by one do not disturb the
 * next. The bounded map behind it and the random send delay are tested on their own.
 */
#include "net/limitedmap.h"
#include "net/net.h"
#include "net/node.h"
#include "netnode_test_util.h"
#include "primitives/random.h"
#include "test/net_test_util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using AnnounceTest = NetNodeFixture;

CAddress PeerAddr() { return CAddress(ParseService("1.2.3.4:1000"), NODE_NONE); }

// The request times scheduled for the item on the node.
std::vector<int64_t> TimesFor(const CNode& node, const uint256& hash)
{
    // The schedule is keyed by time, so an item is found by scanning all of it; an item scheduled
    // twice would give two times.
    std::vector<int64_t> vTimes;
    for (const auto& entry : node.mapAskForByTime) {
        if (entry.second.hashItem == hash) vTimes.push_back(entry.first);
    }
    return vTimes;
}

} // namespace

TEST(LimitedMapTest, DropsTheSmallestValueBeyondTheLimit)
{
    limitedmap<int, int> map(3);
    map.insert(1, 30);
    map.insert(2, 10);
    map.insert(3, 10); // equal values: the one indexed first goes first
    map.insert(1, 5);  // a present key keeps its value
    EXPECT_EQ(map.find(1)->second, 30);
    // The values are now 30, 10, 10 and 20, one more than the limit. Keys 2 and 3 tie for the
    // smallest, and key 2 goes.
    map.insert(4, 20);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.count(2), 0u);
    map.insert(5, 40);
    EXPECT_EQ(map.count(3), 0u);

    // A value moved by update is indexed anew.
    map.update(map.find(4), 50);
    // Left are 1 at 30, 4 at 50 and 5 at 40, so key 1 goes. Had the index kept the old value 20
    // for key 4, that key would have gone instead.
    map.insert(6, 60);
    EXPECT_EQ(map.count(1), 0u);
    EXPECT_EQ(map.count(4), 1u);
    map.erase(4);
    // Erasing an absent key changes nothing: only key 4 leaves, and 5 and 6 remain.
    map.erase(99);
    EXPECT_EQ(map.size(), 2u);
}

TEST_F(AnnounceTest, InventoryQueues)
{
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    const uint256 known = GetRandHash();
    const uint256 other = GetRandHash();
    // Transactions go into a set and are checked against what the peer knows, so the known one is
    // skipped and the repeated one is held once. Blocks go into a vector without that check. The
    // last two types below reach neither queue.
    node.AddInventoryKnown(CInv(INV_TX, known));
    node.PushInventory(CInv(INV_TX, known));
    node.PushInventory(CInv(INV_TX, other));
    node.PushInventory(CInv(INV_TX, other));
    node.PushInventory(CInv(INV_BLOCK, known));
    node.PushInventory(CInv(INV_BLOCK, known));
    node.PushInventory(CInv(INV_FILTERED_BLOCK, other));
    node.PushInventory(CInv(INV_TX | 0x40000000, other)); // the type is compared whole
    LOCK(node.cs_invQueues);
    EXPECT_EQ(node.setTxInvQueue, std::set<uint256>({other})) << "a known transaction is not queued";
    EXPECT_EQ(node.vBlockInvQueue, std::vector<uint256>({known, known})) << "blocks every time";
}

TEST_F(AnnounceTest, AddressQueueHoldsAThousand)
{
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    for (int n = 0; n < 1001; n++)
        node.PushAddress(CAddress(ParseService(strprintf("20.%d.%d.1:35714", n / 256, n % 256)), NODE_NETWORK));
    EXPECT_EQ(node.vAddrQueue.size(), 1000u);
    // The last address comes from n = 1000 = 3 * 256 + 232, which gives 20.3.232.1.
    bool fLastIn = false;
    for (const CAddress& addr : node.vAddrQueue)
        fLastIn |= addr.ToStringIP() == "20.3.232.1";
    EXPECT_TRUE(fLastIn) << "the 1001st replaced an earlier one";

    // Invalid addresses and those the peer knows are not queued.
    CNode other(INVALID_SOCKET, PeerAddr(), "", true);
    other.PushAddress(CAddress(CService(), NODE_NETWORK));
    const CAddress known(ParseService("20.1.1.1:35714"), NODE_NETWORK);
    other.filterAddrKnown.insert(known.GetKey());
    other.PushAddress(known);
    EXPECT_TRUE(other.vAddrQueue.empty());
}

TEST_F(AnnounceTest, RequestsAreSpreadOverPeersAndTime)
{
    CNode first(INVALID_SOCKET, PeerAddr(), "", true);
    CNode second(INVALID_SOCKET, PeerAddr(), "", true);
    const CInv inv(INV_TX, GetRandHash());

    const int64_t nBefore = GetTimeMicros();
    first.AskFor(inv);
    first.AskFor(inv);
    ASSERT_EQ(TimesFor(first, inv.hashItem).size(), 1u) << "one request per item and peer";
    const int64_t nFirst = TimesFor(first, inv.hashItem)[0];
    EXPECT_LE(nFirst, GetTimeMicros()) << "due at once";
    // The scheduled time may lie up to one second before the call.
    EXPECT_GE(nFirst, nBefore - 1000000);

    // Another peer is asked only two minutes after the first.
    second.AskFor(inv);
    ASSERT_EQ(TimesFor(second, inv.hashItem).size(), 1u);
    // The time is counted from the first peer's stored time and not from the clock, so it can be
    // compared exactly.
    EXPECT_EQ(TimesFor(second, inv.hashItem)[0], nFirst + 120 * 1000000LL);

    // Requests made within one moment still get strictly increasing times.
    std::vector<int64_t> vTimes;
    for (int n = 0; n < 3; n++) {
        const CInv item(INV_TX, GetRandHash());
        first.AskFor(item);
        vTimes.push_back(TimesFor(first, item.hashItem)[0]);
    }
    EXPECT_LT(vTimes[0], vTimes[1]);
    EXPECT_LT(vTimes[1], vTimes[2]);
}

TEST_F(AnnounceTest, AlreadyAskedForForgetsTheOldest)
{
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    fDebug = false; // 50,000 log lines would only slow the test
    // Fill the map to its limit with hashes asked for long ago (in the past, by their stored times).
    while (mapAlreadyAskedFor.size() < MAX_ALREADY_ASKED_FOR)
        mapAlreadyAskedFor.insert(GetRandHash(), 1000 + mapAlreadyAskedFor.size());
    // Entries of earlier tests may still be in the map, so the smallest value is searched for and
    // not assumed to be 1000.
    int64_t nSmallest = INT64_MAX;
    uint256 hashSmallest;
    for (const auto& entry : mapAlreadyAskedFor) {
        if (entry.second < nSmallest) {
            nSmallest = entry.second;
            hashSmallest = entry.first;
        }
    }
    node.AskFor(CInv(INV_TX, GetRandHash()));
    EXPECT_EQ(mapAlreadyAskedFor.size(), MAX_ALREADY_ASKED_FOR);
    EXPECT_EQ(mapAlreadyAskedFor.count(hashSmallest), 0u);
}

TEST(PoissonTest, DelaysHaveTheGivenMean)
{
    const int64_t nNow = 1000000000;
    double dSum = 0;
    const int nDraws = 20000;
    for (int n = 0; n < nDraws; n++) {
        const int64_t nNext = PoissonNextSend(nNow, 10);
        ASSERT_GE(nNext, nNow);
        dSum += nNext - nNow;
    }
    // The mean is given in seconds and the times are in microseconds. The mean of 20,000
    // exponential draws strays by about 10e6 / sqrt(20000), or 0.07e6, so a tolerance of 0.5e6 is
    // about seven times that and a chance failure is very unlikely.
    EXPECT_NEAR(dSum / nDraws, 10e6, 0.5e6);
}
