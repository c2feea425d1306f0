/*
 * Checks CNetAddr, CService and CSubNet from their text form through classification, ordering and
 * serialization to socket addresses. A broad table is compared with the output of a Python model,
 * and smaller tables pin down chosen results as literals, so an error shared by model and code can
 * still show. ParseAddr and ParseService turn text into the objects, and SerializedHex exposes the
 * exact bytes. The tests share no mutable state and can run in any order.
 */
#include "net/netaddress.h"

#include "test/net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/un.h>

namespace {

// One character for each of the 18 predicates. The position carries the meaning, so the order here
// has to match the one the Python model prints; an address for which only IsIPv4 holds gives a 1
// and 17 zeros.
std::string Predicates(const CNetAddr& addr)
{
    const bool vFlags[] = {addr.IsIPv4(),    addr.IsIPv6(),    addr.IsTor(),      addr.IsRFC1918(), addr.IsRFC2544(),
                           addr.IsRFC3927(), addr.IsRFC6598(), addr.IsRFC5737(),  addr.IsRFC3849(), addr.IsRFC3964(),
                           addr.IsRFC6052(), addr.IsRFC4380(), addr.IsRFC4862(),  addr.IsRFC4193(), addr.IsRFC6145(),
                           addr.IsRFC4843(), addr.IsLocal(),   addr.IsMulticast()};
    std::string str;
    for (bool f : vFlags)
        str += f ? '1' : '0';
    return str;
}

// The edges of every special range, and a few ordinary addresses between them.
const char* const MODEL_ADDRESSES[] = {
    "0.0.0.0", "0.1.2.3", "1.2.3.4", "9.255.255.255", "10.0.0.0", "10.1.2.3", "10.255.255.255", "11.0.0.0",
    "100.63.255.255", "100.64.0.0", "100.127.0.1", "100.127.255.255", "100.128.0.1", "126.255.255.255", "127.0.0.1",
    "127.255.255.255", "128.0.0.0", "169.253.255.255", "169.254.0.0", "169.254.1.1", "169.255.0.0", "172.15.255.255",
    "172.16.0.0", "172.31.0.1", "172.31.255.255", "172.32.0.1", "192.0.1.255", "192.0.2.0", "192.0.2.255", "192.0.3.0",
    "192.167.255.255", "192.168.0.1", "192.169.0.0", "198.17.255.255", "198.18.0.0", "198.19.0.1", "198.20.0.0",
    "198.51.100.7", "198.51.101.0", "203.0.112.255", "203.0.113.5", "223.255.255.255", "224.0.0.1", "239.255.255.255",
    "240.0.0.1", "255.255.255.254", "255.255.255.255",
    // IPv6
    "::", "::1", "::2", "::1.2.3.4", "::ff:ff00:0:0:0", "::ffff:0:1.2.3.4", "64:ff9b::1.2.3.4", "64:ff9b:1::1",
    "2001::1", "2001:0:4136:e378:8000:63bf:3fff:fdd2", "2001:10::1", "2001:1f::1", "2001:20::1", "2001:db8::1",
    "2001:db9::1", "2001:470:1f0b:a0::1", "2001:471::1", "2002:102:304::1", "2003::1", "2a02:1234:5678::1", "fc00::1",
    "fd00::1", "fdff::1", "fe00::1", "fe80::1", "fe80:0:0:1::1", "febf::1", "ff02::1",
    // onion
    "abcdefghijklmnop.onion", "2222222222222222.onion"};

} // namespace

