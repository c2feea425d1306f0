/*
 * Exercises the address manager through its public calls: which addresses it stores, how repeated
 * announcements change an entry, how entries move between the new and tried tables, and what is
 * sampled or selected. These tests use a manager with repeatable draws and judge the result by a
 * copied entry, the table counts and Check. The slot tests first search for two clashing addresses
 * under that manager's own bucket key, so the key must not change between the search and the
 * additions. The last test works on single entries without a manager.
 */
#include "net/addrman.h"

#include "addrman_test_util.h"
#include "consensus/chainparams.h"
#include "log_capture.h"
#include "primitives/random.h"
#include "test/net_test_util.h"
#include "util/timedata.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The single entry of a manager holding one address; SelectAddress returns a copy with every field.
CAddrInfo OnlyEntry(CAddrMan& addrman)
{
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one. After a wrong count the test is marked failed but
    // goes on.
    EXPECT_EQ(addrman.Count(), 1u);
    return addrman.SelectAddress();
}

class AddrManTest : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        SelectParams("regtest");
    }
};

} // namespace

TEST_F(AddrManTest, UnroutableAddressesAreNeverStored)
{
    // Covers private, loopback, link-local, shared, documentation and unspecified ranges, in both
    // IPv4 and IPv6.
    const char* const vAddresses[] = {"10.0.0.1",   "127.0.0.1",    "192.168.1.1", "169.254.1.1",
                                      "172.16.0.1", "100.64.0.1",   "0.0.0.0",     "::1",
                                      "fe80::1",    "198.51.100.1", "2001:db8::1", "::"};
    CAddrManDeterministic addrman;
    const CNetAddr source = ParseAddr("8.8.8.8");
    for (const char* pszAddr : vAddresses) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(addrman.Add(Addr(pszAddr), source)) << pszAddr;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << pszAddr << ": a refused address logs nothing";
    }
    EXPECT_EQ(addrman.Count(), 0u);
    // The same source with a routable address is accepted, so the refusals above were due to the
    // address and not to the source.
    EXPECT_TRUE(addrman.Add(Addr("8.8.4.4"), source));
    EXPECT_EQ(addrman.Count(), 1u);
    EXPECT_EQ(addrman.Check(), 0);
}

TEST_F(AddrManTest, OtherPortUpdatesTimeAndServicesButNothingElse)
{
    CAddrManDeterministic addrman;
    const int64_t nNow = GetAdjustedTime();
    const CNetAddr source = ParseAddr("8.8.8.8");
    ASSERT_TRUE(addrman.Add(Addr("5.6.7.8:1000", nNow - 10 * 3600), source));
    // The same address on another port: one entry, the first port stays, time and services follow.
    EXPECT_FALSE(addrman.Add(Addr("5.6.7.8:2000", nNow, NODE_BLOOM), source));
    CAddrInfo info = OnlyEntry(addrman);
    EXPECT_EQ(info.GetPort(), 1000);
    EXPECT_EQ(info.nLastSeenTime, static_cast<uint32_t>(nNow));
    // Service bits are merged, not replaced: NODE_NETWORK remains although the second announcement
    // carries only NODE_BLOOM.
    EXPECT_EQ(info.nServiceBits, NODE_NETWORK | NODE_BLOOM);

    // None of these reaches the entry through the other port.
    addrman.MarkGood(ParseService("5.6.7.8:2000"), nNow);
    addrman.Attempt(ParseService("5.6.7.8:2000"), true, nNow);
    // The time passed here is later than the stored one, and NODE_NONE below differs from the
    // stored bits, so a match by address alone could be noticed in the checks.
    addrman.MarkConnected(ParseService("5.6.7.8:2000"), nNow + 10000);
    addrman.UpdateServices(ParseService("5.6.7.8:2000"), NODE_NONE);
    // Fetched again because info is a copy made before these calls.
    info = OnlyEntry(addrman);
    EXPECT_EQ(addrman.CountTried(), 0);
    EXPECT_EQ(info.nLastTryTime, 0);
    EXPECT_EQ(info.nTryCount, 0);
    EXPECT_EQ(info.nLastSeenTime, static_cast<uint32_t>(nNow));
    EXPECT_EQ(info.nServiceBits, NODE_NETWORK | NODE_BLOOM);

    // Through its own port they do.
    addrman.Attempt(ParseService("5.6.7.8:1000"), true, nNow);
    EXPECT_EQ(OnlyEntry(addrman).nTryCount, 1);
    addrman.MarkGood(ParseService("5.6.7.8:1000"), nNow);
    EXPECT_EQ(addrman.CountTried(), 1);
    EXPECT_EQ(addrman.Check(), 0);
}

