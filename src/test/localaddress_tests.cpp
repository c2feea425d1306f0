/*
 * Checks how the node learns, scores, picks and advertises its own addresses, and tests nearby
 * parts of the network code: binding listen ports, stopping early, matching added nodes to peers
 * and DNS seeding. Nearly all of the state is global, such as the table of local addresses, the
 * discovery and listening flags and the lists of peers and sockets. The fixture resets the address
 * state around each test, while tests that fill other lists empty them before they end.
 */
#include "net/localaddress.h"

#include "net/dnsseed.h"
#include "net/net.h"
#include "net/netstart.h"
#include "net/outbound.h"
#include "netnode_test_util.h"
#include "test/net_test_util.h"
#include "util/datadir.h"
#include "util/util.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <string>

#include <arpa/inet.h>

namespace {

// An empty table of local addresses, no limited network and discovery and listening on, before and after.
class LocalAddressTest : public NetNodeFixture
{
protected:
    void SetUp() override
    {
        NetNodeFixture::SetUp();
        Clear();
    }
    // The reverse order of SetUp: the address state is reset while the base fixture is still in
    // place.
    void TearDown() override
    {
        Clear();
        NetNodeFixture::TearDown();
    }
    static void Clear()
    {
        {
            LOCK(cs_mapLocalHost);
            mapLocalHost.clear();
        }
        // Runs over every network kind, so a limit set by one test cannot make the next one refuse
        // its addresses.
        for (int n = 0; n < NET_MAX; n++)
            SetLimited(static_cast<Network>(n), false);
        fDiscover = true;
        fListen = true;
    }
};

} // namespace

TEST_F(LocalAddressTest, WhatIsAccepted)
{
    // The first two rows have discovery on, so they are refused for the address alone. The last
    // three use one address with discovery off, where only the manual score gets through.
    const struct {
        const char* pszName;
        const char* pszAddr;
        int nScore;
        bool fDiscoverOn;
        bool fAccepted;
    } cases[] = {
        {"a private address", "192.168.1.2:35714", LOCAL_SCORE_IF, true, false},
        {"loopback", "127.0.0.1:35714", LOCAL_SCORE_BIND, true, false},
        {"an interface address", "8.8.8.8:35714", LOCAL_SCORE_IF, true, true},
        {"an interface address, discovery off", "8.8.4.4:35714", LOCAL_SCORE_IF, false, false},
        {"a bound address, discovery off", "8.8.4.4:35714", LOCAL_SCORE_BIND, false, false},
        {"-externalip, discovery off", "8.8.4.4:35714", LOCAL_SCORE_MANUAL, false, true},
    };
    for (const auto& test : cases) {
        fDiscover = test.fDiscoverOn;
        testing::internal::CaptureStdout();
        EXPECT_EQ(AddLocal(ParseService(test.pszAddr), test.nScore), test.fAccepted) << test.pszName;
        const std::string strLog = testing::internal::GetCapturedStdout();
        // An accepted address is logged and a refused one leaves no output, so the log must be
        // empty exactly when the call returns false.
        EXPECT_EQ(strLog.empty(), !test.fAccepted) << test.pszName << ": " << strLog;
        EXPECT_EQ(IsLocal(ParseService(test.pszAddr)), test.fAccepted) << test.pszName;
        // Rows repeat an address, and an entry left over would make IsLocal true for a later row
        // that expects a refusal. This also turns discovery back on.
        Clear();
    }
    // A limited network refuses its addresses.
    SetLimited(NET_IP4);
    // Even the manual score, which passes with discovery off, does not get past a limit on the
    // network.
    EXPECT_FALSE(AddLocal(ParseService("8.8.8.8:35714"), LOCAL_SCORE_MANUAL));
    SetLimited(NET_NONROUTABLE);
    EXPECT_FALSE(IsLimited(NET_NONROUTABLE)) << "the non-routable kind cannot be limited";
    // The limit set on IPv4 still stands and applies to an address through its network; IPv6 is
    // unaffected.
    EXPECT_TRUE(IsLimited(ParseAddr("1.1.1.1")));
    EXPECT_FALSE(IsReachable(NET_IP4));
    EXPECT_TRUE(IsReachable(NET_IP6));
}

