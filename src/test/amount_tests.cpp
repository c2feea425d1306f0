/*
 * Pins down the arithmetic of amounts and fee rates: range, rounding, comparison, text and
 * serialized form. A rate is a signed amount per 1000 bytes, and the expected values fix how it
 * turns into a fee and back.
 */
#include "primitives/amount.h"

#include "primitives/streams.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(AmountTest, RangeHasNoCeilingBelowTheType)
{
    EXPECT_TRUE(AmountInRange(0));
    EXPECT_TRUE(AmountInRange(MAX_AMOUNT));
    EXPECT_EQ(MAX_AMOUNT, INT64_MAX);
    EXPECT_FALSE(AmountInRange(-1));
    EXPECT_FALSE(AmountInRange(INT64_MIN));
}

// Fees never round a non-empty size down to nothing under a non-zero rate, in either sign.
TEST(AmountTest, FeeForSize)
{
    // The fee is rate times size over 1000, cut toward zero: 1 * 2500 / 1000 gives 2. If that
    // leaves 0 though neither factor is 0, it becomes 1 or -1 by the sign of the rate, as for 999
    // * 1 / 1000.
    const struct {
        CAmount nRate;
        size_t nBytes;
        CAmount nFee;
    } cases[] = {
        {0, 0, 0},          {0, 100000, 0}, {1, 0, 0},      {1, 1, 1},         {1, 999, 1},  {1, 1000, 1},
        {1, 2500, 2},       {-1, 0, 0},     {-1, 10, -1},   {-1, 2500, -2},    {1000, 1, 1}, {1000, 250, 250},
        {10000, 157, 1570}, {999, 1, 1},    {-1999, 1, -1}, {INT64_MAX, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFeeRate(c.nRate).GetFee(c.nBytes), c.nFee) << c.nRate << " per kB, " << c.nBytes << " bytes";
    }
    EXPECT_EQ(CFeeRate(123).GetFeePerK(), 123);
}

TEST(AmountTest, RateFromFeeAndSize)
{
    // The rate is fee * 1000 / size, so 1 over 3 bytes gives 333. A size of 0 gives a zero rate
    // instead of a division by zero.
    EXPECT_EQ(CFeeRate(1, 3), CFeeRate(333));
    EXPECT_EQ(CFeeRate(5, 0), CFeeRate(0));
    EXPECT_EQ(CFeeRate(-1, 3), CFeeRate(-333)) << "truncates toward zero";
    EXPECT_EQ(CFeeRate(250, 250), CFeeRate(1000));
    EXPECT_EQ(CFeeRate(), CFeeRate(0));
}

TEST(AmountDeathTest, OversizedByteCountIsAProgrammingError)
{
    // This is 2^63, the first size that a signed 64-bit integer cannot hold. The death tests match
    // the text of the assertion, so rewording that condition breaks them.
    const size_t nTooLarge = size_t(INT64_MAX) + 1;
    EXPECT_DEATH(CFeeRate(1).GetFee(nTooLarge), "nBytes_ <= uint64_t");
    EXPECT_DEATH(CFeeRate(1, nTooLarge), "nBytes_ <= uint64_t");
}

TEST(AmountTest, ComparesAndAddsByRate)
{
    CFeeRate rate(10);
    EXPECT_LT(CFeeRate(9), rate);
    EXPECT_GT(CFeeRate(11), rate);
    EXPECT_NE(CFeeRate(11), rate);
    rate += CFeeRate(5);
    EXPECT_EQ(rate.GetFeePerK(), 15);
}

TEST(AmountTest, Text)
{
    const struct {
        CAmount nRate;
        std::string str;
    } cases[] = {
        {0, "0.00000000 CORV/kB"},
        {1000, "0.00001000 CORV/kB"},
        {ONE_COIN, "1.00000000 CORV/kB"},
        {12 * ONE_COIN + 34, "12.00000034 CORV/kB"},
        {INT64_MAX, "92233720368.54775807 CORV/kB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFeeRate(c.nRate).ToString(), c.str);
}

TEST(AmountTest, SerializesAsEightByteRate)
{
    CDataStream ss(SERIALIZE_DISK, PROTOCOL_VERSION);
    ss << CFeeRate(-2);
    // Two's complement, lowest byte first: -2 is fe followed by seven ff.
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "feffffffffffffff");
    CFeeRate read;
    ss >> read;
    EXPECT_EQ(read, CFeeRate(-2));
}

} // namespace
