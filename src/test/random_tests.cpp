#include "primitives/random.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <map>
#include <set>
#include <vector>

namespace {

TEST(RandomTest, FastGeneratorSequenceAndPerThreadState)
{
    seed_insecure_rand(true);
    EXPECT_EQ(insecure_rand(), 91632771U);
    EXPECT_EQ(random_detail::insecureRandState.nRz, 406659U);
    EXPECT_EQ(random_detail::insecureRandState.nRw, 198000U);
    EXPECT_EQ(insecure_rand(), 1889679809U);
    EXPECT_EQ(insecure_rand(), 3842137544U);

    // Another thread starts from its own random seed, not from the shared fixed state.
    uint32_t nOther = 0;
    boost::thread([&] { nOther = insecure_rand(); }).join();
    EXPECT_NE(nOther, 91632771U);
    seed_insecure_rand();
    EXPECT_NE(random_detail::insecureRandState.nRz, 0U);
    EXPECT_NE(random_detail::insecureRandState.nRw, 0U);
}

TEST(RandomTest, UniformIntegersStayInRange)
{
    EXPECT_EQ(GetRand(0), 0U);
    EXPECT_EQ(GetRand(1), 0U);
    std::set<uint64_t> seen;
    for (int i = 0; i < 200; i++) {
        uint64_t n = GetRand(6);
        ASSERT_LT(n, 6U);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 6U) << "200 draws cover all six values";
    const uint64_t nHalfPlusOne = (uint64_t(1) << 63) + 1;
    for (int i = 0; i < 20; i++)
        ASSERT_LT(GetRand(nHalfPlusOne), nHalfPlusOne);
    EXPECT_NE(GetRandHash(), GetRandHash());
}

TEST(RandomTest, BatchDrawsStayInRangeAcrossRefillsAndShuffleEvenly)
{
    CRandomBatch batch;
    EXPECT_EQ(batch.Rand(0), 0U);
    EXPECT_EQ(batch.Rand(1), 0U);
    // Over a thousand draws run through the buffer twice: a refill that reused or skipped bytes would show as
    // values out of range or a value never drawn.
    std::set<uint64_t> seen;
    for (int i = 0; i < 1200; i++) {
        const uint64_t n = batch.Rand(6);
        ASSERT_LT(n, 6U);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 6U);
    const uint64_t nHalfPlusOne = (uint64_t(1) << 63) + 1;
    for (int i = 0; i < 20; i++)
        ASSERT_LT(batch.Rand(nHalfPlusOne), nHalfPlusOne);

    // The wallet's shuffle of three coins gives each of the six orders about equally often: 6,000 shuffles put
    // 1,000 on each, and a count beyond 850..1,150 is over five standard deviations out.
    std::map<std::vector<int>, int> mapOrders;
    for (int n = 0; n < 6000; n++) {
        std::vector<int> v{0, 1, 2};
        for (size_t i = 1; i < v.size(); i++)
            std::swap(v[i], v[batch.Rand(i + 1)]);
        mapOrders[v]++;
    }
    ASSERT_EQ(mapOrders.size(), 6U);
    for (const auto& order : mapOrders) {
        EXPECT_GT(order.second, 850);
        EXPECT_LT(order.second, 1150);
    }
}

TEST(RandomTest, StrongBytesWriteOnlyWhatIsAsked)
{
    unsigned char buf[40];
    std::fill(buf, buf + sizeof(buf), 0xAA);
    GetStrongRandBytes(buf, 0);
    EXPECT_EQ(buf[0], 0xAA);
    GetStrongRandBytes(buf, 32);
    EXPECT_EQ(buf[32], 0xAA);
    EXPECT_EQ(std::count(buf, buf + 32, 0xAA) < 8, true);
}

} // namespace
