/*
 * Checks the parsing of hosts, ports, networks and subnets, the registry of proxies and the small
 * socket helpers. Most cases are rows of a table run through one loop. Output arguments start with
 * a value that the rows do not expect, which shows whether a call wrote to them or left them
 * alone. The lookups are told not to resolve names, so a host name fails at once. The proxy
 * registry is shared by the whole process, so its test clears it before and after.
 */
#include "net/netbase.h"

#include "test/net_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(NetBaseTest, SplitHostPort)
{
    // A port is split off only when it is a number from 1 to 65535 and the colon before it is
    // unambiguous: the only one, or one that follows a closing bracket. So "2a02::1:8080" stays
    // whole as a host, while "[::1]:8080" is split. When the port is refused, as in "h:65536" or
    // "[::1]:", the whole text becomes the host, brackets included.
    const struct {
        const char* pszInput;
        const char* pszHost;
        int nPort; // 0: the incoming port is kept
    } cases[] = {
        {"1.2.3.4:8080", "1.2.3.4", 8080},
        {"[::1]:8080", "::1", 8080},
        {"::1", "::1", 0},
        {"[::1]", "::1", 0},
        {"2a02::1:8080", "2a02::1:8080", 0},
        {"h:0", "h:0", 0},
        {"h:65536", "h:65536", 0},
        {"h:65535", "h", 65535},
        {"h:1", "h", 1},
        {"h:x", "h:x", 0},
        {"h:-1", "h:-1", 0},
        {"h: 80", "h: 80", 0},
        {":8080", "", 8080},
        {":", ":", 0},
        {"[::1]:", "[::1]:", 0},
        {"host", "host", 0},
        {"[host]:12", "host", 12},
        {"", "", 0},
        {"abcdefghijklmnop.onion:31242", "abcdefghijklmnop.onion", 31242},
    };
    for (const auto& c : cases) {
        // No row holds port 7, so finding it afterwards means the port was not written. The host
        // is always written, even when it is empty.
        int nPort = 7;
        std::string strHost = "unchanged";
        SplitHostPort(c.pszInput, nPort, strHost);
        EXPECT_EQ(strHost, c.pszHost) << c.pszInput;
        EXPECT_EQ(nPort, c.nPort == 0 ? 7 : c.nPort) << c.pszInput;
    }
}

