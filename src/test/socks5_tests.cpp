// Outgoing connections through SOCKS5 proxies on the loopback interface: Debian's microsocks as a real
// proxy, and a python3 proxy that answers with the bytes each case gives it (malformed, refusing,
// silent, closing). No case sends anything beyond 127.0.0.1: destinations other than loopback are
// only ever named to the fake proxy, which never connects anywhere.
#include "net/netbase.h"

#include "test/log_capture.h"
#include "test/net_test_util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening TCP socket on 127.0.0.1 at a free port.
class CLoopbackListener
{
public:
    explicit CLoopbackListener(int nBacklog = 8)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        struct sockaddr_in sin;
        memset(&sin, 0, sizeof(sin));
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sin);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof(sin)) != 0 ||
            listen(m_fd, nBacklog) != 0 || getsockname(m_fd, reinterpret_cast<struct sockaddr*>(&sin), &len) != 0)
            return;
        m_nPort = ntohs(sin.sin_port);
    }
    ~CLoopbackListener()
    {
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
    }
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    int Port() const { return m_nPort; }
    int Fd() const { return m_fd; }

    // Accepts one connection in the background and echoes what it reads until the peer closes.
    void EchoOnce()
    {
        m_thread = std::thread([this] {
            const int fd = accept(m_fd, nullptr, nullptr);
            if (fd < 0) return;
            char buf[256];
            ssize_t n;
            while ((n = recv(fd, buf, sizeof(buf), 0)) > 0)
                send(fd, buf, n, MSG_NOSIGNAL);
            close(fd);
        });
    }

private:
    int m_fd = -1;
    int m_nPort = 0;
    std::thread m_thread;
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
int ClosedLoopbackPort()
{
    CLoopbackListener listener;
    return listener.Port();
}

// Sends the text through the connected non-blocking socket and reads the echo.
std::string EchoThrough(SOCKET hSocket, const std::string& str)
{
    if (send(hSocket, str.data(), str.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(str.size())) return "";
    std::string strEcho;
    char buf[64];
    while (strEcho.size() < str.size() && WaitForSocket(hSocket, SocketWait::READABLE, 5000) == 1) {
        const ssize_t n = recv(hSocket, buf, sizeof(buf), 0);
        if (n <= 0) break;
        strEcho.append(buf, n);
    }
    return strEcho;
}

std::string HexOf(const std::string& str) { return HexStr(str.begin(), str.end()); }

// The python3 proxy of src/test/data/socks5_fake_proxy.py with its log of what clients sent.
class CFakeProxy
{
public:
    CFakeProxy(const std::string& strMethodReply, const std::string& strAuthReply, const std::string& strConnectReply)
        : m_strLog(MakeLogPath()),
          m_process({CORVANE_TEST_PYTHON, std::string(CORVANE_SOURCE_DIR) + "/src/test/data/socks5_fake_proxy.py",
                     m_strLog, strMethodReply, strAuthReply, strConnectReply})
    {
        const std::string strLine = m_process.ReadLine();
        if (strLine.rfind("PORT ", 0) == 0) m_nPort = std::stoi(strLine.substr(5));
    }
    ~CFakeProxy() { unlink(m_strLog.c_str()); }

    bool Started() const { return m_nPort != 0; }
    proxyType Proxy(bool fRandomizeCredentials = false) const
    {
        return proxyType(ParseService("127.0.0.1:" + std::to_string(m_nPort)), fRandomizeCredentials);
    }

    // The log lines once nConnections connections have ended (or after 10 s).
    std::vector<std::string> Log(int nConnections = 1) const
    {
        std::vector<std::string> vLines;
        for (int nTry = 0; nTry < 1000; ++nTry) {
            vLines.clear();
            std::ifstream file(m_strLog);
            std::string strLine;
            int nEnded = 0;
            while (std::getline(file, strLine)) {
                if (strLine.rfind("end", 0) == 0) {
                    ++nEnded;
                } else {
                    vLines.push_back(strLine);
                }
            }
            if (nEnded >= nConnections) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return vLines;
    }

private:
    static std::string MakeLogPath()
    {
        char szPath[] = "/tmp/corvane_socks5_log_XXXXXX";
        const int fd = mkstemp(szPath);
        if (fd >= 0) close(fd);
        return szPath;
    }

    std::string m_strLog;
    CChildProcess m_process;
    int m_nPort = 0;
};

const char* const REPLY_OK = "05000001010203040000";

class Socks5Test : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        ClearProxiesForTests();
    }
    void TearDown() override
    {
        ClearProxiesForTests();
        ConsoleLogFixture::TearDown();
    }
};

} // namespace

