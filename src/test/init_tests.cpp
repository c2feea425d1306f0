#include "init/init.h"

#include "util/logging.h"
#include "util/util.h"

#include <gtest/gtest.h>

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
    const Case cases[] = {
        {{"-connect=1.2.3.4"}, {{"-dnsseed", "0"}, {"-listen", "0"}, {"-upnp", "0"}, {"-listenonion", "0"}}},
        {{"-connect=1.2.3.4", "-listen=1"}, {{"-listen", "1"}, {"-upnp", ""}}},
        {{"-bind=127.0.0.1", "-proxy=127.0.0.1:9050"}, {{"-listen", "1"}, {"-upnp", "0"}, {"-discover", "0"}}},
        {{"-blocksonly"}, {{"-whitelistrelay", "0"}, {"-walletbroadcast", "0"}}},
        {{}, {{"-whitelistrelay", "1"}, {"-listen", ""}, {"-rescan", ""}}},
        {{"-zapwallettxes=2"}, {{"-rescan", "1"}}},
        {{"-externalip=1.2.3.4"}, {{"-discover", "0"}}},
    };
    for (const Case& c : cases) {
        Parse(c.vArgs);
        for (const auto& want : c.vWant) {
            LOCK(cs_args);
            auto it = mapArgs.find(want.first);
            EXPECT_EQ(it == mapArgs.end() ? std::string() : it->second, want.second) << want.first;
        }
    }
}

} // namespace