TEST_F(LocalAddressTest, ScoresAndPorts)
{
    // The table is keyed by the IP address without the port, and an entry holds one score and one
    // port. The calls below use different ports and all act on this entry.
    const CService addr1 = ParseService("1.2.3.4:31242");
    ASSERT_TRUE(AddLocal(addr1, 2));
    ASSERT_TRUE(AddLocal(ParseService("1.2.3.4:1000"), 1)) << "accepted, changing nothing";
    EXPECT_EQ(GetnScore(addr1), 2);
    CService best;
    ASSERT_TRUE(GetLocal(best));
    EXPECT_EQ(best.GetPort(), 31242);
    // A score at least equal to the stored one updates the entry: the new score is 2 + 1 = 3 and
    // the port changes to 1000. The earlier call with score 1 was below 2 and left both as they
    // were.
    ASSERT_TRUE(AddLocal(ParseService("1.2.3.4:1000"), 2));
    EXPECT_EQ(GetnScore(addr1), 3);
    ASSERT_TRUE(GetLocal(best));
    EXPECT_EQ(best.GetPort(), 1000);

    // Being seen by a peer adds one to the score, 3 to 4, whatever port is reported. An address
    // that is not in the table is not added.
    EXPECT_TRUE(SeenLocal(ParseService("1.2.3.4:9")));
    EXPECT_EQ(GetnScore(addr1), 4);
    EXPECT_FALSE(SeenLocal(ParseService("4.3.2.1:9")));
    EXPECT_TRUE(RemoveLocal(addr1));
    // A score of zero stands for an address that is not in the table.
    EXPECT_EQ(GetnScore(addr1), 0);
    EXPECT_FALSE(GetLocal(best));
}

TEST_F(LocalAddressTest, BestAddressForAPeer)
{
    // Equal reachability: the higher score; equal scores: the first in address order.
    ASSERT_TRUE(AddLocal(ParseService("9.9.9.9:1"), 1));
    ASSERT_TRUE(AddLocal(ParseService("5.5.5.5:1"), 1));
    CService best;
    ASSERT_TRUE(GetLocal(best, nullptr));
    EXPECT_EQ(best.ToStringIP(), "5.5.5.5");
    // Adding the address again at its current score lifts it from 1 to 2, which breaks the tie in
    // its favour.
    ASSERT_TRUE(AddLocal(ParseService("9.9.9.9:1"), 1));
    ASSERT_TRUE(GetLocal(best, nullptr));
    EXPECT_EQ(best.ToStringIP(), "9.9.9.9");

    // An IPv6 peer reaches an IPv6 address of ours better than an IPv4 one.
    ASSERT_TRUE(AddLocal(ParseService("[2a01::1]:1"), 1));
    const CNetAddr peer6 = ParseAddr("2a02::2");
    ASSERT_TRUE(GetLocal(best, &peer6));
    EXPECT_EQ(best.ToStringIP(), "2a01::1");

    const CAddress local = GetLocalAddress(nullptr);
    EXPECT_EQ(local.nServiceBits, nLocalServices);
    // With listening off there is no local address to offer. The result still carries the listen
    // port, and the fixture turns listening back on afterwards.
    fListen = false;
    const CAddress unset = GetLocalAddress(nullptr);
    EXPECT_FALSE(unset.IsValid()) << "not listening: the unset address";
    EXPECT_EQ(unset.GetPort(), GetListenPort());
}

TEST_F(LocalAddressTest, AdvertisingOurAddress)
{
    ASSERT_TRUE(AddLocal(ParseService("9.9.9.9:35714"), LOCAL_SCORE_MANUAL));
    // A node without a socket is enough, since only its address queue is examined.
    CNode node(INVALID_SOCKET, CAddress(ParseService("8.8.8.8:35714"), NODE_NETWORK), "", true);
    AdvertiseLocal(&node);
    EXPECT_TRUE(node.vAddrQueue.empty()) << "only after the handshake";
    node.fHandshakeDone = true;
    AdvertiseLocal(&node);
    ASSERT_EQ(node.vAddrQueue.size(), 1u);
    EXPECT_EQ(node.vAddrQueue[0].ToStringIPPort(), "9.9.9.9:35714");

    // A routable view of us from a routable peer: good enough to advertise.
    node.SetAddrLocalSeen(ParseService("7.7.7.7:5000"));
    EXPECT_TRUE(IsPeerAddrLocalGood(&node));
    // With discovery off, the peer's view of our address no longer counts, though the address
    // itself has not changed.
    fDiscover = false;
    EXPECT_FALSE(IsPeerAddrLocalGood(&node));
}