// Every step of the exchange against proxies that answer each way the client must handle: what the
// client sent at each step, its result and the line it logged.
TEST_F(Socks5Test, ExchangeWithAFakeProxy)
{
    const std::string strHost = "1.2.3.4";
    const std::string strGreeting = "050100", strGreetingAuth = "05020002";
    const std::string strRequest = "0501000307" + HexOf(strHost) + "7a0a";
    const struct {
        const char* pszName;
        std::string strMethod, strAuth, strConnect;
        bool fRandomize;
        bool fResult;
        std::string strLogged;              // a line the client logged; empty: none checked
        std::vector<std::string> vExpected; // what the proxy received
    } cases[] = {
        {"no credentials",
         "0500",
         "-",
         REPLY_OK,
         false,
         true,
         "",
         {"greeting " + strGreeting, "request " + strRequest}},
        {"credentials offered, none asked",
         "0500",
         "-",
         REPLY_OK,
         true,
         true,
         "",
         {"greeting " + strGreetingAuth, "request " + strRequest}},
        {"bound address as a name of 0 bytes",
         "0500",
         "-",
         "0500000300"
         "0000",
         false,
         true,
         "",
         {}},
        {"bound IPv6 address", "0500", "-", "05000004" + std::string(32, 'a') + "1234", false, true, "", {}},
        {"bound name of 3 bytes",
         "0500",
         "-",
         "0500000303616263"
         "1234",
         false,
         true,
         "",
         {}},
        {"method 02 without credentials",
         "0502",
         "-",
         REPLY_OK,
         false,
         false,
         "ERROR: Proxy requested wrong authentication method 02",
         {"greeting " + strGreeting}},
        {"no acceptable method",
         "05ff",
         "-",
         REPLY_OK,
         true,
         false,
         "ERROR: Proxy requested wrong authentication method ff",
         {"greeting " + strGreetingAuth}},
        {"wrong version", "0400", "-", REPLY_OK, false, false, "ERROR: Proxy failed to initialize", {}},
        {"method choice cut short",
         "05:close",
         "-",
         REPLY_OK,
         false,
         false,
         "Socks5() connect to 1.2.3.4:31242 failed: InterruptibleRecv() timeout or other failure",
         {}},
        {"authentication refused",
         "0502",
         "0101",
         REPLY_OK,
         true,
         false,
         "ERROR: Proxy authentication unsuccessful",
         {}},
        {"authentication status missing",
         "0502",
         "close",
         REPLY_OK,
         true,
         false,
         "ERROR: Error reading proxy authentication response",
         {}},
        {"reply of another version",
         "0500",
         "-",
         "04000001010203040000",
         false,
         false,
         "ERROR: Proxy failed to accept request",
         {}},
        {"reply missing", "0500", "-", "close", false, false, "ERROR: Error reading proxy response", {}},
        {"reply cut short", "0500", "-", "050000:close", false, false, "ERROR: Error reading proxy response", {}},
        {"reserved byte set",
         "0500",
         "-",
         "05000101010203040000",
         false,
         false,
         "ERROR: Error: malformed proxy response",
         {}},
        {"address type 02",
         "0500",
         "-",
         "05000002010203040000",
         false,
         false,
         "ERROR: Error: malformed proxy response",
         {}},
        {"address type 05",
         "0500",
         "-",
         "05000005010203040000",
         false,
         false,
         "ERROR: Error: malformed proxy response",
         {}},
        {"bound address cut short",
         "0500",
         "-",
         "050000010102:close",
         false,
         false,
         "ERROR: Error reading from proxy",
         {}},
        {"bound port missing",
         "0500",
         "-",
         "0500000101020304:close",
         false,
         false,
         "ERROR: Error reading from proxy",
         {}},
        {"bound name cut short",
         "0500",
         "-",
         "050000030561:close",
         false,
         false,
         "ERROR: Error reading from proxy",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeProxy proxy(c.strMethod, c.strAuth, c.strConnect);
        ASSERT_TRUE(proxy.Started());
        SOCKET hSocket = INVALID_SOCKET;
        bool fProxyFailed = false;
        testing::internal::CaptureStdout();
        const bool fResult =
            ConnectThroughProxy(proxy.Proxy(c.fRandomize), strHost, 31242, hSocket, 5000, &fProxyFailed);
        const std::string strOutput = testing::internal::GetCapturedStdout();
        EXPECT_EQ(fResult, c.fResult);
        EXPECT_FALSE(fProxyFailed) << "the proxy itself was reached";
        EXPECT_EQ(hSocket != INVALID_SOCKET, c.fResult);
        if (!c.strLogged.empty()) {
            EXPECT_NE(strOutput.find(c.strLogged + "\n"), std::string::npos) << strOutput;
        }
        CloseSocket(hSocket);
        const std::vector<std::string> vLog = proxy.Log();
        for (size_t i = 0; i < c.vExpected.size(); ++i) {
            ASSERT_LT(i, vLog.size());
            EXPECT_EQ(vLog[i], c.vExpected[i]);
        }
    }
}

TEST_F(Socks5Test, ReplyCodesNameTheirFailure)
{
    const char* const texts[] = {"general failure",  "connection not allowed",     "network unreachable",
                                 "host unreachable", "connection refused",         "TTL expired",
                                 "protocol error",   "address type not supported", "unknown"};
    for (int nCode = 1; nCode <= 9; ++nCode) {
        CFakeProxy proxy("0500", "-", strprintf("05%02x0001010203040000", nCode));
        ASSERT_TRUE(proxy.Started());
        SOCKET hSocket = INVALID_SOCKET;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ConnectThroughProxy(proxy.Proxy(), "peer.example.invalid", 8333, hSocket, 5000, nullptr));
        const std::string strOutput = testing::internal::GetCapturedStdout();
        EXPECT_NE(
            strOutput.find(strprintf("Socks5() connect to peer.example.invalid:8333 failed: %s\n", texts[nCode - 1])),
            std::string::npos)
            << nCode << ": " << strOutput;
        EXPECT_EQ(hSocket, INVALID_SOCKET);
    }
}