// Classification, validity, routability, network, group key, hash and text of every address against
// a model that works on Python's ipaddress ranges instead of bytes.
TEST(NetAddressTest, ClassificationMatchesThePythonModel)
{
    // One address per line in array order, so that output line i answers for MODEL_ADDRESSES[i].
    std::string strInput;
    for (const char* psz : MODEL_ADDRESSES)
        strInput += std::string(psz) + "\n";
    const std::vector<std::string> vLines = RunModelScript("netaddress_model.py", strInput);
    // Must stop the test, since the loop uses the line number as index into the array. A script
    // that fails prints its error into the same output, so its first line serves as the message.
    ASSERT_EQ(vLines.size(), std::size(MODEL_ADDRESSES)) << (vLines.empty() ? "" : vLines[0]);

    for (size_t i = 0; i < vLines.size(); ++i) {
        const CNetAddr addr = ParseAddr(MODEL_ADDRESSES[i]);
        std::istringstream line(vLines[i]);
        std::string strFlags, strGroup, strText;
        int nValid, nRoutable, nNetwork;
        uint64_t nHash;
        // Seven fields split at blanks, so none may be empty; a text of "-" means that the model
        // makes no claim about ToString.
        line >> strFlags >> nValid >> nRoutable >> nNetwork >> strGroup >> nHash >> strText;
        SCOPED_TRACE(MODEL_ADDRESSES[i]);
        EXPECT_EQ(Predicates(addr), strFlags);
        EXPECT_EQ(addr.IsValid(), nValid == 1);
        EXPECT_EQ(addr.IsRoutable(), nRoutable == 1);
        EXPECT_EQ(addr.GetNetwork(), nNetwork);
        EXPECT_EQ(HexStr(addr.GetGroup()), strGroup);
        EXPECT_EQ(addr.GetHash(), nHash);
        if (strText != "-") {
            EXPECT_EQ(addr.ToString(), strText);
        }
    }
}

TEST(NetAddressTest, NamedCases)
{
    const struct {
        const char* pszAddr;
        bool fValid;
        bool fRoutable;
        Network network;
        const char* pszGroup;
    } cases[] = {
        {"127.0.0.1", true, false, NET_NONROUTABLE, "00"},
        {"0.0.0.0", false, false, NET_NONROUTABLE, "00"},
        {"255.255.255.255", false, false, NET_NONROUTABLE, "00"},
        {"2001:db8::1", false, false, NET_NONROUTABLE, "00"},
        {"::ff:ff00:0:0:0", false, false, NET_NONROUTABLE, "00"},
        {"10.1.2.3", true, false, NET_NONROUTABLE, "00"},
        {"172.31.0.1", true, false, NET_NONROUTABLE, "00"},
        {"192.168.0.1", true, false, NET_NONROUTABLE, "00"},
        {"198.19.0.1", true, false, NET_NONROUTABLE, "00"},
        {"169.254.1.1", true, false, NET_NONROUTABLE, "00"},
        {"100.127.0.1", true, false, NET_NONROUTABLE, "00"},
        {"203.0.113.5", true, false, NET_NONROUTABLE, "00"},
        {"fe80::1", true, false, NET_NONROUTABLE, "00"},
        {"fd00::1", true, false, NET_NONROUTABLE, "00"},
        {"2001:10::1", true, false, NET_NONROUTABLE, "00"},
        {"172.32.0.1", true, true, NET_IP4, "01ac20"},
        {"100.128.0.1", true, true, NET_IP4, "016480"},
        {"224.0.0.1", true, true, NET_IP4, "01e000"},
        {"1.2.3.4", true, true, NET_IP4, "010102"},
        {"2002:102:304::1", true, true, NET_IP6, "010102"},
        {"2001:0:4136:e378:8000:63bf:3fff:fdd2", true, true, NET_IP6, "01c000"},
        {"2001:470:1f0b:a0::1", true, true, NET_IP6, "02200104701f"},
        {"2a02:1234:5678::1", true, true, NET_IP6, "022a021234"},
        {"abcdefghijklmnop.onion", true, true, NET_ONION, "030f"},
    };
    for (const auto& c : cases) {
        const CNetAddr addr = ParseAddr(c.pszAddr);
        EXPECT_EQ(addr.IsValid(), c.fValid) << c.pszAddr;
        EXPECT_EQ(addr.IsRoutable(), c.fRoutable) << c.pszAddr;
        EXPECT_EQ(addr.GetNetwork(), c.network) << c.pszAddr;
        EXPECT_EQ(HexStr(addr.GetGroup()), c.pszGroup) << c.pszAddr;
    }
    // A default-constructed address counts as invalid until something is assigned.
    EXPECT_FALSE(CNetAddr().IsValid());
}

