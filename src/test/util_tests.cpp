/*
 * Exercises command-line options from parsing through typed reads and defaults to soft and forced
 * settings, and checks the layout of help text. Tests feed arguments through the fixture's Parse
 * and look at the result through the accessors or a locked copy of the single-value map. The
 * option maps are process-wide, so the fixture's scope member keeps one test's options from
 * reaching the next.
 */
#include "util/options.h"
#include "util/util.h"

#include "test/args_test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each test starts from empty option maps and leaves the process's maps as it found them.
class UtilTest : public testing::Test
{
protected:
    static void Parse(std::vector<const char*> args)
    {
        // Parsing expects an argv-style array, whose first entry is the program name and not an
        // option.
        args.insert(args.begin(), "corvaned");
        ParseParameters(static_cast<int>(args.size()), args.data());
    }
    static std::map<std::string, std::string> Args()
    {
        // The copy is made while the lock is held, so callers can compare it without locking.
        LOCK(cs_args);
        return mapArgs;
    }

private:
    CEmptyArgsScope m_args;
};

TEST_F(UtilTest, CommandLineNamesAndNegation)
{
    // One of two leading dashes is dropped, and names are case-sensitive. A "no" prefix is cut
    // from any longer name, which is why -node sets -de, and the value is read as an integer and
    // inverted: "abc" reads as 0 and gives "1". 4294967296 must give "0"; cut to 32 bits it would
    // read as 0 and give "1".
    const struct {
        std::vector<const char*> args;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {{"-server", "x", "-txindex"}, {{"-server", ""}}}, // parsing stops at a plain word
        {{"=x", "-server"}, {}},
        {{"--server=1"}, {{"-server", "1"}}},
        {{"-="}, {{"-", ""}}},
        {{"--"}, {{"-", ""}}},
        {{"---x"}, {{"--x", ""}}},
        {{"-a=b=c"}, {{"-a", "b=c"}}},
        {{"-noserver"}, {{"-server", "0"}}},
        {{"-noserver=1"}, {{"-server", "0"}}},
        {{"-noserver=0"}, {{"-server", "1"}}},
        {{"-noserver=abc"}, {{"-server", "1"}}},
        {{"-noserver=4294967296"}, {{"-server", "0"}}},
        {{"-no"}, {{"-no", ""}}},
        {{"-node=3"}, {{"-de", "0"}}},
        {{"-Server=1", "-server=2", "-server=3"}, {{"-Server", "1"}, {"-server", "3"}}},
    };
    for (const auto& c : cases) {
        Parse(c.args);
        EXPECT_EQ(Args(), c.expected) << c.args.front();
    }
}

TEST_F(UtilTest, RepeatedOptionsKeepEveryValue)
{
    Parse({"-connect=one", "-connect=two", "-debug"});
    // The single-value read returns the last occurrence, while GetArgs keeps them all in
    // command-line order.
    EXPECT_EQ(GetArg("-connect"), "two");
    EXPECT_EQ(GetArgs("-connect"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(GetArgs("-debug"), std::vector<std::string>{""});
    EXPECT_TRUE(GetArgs("-loadblock").empty());
    EXPECT_TRUE(IsArgSet("-debug"));
    EXPECT_FALSE(IsArgSet("-loadblock"));
    Parse({});
    EXPECT_FALSE(IsArgSet("-connect")) << "parsing again starts from nothing";
}

TEST_F(UtilTest, TypedAccessors)
{
    // A bare option is true as a boolean but 0 as an integer. Other values are true when their
    // leading integer is nonzero, so "abc" is false and 4294967296 must not be truncated to 0.
    const struct {
        const char* pszValue; // nullptr: given bare
        bool fBool;
        int64_t nInt;
    } cases[] = {
        {nullptr, true, 0}, {"0", false, 0},     {"abc", false, 0},
        {"2", true, 2},     {"12abc", true, 12}, {"4294967296", true, 4294967296LL},
        {"-1", true, -1},
    };
    for (const auto& c : cases) {
        const std::string strBool = c.pszValue ? std::string("-txindex=") + c.pszValue : "-txindex";
        const std::string strInt = c.pszValue ? std::string("-prune=") + c.pszValue : "-prune";
        const std::string strContext = c.pszValue ? std::string("-checkblockindex=") + c.pszValue : "-checkblockindex";
        Parse({strBool.c_str(), strInt.c_str(), strContext.c_str()});
        const std::string strCase = c.pszValue ? c.pszValue : "(bare)";
        EXPECT_EQ(GetBoolArg("-txindex"), c.fBool) << strCase;
        EXPECT_EQ(GetIntArg("-prune"), c.nInt) << strCase;
        // The default passed in is the opposite of the expected result, so falling back to it
        // would fail the check.
        EXPECT_EQ(GetBoolArg("-checkblockindex", !c.fBool), c.fBool) << strCase;
    }
}

TEST_F(UtilTest, AbsentOptionsReadTheirDefaults)
{
    // With no default argument the accessors use the option's own built-in one.
    EXPECT_TRUE(GetBoolArg("-txindex"));
    EXPECT_FALSE(GetBoolArg("-reindex"));
    EXPECT_EQ(GetIntArg("-dbcache"), 450);
    EXPECT_EQ(GetArg("-conf"), "corvane.conf");
    EXPECT_EQ(GetArg("-datadir"), "");
    EXPECT_TRUE(GetBoolArg("-checkblockindex", true)) << "a context default is the caller's";
    EXPECT_FALSE(GetBoolArg("-checkblockindex", false));
    EXPECT_EQ(GetIntArg("-checkmempool", 7), 7);
    Parse({"-conf"});
    EXPECT_EQ(GetArg("-conf"), "") << "a bare option is given, with an empty value";
}

TEST_F(UtilTest, SoftSettingsYieldToTheUser)
{
    Parse({"-listen"});
    EXPECT_FALSE(SoftSetArg("-listen", "0"));
    EXPECT_EQ(GetArg("-listen"), "") << "an empty value still counts as given";
    EXPECT_TRUE(SoftSetBoolArg("-upnp", false));
    // The first soft setting already counts as a value, so a second one is refused and "0" stays.
    EXPECT_FALSE(SoftSetBoolArg("-upnp", true));
    EXPECT_EQ(GetArg("-upnp"), "0");
    EXPECT_TRUE(SoftSetBoolArg("-discover", true));
    EXPECT_EQ(GetArg("-discover"), "1");
    EXPECT_TRUE(GetArgs("-upnp").empty()) << "soft settings leave the multi-value map alone";
    // Forcing overrides the user's bare -listen and replaces its list, which held one empty
    // string.
    ForceSetArg("-listen", "1");
    EXPECT_EQ(GetArgs("-listen"), std::vector<std::string>{"1"});
}

TEST_F(UtilTest, HelpTextLayout)
{
    EXPECT_EQ(HelpMessageGroup("Chain selection options:"), "Chain selection options:\n\n");
    EXPECT_EQ(HelpMessageOpt("-datadir=<dir>", "Specify data directory"),
              "  -datadir=<dir>\n       Specify data directory\n\n");
    // Two words and a space take 61 columns, or 68 with the indent of seven. The third would bring
    // the line to 99, so it wraps and is indented again.
    const std::string strLong(30, 'w');
    const std::string strHelp = HelpMessageOpt("-x", strLong + " " + strLong + " " + strLong);
    EXPECT_EQ(strHelp, "  -x\n       " + strLong + " " + strLong + "\n       " + strLong + "\n\n");
}

} // namespace