// Every connection through a randomising proxy sends a fresh pair, the user name equal to the
// password: 0, 1, 2 and so on for the process.
TEST_F(Socks5Test, RandomisedCredentials)
{
    CFakeProxy proxy("0502", "0100", REPLY_OK);
    ASSERT_TRUE(proxy.Started());
    for (int i = 0; i < 2; ++i) {
        SOCKET hSocket = INVALID_SOCKET;
        ASSERT_TRUE(ConnectThroughProxy(proxy.Proxy(true), "abcdefghijklmnop.onion", 31242, hSocket, 5000, nullptr));
        CloseSocket(hSocket);
    }
    const std::vector<std::string> vLog = proxy.Log(2);
    std::vector<int> vCounter;
    for (const std::string& strLine : vLog) {
        if (strLine.rfind("auth ", 0) != 0) continue;
        const std::vector<unsigned char> vAuth = ParseHex(strLine.substr(5));
        ASSERT_GE(vAuth.size(), 5u);
        EXPECT_EQ(vAuth[0], 0x01);
        const std::string strUser(vAuth.begin() + 2, vAuth.begin() + 2 + vAuth[1]);
        ASSERT_EQ(vAuth.size(), 3u + 2 * strUser.size());
        const std::string strPassword(vAuth.begin() + 3 + strUser.size(), vAuth.end());
        EXPECT_EQ(vAuth[2 + strUser.size()], strUser.size());
        EXPECT_EQ(strUser, strPassword);
        vCounter.push_back(std::stoi(strUser));
        EXPECT_EQ(std::to_string(vCounter.back()), strUser);
    }
    ASSERT_EQ(vCounter.size(), 2u);
    EXPECT_EQ(vCounter[1], vCounter[0] + 1);
    // In a process of its own (as CTest runs each case) the first pair is "0".
    if (vCounter[0] == 0) {
        EXPECT_EQ(HexStr(ParseHex(vLog[1].substr(5))), "0101300130");
    }
}