TEST(NetBaseTest, NetworkNames)
{
    // Both "tor" and "onion" parse to NET_ONION, but the way back gives only "onion". Blanks are
    // not trimmed, so "ipv4 " is unknown.
    const struct {
        const char* pszName;
        Network net;
    } cases[] = {
        {"ipv4", NET_IP4},        {"IPv4", NET_IP4},     {"ipv6", NET_IP6},          {"IPv6", NET_IP6},
        {"tor", NET_ONION},       {"TOR", NET_ONION},    {"onion", NET_ONION},       {"Onion", NET_ONION},
        {"i2p", NET_NONROUTABLE}, {"", NET_NONROUTABLE}, {"ipv4 ", NET_NONROUTABLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseNetwork(c.pszName), c.net) << c.pszName;
    EXPECT_EQ(GetNetworkName(NET_IP4), "ipv4");
    EXPECT_EQ(GetNetworkName(NET_IP6), "ipv6");
    EXPECT_EQ(GetNetworkName(NET_ONION), "onion");
    EXPECT_EQ(GetNetworkName(NET_NONROUTABLE), "");
    EXPECT_EQ(GetNetworkName(NET_MAX), "");
}

// Numeric resolution only: these tests never reach DNS.
TEST(NetBaseTest, LookupNumeric)
{
    const struct {
        const char* pszName;
        const char* pszExpected; // empty: the lookup fails
    } cases[] = {
        {"1.2.3.4", "1.2.3.4:31242"},
        {"1.2.3.4:8080", "1.2.3.4:8080"},
        {"[2a02::1]:8080", "[2a02::1]:8080"},
        {"2a02::1", "[2a02::1]:31242"},
        {"[2a02::1]", "[2a02::1]:31242"},
        {"abcdefghijklmnop.onion:8333", "abcdefghijklmnop.onion:8333"},
        {"ABCDEFGHIJKLMNOP.onion", "abcdefghijklmnop.onion:31242"},
        {"example.invalid", ""},
        {"example.invalid:80", ""},
        {"1.2.3.4.5", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const CService before = ParseService("9.9.9.9:9");
        CService target = before;
        // The port 31242 applies only where the text names none. Onion names need no resolving, so
        // they succeed even with lookups off, and print in lower case.
        const bool fOk = Lookup(c.pszName, target, 31242, false);
        EXPECT_EQ(fOk, c.pszExpected[0] != '\0') << c.pszName;
        EXPECT_EQ(target.ToString(), fOk ? c.pszExpected : before.ToString()) << c.pszName;
        // This variant returns no success flag; a failure shows only as the blank service [::]:0.
        EXPECT_EQ(LookupNumeric(c.pszName, 31242).ToString(), fOk ? c.pszExpected : "[::]:0") << c.pszName;
    }

    std::vector<CNetAddr> vAddr;
    EXPECT_TRUE(LookupHost("[2a02::1]", vAddr, 0, false));
    ASSERT_EQ(vAddr.size(), 1u);
    EXPECT_EQ(vAddr[0].ToString(), "2a02::1");
    EXPECT_FALSE(LookupHost("", vAddr, 0, false));
    // A port is no part of a host name.
    EXPECT_FALSE(LookupHost("1.2.3.4:80", vAddr, 0, false));
    // The form that fills a single address also keeps its target on failure.
    CNetAddr addr = ParseAddr("9.9.9.9");
    EXPECT_FALSE(LookupHost("example.invalid", addr, false));
    EXPECT_EQ(addr.ToString(), "9.9.9.9");
}

TEST(NetBaseTest, LookupSubNet)
{
    const struct {
        const char* pszText;
        bool fResult;
        const char* pszSubnet; // the target afterwards; empty when it stays unchanged
    } cases[] = {
        {"1.2.3.4/24", true, "1.2.3.0/24"},
        {"1.2.3.4/255.255.255.0", true, "1.2.3.0/24"},
        {"1.2.3.4/255.0.255.0", true, "1.0.3.0/255.0.255.0"},
        {"1.2.3.4", true, "1.2.3.4/32"},
        {"1.2.3.4/32", true, "1.2.3.4/32"},
        {"1.2.3.4/33", false, "1.2.3.4/32"},
        {"1.2.3.4/-1", false, "1.2.3.4/32"},
        {"0.0.0.0/0", true, "0.0.0.0/0"},
        {"0.0.0.0", false, "0.0.0.0/32"},
        {"2a02::1/64", true, "2a02::/64"},
        {"2a02::1/129", false, "2a02::1/128"},
        {"[2a02::1]/64", true, "2a02::/64"},
        {"example.invalid/24", false, ""},
        {"1.2.3.4/example.invalid", false, ""},
        {"/24", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        const CSubNet before(ParseAddr("9.9.9.9"), 8);
        CSubNet subnet = before;
        EXPECT_EQ(LookupSubNet(c.pszText, subnet), c.fResult) << c.pszText;
        EXPECT_EQ(subnet.ToString(), c.pszSubnet[0] ? c.pszSubnet : before.ToString()) << c.pszText;
    }

    CSubNet any;
    ASSERT_TRUE(LookupSubNet("0.0.0.0/0", any));
    // A mask of length 0 still matches only its own address family.
    EXPECT_TRUE(any.Match(ParseAddr("8.8.8.8")));
    EXPECT_FALSE(any.Match(ParseAddr("2a02::1")));
    CSubNet prefix, mask;
    ASSERT_TRUE(LookupSubNet("1.2.3.4/24", prefix));
    ASSERT_TRUE(LookupSubNet("1.2.3.4/255.255.255.0", mask));
    EXPECT_EQ(prefix, mask);
}

TEST(NetBaseTest, ProxyRegistry)
{
    ClearProxiesForTests();
    const proxyType proxy(ParseService("127.0.0.1:9050"), true);
    proxyType got;
    EXPECT_FALSE(GetProxy(NET_IP4, got));
    EXPECT_TRUE(SetProxy(NET_IP4, proxy));
    // An invalid proxy is refused and leaves the entry as it was.
    EXPECT_FALSE(SetProxy(NET_IP4, proxyType()));
    ASSERT_TRUE(GetProxy(NET_IP4, got));
    EXPECT_EQ(got.addrProxy, proxy.addrProxy);
    EXPECT_TRUE(got.randomize_credentials);
    EXPECT_FALSE(GetProxy(NET_IP6, got));

    // Only the address counts, whatever the port.
    EXPECT_TRUE(IsProxy(ParseAddr("127.0.0.1")));
    EXPECT_FALSE(IsProxy(ParseAddr("127.0.0.2")));

    // The name proxy is an entry of its own: setting the one for IPv4 did not set it.
    EXPECT_FALSE(HaveNameProxy());
    EXPECT_FALSE(SetNameProxy(proxyType()));
    EXPECT_FALSE(HaveNameProxy());
    EXPECT_TRUE(SetNameProxy(proxy));
    EXPECT_TRUE(HaveNameProxy());
    ASSERT_TRUE(GetNameProxy(got));
    EXPECT_EQ(got.addrProxy, proxy.addrProxy);
    ClearProxiesForTests();
    EXPECT_FALSE(HaveNameProxy());
    EXPECT_FALSE(IsProxy(ParseAddr("127.0.0.1")));
}

TEST(NetBaseTest, SocketHelpers)
{
    SOCKET hSocket = INVALID_SOCKET;
    EXPECT_FALSE(CloseSocket(hSocket));
    EXPECT_EQ(hSocket, INVALID_SOCKET);

    hSocket = static_cast<SOCKET>(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_NE(hSocket, INVALID_SOCKET);
    ASSERT_TRUE(SetSocketNonBlocking(hSocket, true));
    EXPECT_TRUE(fcntl(hSocket, F_GETFL, 0) & O_NONBLOCK);
    ASSERT_TRUE(SetSocketNonBlocking(hSocket, false));
    EXPECT_FALSE(fcntl(hSocket, F_GETFL, 0) & O_NONBLOCK);
    // CloseSocket resets the variable it is given, so the number is kept here for the stale case
    // below. Nothing may open a descriptor in between, or the system could hand out the same
    // number again.
    const SOCKET hClosed = hSocket;
    EXPECT_TRUE(CloseSocket(hSocket));
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    // A descriptor that is no longer open cannot be switched; the handle is then made invalid.
    SOCKET hStale = hClosed;
    EXPECT_FALSE(SetSocketNonBlocking(hStale, true));
    EXPECT_EQ(hStale, INVALID_SOCKET);

    // 12345 ms is 12 s and 345 ms, and the rest is given in microseconds: 345 * 1000.
    const struct timeval tv = MillisToTimeval(12345);
    EXPECT_EQ(tv.tv_sec, 12);
    EXPECT_EQ(tv.tv_usec, 345000);
    // The number in brackets is the errno value, and 111 is its value on Linux.
    EXPECT_EQ(NetworkErrorString(ECONNREFUSED), std::string(strerror(ECONNREFUSED)) + " (111)");

    // An fd_set has room for descriptors 0 to FD_SETSIZE - 1, so FD_SETSIZE itself is already
    // outside it.
    EXPECT_TRUE(IsSelectableSocket(FD_SETSIZE - 1));
    EXPECT_FALSE(IsSelectableSocket(FD_SETSIZE));
}