TEST_F(LocalAddressTest, BindingTwiceOnOnePort)
{
    std::string strError;
    // Port 0 lets the system choose a free port, so the test does not depend on one being
    // available.
    ASSERT_TRUE(BindListenPort(ParseService("127.0.0.1", 0), strError)) << strError;
    const ListenSocket first = vhListenSocket.back();
    struct sockaddr_in addr;
    socklen_t len = sizeof(addr);
    // Reads back the port that the system chose. It comes in network byte order, hence ntohs
    // below.
    getsockname(first.hListenSocket, reinterpret_cast<struct sockaddr*>(&addr), &len);
    const std::string strBind = strprintf("127.0.0.1:%d", ntohs(addr.sin_port));

    // Captured only to keep the expected error out of the test output; the text is dropped.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(BindListenPort(ParseService(strBind), strError));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(strError, "Unable to bind to " + strBind + " on this computer. Corvane is probably already running.");
    EXPECT_FALSE(IsLocal(ParseService(strBind))) << "a loopback bind is not one of our public addresses";

    // An IPv6 bind takes the IPv6 port only.
    std::string strError6;
    // The machine may have no IPv6, so failure is allowed here, but not for the reason that the
    // port is taken: the IPv4 socket must not occupy the IPv6 one. On success the new socket is
    // closed and removed at once, so the loop below does not close it twice.
    if (BindListenPort(ParseService(strprintf("[::1]:%d", ntohs(addr.sin_port))), strError6)) {
        CloseSocket(vhListenSocket.back().hListenSocket);
        vhListenSocket.pop_back();
    } else {
        EXPECT_EQ(strError6.find("probably already running"), std::string::npos) << strError6;
    }
    for (ListenSocket& socket : vhListenSocket)
        CloseSocket(socket.hListenSocket);
    vhListenSocket.clear();

    // An onion address cannot be bound.
    CService onion;
    // The last argument forbids name queries, so the onion name has to be converted from its text
    // alone.
    ASSERT_TRUE(Lookup("5wyqrzbvrdsumnok.onion", onion, 35714, false));
    EXPECT_FALSE(BindListenPort(onion, strError));
    EXPECT_EQ(strError, "Error: Bind address family for 5wyqrzbvrdsumnok.onion:35714 not supported");
}

TEST_F(LocalAddressTest, StopBeforeStartWritesNothing)
{
    const boost::filesystem::path pathRoot =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("corvane-stop-%%%%-%%%%");
    boost::filesystem::create_directories(pathRoot);
    ForceSetArg("-datadir", pathRoot.string());
    // The data directory is cached, so the cache must be dropped before the new setting takes
    // effect.
    ClearDatadirCache();
    // The precondition of the test: the address tables have not been loaded. Saving them at this
    // point would write empty tables, so StopNode must succeed without creating either file.
    ASSERT_FALSE(fAddressesInitialized);
    EXPECT_TRUE(StopNode());
    EXPECT_FALSE(boost::filesystem::exists(GetDataDir() / "peers.dat"));
    EXPECT_FALSE(boost::filesystem::exists(GetDataDir() / "banlist.dat"));
    ClearDatadirCache();
    boost::filesystem::remove_all(pathRoot);
}

