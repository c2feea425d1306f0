/*
 * Drives eviction, accepting, inactivity checks, message handling and node cleanup through the
 * process-wide lists vNodes, vNodesDisconnected and vhListenSocket, using nodes without a socket
 * where no traffic is needed. NetThreadsTest fills vNodes by hand and empties it after each test,
 * while CLoopbackListener supplies a real loopback connection where the accept path itself is
 * under test. The eviction tests need neither and pass candidate lists straight to
 * SelectNodeToEvict. The lists, the mock time and nMaxConnections outlive a single test, so what
 * one test changes has to be put back before the next one runs.
 */
#include "net/net.h"

#include "net/eviction.h"
#include "net/netstart.h"
#include "net/nodesignals.h"
#include "netnode_test_util.h"
#include "test/net_test_util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>

namespace {

// Registers nodes in vNodes for one test and takes them out (and deletes them) at its end.
class NetThreadsTest : public NetNodeFixture
{
protected:
    // The nodes are swapped out under cs_vNodes and deleted after the lock is released, so no
    // destructor runs with the list locked. Mock time and nMaxConnections are reset because tests
    // overwrite both.
    void TearDown() override
    {
        std::vector<CNode*> vOwned;
        {
            LOCK(cs_vNodes);
            vOwned.swap(vNodes);
        }
        for (CNode* pnode : vOwned)
            delete pnode;
        SetMockTime(0);
        nMaxConnections = DEFAULT_MAX_PEER_CONNECTIONS;
        NetNodeFixture::TearDown();
    }

    // Builds a node without a socket; vNodes owns it and the caller only borrows the pointer. The
    // single AddRef is the reference held on behalf of the list, which is why a node nobody else
    // uses shows a count of 1.
    CNode* AddInbound(const std::string& strAddr, bool fWhitelisted = false)
    {
        CNode* pnode = new CNode(INVALID_SOCKET, CAddress(ParseService(strAddr), NODE_NETWORK), "", true);
        pnode->fWhitelistedPeer = fWhitelisted;
        pnode->AddRef();
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        return pnode;
    }

    // Counts requests to disconnect, not removals: a marked node stays in vNodes until
    // RetireAndDeletePeers takes it out.
    int MarkedCount()
    {
        LOCK(cs_vNodes);
        return std::count_if(vNodes.begin(), vNodes.end(), [](CNode* p) { return p->fDisconnectRequested.load(); });
    }
};

// A loopback listening socket and a client connected to it, for one accept.
class CLoopbackListener
{
public:
    // Port 0 lets the system pick a free port, which getsockname then reports in network byte
    // order. The new entry is taken off vhListenSocket at once, so this object alone closes the
    // socket and the global list is left as it was found.
    CLoopbackListener()
    {
        std::string strError;
        EXPECT_TRUE(BindListenPort(ParseService("127.0.0.1", 0), strError)) << strError;
        listenSocket = vhListenSocket.back();
        vhListenSocket.pop_back();
        struct sockaddr_in addr;
        socklen_t len = sizeof(addr);
        getsockname(listenSocket.hListenSocket, reinterpret_cast<struct sockaddr*>(&addr), &len);
        nPort = ntohs(addr.sin_port);
    }
    ~CLoopbackListener() { CloseSocket(listenSocket.hListenSocket); }

    // Connects a client and lets the node accept it; the client stays open until the listener goes.
    void ConnectAndAccept()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(nPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)), 0);
        vClients.push_back(fd);
        // Retries because the connection may not be ready to accept at the first call. Success
        // shows as a changed node count, and an evicted peer does not hide it since eviction only
        // marks. A refused connection never changes the count, so it uses up all 100 tries, about
        // half a second.
        for (int n = 0; n < 100; n++) {
            const size_t nBefore = vNodesCount();
            AcceptInboundConnection(listenSocket);
            if (vNodesCount() != nBefore || n == 99) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    static size_t vNodesCount()
    {
        LOCK(cs_vNodes);
        return vNodes.size();
    }

    // Tests may set the whitelist flag here before ConnectAndAccept; accepted nodes then inherit
    // it.
    ListenSocket listenSocket{INVALID_SOCKET, false};
    unsigned short nPort = 0;
    std::vector<int> vClients;
};