TEST(NetAddressTest, OnionNames)
{
    CNetAddr addr;
    ASSERT_TRUE(addr.SetSpecial("abcdefghijklmnop.onion"));
    // Six fixed prefix bytes, fd87d87eeb43, followed by the name: 16 base32 letters of 5 bits are
    // 80 bits, the remaining ten bytes.
    EXPECT_EQ(SerializedHex(addr), "fd87d87eeb4300443214c74254b635cf");
    EXPECT_EQ(addr.ToString(), "abcdefghijklmnop.onion");
    EXPECT_EQ(CService(addr, 31242).ToString(), "abcdefghijklmnop.onion:31242");
    // The prefix starts with fd and so lies in the private fc00::/7 range, which would normally be
    // unroutable; being an onion address takes precedence.
    EXPECT_TRUE(addr.IsTor() && addr.IsRFC4193() && addr.IsRoutable());
    // Letters of either case; the suffix only in lower case.
    CNetAddr upper;
    EXPECT_TRUE(upper.SetSpecial("ABCDEFGHIJKLMNOP.onion"));
    EXPECT_EQ(upper, addr);

    const CNetAddr before = ParseAddr("1.2.3.4");
    // Names that are empty, of the wrong length (15, 17 or 24 letters), without the exact suffix,
    // or with a character outside base32, such as the digit 1.
    for (const char* pszName :
         {".onion", "abcdefghijklmno.onion", "abcdefghijklmnopqrstuvwx.onion", "abcdefghijklmnop.ONION",
          "abcdefghijklmnop", "abcdefghijklmnop!.onion", "abcdefghijklmnopq.onion", "abcdefgh1jklmnop.onion"}) {
        // Starts from a valid address instead of an empty one, so that a refused name which still
        // overwrote some bytes would be noticed.
        CNetAddr target = before;
        EXPECT_FALSE(target.SetSpecial(pszName)) << pszName;
        EXPECT_EQ(target, before) << pszName;
    }
}

TEST(NetAddressTest, ServiceKeyTextAndOrder)
{
    const CService service = ParseService("1.2.3.4:31242");
    // 16 address bytes, then the port with its high byte first: 31242 is 122 * 256 + 10, hence
    // 7a0a. IPv4 addresses are stored in mapped form, ten zero bytes and ffff in front of the
    // four.
    EXPECT_EQ(HexStr(service.GetKey()), "00000000000000000000ffff010203047a0a");
    EXPECT_EQ(service.ToString(), "1.2.3.4:31242");
    // IPv6 needs the brackets, as otherwise the port could not be told from another group of the
    // address.
    EXPECT_EQ(ParseService("[2a02::1]:8080").ToString(), "[2a02::1]:8080");
    // The port goes big-endian on the wire, unlike every other integer.
    EXPECT_EQ(SerializedHex(CService(ParseAddr("1.2.3.4"), 258)), "00000000000000000000ffff010203040102");

    EXPECT_LT(ParseService("1.2.3.4:2"), ParseService("1.2.3.4:3"));
    EXPECT_LT(ParseService("1.2.3.4:9"), ParseService("1.2.3.5:1"));
    // Addresses order as unsigned byte strings: ::1 (all zero but the last) before any IPv4-mapped one.
    EXPECT_LT(ParseAddr("::1"), ParseAddr("1.2.3.4"));
    EXPECT_LT(ParseAddr("1.2.3.4"), ParseAddr("fe80::1"));

    // The scope id travels with the address but never decides equality.
    struct in6_addr in6;
    ASSERT_EQ(inet_pton(AF_INET6, "fe80::1", &in6), 1);
    const CNetAddr scope1(in6, 1), scope2(in6, 2);
    EXPECT_EQ(scope1, scope2);
    // Ordering must ignore the scope as equality does; otherwise two equal addresses could both be
    // kept in an ordered set.
    EXPECT_FALSE(scope1 < scope2 || scope2 < scope1);
    EXPECT_EQ(CService(scope1, 5), CService(scope2, 5));
    EXPECT_NE(CService(scope1, 5), CService(scope2, 6));
    EXPECT_EQ(SerializedHex(scope1), SerializedHex(scope2));
}