TEST_F(AddrManTest, ReannouncementWithoutTimeOnlyAddsServices)
{
    CAddrManDeterministic addrman;
    const int64_t nSeen = GetAdjustedTime() - 100;
    const CNetAddr source = ParseAddr("8.8.8.8");
    ASSERT_TRUE(addrman.Add(Addr("5.6.7.8", nSeen), source));
    // A time of 0 stands for an announcement that carries none. The source is in another group, so
    // it could lead to a slot of its own if one were granted.
    EXPECT_FALSE(addrman.Add(Addr("5.6.7.8", 0, NODE_BLOOM), ParseAddr("9.9.9.9")));
    const CAddrInfo info = OnlyEntry(addrman);
    EXPECT_EQ(info.nServiceBits, NODE_NETWORK | NODE_BLOOM);
    EXPECT_EQ(info.nLastSeenTime, static_cast<uint32_t>(nSeen));
    EXPECT_EQ(info.nRefCount, 1) << "no second slot from a timeless announcement";
}

TEST_F(AddrManTest, AnEntryHoldsAtMostEightNewSlots)
{
    CAddrManDeterministic addrman;
    // Further slots normally depend on a draw. With each draw at 0 they are granted, so the
    // reference count is held down by the limit and not by luck.
    addrman.fZeroDraws = true;
    // The forty daily steps run from 99 to 60 days ago, so each time is newer than the stored one
    // and still in the past.
    int64_t nSeen = GetAdjustedTime() - 100 * 24 * 3600;
    for (int n = 0; n < 40; n++) {
        // Each announcement newer by a day than the last, from a source of another group.
        nSeen += 24 * 3600;
        addrman.Add(Addr("5.6.7.8", nSeen), ParseAddr(NthAddress(1000 + n)));
    }
    EXPECT_EQ(OnlyEntry(addrman).nRefCount, ADDRMAN_NEW_BUCKETS_PER_ADDRESS);
    EXPECT_EQ(addrman.Check(), 0);

    // A tried entry takes no new slot at all.
    addrman.MarkGood(ParseService("5.6.7.8:35714"));
    addrman.Add(Addr("5.6.7.8", nSeen + 24 * 3600), ParseAddr("77.1.1.1"));
    // Promotion gave up the new-table slots, which puts the count back at 0, and a newer
    // announcement from yet another source must not raise it.
    EXPECT_EQ(OnlyEntry(addrman).nRefCount, 0);
    EXPECT_TRUE(OnlyEntry(addrman).fInTried);
    EXPECT_EQ(addrman.Check(), 0);
}

TEST_F(AddrManTest, SampleSizes)
{
    const struct {
        int nAdd;
        // Integer division decides the small cases: 4 kept give 92 / 100 = 0 and 5 give 115 / 100
        // = 1, while 20000 would give 4600 and are cut to 2500. The minimum leaves room for
        // additions that lose their slot: of 100 added, 87 must be kept to reach 20.
        size_t nMin; // the sample is 23 % of what was kept, at most 2500
    } cases[] = {{0, 0}, {4, 0}, {5, 0}, {100, 20}, {1000, 200}, {20000, 2500}};
    for (const auto& test : cases) {
        CAddrManDeterministic addrman;
        for (int n = 0; n < test.nAdd; n++)
            addrman.Add(Addr(NthAddress(n)), ParseAddr(NthAddress(n)));
        const size_t nKept = addrman.Count();
        const size_t nExpected = std::min<size_t>(ADDRMAN_GETADDR_MAX_PCT * nKept / 100, ADDRMAN_GETADDR_MAX);
        const std::vector<CAddress> vSample = addrman.GetAddrSample();
        EXPECT_EQ(vSample.size(), nExpected) << test.nAdd << " added, " << nKept << " kept";
        // The expected size follows from what was kept, so this separate bound is what catches a
        // manager that drops too much of what it is given.
        EXPECT_GE(vSample.size(), test.nMin) << test.nAdd;
        // Storing the sample as CNetAddr leaves out the port, so duplicates are found by address
        // alone.
        std::set<CNetAddr> setDistinct(vSample.begin(), vSample.end());
        EXPECT_EQ(setDistinct.size(), vSample.size()) << "no address twice in a sample";
        EXPECT_EQ(addrman.Check(), 0);
    }
}

