#include "primitives/random.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <set>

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
