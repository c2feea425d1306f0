// The real node's chain reads never wait for cs_main: while another thread holds it they answer with the figure
// read last (or brought by a tip notification), and read afresh once it is free. Its peer snapshot never waits
// either, and its disconnect, ban and unban calls reach the peers and the ban list.
#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "test/qt/qttest_registry.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "net/banentry.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/node.h"
#include "net/nodestate.h"
#include "node/validation.h"
#include "qt/pages/qtrpctimerinterface.h"
#include "rpc/server.h"
#include "util/chainparamsbase.h"
#include "util/datadir.h"
#include "util/sync.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds a lock (cs_main, cs_vNodes) on a thread of its own, running a step there first, until released. It gives up
// after a while, so a read that waits on the lock fails its comparison instead of hanging the test.
class CLockHolder
{
public:
    template <typename Step> CLockHolder(CCriticalSection& cs, Step step)
    {
        std::promise<void> held;
        std::future<void> fHeld = held.get_future();
        m_thread = std::thread([this, &cs, step, &held]() {
            LOCK(cs);
            step();
            held.set_value();
            m_release.get_future().wait_for(std::chrono::seconds(10));
        });
        fHeld.wait();
    }
    ~CLockHolder() { release(); }
    void release()
    {
        if (!m_thread.joinable()) return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

void SetTip(CBlockIndex* pindex)
{
    LOCK(cs_main);
    chainActive.SetTip(pindex);
}

// Two connected peers: 10.0.0.1:31242 inbound and known to message processing, [2001:db8::2]:8333 outbound and not.
class CPeersFixture
{
public:
    CPeersFixture()
    {
        m_vNodes.emplace_back(
            new CNode(INVALID_SOCKET, CAddress(LookupNumeric("10.0.0.1:31242"), NODE_NETWORK), "", true));
        m_vNodes.emplace_back(
            new CNode(INVALID_SOCKET, CAddress(LookupNumeric("[2001:db8::2]:8333"), NODE_NETWORK), "", false));
        InitializeNode(m_vNodes[0]->GetId(), m_vNodes[0].get());
        LOCK(cs_vNodes);
        for (const auto& pnode : m_vNodes)
            vNodes.push_back(pnode.get());
    }
    ~CPeersFixture()
    {
        {
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        FinalizeNode(m_vNodes[0]->GetId());
    }
    CNode& operator[](size_t i) { return *m_vNodes[i]; }

private:
    std::vector<std::unique_ptr<CNode>> m_vNodes;
};

} // namespace

class NodeTests : public QObject
{
    Q_OBJECT

    CBlockIndex m_genesis;
    CBlockIndex m_next;

private Q_SLOTS:
    void initTestCase()
    {
        SelectParams(CBaseChainParams::REGTEST);
        m_genesis.nHeight = 0;
        m_genesis.nTime = 1000;
        m_next.pprev = &m_genesis;
        m_next.nHeight = 1;
        m_next.nTime = 2000;
    }
    void cleanup() { SetTip(nullptr); }

    void readsAnswerFromTheCacheWhileCsMainIsHeld()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        QCOMPARE(node->getNumBlocks(), -1);
        QCOMPARE(node->getLastBlockTime(), int64_t{Params().GenesisBlock().nTime});

        SetTip(&m_genesis);
        QCOMPARE(node->getNumBlocks(), 0);
        QCOMPARE(node->getLastBlockTime(), int64_t{1000});

        CLockHolder holder(cs_main, [this]() EXCLUSIVE_LOCKS_REQUIRED(cs_main) { chainActive.SetTip(&m_next); });
        QCOMPARE(node->getNumBlocks(), 0);
        QCOMPARE(node->getLastBlockTime(), int64_t{1000});
        holder.release();

        QCOMPARE(node->getNumBlocks(), 1);
        QCOMPARE(node->getLastBlockTime(), int64_t{2000});
    }

    void tipNotificationsRefreshTheCacheAndReachHandlers()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        SetTip(&m_genesis);
        QCOMPARE(node->getNumBlocks(), 0);

        interfaces::BlockTip seen;
        std::unique_ptr<interfaces::Handler> handler =
            node->handleNotifyBlockTip([&seen](bool, const interfaces::BlockTip& tip) { seen = tip; });
        CLockHolder holder(cs_main, [this]() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            chainActive.SetTip(&m_next);
            uiInterface.NotifyBlockTip(false, &m_next);
        });
        QCOMPARE(node->getNumBlocks(), 1);
        QCOMPARE(node->getLastBlockTime(), int64_t{2000});
        QCOMPARE(seen.nHeight, 1);
        QCOMPARE(seen.nTime, int64_t{2000});
        holder.release();

