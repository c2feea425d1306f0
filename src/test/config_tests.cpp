/*
 * Checks that GetConfig hands out one shared object, whose switch picks the address form
 * EncodeDestination gives and whose chain parameters follow SelectParams. Switch and chain are
 * global, so each test ends with the switch off and the main chain selected.
 */
#include "key/config.h"

#include "consensus/chainparams.h"
#include "key/dstencode.h"

#include <gtest/gtest.h>

// Tests that turn the switch on turn it off again, so every test starts with it as start-up
// finds it.
TEST(ConfigTest, OneObjectWithSwitchOffUntilSet)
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

TEST(ConfigTest, AddressShownAfterSettingSwitchCarriesCashPrefix)
{
    const CTxDestination dest = CKeyID(uint160(std::vector<unsigned char>(20, 0x42)));
    for (const char* pszChain : {"main", "test", "regtest"}) {
        SelectParams(pszChain);
        EXPECT_EQ(EncodeDestination(dest).find(':'), std::string::npos) << pszChain;
        GetConfig().SetCashAddrEncoding(true);
        // Encoded while the switch is on, checked once it is off; the text before the first colon
        // must be the selected chain's prefix.
        const std::string strAddr = EncodeDestination(dest);
        GetConfig().SetCashAddrEncoding(false);
        EXPECT_EQ(strAddr.substr(0, strAddr.find(':')), Params(pszChain).CashAddrPrefix()) << strAddr;
    }
    SelectParams("main");
}
