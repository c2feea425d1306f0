#include "config.h"

#include "chainparams.h"

#include <gtest/gtest.h>

// Tests that turn the switch on turn it off again, so every test starts with it as start-up
// finds it.
TEST(ConfigTests, OneObjectWithSwitchOffUntilSet)
{
    Config& config = GetConfig();
    EXPECT_EQ(&config, &GetConfig());
    EXPECT_FALSE(config.UseCashAddrEncoding());
    config.SetCashAddrEncoding(true);
    EXPECT_TRUE(GetConfig().UseCashAddrEncoding());
    config.SetCashAddrEncoding(false);
    EXPECT_FALSE(GetConfig().UseCashAddrEncoding());

    SelectParams("test");
    EXPECT_EQ(&config.GetChainParams(), &Params("test"));
    SelectParams("main");
    EXPECT_EQ(&config.GetChainParams(), &Params("main"));
}
