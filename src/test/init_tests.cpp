/*
 * Checks how start-up options influence each other and which RPC commands run in safe mode. The
 * first test parses a command line, applies the parameter interaction and reads the resulting
 * global argument map. The second sets options directly and calls the hook that runs before a
 * command, which refuses by throwing.
 */
#include "init/init.h"

#include "init/init_server.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "test/args_test_util.h"
#include "util/logging.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <univalue.h>

namespace {

class ParameterInteractionTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        LOCK(cs_args);
        mapArgs.clear();
        mapMultiArgs.clear();
    }
    static void Parse(std::vector<const char*> vArgs)
    {
        // The parser expects an argv, whose first element is the program name and not an option.
        vArgs.insert(vArgs.begin(), "corvaned");
        ParseParameters(vArgs.size(), vArgs.data());
        InitParameterInteraction();
    }
};

TEST_F(ParameterInteractionTest, SoftSettingsInOrder)
{
    struct Case {
        std::vector<const char*> vArgs;
        std::vector<std::pair<std::string, std::string>> vWant; // option, value ("" = unset)
    };
    // -connect turns -listen off, and that in turn switches off -upnp and -listenonion; an
    // explicit -listen=1 stops the whole chain. With -bind and -proxy together, -listen stays 1
    // because a soft setting does not replace a value already set.
    const Case cases[] = {
        {{"-connect=1.2.3.4"}, {{"-dnsseed", "0"}, {"-listen", "0"}, {"-upnp", "0"}, {"-listenonion", "0"}}},
        {{"-connect=1.2.3.4", "-listen=1"}, {{"-listen", "1"}, {"-upnp", ""}}},
        {{"-bind=127.0.0.1", "-proxy=127.0.0.1:9050"}, {{"-listen", "1"}, {"-upnp", "0"}, {"-discover", "0"}}},
        {{"-blocksonly"}, {{"-whitelistrelay", "0"}, {"-walletbroadcast", "0"}}},
        {{}, {{"-whitelistrelay", "1"}, {"-listen", ""}, {"-rescan", ""}}},
        {{"-zapwallettxes=2"}, {{"-rescan", "1"}}},
        {{"-externalip=1.2.3.4"}, {{"-discover", "0"}}},
    };
    // No TearDown runs between rows. The row without arguments expects -listen to be unset
    // although earlier rows set it, so each parse has to start from empty settings.
    for (const Case& c : cases) {
        Parse(c.vArgs);
        for (const auto& want : c.vWant) {
            LOCK(cs_args);
            auto it = mapArgs.find(want.first);
            EXPECT_EQ(it == mapArgs.end() ? std::string() : it->second, want.second) << want.first;
        }
    }
}

// While the node warns about its chain (here forced by -testsafemode), only the commands allowed in safe mode run;
// -disablesafemode lets every command through.
TEST(SafeModeTest, RefusesOnlyTheCommandsNotAllowedInSafeMode)
{
    const CRPCCommand cmdSafe{"test", "safe", true, nullptr};
    const CRPCCommand cmdUnsafe{"test", "unsafe", false, nullptr};
    const struct {
        std::vector<std::pair<const char*, const char*>> vArgs;
        bool fRefused;
    } cases[] = {
        {{}, false},
        {{{"-testsafemode", "1"}}, true},
        {{{"-testsafemode", "1"}, {"-disablesafemode", "1"}}, false},
        {{{"-testsafemode", "0"}}, false},
    };
    for (const auto& c : cases) {
        CEmptyArgsScope args;
        for (const auto& arg : c.vArgs)
            ForceSetArg(arg.first, arg.second);
        EXPECT_NO_THROW(OnRPCPreCommand(cmdSafe));
        // A refusal arrives as a thrown JSON error object, so fRefused is checked on both ways out
        // of the try block.
        try {
            OnRPCPreCommand(cmdUnsafe);
            EXPECT_FALSE(c.fRefused) << "the command ran in safe mode";
        } catch (const UniValue& error) {
            EXPECT_TRUE(c.fRefused) << error.write();
            EXPECT_EQ(find_value(error, "code").get_int(), RPCERR_SAFE_MODE);
            EXPECT_EQ(find_value(error, "message").get_str(), "Safe mode: testsafemode enabled");
        }
    }
}

} // namespace