// Random fields with many deliberate ties: about half the pings are INT64_MAX, which sorts as
// slowest, and about two thirds of the block and transaction times are 0. The caller's generator
// advances with each call, so the order of calls decides the values.
NodeEvictionCandidate Candidate(NodeId id, std::mt19937& rng)
{
    NodeEvictionCandidate c;
    c.nNodeId = id;
    c.nConnectTime = 1000000 + rng() % 100000;
    c.nMinPingMicros = rng() % 2 ? INT64_MAX : rng() % 1000000;
    c.nLastNewBlockTime = rng() % 3 ? 0 : rng() % 100000;
    c.nLastNewTxTime = rng() % 3 ? 0 : rng() % 100000;
    c.fHasRelevantServices = rng() % 2;
    c.fPeerRelaysTxes = rng() % 2;
    c.fHasBloomFilter = rng() % 2;
    c.nNetGroupKey = rng() % 10; // few groups, so that groups matter
    return c;
}

} // namespace

TEST(EvictionTest, ProtectedPeersAreNeverChosen)
{
    // A fixed seed gives the same 300 rounds on each run, so the round number in a failure message
    // is enough to reproduce it.
    std::mt19937 rng(42);
    for (int nRound = 0; nRound < 300; nRound++) {
        const int nCount = 1 + rng() % 60;
        std::vector<NodeEvictionCandidate> vCandidates;
        for (int n = 0; n < nCount; n++)
            vCandidates.push_back(Candidate(n, rng));

        NodeId victim = -1;
        const bool fChosen = SelectNodeToEvict(vCandidates, victim);
        // Fewer than the 20 peers of the first four rounds are all protected.
        if (nCount <= 20) {
            EXPECT_FALSE(fChosen) << nCount;
            continue;
        }
        // From 21 candidates on, somebody must go: 20 are protected by the first four rounds, and
        // half of the one left over rounds down to none.
        ASSERT_TRUE(fChosen) << nCount;
        const NodeEvictionCandidate& chosen =
            *std::find_if(vCandidates.begin(), vCandidates.end(), [&](const auto& c) { return c.nNodeId == victim; });

        // The eight fastest (where the eighth is faster than the ninth) are protected whatever else they are.
        std::vector<int64_t> vPings;
        for (const auto& c : vCandidates)
            vPings.push_back(c.nMinPingMicros);
        std::sort(vPings.begin(), vPings.end());
        // Index 8 is the ninth smallest ping. The victim outlasted eight protected peers that were
        // at least as fast, so its own ping cannot be below that value; with ties it may equal it,
        // hence GE and not GT.
        EXPECT_GE(chosen.nMinPingMicros, vPings[8]) << "round " << nRound;
    }
}

TEST(EvictionTest, TheYoungestOfTheLargestRemainingGroupGoes)
{
    // 40 candidates, n connected at 1000 + n with a ping of 1000 + n: 30 in group 7, the others alone.
    std::vector<NodeEvictionCandidate> vCandidates;
    for (int n = 0; n < 40; n++) {
        // Value initialization leaves the block and transaction times at 0 for all 40, so those
        // two rounds see nothing but ties.
        NodeEvictionCandidate c{};
        c.nNodeId = n;
        c.nConnectTime = 1000 + n;
        c.nMinPingMicros = 1000 + n;
        c.nNetGroupKey = n < 30 ? 7 : 100 + n;
        vCandidates.push_back(c);
    }
    // Protected: 36-39 (highest group keys), 0-7 (fastest), 8-11 and 12-15 (oldest, as ties of the
    // transaction and block rounds), 16-25 (the older half of the rest). Left: 26-35, of which 26-29 form the
    // largest group; its newest member goes.
    NodeId victim = -1;
    ASSERT_TRUE(SelectNodeToEvict(vCandidates, victim));
    EXPECT_EQ(victim, 29);

    // With the rest all alone, the newest of them goes.
    for (auto& c : vCandidates)
        c.nNetGroupKey = 100 + c.nNodeId;
    // The first call left vCandidates untouched, so the same 40 can be judged again. New keys 100
    // to 139 still put 36-39 on top, the same ten remain, and groups of one are told apart by
    // their newest member.
    ASSERT_TRUE(SelectNodeToEvict(vCandidates, victim));
    EXPECT_EQ(victim, 35);
}

