/*
 * Covers the check of given options in three steps: the strict parser for whole numbers, the table
 * of numeric bounds, and the pass over mapMultiArgs that sorts mistakes into unknown names and
 * invalid values. The bounds refer to option rows by name, so the two tables are checked against
 * each other.
 */
#include "util/optioncheck.h"

#include "test/args_test_util.h"
#include "util/options.h"
#include "util/util.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionCheckTest, WholeNumbersOnly)
{
    // fOverflow tells a well-formed number that does not fit from text that is no number:
    // 9223372036854775808 is INT64_MAX plus one and sets it, while "12x" does not.
    struct Case {
        const char* pszText;
        bool fParses;
        bool fOverflow;
        int64_t n;
    } cases[] = {
        {"0", true, false, 0},
        {"8333", true, false, 8333},
        {"-5", true, false, -5},
        {"+7", true, false, 7},
        {"9223372036854775807", true, false, INT64_MAX},
        {"-9223372036854775808", true, false, INT64_MIN},
        {"9223372036854775808", false, true, 0},
        {"", false, false, 0},
        {"-", false, false, 0},
        {"abc", false, false, 0},
        {"12x", false, false, 0},
        {" 12", false, false, 0},
        {"1e3", false, false, 0},
        {"0x10", false, false, 0},
        {"1.5", false, false, 0},
    };
    for (const Case& c : cases) {
        int64_t n = 0;
        // Starting from true proves that the parser clears the flag itself.
        bool fOverflow = true;
        EXPECT_EQ(ParseOptionInt(c.pszText, n, fOverflow), c.fParses) << c.pszText;
        EXPECT_EQ(fOverflow, c.fOverflow) << c.pszText;
        if (c.fParses) {
            EXPECT_EQ(n, c.n) << c.pszText;
        }
    }
}

// Every bounded option is a numeric row of the table, and its default lies within its bounds.
TEST(OptionCheckTest, EveryBoundNamesANumericOption)
{
    for (const COptionRange* p = OptionRangesBegin(); p != OptionRangesEnd(); ++p) {
        const COptionDef* pdef = FindOption(p->pszName);
        ASSERT_NE(pdef, nullptr) << p->pszName;
        EXPECT_EQ(pdef->kind, OptionKind::INT) << p->pszName;
        int64_t n = 0;
        bool fOverflow = false;
        // An empty default has no number to compare with the bounds.
        if (*pdef->pszDefault != '\0') {
            ASSERT_TRUE(ParseOptionInt(pdef->pszDefault, n, fOverflow)) << p->pszName;
            EXPECT_TRUE(n >= p->nMin && n <= p->nMax) << p->pszName;
        }
    }
}

TEST(OptionCheckTest, UnknownNamesAndBadNumbersAreNamed)
{
    CEmptyArgsScope args;
    {
        LOCK(cs_args);
        mapMultiArgs["-stakng"] = {"1"};
        mapMultiArgs["-rpcport"] = {"35715", "abc"};
        // Neither value of -par is reported: a negative count is accepted there, and so is empty
        // text.
        mapMultiArgs["-par"] = {"-4", ""};
        mapMultiArgs["-maxconnections"] = {"-1"};
        // This is a yes-or-no option, so its text is not checked as a number.
        mapMultiArgs["-txindex"] = {"yes"};
        // A configuration file shared with the graphical wallet carries its options.
        mapMultiArgs["-choosedatadir"] = {"1"};
        mapMultiArgs["-lang"] = {"de_DE"};
    }
    std::vector<std::string> vUnknown, vInvalid;
    CheckGivenOptions(vUnknown, vInvalid);
    EXPECT_EQ(vUnknown, std::vector<std::string>{"-stakng"});
    // Messages come in the order of the names, not of insertion. Values are judged one by one, so
    // 35715 passes while the "abc" beside it is named.
    EXPECT_EQ(vInvalid, (std::vector<std::string>{"Invalid value for -maxconnections: '-1' (at least 0)",
                                                  "Invalid value for -rpcport: 'abc' is not a whole number"}));
}

} // namespace