TEST_F(AddrManTest, SampleLeavesOutTerribleEntries)
{
    CAddrManDeterministic addrman;
    // Seen more than 30 days ago: terrible.
    for (int n = 0; n < 100; n++)
        addrman.Add(Addr(NthAddress(n), GetAdjustedTime() - 31 * 24 * 3600), ParseAddr(NthAddress(n)));
    // The old entries are stored and only the sample leaves them out. If they were fresh, 91 of
    // them would already give a sample of 20.
    EXPECT_GT(addrman.Count(), 90u);
    EXPECT_TRUE(addrman.GetAddrSample().empty());
}

TEST_F(AddrManTest, SelectOnEmptyTablesGivesTheUnsetAddress)
{
    CAddrManDeterministic addrman;
    EXPECT_FALSE(addrman.SelectAddress().IsValid());
    EXPECT_FALSE(addrman.SelectAddress(true).IsValid());

    ASSERT_TRUE(addrman.Add(Addr("5.6.7.8"), ParseAddr("8.8.8.8")));
    addrman.MarkGood(ParseService("5.6.7.8:35714"));
    ASSERT_EQ(addrman.CountTried(), 1);
    EXPECT_FALSE(addrman.SelectAddress(true).IsValid()) << "new only, with only tried entries";
    EXPECT_EQ(addrman.SelectAddress().ToStringIPPort(), "5.6.7.8:35714");
}

TEST_F(AddrManTest, ResetEmptiesAndDrawsANewKey)
{
    CAddrManDeterministic addrman;
    for (int n = 0; n < 50; n++)
        addrman.Add(Addr(NthAddress(n)), ParseAddr(NthAddress(n)));
    // Taken by value before the reset. Slots are derived from the key, so positions worked out
    // under the old one no longer hold afterwards.
    const uint256 keyBefore = addrman.GetBucketKey();
    addrman.Reset();
    EXPECT_EQ(addrman.Count(), 0u);
    EXPECT_EQ(addrman.CountNew(), 0);
    EXPECT_EQ(addrman.CountTried(), 0);
    EXPECT_NE(addrman.GetBucketKey(), keyBefore);
    EXPECT_FALSE(addrman.SelectAddress().IsValid());
    EXPECT_EQ(addrman.Check(), 0);
}

// Two addresses for one slot, found by search under the manager's own key.
TEST_F(AddrManTest, PromotionIntoATakenTriedSlotMovesTheOccupantBack)
{
    CAddrManDeterministic addrman;
    const uint256 key = addrman.GetBucketKey();
    const CSlotCollision found = FindSlotCollision(
        key, false, 100000, [](int n) { return CAddrInfo(Addr(NthAddress(n)), ParseAddr(NthAddress(n))); });
    // nFirst stays -1 when the search finds no pair, and stopping here keeps it from being used as
    // an index.
    ASSERT_GE(found.nFirst, 0);
    const CAddrInfo& first = found.vCandidates[found.nFirst];
    const CAddrInfo& second = found.vCandidates[found.nSecond];
    ASSERT_TRUE(addrman.Add(first, first.addrSource));
    ASSERT_TRUE(addrman.Add(second, second.addrSource));
    addrman.MarkGood(first);
    ASSERT_EQ(addrman.CountTried(), 1);
    // The second address maps to the slot the first one holds and takes it over. The tried count
    // therefore stays at 1, and the total stays at 2 because the first is moved and not deleted.
    addrman.MarkGood(second);
    EXPECT_EQ(addrman.CountTried(), 1);
    EXPECT_EQ(addrman.CountNew(), 1) << "the first is back in the new table";
    EXPECT_EQ(addrman.Count(), 2u);
    EXPECT_EQ(addrman.Check(), 0);
}

