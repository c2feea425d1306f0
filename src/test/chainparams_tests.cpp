#include "chainparams.h"

#include "chainparamsbase.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ChainParamsTests, NamesSelectNetworks)
{
    for (const char* pszChain : {"main", "test", "regtest"}) {
        EXPECT_EQ(Params(pszChain).NetworkId(), pszChain);
    }
    EXPECT_THROW(Params("testnet"), std::runtime_error);

    SelectParams("regtest");
    EXPECT_EQ(&Params(), &Params("regtest"));
    EXPECT_EQ(&BaseParams(), &BaseParams("regtest"));
    // An unknown name changes neither selection.
    EXPECT_THROW(SelectParams("testnet"), std::runtime_error);
    EXPECT_EQ(&Params(), &Params("regtest"));
    EXPECT_EQ(&BaseParams(), &BaseParams("regtest"));
    SelectParams("main");
}