TEST_F(Socks5Test, DestinationOfAtMost255Bytes)
{
    CFakeProxy proxy("0500", "-", REPLY_OK);
    ASSERT_TRUE(proxy.Started());
    const std::string strLongest(255, 'a');
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(ConnectThroughProxy(proxy.Proxy(), strLongest, 1, hSocket, 5000, nullptr));
    CloseSocket(hSocket);
    std::vector<std::string> vLog = proxy.Log(1);
    ASSERT_EQ(vLog.size(), 2u);
    EXPECT_EQ(vLog[1], "request 05010003ff" + HexOf(strLongest) + "0001");

    // One byte more fails before anything is sent: the proxy sees a connection and no greeting.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConnectThroughProxy(proxy.Proxy(), strLongest + "a", 1, hSocket, 5000, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: Hostname too long\n"), std::string::npos);
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    vLog = proxy.Log(2);
    EXPECT_EQ(vLog.size(), 2u);
}

// A proxy that accepts the connection and then says nothing is given up 20 s after the greeting; one
// that closes the connection is given up at once.
TEST_F(Socks5Test, SilentProxyTimesOutAfter20Seconds)
{
    CFakeProxy silent("silent", "-", "-");
    CFakeProxy closing("close", "-", "-");
    ASSERT_TRUE(silent.Started() && closing.Started());
    SOCKET hSocket = INVALID_SOCKET;

    int64_t nStart = GetTimeMillis();
    EXPECT_FALSE(ConnectThroughProxy(closing.Proxy(), "1.2.3.4", 31242, hSocket, 5000, nullptr));
    EXPECT_LT(GetTimeMillis() - nStart, 2000);

    testing::internal::CaptureStdout();
    nStart = GetTimeMillis();
    EXPECT_FALSE(ConnectThroughProxy(silent.Proxy(), "1.2.3.4", 31242, hSocket, 5000, nullptr));
    const int64_t nElapsed = GetTimeMillis() - nStart;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Socks5() connect to 1.2.3.4:31242 failed: InterruptibleRecv() timeout or other failure\n"),
              std::string::npos);
    EXPECT_GE(nElapsed, SOCKS5_RECV_TIMEOUT - 100);
    EXPECT_LT(nElapsed, SOCKS5_RECV_TIMEOUT + 3000);
    EXPECT_EQ(hSocket, INVALID_SOCKET);
}

TEST_F(Socks5Test, InterruptEndsAWaitWithinASecond)
{
    CFakeProxy silent("silent", "-", "-");
    ASSERT_TRUE(silent.Started());
    std::thread interrupter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        InterruptSocks5(true);
    });
    const int64_t nStart = GetTimeMillis();
    SOCKET hSocket = INVALID_SOCKET;
    EXPECT_FALSE(ConnectThroughProxy(silent.Proxy(), "1.2.3.4", 31242, hSocket, 5000, nullptr));
    EXPECT_LT(GetTimeMillis() - nStart, 2500);
    interrupter.join();
    InterruptSocks5(false);
}