TEST_F(LocalAddressTest, AddedNodesMatchTheirPeers)
{
    // Keeps the nodes for deletion at the end, because clearing vNodes drops the pointers without
    // freeing what they point to.
    std::vector<CNode*> vOwned;
    const auto add = [&](const char* pszAddr, bool fInbound, const std::string& strName) {
        CNode* pnode = new CNode(INVALID_SOCKET, CAddress(ParseService(pszAddr), NODE_NETWORK), strName, fInbound);
        vOwned.push_back(pnode);
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    };
    add("1.2.3.4:35714", false, "");
    add("5.6.7.8:4444", true, ""); // an inbound peer's port is its own
    add("9.9.9.9:35714", false, "seed.example.invalid");
    {
        LOCK(cs_vAddedNodes);
        // Entries without a port get the default one, 35714. The first therefore matches its peer,
        // the second misses the peer on port 4444, the third is matched by name and the last has
        // no peer at all. The results come back in this order.
        vAddedNodes = {"1.2.3.4", "5.6.7.8", "seed.example.invalid", "2.2.2.2"};
    }
    const std::vector<AddedNodeInfo> vInfo = GetAddedNodeInfo();
    ASSERT_EQ(vInfo.size(), 4u);
    EXPECT_TRUE(vInfo[0].fConnectedNow);
    EXPECT_FALSE(vInfo[0].fConnectedInbound);
    EXPECT_EQ(vInfo[0].addrResolved.ToStringIPPort(), "1.2.3.4:35714");
    EXPECT_FALSE(vInfo[1].fConnectedNow) << "the default port does not match the inbound peer's";
    EXPECT_TRUE(vInfo[2].fConnectedNow) << "a name matches the peer connected under it";
    // The address comes from the connected peer, not from resolving the name.
    EXPECT_EQ(vInfo[2].addrResolved.ToStringIPPort(), "9.9.9.9:35714");
    EXPECT_FALSE(vInfo[3].fConnectedNow);
    EXPECT_FALSE(vInfo[3].addrResolved.IsValid());
    {
        LOCK(cs_vAddedNodes);
        vAddedNodes.clear();
    }
    {
        // The list is emptied under its lock before the nodes are deleted, so it never holds
        // pointers to freed nodes.
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    for (CNode* pnode : vOwned)
        delete pnode;
}

TEST_F(LocalAddressTest, DnsSeeding)
{
    // The third argument, left out here, marks a seed that can filter its answers by service bits.
    const CDNSSeedData plain("seeds.example.invalid", "seed1.example.invalid");
    const CDNSSeedData filtering("seeds.example.invalid", "seed2.example.invalid", true);
    ServiceFlags nServices;
    EXPECT_EQ(GetDNSHost(plain, ServiceFlags(NODE_NETWORK | NODE_BLOOM), nServices), "seed1.example.invalid");
    // A seed that cannot filter promises no more than NODE_NETWORK, so the services are cut back
    // to that although more were asked for.
    EXPECT_EQ(nServices, NODE_NETWORK);
    EXPECT_EQ(GetDNSHost(filtering, NODE_NETWORK, nServices), "seed2.example.invalid");
    // The wanted bits go into the host name in hex: NODE_NETWORK is 1 and NODE_BLOOM is 4, which
    // gives x5. Asking for NODE_NETWORK alone uses the plain host, as above.
    EXPECT_EQ(GetDNSHost(filtering, ServiceFlags(NODE_NETWORK | NODE_BLOOM), nServices), "x5.seed2.example.invalid");
    EXPECT_EQ(nServices, NODE_NETWORK | NODE_BLOOM);

    // The regression-test network has no seeds.
    ASSERT_EQ(addrman.Count(), 0u);
    testing::internal::CaptureStdout();
    ThreadDNSAddressSeed();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Loading addresses from DNS seeds (could take a while)\n0 addresses found from DNS seeds\n");

    // Through a proxy for names no query is made: every seed host becomes a one-shot destination.
    SelectParams("main");
    ASSERT_TRUE(SetNameProxy(proxyType(ParseService("127.0.0.1:9"))));
    testing::internal::CaptureStdout();
    ThreadDNSAddressSeed();
    testing::internal::GetCapturedStdout();
    // The proxy is global state and would otherwise redirect name lookups in later tests.
    ClearProxiesForTests();
    std::vector<std::string> vHosts;
    for (const CDNSSeedData& seed : Params().DNSSeeds())
        vHosts.push_back(seed.host);
    {
        LOCK(cs_vOneShots);
        // The hosts must be queued in the order in which the network parameters list them. The
        // queue is then emptied so that nothing later tries to connect to them.
        EXPECT_EQ(std::vector<std::string>(vOneShots.begin(), vOneShots.end()), vHosts);
        vOneShots.clear();
    }
    // Also makes sure that the comparison above was not between two empty lists.
    EXPECT_EQ(vHosts.size(), 8u);
    SelectParams("regtest");
}