TEST_F(AddrManTest, NewAddressLosingItsSlotIsDroppedButCounted)
{
    CAddrManDeterministic addrman;
    const uint256 key = addrman.GetBucketKey();
    const CNetAddr source = ParseAddr("8.8.8.8");
    // One source serves all candidates, since the bucket in the new table depends on it. The Add
    // calls below must pass the same source, or the pair might no longer meet in one slot.
    const CSlotCollision found =
        FindSlotCollision(key, true, 200000, [&](int n) { return CAddrInfo(Addr(NthAddress(n)), source); });
    ASSERT_GE(found.nFirst, 0);
    const std::vector<CAddrInfo>& vFound = found.vCandidates;
    const int nFirst = found.nFirst, nSecond = found.nSecond;
    ASSERT_TRUE(addrman.Add(vFound[nFirst], source));
    // The slot holds a good entry: the newcomer is created, counted as added and deleted again.
    EXPECT_TRUE(addrman.Add(vFound[nSecond], source));
    EXPECT_EQ(addrman.Count(), 1u);
    EXPECT_EQ(OnlyEntry(addrman).ToStringIP(), vFound[nFirst].ToStringIP());
    EXPECT_EQ(addrman.Check(), 0);
}

TEST_F(AddrManTest, FailuresAndRecentTriesLowerTheChance)
{
    // A fixed time passed to each call keeps the limits below exact to the second.
    const int64_t nNow = 1600000000;
    CAddrInfo info(Addr("5.6.7.8", nNow - 3600), ParseAddr("8.8.8.8"));
    EXPECT_DOUBLE_EQ(info.GetChance(nNow), 1.0);
    info.nLastTryTime = nNow - 599;
    EXPECT_DOUBLE_EQ(info.GetChance(nNow), 0.01);
    // At 600 seconds the penalty for a recent try, still in force at 599, is gone and only
    // failures count. Twenty tries are treated as eight: 0.66^8 is about 0.036.
    info.nLastTryTime = nNow - 600;
    info.nTryCount = 20;
    EXPECT_NEAR(info.GetChance(nNow), std::pow(0.66, 8), 1e-12) << "counted at most eight times";

    // A time of 0 means never. Several cases sit on either side of a limit: 601 and 600 seconds
    // ahead, or ten and nine failures with the same success eight days ago. The entry tried a
    // minute ago has no seen time and 50 failures, yet the recent try takes precedence.
    const struct {
        const char* pszName;
        int64_t nLastTry, nLastSeen, nLastSuccess;
        int nTries;
        bool fTerrible;
    } cases[] = {
        {"fresh", 0, nNow - 3600, 0, 0, false},
        {"tried a minute ago is never terrible", nNow - 60, 0, 0, 50, false},
        {"from the future", 0, nNow + 601, 0, 0, true},
        {"just inside the future slack", 0, nNow + 600, 0, 0, false},
        {"never seen", 0, 0, 0, 0, true},
        {"older than 30 days", 0, nNow - 30 * 24 * 3600 - 1, 0, 0, true},
        {"three failures, no success", 0, nNow, 0, 3, true},
        {"ten failures, last success over a week ago", 0, nNow, nNow - 8 * 24 * 3600, 10, true},
        {"nine failures", 0, nNow, nNow - 8 * 24 * 3600, 9, false},
    };
    for (const auto& test : cases) {
        CAddrInfo entry(Addr("5.6.7.8", test.nLastSeen), ParseAddr("8.8.8.8"));
        entry.nLastTryTime = test.nLastTry;
        entry.nLastSuccessTime = test.nLastSuccess;
        entry.nTryCount = test.nTries;
        EXPECT_EQ(entry.IsTerrible(nNow), test.fTerrible) << test.pszName;
    }
}
