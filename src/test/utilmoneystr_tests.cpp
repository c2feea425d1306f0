/*
 * Checks conversion between integer amounts and decimal text with eight decimal places. Formatting
 * and parsing are first tested against fixed tables, then chained to show that amounts within the
 * parser's range survive a round trip.
 */
#include "primitives/utilmoneystr.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(UtilMoneyStrTest, Formatting)
{
    // Trailing zeros are trimmed, but two decimals stay. The magnitude of INT64_MIN does not fit
    // in int64_t, so plain negation would overflow.
    const struct {
        CAmount n;
        std::string strExpected;
    } cases[] = {
        {0, "0.00"},
        {1, "0.00000001"},
        {150000000, "1.50"},
        {123456789, "1.23456789"},
        {100000000000LL, "1000.00"},
        {-50000000, "-0.50"},
        {INT64_MAX, "92233720368.54775807"},
        {INT64_MIN, "-92233720368.54775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatMoney(c.n), c.strExpected) << c.n;
    }
}

TEST(UtilMoneyStrTest, Parsing)
{
    // No accepted input yields -1, so this value shows whether a failed parse wrote to the output.
    const CAmount UNTOUCHED = -1;
    // Blank input and a lone point count as zero. At most ten whole digits and eight decimals are
    // accepted, and signs are refused.
    const struct {
        std::string strIn;
        bool fOk;
        CAmount n;
    } cases[] = {
        {"  2.5  ", true, 250000000},
        {"", true, 0},
        {" \t\n", true, 0},
        {".", true, 0},
        {".5", true, 50000000},
        {"0.00000001", true, 1},
        {"9999999999.99999999", true, 999999999999999999LL},
        {"1.123456789", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"12345678901", false, 0},
        {"00000000001", false, 0}, // leading zeros count as digits
        {"1,5", false, 0},
        {"1 2", false, 0},
        {"1.2.3", false, 0},
        {"1e3", false, 0},
        {std::string("1\0"
                     "2",
                     3),
         false, 0}, // no hidden tail behind a NUL
    };
    for (const auto& c : cases) {
        CAmount n = UNTOUCHED;
        EXPECT_EQ(ParseMoney(c.strIn, n), c.fOk) << c.strIn;
        EXPECT_EQ(n, c.fOk ? c.n : UNTOUCHED) << c.strIn;
    }
    CAmount n = 0;
    EXPECT_TRUE(ParseMoney(" 3.25", n));
    EXPECT_EQ(n, 325000000);
}

TEST(UtilMoneyStrTest, FormattedAmountsParseBack)
{
    // Negative amounts and those with more than ten whole digits are left out because ParseMoney
    // refuses them.
    for (CAmount n : {CAmount(0), CAmount(1), CAmount(150000000), CAmount(123456789), CAmount(999999999999999999LL)}) {
        CAmount nParsed = -1;
        EXPECT_TRUE(ParseMoney(FormatMoney(n), nParsed)) << n;
        EXPECT_EQ(nParsed, n);
    }
}

} // namespace