        handler.reset();
        seen = interfaces::BlockTip();
        uiInterface.NotifyBlockTip(false, &m_genesis);
        QCOMPARE(seen.nHeight, -1);
    }

    void peerStatsNeverWait()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        CPeersFixture peers;
        std::vector<CNodeCombinedStats> vStats;
        QVERIFY(node->getNodesStats(vStats));
        QCOMPARE(vStats.size(), size_t(2));
        QCOMPARE(vStats[0].peerStats.nNodeId, peers[0].GetId());
        QCOMPARE(vStats[0].peerStats.strPeerName, std::string("10.0.0.1:31242"));
        QCOMPARE(vStats[0].peerStats.addrPeer.strAddress, std::string("10.0.0.1:31242"));
        QVERIFY(vStats[0].peerStats.fInbound);
        QVERIFY(vStats[0].fStateStatsAvailable);
        QCOMPARE(vStats[0].peerStateStats.nSyncedHeaders, -1);
        QCOMPARE(vStats[1].peerStats.addrPeer.strAddress, std::string("[2001:db8::2]:8333"));
        QVERIFY(!vStats[1].peerStats.fInbound);
        QVERIFY(!vStats[1].fStateStatsAvailable); // unknown to message processing: the presets stay
        QCOMPARE(vStats[1].peerStateStats.nBanScore, 0);
        QCOMPARE(vStats[1].peerStateStats.nSyncedBlocks, -1);

        // cs_main busy: the peers without their state.
        {
            CLockHolder holder(cs_main, [] {});
            QVERIFY(node->getNodesStats(vStats));
            QCOMPARE(vStats.size(), size_t(2));
            QVERIFY(!vStats[0].fStateStatsAvailable);
        }
        // The peer list busy: nothing, and the caller's copy untouched.
        {
            CLockHolder holder(cs_vNodes, [] {});
            vStats.resize(5);
            QVERIFY(!node->getNodesStats(vStats));
            QCOMPARE(vStats.size(), size_t(5));
        }
    }

    void disconnectFindsThePeerByAddressAndPort()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        CPeersFixture peers;
        std::vector<CNodeCombinedStats> vStats;
        QVERIFY(node->getNodesStats(vStats));

        interfaces::PeerAddress otherPort = vStats[1].peerStats.addrPeer;
        otherPort.vchKey.back() ^= 1;
        QVERIFY(!node->disconnectNode(otherPort));
        QVERIFY(!node->disconnectNode(interfaces::PeerAddress()));
        QVERIFY(!peers[1].fDisconnectRequested);

        QVERIFY(node->disconnectNode(vStats[1].peerStats.addrPeer));
        QVERIFY(peers[1].fDisconnectRequested);
        QVERIFY(!peers[0].fDisconnectRequested);
    }

    void banAndUnban()
    {
        QTemporaryDir dataDir;
        QVERIFY(dataDir.isValid());
        ForceSetArg("-datadir", dataDir.path().toStdString());
        ClearDatadirCache();
        const int64_t T0 = 1700000000;
        SetMockTime(T0);
        CNode::SetBanned(banmap());
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        CPeersFixture peers;
        std::vector<CNodeCombinedStats> vStats;
        QVERIFY(node->getNodesStats(vStats));

        node->banNode(vStats[0].peerStats.addrPeer, 86400);
        node->banNode(vStats[0].peerStats.addrPeer, 3600); // shorter: the longer ban stays
        std::vector<CCombinedBan> vBans;
        node->getBanned(vBans);
        QCOMPARE(vBans.size(), size_t(1));
        QCOMPARE(vBans[0].bannedSubnet, std::string("10.0.0.1/32"));
        QCOMPARE(vBans[0].banRecord.nBannedUntil, T0 + 86400);
        QCOMPARE(vBans[0].banRecord.nBanReason, int(BAN_MANUALLY_ADDED));
        QVERIFY(peers[0].fDisconnectRequested);
        QVERIFY(!peers[1].fDisconnectRequested);

        QVERIFY(!node->unban("not a subnet"));
        QVERIFY(!node->unban("10.0.0.2/32"));
        QVERIFY(node->unban("10.0.0.1/32"));
        QVERIFY(!node->unban("10.0.0.1/32"));
        node->getBanned(vBans);
        QVERIFY(vBans.empty());

        SetMockTime(0);
        ForceSetArg("-datadir", "");
        ClearDatadirCache();
    }

    void proxiesPerNetworkAndNumericAddresses()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        using Net = interfaces::Node::ProxyNetwork;
        // A proxy cannot be unset again; no other case here reads the onion proxy.
        SetProxy(NET_ONION, proxyType(LookupNumeric("127.0.0.1", 9150)));
        std::string strHost;
        uint16_t nPort = 0;
        QVERIFY(!node->getNetworkProxy(Net::IPv4, strHost, nPort));
        QVERIFY(node->getNetworkProxy(Net::Onion, strHost, nPort));
        QCOMPARE(strHost, std::string("127.0.0.1"));
        QCOMPARE(nPort, uint16_t{9150});

        for (const char* psz : {"127.0.0.1", "127.0.0.1:1080", "::1", "[::1]:9050"})
            QVERIFY2(interfaces::IsValidNumericAddress(psz, 9050), psz);
        for (const char* psz : {"", "localhost", "proxy.example.org", "0.0.0.0", "::", "256.1.1.1"})
            QVERIFY2(!interfaces::IsValidNumericAddress(psz, 9050), psz);
    }

    // The console's factory serves RPCRunLater while no other is installed; a timer of the same name replaces, and
    // so cancels, the one before; once removed it makes no more timers.
    void timerFactoryServesDeferredActions()
    {
        std::unique_ptr<interfaces::Node> node = interfaces::MakeNode();
        QtRPCTimerInterface factory;
        node->rpcSetTimerFactoryIfUnset(factory);
        int nFirst = 0, nSecond = 0;
        RPCRunLater(
            "lock", [&nFirst] { nFirst++; }, 3600);
        RPCRunLater(
            "lock", [&nSecond] { nSecond++; }, 0);
        QTRY_COMPARE(nSecond, 1);
        QCOMPARE(nFirst, 0);

        // A second factory offered while the first is installed is not used; removing it leaves the first.
        QtRPCTimerInterface other;
        node->rpcSetTimerFactoryIfUnset(other);
        node->rpcUnsetTimerFactory(other);
        RPCRunLater(
            "lock", [&nFirst] { nFirst++; }, 0);
        QTRY_COMPARE(nFirst, 1);

        node->rpcUnsetTimerFactory(factory);
        bool fThrown = false;
        try {
            RPCRunLater(
                "lock", [] {}, 0);
        } catch (const UniValue&) {
            fThrown = true;
        }
        QVERIFY(fThrown);
        StopRPC(); // empties the table of named timers
    }
};

CORVANE_QT_TEST(NodeTests)

#include "node_tests.moc"
