#include "rpc/client.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

TEST(RPCClientTest, ListedPositionsAreReadAsJson)
{
    // Positions count after the method name; unlisted ones stay strings even when they look like JSON.
    const UniValue p = RPCConvertValues("getblock", {"00ff", "false", "3"});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_TRUE(p[0].isStr());
    EXPECT_EQ(p[0].get_str(), "00ff");
    EXPECT_TRUE(p[1].isBool());
    EXPECT_FALSE(p[1].get_bool());
    EXPECT_TRUE(p[2].isStr());

    const UniValue c = RPCConvertValues("createrawtransaction", {"[{\"txid\":\"ab\",\"vout\":0}]", "{\"a\":1}", "7"});
    EXPECT_TRUE(c[0].isArray());
    EXPECT_TRUE(c[1].isObject());
    EXPECT_EQ(c[2].get_int(), 7);

    // Method names match exactly; the arguments of an unlisted method are strings.
    EXPECT_TRUE(RPCConvertValues("GetBlockHash", {"1"})[0].isStr());
    EXPECT_TRUE(RPCConvertValues("getblockhash", {"1"})[0].isNum());
    EXPECT_TRUE(RPCConvertValues("checkkernel", {"[]", "true"})[1].isStr());
    EXPECT_EQ(RPCConvertValues("getblockcount", {}).size(), 0u);
}

TEST(RPCClientTest, ParsesAnySingleJsonValue)
{
    const struct {
        const char* pszText;
        UniValue::VType type;
    } good[] = {
        {"1", UniValue::VNUM},     {"-0.5", UniValue::VNUM},  {"true", UniValue::VBOOL}, {"null", UniValue::VNULL},
        {"\"x\"", UniValue::VSTR}, {"[1,2]", UniValue::VARR}, {"{}", UniValue::VOBJ},
    };
    for (const auto& c : good)
        EXPECT_EQ(ParseNonRFCJSONValue(c.pszText).getType(), c.type) << c.pszText;

    for (const char* pszBad : {"", "abc", "1,2", "[1", "tru", "1 2"}) {
        try {
            ParseNonRFCJSONValue(pszBad);
            ADD_FAILURE() << "accepted " << pszBad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Error parsing JSON:") + pszBad);
        }
    }
    // A listed argument that is no JSON value stops the conversion with the same error.
    EXPECT_THROW(RPCConvertValues("getblockhash", {"one"}), std::runtime_error);
}