TEST(EvictionTest, FourCandidatesAreAllProtected)
{
    std::mt19937 rng(7);
    std::vector<NodeEvictionCandidate> vCandidates;
    for (int n = 0; n < 4; n++)
        vCandidates.push_back(Candidate(n, rng));
    NodeId victim = -1;
    EXPECT_FALSE(SelectNodeToEvict(vCandidates, victim));
    // An empty list is valid input and yields no victim.
    EXPECT_FALSE(SelectNodeToEvict({}, victim));
}

// Two accepts around the limit: with 107 nodes in place the first one takes the last free slot,
// the second finds 108 and has to evict.
TEST_F(NetThreadsTest, InboundSlotsFillThenEvict)
{
    // 125 connections keep 17 for outbound peers: 108 inbound ones fill the rest.
    ASSERT_EQ(nMaxConnections, 125);
    for (int n = 0; n < 107; n++)
        AddInbound(strprintf("20.%d.%d.1:1000", n / 256, n % 256));
    CLoopbackListener listener;
    const std::string strLog = LoggedInFreshThread([&] { listener.ConnectAndAccept(); });
    EXPECT_EQ(CLoopbackListener::vNodesCount(), 108u);
    EXPECT_EQ(MarkedCount(), 0) << "the 108th inbound connection needs no room";
    EXPECT_NE(strLog.find("connection from 127.0.0.1:"), std::string::npos) << strLog;

    listener.ConnectAndAccept();
    // The evicted peer is only marked, so the list briefly holds 109 nodes, one above the 108
    // slots.
    EXPECT_EQ(CLoopbackListener::vNodesCount(), 109u) << "accepted at once";
    EXPECT_EQ(MarkedCount(), 1) << "one of the 108 makes room";
}

TEST_F(NetThreadsTest, OnlyWhitelistedInboundPeersMeansFull)
{
    // 20 less the 17 kept for outbound peers leaves 3, and the loop below fills exactly those.
    // Whitelisted peers are no eviction candidates, so the fourth connection finds nobody to
    // replace and is itself dropped.
    nMaxConnections = 20; // three inbound slots
    for (int n = 0; n < 3; n++)
        AddInbound(strprintf("20.%d.0.1:1000", n), true);
    CLoopbackListener listener;
    const std::string strLog = LoggedInFreshThread([&] { listener.ConnectAndAccept(); });
    EXPECT_NE(strLog.find("failed to find an eviction candidate - connection dropped (full)"), std::string::npos)
        << strLog;
    EXPECT_EQ(CLoopbackListener::vNodesCount(), 3u);
}

TEST_F(NetThreadsTest, BannedPeersAreRefusedUnlessWhitelisted)
{
    CNode::Ban(ParseAddr("127.0.0.1"), BAN_NODE_MISBEHAVING, 1000);
    {
        CLoopbackListener listener;
        testing::internal::CaptureStdout();
        listener.ConnectAndAccept();
        const std::string strLog = testing::internal::GetCapturedStdout();
        EXPECT_NE(strLog.find("connection from 127.0.0.1:"), std::string::npos);
        EXPECT_NE(strLog.find("dropped (banned)"), std::string::npos) << strLog;
        EXPECT_EQ(CLoopbackListener::vNodesCount(), 0u);
    }
    {
        CLoopbackListener listener;
        // The exemption comes from the listening socket, not from the peer's address: the ban is
        // still in force here, yet the node is accepted and carries the flag.
        listener.listenSocket.fWhitelistedSocket = true;
        listener.ConnectAndAccept();
        ASSERT_EQ(CLoopbackListener::vNodesCount(), 1u);
        LOCK(cs_vNodes);
        EXPECT_TRUE(vNodes[0]->fWhitelistedPeer);
    }
    // The ban list is global and TearDown in this class does not clear it; a ban left behind would
    // refuse the loopback clients of later tests.
    CNode::SetBanned(banmap());
}