TEST(NetAddressTest, SocketAddresses)
{
    const CService v4 = ParseService("1.2.3.4:31242");
    struct sockaddr_storage storage;
    // Goes in as the size of the buffer and comes back as the size used, so it has to be set again
    // before each call.
    socklen_t len = sizeof(storage);
    ASSERT_TRUE(v4.GetSockAddr(reinterpret_cast<struct sockaddr*>(&storage), &len));
    EXPECT_EQ(len, sizeof(struct sockaddr_in));
    CService back;
    ASSERT_TRUE(back.SetSockAddr(reinterpret_cast<struct sockaddr*>(&storage)));
    EXPECT_EQ(back, v4);

    struct in6_addr in6;
    ASSERT_EQ(inet_pton(AF_INET6, "fe80::1", &in6), 1);
    const CService v6(CNetAddr(in6, 3), 8333);
    len = sizeof(storage);
    ASSERT_TRUE(v6.GetSockAddr(reinterpret_cast<struct sockaddr*>(&storage), &len));
    EXPECT_EQ(len, sizeof(struct sockaddr_in6));
    // Checked on its own because the comparison that follows ignores the scope and would pass even
    // if it were lost.
    EXPECT_EQ(reinterpret_cast<struct sockaddr_in6*>(&storage)->sin6_scope_id, 3u);
    EXPECT_EQ(CService(*reinterpret_cast<struct sockaddr_in6*>(&storage)), v6);

    // Too small a buffer and an onion address fail without touching the length.
    len = sizeof(struct sockaddr_in6) - 1;
    // One byte short of a sockaddr_in6 is already refused.
    EXPECT_FALSE(v6.GetSockAddr(reinterpret_cast<struct sockaddr*>(&storage), &len));
    EXPECT_EQ(len, sizeof(struct sockaddr_in6) - 1);
    len = sizeof(storage);
    EXPECT_FALSE(CService(ParseAddr("abcdefghijklmnop.onion"), 1)
                     .GetSockAddr(reinterpret_cast<struct sockaddr*>(&storage), &len));
    EXPECT_EQ(len, sizeof(storage));

    struct sockaddr_un unixAddr;
    memset(&unixAddr, 0, sizeof(unixAddr));
    unixAddr.sun_family = AF_UNIX;
    CService unchanged = v4;
    // An address family other than IPv4 or IPv6 is reported as false and leaves the object as it
    // was.
    EXPECT_FALSE(unchanged.SetSockAddr(reinterpret_cast<struct sockaddr*>(&unixAddr)));
    EXPECT_EQ(unchanged, v4);

    struct in_addr in4;
    EXPECT_FALSE(v6.GetInAddr(&in4));
    ASSERT_TRUE(v4.GetInAddr(&in4));
    // CNetAddr has no port, so this compares the address part of v4 alone.
    EXPECT_EQ(CNetAddr(in4), v4);
}

