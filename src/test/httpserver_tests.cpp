/*
 * Tests which clients the RPC HTTP server admits, which hosts count as loopback, and whether a
 * reply survives a shutdown begun while its request is being served. The allow-list tests pass
 * command-line options through ParseParameters to InitHTTPAllowList and then query
 * HTTPClientAllowed. The shutdown test runs a real server on a loopback port and uses two promises
 * to hold a handler inside its request until the interruption is done. Options live in global
 * argument maps, which are emptied afterwards so that they do not reach other tests.
 */
#include "rpc/httpserver.h"

#include "consensus/chainparams.h"
#include "net/netaddress.h"
#include "net/netbase.h"
#include "util/ui_interface.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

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
        // The slot captures this, so it must be disconnected before the fixture is destroyed; a
        // later message box would otherwise write into a dead object.
        connection.disconnect();
    }
    static void Parse(std::vector<const char*> vArgs)
    {
        // ParseParameters gets an argv-style array, so a program name goes first and the options
        // start at index 1.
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
        // Skipping the 12 characters of "-rpcallowip=" leaves the subnet as typed. The message
        // must begin with this text, and since it names the current subnet, a message left from
        // the previous round cannot pass.
        EXPECT_EQ(
            strMessage.find(std::string("Invalid -rpcallowip subnet specification: ") + (pszBad + 12) + ". Valid are"),
            0u)
            << strMessage;
    }
    // With the refused option gone the list must build again, holding loopback but not 1.2.3.4.
    Parse({});
    ASSERT_TRUE(InitHTTPAllowList());
    EXPECT_TRUE(Allowed("127.0.0.2"));
    EXPECT_FALSE(Allowed("1.2.3.4"));
}

TEST(HTTPServerTest, LoopbackHosts)
{
    // An IPv4 loopback address mapped into IPv6 counts as loopback, while the wildcard addresses,
    // the empty string and the name "localhost" do not.
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},  {"127.1.2.3", true},    {"::1", true},        {"", false},
        {"0.0.0.0", false},   {"::", false},          {"192.0.2.1", false}, {"::ffff:127.0.0.1", true},
        {"localhost", false}, {"2001:db8::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLoopbackHost(c.first), c.second) << c.first;
}

// A free loopback port: the kernel's choice for a socket bound to port 0, released again.
int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof(addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // getsockname overwrites addr with the bound address, replacing port 0 by the number the
    // kernel picked.
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLen), 0);
    close(fd);
    return ntohs(addr.sin_port);
}

// Sends one request and reads until the server closes; the empty string when it closed without a byte.
std::string Exchange(int nPort, const std::string& strRequest)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(nPort);
    std::string strReply;
    // A failed connect or a short send leaves the reply empty. MSG_NOSIGNAL makes a send to a
    // closed peer return an error instead of raising SIGPIPE, which would kill the test program.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        send(fd, strRequest.data(), strRequest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(strRequest.size())) {
        char buf[4096];
        ssize_t n;
        // Zero means the peer closed and a negative value an error; both end the loop and keep
        // what has arrived.
        while ((n = recv(fd, buf, sizeof(buf), 0)) > 0)
            strReply.append(buf, n);
    }
    close(fd);
    return strReply;
}

// A handler may start the shutdown itself (a stop command, a fatal error found while serving) and answer after it.
// The server is interrupted while the request is out with a worker, its listening sockets gone and its connection not
// read: the reply written afterwards must still reach the client. Repeated, since the event thread's rounds fall at
// different moments of the interruption.
TEST(HTTPServerTest, ReplyWrittenAfterTheInterruptionIsSent)
{
    SelectParams("regtest");
    for (int nRound = 0; nRound < 20; nRound++) {
        const int nPort = FreeLoopbackPort();
        ForceSetArg("-rpcport", std::to_string(nPort));
        ForceSetArg("-rpcthreads", "2");
        ASSERT_TRUE(InitHTTPServer());
        // A promise can be fulfilled only once, so each round makes its own pair.
        std::promise<void> entered;
        std::promise<void> interrupted;
        std::shared_future<void> fInterruptDone = interrupted.get_future().share();
        RegisterHTTPHandler("/stopping", true, [&](HTTPRequest* req, const std::string&) {
            entered.set_value();
            fInterruptDone.wait();
            req->WriteReply(HTTP_STATUS_OK, "answered after the interruption");
            return true;
        });
        ASSERT_TRUE(StartHTTPServer());
        std::future<std::string> reply = std::async(std::launch::async, Exchange, nPort,
                                                    std::string("GET /stopping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        // Waiting here ensures the handler is running before the interruption. The second promise
        // is set only after InterruptHTTPServer returns, so the reply is written later than that,
        // and before StopHTTPServer, so no handler waits for a signal due only after the stop.
        entered.get_future().wait();
        InterruptHTTPServer();
        interrupted.set_value();
        StopHTTPServer();
        // The handler refers to this round's locals, so it is removed before they go out of scope.
        UnregisterHTTPHandler("/stopping", true);
        // Exchange reads until the connection closes, so its result is collected after the server
        // has been stopped.
        const std::string strReply = reply.get();
        EXPECT_EQ(strReply.find("HTTP/1.1 200 OK"), 0u) << "round " << nRound << ": " << strReply;
        EXPECT_NE(strReply.find("answered after the interruption"), std::string::npos) << "round " << nRound;
    }
    // This test has no fixture to clean up, so it drops the port and thread options itself.
    LOCK(cs_args);
    mapArgs.clear();
    mapMultiArgs.clear();
}

} // namespace
