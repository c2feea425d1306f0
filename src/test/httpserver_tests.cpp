#include "rpc/httpserver.h"

#include "net/netaddress.h"
#include "net/netbase.h"
#include "util/ui_interface.h"
#include "util/util.h"

#include <gtest/gtest.h>

namespace {

class AllowListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The refusal goes to the message box; this collects it.
        connection = uiInterface.ThreadSafeMessageBox.connect(
            [this](const std::string& message, const std::string&, unsigned int) {
                strMessage = message;
                return false;
            });
    }
    void TearDown() override
    {
        LOCK(cs_args);
        mapArgs.clear();
        mapMultiArgs.clear();
        connection.disconnect();
    }
    static void Parse(std::vector<const char*> vArgs)
    {
        vArgs.insert(vArgs.begin(), "corvaned");
        ParseParameters(vArgs.size(), vArgs.data());
    }
    static bool Allowed(const char* pszAddr)
    {
        CNetAddr addr;
        EXPECT_TRUE(LookupHost(pszAddr, addr, false)) << pszAddr;
        return HTTPClientAllowed(addr);
    }
    boost::signals2::connection connection;
    std::string strMessage;
};

TEST_F(AllowListTest, LoopbackAlwaysAndTheGivenSubnets)
{
    Parse({"-rpcallowip=1.2.3.4", "-rpcallowip=10.0.0.0/255.255.0.0", "-rpcallowip=2001:470:1::/48"});
    ASSERT_TRUE(InitHTTPAllowList());
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.2", true},
        {"127.255.255.254", true},
        {"::1", true},
        {"1.2.3.4", true},
        {"1.2.3.5", false},
        {"10.0.255.1", true},
        {"10.1.0.1", false},
        {"2001:470:1::5", true},
        {"2001:470:2::5", false},
        {"::2", false},
        {"192.168.1.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Allowed(c.first), c.second) << c.first;
    EXPECT_FALSE(HTTPClientAllowed(CNetAddr())) << "an address that is not valid";
}

TEST_F(AllowListTest, InvalidSubnetsAreRefused)
{
    for (const char* pszBad : {"-rpcallowip=1.2.3.4/33", "-rpcallowip=notanaddress", "-rpcallowip=1.2.3.4/"}) {
        Parse({pszBad});
        EXPECT_FALSE(InitHTTPAllowList()) << pszBad;
        EXPECT_EQ(
            strMessage.find(std::string("Invalid -rpcallowip subnet specification: ") + (pszBad + 12) + ". Valid are"),
            0u)
            << strMessage;
    }
    Parse({});
    ASSERT_TRUE(InitHTTPAllowList());
    EXPECT_TRUE(Allowed("127.0.0.2"));
    EXPECT_FALSE(Allowed("1.2.3.4"));
}

TEST(HTTPServerTest, LoopbackHosts)
{
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"127.1.2.3", true},    {"::1", true},        {"", false},
        {"0.0.0.0", false},   {"::", false},          {"192.0.2.1", false}, {"::ffff:127.0.0.1", true},
        {"localhost", false}, {"2001:db8::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLoopbackHost(c.first), c.second) << c.first;
}

} // namespace