// Each case sits next to a limit: 60 s after connecting without traffic in both directions, 1200 s
// of silence either way, 5400 s of receive silence for version 60000, and 1200 s for a ping. The
// two digits in the first-minute message tell whether anything was received and sent, so "0 1" is
// a peer that was only sent to.
TEST_F(NetThreadsTest, QuietPeersAreDropped)
{
    const int64_t T0 = 1700000000;
    const struct {
        const char* pszName;
        int64_t nAge;     // seconds since connecting
        int64_t nRecvAgo; // 0: never
        int64_t nSendAgo; // 0: never
        int nVersion;
        int64_t nPingAgo;   // seconds an unanswered ping has waited; 0: none
        const char* pszLog; // null: kept
    } cases[] = {
        {"silent for exactly 60 s", 60, 0, 0, 0, 0, nullptr},
        {"silent for 61 s", 61, 0, 0, 0, 0, "socket no message in first 60 seconds, 0 0 from"},
        {"only sent to", 61, 0, 5, 0, 0, "socket no message in first 60 seconds, 0 1 from"},
        {"nothing sent for 1201 s", 5000, 5, 1201, 70015, 0, "socket sending timeout: 1201s"},
        {"nothing received for 1201 s", 5000, 1201, 5, 70015, 0, "socket receive timeout: 1201s"},
        {"an old peer may be quiet for 1201 s", 6000, 1201, 5, 60000, 0, nullptr},
        {"but not for 5401 s", 6000, 5401, 5, 60000, 0, "socket receive timeout: 5401s"},
        {"an unanswered ping", 5000, 5, 5, 70015, 1201, "ping timeout: 1201"},
        {"a ping answered in time", 5000, 5, 5, 70015, 1199, nullptr},
    };
    for (const auto& test : cases) {
        SetMockTime(T0);
        // The node lives on the stack and never enters vNodes, so CheckInactivity gets it directly
        // and TearDown has nothing to delete.
        CNode node(INVALID_SOCKET, CAddress(ParseService("1.2.3.4:1000"), NODE_NETWORK), "", true);
        node.nConnectTime = T0 - test.nAge;
        // A plain 0 has to stand for never; T0 - 0 would instead mean traffic at this very moment.
        node.nLastRecvTime = test.nRecvAgo ? T0 - test.nRecvAgo : 0;
        node.nLastSendTime = test.nSendAgo ? T0 - test.nSendAgo : 0;
        node.nPeerVersion = test.nVersion;
        if (test.nPingAgo) {
            // A nonzero nonce marks a ping as still unanswered. Its start is in microseconds and
            // counted back from GetTimeMicros, not from T0.
            node.nPingNonce = 99;
            node.nPingStartMicros = GetTimeMicros() - test.nPingAgo * 1000000;
        }
        const std::string strLog = LoggedInFreshThread([&] { CheckInactivity(&node); });
        EXPECT_EQ(node.fDisconnectRequested, test.pszLog != nullptr) << test.pszName;
        if (test.pszLog) {
            EXPECT_NE(strLog.find(test.pszLog), std::string::npos) << test.pszName << ": " << strLog;
        }
    }
}

namespace {
// Atomic because the handler thread counts while the test thread reads. They keep their values
// between tests, so the user resets them first.
std::atomic<int> g_nProcessed{0};
std::atomic<int> g_nSent{0};
bool RefuseEverything(CNode*)
{
    g_nProcessed++;
    return false;
}
bool CountSends(CNode*)
{
    g_nSent++;
    return true;
}
} // namespace