// Which way ConnectSocket and ConnectSocketByName go: through the proxy of the address's network,
// to the name proxy with the name unresolved, or directly.
TEST_F(Socks5Test, ConnectionsFollowTheProxyTable)
{
    CFakeProxy proxy("0500", "-", REPLY_OK);
    ASSERT_TRUE(proxy.Started());
    SOCKET hSocket = INVALID_SOCKET;
    bool fProxyFailed = true;

    // No onion proxy: an onion address cannot be reached directly.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConnectSocket(CService(ParseAddr("abcdefghijklmnop.onion"), 31242), hSocket, 1000, &fProxyFailed));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Cannot connect to abcdefghijklmnop.onion:31242: unsupported network\n"),
              std::string::npos);
    EXPECT_FALSE(fProxyFailed);

    // A routable IPv4 address goes through the IPv4 proxy, named by its text.
    ASSERT_TRUE(SetProxy(NET_IP4, proxy.Proxy()));
    ASSERT_TRUE(ConnectSocket(ParseService("1.2.3.4:31242"), hSocket, 5000, &fProxyFailed));
    CloseSocket(hSocket);
    std::vector<std::string> vLog = proxy.Log(1);
    ASSERT_EQ(vLog.size(), 2u);
    EXPECT_EQ(vLog[1], "request 0501000307" + HexOf("1.2.3.4") + "7a0a");

    // A host name goes to the name proxy unresolved; the numeric address of a loopback peer
    // (unroutable, so no proxy) is connected directly.
    ASSERT_TRUE(SetNameProxy(proxy.Proxy()));
    CService addrUsed = ParseService("9.9.9.9:9");
    ASSERT_TRUE(ConnectSocketByName(addrUsed, hSocket, "peer.example.invalid:8333", 31242, 5000, &fProxyFailed));
    CloseSocket(hSocket);
    EXPECT_EQ(addrUsed, CService());
    vLog = proxy.Log(2);
    ASSERT_EQ(vLog.size(), 4u);
    EXPECT_EQ(vLog[3], "request 0501000314" + HexOf("peer.example.invalid") + "208d");

    CLoopbackListener server;
    server.EchoOnce();
    const std::string strServer = "127.0.0.1:" + std::to_string(server.Port());
    ASSERT_TRUE(ConnectSocketByName(addrUsed, hSocket, strServer.c_str(), 31242, 5000, &fProxyFailed));
    EXPECT_EQ(addrUsed.ToString(), strServer);
    EXPECT_EQ(EchoThrough(hSocket, "direct"), "direct");
    CloseSocket(hSocket);

    // Neither DNS nor a name proxy: a host name cannot be reached.
    ClearProxiesForTests();
    const bool fNameLookupWas = fNameLookup;
    fNameLookup = false;
    EXPECT_FALSE(ConnectSocketByName(addrUsed, hSocket, "peer.example.invalid", 31242, 1000, &fProxyFailed));
    fNameLookup = fNameLookupWas;
    EXPECT_FALSE(fProxyFailed);

    // A proxy that cannot be reached is told apart from a peer that cannot.
    ASSERT_TRUE(SetProxy(NET_IP4, proxyType(ParseService("127.0.0.1:" + std::to_string(ClosedLoopbackPort())))));
    EXPECT_FALSE(ConnectSocket(ParseService("1.2.3.4:31242"), hSocket, 5000, &fProxyFailed));
    EXPECT_TRUE(fProxyFailed);
}

