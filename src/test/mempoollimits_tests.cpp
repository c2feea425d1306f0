/*
 * Checks how the memory-pool options turn into limits, both in the start-up check that rejects bad
 * values and in the getters that scale the options up. The options live in process-wide maps, so
 * the tests write them with ForceSetArg and the fixture erases them afterwards. One test runs a
 * table of option sets against the exact error text expected; the other reads the getters first
 * with defaults, then with extreme values.
 */
#include "node/mempoollimits.h"

#include "util/util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// ClearOptions erases just the names listed here, so a test that sets another option must add it,
// or the value stays for later tests.
const char* const OPTIONS[] = {"-maxmempool",          "-mempoolexpiry",  "-limitancestorsize",
                               "-limitdescendantsize", "-limitfreerelay", "-limitancestorcount"};

void ClearOptions()
{
    LOCK(cs_args);
    for (const char* pszOption : OPTIONS) {
        mapArgs.erase(pszOption);
        mapMultiArgs.erase(pszOption);
    }
}

class MempoolLimitsTest : public testing::Test
{
protected:
    void TearDown() override { ClearOptions(); }
};

// Start-up refuses every value whose product would overflow, and a pool too small for 40 descendant packages.
TEST_F(MempoolLimitsTest, StartUpRefusesValuesOutOfRange)
{
    // The upper bounds are the largest values whose product fits in int64_t: 9223372036854 *
    // 1000000 fits, one more does not. The pool minimum is 40 times the descendant size, rounded
    // up to whole MB: 40 * 101 kB is 4.04 MB and needs 5, while 40 * 100 kB needs exactly 4.
    const struct {
        std::vector<std::pair<const char*, const char*>> vArgs;
        const char* pszError; // null: accepted
    } cases[] = {
        {{}, nullptr},
        {{{"-maxmempool", "9223372036854"}}, nullptr},
        {{{"-maxmempool", "9223372036855"}},
         "Invalid -maxmempool=9223372036855: the value must be between 0 and 9223372036854"},
        {{{"-maxmempool", "99999999999999999999"}},
         "Invalid -maxmempool=99999999999999999999: the value must be between 0 and 9223372036854"},
        {{{"-maxmempool", "5"}}, nullptr},
        {{{"-maxmempool", "4"}}, "-maxmempool must be at least 5 MB"},
        {{{"-maxmempool", "-1"}}, "-maxmempool must be at least 5 MB"},
        {{{"-maxmempool", "4"}, {"-limitdescendantsize", "100"}}, nullptr},
        {{{"-maxmempool", "0"}, {"-limitdescendantsize", "0"}}, nullptr},
        {{{"-limitdescendantsize", "9223372036854775"}, {"-maxmempool", "9223372036854"}},
         "-maxmempool must be at least 368934881474191 MB"},
        {{{"-limitdescendantsize", "9223372036854776"}},
         "Invalid -limitdescendantsize=9223372036854776: the value must be between 0 and 9223372036854775"},
        {{{"-limitancestorsize", "-1"}},
         "Invalid -limitancestorsize=-1: the value must be between 0 and 9223372036854775"},
        {{{"-mempoolexpiry", "2562047788015216"}},
         "Invalid -mempoolexpiry=2562047788015216: the value must be between 0 and 2562047788015215"},
        {{{"-limitfreerelay", "922337203685478"}},
         "Invalid -limitfreerelay=922337203685478: the value must be between 0 and 922337203685477"},
    };
    for (const auto& c : cases) {
        // Values left by the case before would change the outcome: the refused
        // -limitdescendantsize would still be set when -limitancestorsize is checked.
        ClearOptions();
        std::string strTrace;
        for (const auto& arg : c.vArgs) {
            ForceSetArg(arg.first, arg.second);
            strTrace += std::string(arg.first) + "=" + arg.second + " ";
        }
        SCOPED_TRACE(strTrace);
        std::string strError;
        EXPECT_EQ(CheckMempoolLimitOptions(strError), c.pszError == nullptr);
        EXPECT_EQ(strError, c.pszError == nullptr ? "" : c.pszError);
    }
}

// Without start-up's check the products still cannot overflow: out-of-range values are clamped first.
TEST_F(MempoolLimitsTest, ScaledValuesNeverOverflow)
{
    EXPECT_EQ(GetMempoolSizeLimit(), 300000000);
    EXPECT_EQ(GetMempoolExpiry(), 72 * 3600);
    EXPECT_EQ(GetFreeRelayLimit(), 150000);
    CPackageLimits limits = GetPackageLimits();
    EXPECT_EQ(limits.nAncestorCount, 25u);
    EXPECT_EQ(limits.nAncestorSize, 101000u);
    EXPECT_EQ(limits.nDescendantCount, 25u);
    EXPECT_EQ(limits.nDescendantSize, 101000u);

    ForceSetArg("-maxmempool", "99999999999999999999");
    ForceSetArg("-limitancestorsize", "-5");
    // Unlike the sizes, a count is not clamped to zero: -1 turned into an unsigned 64-bit number
    // is UINT64_MAX.
    ForceSetArg("-limitancestorcount", "-1");
    EXPECT_EQ(GetMempoolSizeLimit(), 9223372036854000000);
    limits = GetPackageLimits();
    EXPECT_EQ(limits.nAncestorSize, 0u);
    // A negative count has always meant no limit.
    EXPECT_EQ(limits.nAncestorCount, UINT64_MAX);
}

} // namespace