// Scores run from 0 to 6, higher being better. Towards an IPv6 partner a native IPv6 address gets
// 5, a 6to4 one 3 and a Teredo one 2, so tunnels rank below native addresses. The last two columns
// agree in each row: an unroutable partner is treated like none. An unroutable address of our own
// gets 0 throughout.
TEST(NetAddressTest, Reachability)
{
    const CNetAddr ip4 = ParseAddr("1.2.3.4"), ip6 = ParseAddr("2a02::1"), sixToFour = ParseAddr("2002:102:304::1"),
                   onion = ParseAddr("abcdefghijklmnop.onion"),
                   teredo = ParseAddr("2001:0:4136:e378:8000:63bf:3fff:fdd2"), local = ParseAddr("127.0.0.1");
    // The order must follow the columns of nScores; the null entry is the case without a partner.
    const CNetAddr* partners[] = {&ip4, &ip6, &onion, &teredo, nullptr, &local};
    const struct {
        const CNetAddr* pOurs;
        int nScores[6]; // towards an IPv4, IPv6, onion, Teredo, no and an unroutable partner
    } cases[] = {
        {&ip4, {4, 4, 4, 4, 4, 4}},   {&ip6, {1, 5, 1, 3, 3, 3}},    {&sixToFour, {1, 3, 1, 3, 3, 3}},
        {&onion, {1, 1, 6, 1, 6, 6}}, {&teredo, {1, 2, 1, 2, 2, 2}}, {&local, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(c.pOurs->GetReachabilityFrom(partners[i]), c.nScores[i]) << c.pOurs->ToString() << " to " << i;
    }
}

TEST(NetAddressTest, SubNets)
{
    const CSubNet net24(ParseAddr("1.2.3.4"), 24);
    EXPECT_TRUE(net24.IsValid());
    EXPECT_EQ(net24.ToString(), "1.2.3.0/24");
    EXPECT_TRUE(net24.Match(ParseAddr("1.2.3.200")));
    EXPECT_TRUE(net24.Match(ParseAddr("1.2.3.0")));
    EXPECT_FALSE(net24.Match(ParseAddr("1.2.4.1")));
    // Same last four bytes but no ffff in front of them, so this is an IPv6 address and lies
    // outside an IPv4 subnet.
    EXPECT_FALSE(net24.Match(ParseAddr("::1.2.3.4")));
    EXPECT_FALSE(net24.Match(ParseAddr("2a02::1")));

    // The upper limit for the prefix depends on the family: 32 for IPv4, 128 for IPv6. Beyond it
    // the object is still created but marked invalid.
    EXPECT_FALSE(CSubNet(ParseAddr("1.2.3.4"), -1).IsValid());
    EXPECT_FALSE(CSubNet(ParseAddr("1.2.3.4"), 33).IsValid());
    EXPECT_TRUE(CSubNet(ParseAddr("1.2.3.4"), 32).IsValid());
    EXPECT_TRUE(CSubNet(ParseAddr("2a02::1"), 128).IsValid());
    EXPECT_FALSE(CSubNet(ParseAddr("2a02::1"), 129).IsValid());

    EXPECT_EQ(CSubNet(ParseAddr("1.2.3.4"), ParseAddr("255.0.255.0")).ToString(), "1.0.3.0/255.0.255.0");
    EXPECT_EQ(CSubNet(ParseAddr("1.2.3.4"), ParseAddr("255.255.240.0")).ToString(), "1.2.0.0/20");
    EXPECT_EQ(CSubNet(ParseAddr("1.2.3.4")).ToString(), "1.2.3.4/32");
    EXPECT_EQ(CSubNet(ParseAddr("2a02::1"), 48).ToString(), "2a02::/48");
    EXPECT_EQ(CSubNet(ParseAddr("2a02::1"), ParseAddr("ffff:0:ffff::")).ToString(), "2a02::/ffff:0:ffff:0:0:0:0:0");

    // An invalid subnet matches nothing, and no subnet matches an invalid address.
    EXPECT_FALSE(CSubNet().Match(ParseAddr("1.2.3.4")));
    // Not even the address it was built from matches an invalid subnet.
    EXPECT_FALSE(CSubNet(ParseAddr("1.2.3.4"), 33).Match(ParseAddr("1.2.3.4")));
    EXPECT_FALSE(CSubNet(ParseAddr("0.0.0.0"), 0).Match(ParseAddr("0.0.0.0")));
    EXPECT_TRUE(CSubNet(ParseAddr("0.0.0.0"), 0).Match(ParseAddr("8.8.8.8")));

    // Network, mask and a validity byte. The mask spans all 16 bytes, so an IPv4 prefix of 24
    // becomes 96 + 24 = 120 set bits, 15 bytes of ff and one of 00.
    EXPECT_EQ(SerializedHex(net24), "00000000000000000000ffff01020300"
                                    "ffffffffffffffffffffffffffffff00"
                                    "01");
}

// Wrong use by the caller ends the process instead of returning an error. EXPECT_DEATH runs the
// statement in a child process and looks for the given text in its error output.
TEST(NetAddressDeathTest, CallerErrorsStop)
{
    const uint8_t bytes[16] = {};
    CNetAddr addr;
    EXPECT_DEATH(addr.SetRaw(NET_ONION, bytes), "invalid network");
    struct sockaddr_in6 sin6;
    memset(&sin6, 0, sizeof(sin6));
    // The structure is an IPv6 one but labelled IPv4, a mismatch that the constructor refuses.
    sin6.sin6_family = AF_INET;
    // Braces matter: CService(sin6) as a statement would declare a new variable named sin6 and
    // never convert the structure.
    EXPECT_DEATH(CService{sin6}, "AF_INET6");
}