// A real SOCKS5 server: Debian's microsocks, listening on a free loopback port, tunnels to a server
// of the test, and reports a refused destination with its reply code.
TEST_F(Socks5Test, RealProxyTunnelsToALoopbackServer)
{
    const char* pszMicrosocks = "/usr/bin/microsocks";
    if (access(pszMicrosocks, X_OK) != 0) {
        GTEST_SKIP() << pszMicrosocks << " is missing: contrib/install_deps.sh installs Debian's microsocks";
    }
    const int nProxyPort = ClosedLoopbackPort();
    CChildProcess microsocks({pszMicrosocks, "-i", "127.0.0.1", "-p", std::to_string(nProxyPort)});
    ASSERT_TRUE(microsocks.Started());
    const proxyType proxy(ParseService("127.0.0.1:" + std::to_string(nProxyPort)));
    // Wait until it listens.
    bool fListening = false;
    for (int nTry = 0; nTry < 100 && !fListening; ++nTry) {
        SOCKET hProbe = INVALID_SOCKET;
        fListening = ConnectSocket(proxy.addrProxy, hProbe, 1000);
        CloseSocket(hProbe);
        if (!fListening) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fListening) << "microsocks did not start on port " << nProxyPort;

    for (const bool fRandomize : {false, true}) {
        CLoopbackListener server;
        server.EchoOnce();
        SOCKET hSocket = INVALID_SOCKET;
        bool fProxyFailed = false;
        ASSERT_TRUE(ConnectThroughProxy(proxyType(proxy.addrProxy, fRandomize), "127.0.0.1", server.Port(), hSocket,
                                        5000, &fProxyFailed));
        EXPECT_FALSE(fProxyFailed);
        EXPECT_EQ(EchoThrough(hSocket, "through the proxy"), "through the proxy");
        CloseSocket(hSocket);
    }

    const int nClosedPort = ClosedLoopbackPort();
    SOCKET hSocket = INVALID_SOCKET;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ConnectThroughProxy(proxy, "127.0.0.1", nClosedPort, hSocket, 5000, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  strprintf("Socks5() connect to 127.0.0.1:%d failed: connection refused\n", nClosedPort)),
              std::string::npos);
}

// select() cannot wait on a descriptor at or above FD_SETSIZE: putting one into an fd_set writes past
// it. Connecting and the SOCKS5 receives wait with poll(), so a process with many files open still
// connects.
TEST_F(Socks5Test, DescriptorsBeyondFdSetSize)
{
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t nWanted = FD_SETSIZE + 64;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < nWanted)
        GTEST_SKIP() << "the hard limit of open files is below " << nWanted;
    const struct rlimit saved = limit;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < nWanted) {
        limit.rlim_cur = nWanted;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }

    CFakeProxy proxy("0500", "-", REPLY_OK);
    ASSERT_TRUE(proxy.Started());
    CLoopbackListener server;
    server.EchoOnce();

    // Take every free descriptor below FD_SETSIZE, so the next socket gets one above.
    std::vector<int> vFiller;
    for (;;) {
        const int fd = open("/dev/null", O_RDONLY);
        ASSERT_GE(fd, 0);
        vFiller.push_back(fd);
        if (fd >= static_cast<int>(FD_SETSIZE) + 4) break;
    }

    SOCKET hDirect = INVALID_SOCKET, hProxied = INVALID_SOCKET;
    const bool fDirect = ConnectSocket(ParseService("127.0.0.1:" + std::to_string(server.Port())), hDirect, 5000);
    const bool fProxied = ConnectThroughProxy(proxy.Proxy(), "1.2.3.4", 31242, hProxied, 5000, nullptr);
    const std::string strEcho = fDirect ? EchoThrough(hDirect, "high") : "";

    for (const int fd : vFiller)
        close(fd);
    EXPECT_TRUE(fDirect);
    EXPECT_TRUE(fProxied);
    EXPECT_GE(hDirect, static_cast<SOCKET>(FD_SETSIZE));
    EXPECT_GE(hProxied, static_cast<SOCKET>(FD_SETSIZE));
    EXPECT_EQ(strEcho, "high");
    CloseSocket(hDirect);
    CloseSocket(hProxied);
    setrlimit(RLIMIT_NOFILE, &saved);
}