TEST_F(NetThreadsTest, MessageHandlerDisconnectsWhenProcessingFails)
{
    CNode* pnode = AddInbound("1.2.3.4:1000");
    g_nProcessed = 0;
    g_nSent = 0;
    // With no handler connected nothing is disconnected.
    {
        // An empty ProcessMessages signal must not be taken for a failed one. The thread is joined
        // before the handlers are connected, so this first run cannot reach them.
        boost::thread handler(ThreadMessageHandler);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        handler.interrupt();
        handler.join();
    }
    EXPECT_FALSE(pnode->fDisconnectRequested);

    boost::signals2::scoped_connection connProcess = GetNodeSignals().ProcessMessages.connect(&RefuseEverything);
    boost::signals2::scoped_connection connSend = GetNodeSignals().SendMessages.connect(&CountSends);
    boost::thread handler(ThreadMessageHandler);
    // Waits at most 200 times 5 ms, one second, and goes on as soon as the mark appears.
    for (int n = 0; n < 200 && !pnode->fDisconnectRequested; n++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Two more passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    handler.interrupt();
    handler.join();
    EXPECT_TRUE(pnode->fDisconnectRequested);
    EXPECT_EQ(g_nProcessed.load(), 1) << "skipped from the next pass on";
    EXPECT_EQ(g_nSent.load(), 1) << "its send step still ran in that pass";
    EXPECT_EQ(pnode->GetRefCount(), 1) << "the pass gave its references back";
}

TEST_F(NetThreadsTest, RetiredPeersAreDeletedOnceUnused)
{
    CNode* pnode = AddInbound("1.2.3.4:1000");
    // Read now because the node is gone by the time the id is compared.
    const NodeId id = pnode->GetId();
    std::vector<NodeId> vFinalized;
    boost::signals2::scoped_connection conn =
        GetNodeSignals().FinalizeNode.connect([&](NodeId nodeid) { vFinalized.push_back(nodeid); });

    // Walks the reference count down: the list's reference plus one more make 2, retiring gives up
    // the first and the Release below the second.
    pnode->fDisconnectRequested = true;
    {
        LOCK(cs_vNodes);
        pnode->AddRef(); // another thread still uses it
    }
    RetireAndDeletePeers();
    EXPECT_EQ(CLoopbackListener::vNodesCount(), 0u);
    EXPECT_TRUE(vFinalized.empty()) << "still referenced";
    {
        LOCK(cs_vNodes);
        pnode->Release();
    }
    {
        // A lock held elsewhere also keeps it.
        LOCK(pnode->cs_invQueues);
        // Runs on another thread since the lock must be held by someone other than the deleter.
        // The join also shows that cleanup skips a busy node: if it waited for the lock, this
        // would hang.
        boost::thread([] { RetireAndDeletePeers(); }).join();
        EXPECT_TRUE(vFinalized.empty());
    }
    // Only after the block above has released cs_invQueues, since that lock is a member of the
    // node deleted here.
    RetireAndDeletePeers();
    EXPECT_EQ(vFinalized, std::vector<NodeId>({id}));
    RetireAndDeletePeers();
    EXPECT_EQ(vFinalized.size(), 1u);
}

// Puts three nodes in vNodes and two in vNodesDisconnected, so both lists must be drained. A node
// deleted twice or missed would make the id lists differ.
TEST_F(NetThreadsTest, ExitCleanupDeletesEveryNodeOnce)
{
    std::vector<NodeId> vFinalized;
    boost::signals2::scoped_connection conn =
        GetNodeSignals().FinalizeNode.connect([&](NodeId nodeid) { vFinalized.push_back(nodeid); });
    std::vector<NodeId> vIds;
    for (int n = 0; n < 3; n++)
        vIds.push_back(AddInbound(strprintf("20.0.0.%d:1000", n + 1))->GetId());
    for (int n = 0; n < 2; n++) {
        CNode* pnode = new CNode(INVALID_SOCKET, CAddress(ParseService("30.0.0.1:1"), NODE_NONE), "", true);
        vIds.push_back(pnode->GetId());
        vNodesDisconnected.push_back(pnode);
    }
    std::string strError;
    ASSERT_TRUE(BindListenPort(ParseService("127.0.0.1", 0), strError)) << strError;
    // Kept aside because NetCleanup empties vhListenSocket; fcntl on the saved descriptor fails
    // once it is closed.
    const SOCKET hListen = vhListenSocket.back().hListenSocket;

    NetCleanup();
    // Sorted on both sides, as the order of deletion is not part of the promise.
    std::sort(vFinalized.begin(), vFinalized.end());
    std::sort(vIds.begin(), vIds.end());
    EXPECT_EQ(vFinalized, vIds) << "each node once";
    EXPECT_TRUE(vNodesDisconnected.empty());
    EXPECT_TRUE(vhListenSocket.empty());
    EXPECT_EQ(fcntl(hListen, F_GETFD), -1) << "the listening socket is closed";
    EXPECT_EQ(CLoopbackListener::vNodesCount(), 0u);
}
