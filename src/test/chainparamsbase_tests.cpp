/*
 * Checks the per-network base parameters and how command-line switches choose a network. Lookup by
 * chain name, the current selection and the parsed options are state shared by the whole process,
 * so the fixture resets both after each test. The help text is compared as exact strings, with and
 * without the debug part.
 */
#include "util/chainparamsbase.h"

#include "util/util.h"

#include "test/args_test_util.h"
#include "test/exception_test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Tests parse their own options and select networks; both are put back afterwards (main is
// the network a node runs without switches).
class ChainParamsBaseTest : public testing::Test
{
protected:
    void TearDown() override { SelectBaseParams(CBaseChainParams::MAIN); }

private:
    CEmptyArgsScope m_args;
};

TEST_F(ChainParamsBaseTest, NetworksAndTheirParameters)
{
    const struct {
        const std::string& strChain;
        int nPort;
        std::string strSubdir;
    } cases[] = {
        {CBaseChainParams::MAIN, 31240, ""},
        {CBaseChainParams::TESTNET, 25715, "testnet"},
        {CBaseChainParams::REGTEST, 35715, "regtest"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BaseParams(c.strChain).DefaultRpcPort(), c.nPort) << c.strChain;
        EXPECT_EQ(BaseParams(c.strChain).NetworkSubdir(), c.strSubdir) << c.strChain;
        SelectBaseParams(c.strChain);
        // Comparing addresses shows that selecting a chain and looking it up by name lead to the
        // same object, not to an equal copy.
        EXPECT_EQ(&BaseParams(), &BaseParams(c.strChain));
    }
    EXPECT_EQ(CBaseChainParams::TESTNET, "test");
}

TEST_F(ChainParamsBaseTest, UnknownChainThrowsAndKeepsTheSelection)
{
    // Regtest's port 35715 differs from main's 31240, so a failed selection that fell back to main
    // would show in the last check.
    SelectBaseParams("regtest");
    // Names are matched exactly: "Main" has the wrong case, and "testnet" is the subdirectory of
    // the chain named "test".
    for (const std::string& strChain : {std::string("Main"), std::string("testnet"), std::string()}) {
        try {
            SelectBaseParams(strChain);
            ADD_FAILURE() << "accepted " << strChain;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "BaseParams: Unknown chain " + strChain + ".");
        }
    }
    EXPECT_EQ(BaseParams().DefaultRpcPort(), 35715);
}

TEST_F(ChainParamsBaseTest, ChainNameFromSwitches)
{
    const struct {
        std::vector<const char*> args;
        std::string strExpected; // empty: the combination is refused
    } cases[] = {
        {{}, "main"},
        {{"-testnet"}, "test"},
        {{"-testnet=1"}, "test"},
        {{"-regtest"}, "regtest"},
        {{"-regtest=0", "-testnet"}, "test"},
        {{"-testnet", "-notestnet"}, "main"},
        {{"-testnet", "-regtest"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = c.args;
        // The parser gets its arguments as main() would, program name first, so a row without
        // switches still passes one argument.
        argv.insert(argv.begin(), "corvaned");
        ParseParameters(static_cast<int>(argv.size()), argv.data());
        if (c.strExpected.empty()) {
            EXPECT_EQ(ThrownMessage<std::runtime_error>([] { ChainNameFromCommandLine(); }),
                      "Invalid combination of -regtest and -testnet.");
        } else {
            EXPECT_EQ(ChainNameFromCommandLine(), c.strExpected);
        }
    }
}

TEST_F(ChainParamsBaseTest, HelpShowsRegtestOnlyInDebugHelp)
{
    std::string strUsage = "before\n";
    AppendParamsHelpMessages(strUsage, false);
    EXPECT_EQ(strUsage, "before\nChain selection options:\n\n  -testnet\n       Use the test chain\n\n");
    std::string strDebug;
    AppendParamsHelpMessages(strDebug, true);
    // The 7 skipped characters are "before\n", which strUsage began with and strDebug did not.
    // Debug help must open with the whole normal text, and the regtest entry must start right
    // where that ends.
    ASSERT_EQ(strDebug.compare(0, strUsage.size() - 7, strUsage, 7, std::string::npos), 0);
    EXPECT_EQ(strDebug.find("  -regtest\n       Enter regression test mode,"), strUsage.size() - 7);
}

} // namespace
