// The node of this process as the graphical wallet sees it: a thin layer over the start-up and shutdown sequence,
// the chain-state globals, the network counters, the memory pool, the RPC table and the user-interface hub.
#include "interfaces/node.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "init/configfile.h"
#include "init/init.h"
#include "interfaces/handler.h"
#include "interfaces/rpctimer.h"
#include "interfaces/wallet.h"
#include "net/banentry.h"
#include "net/net.h"
#include "net/netaddress.h"
#include "net/netbase.h"
#include "net/node.h"
#include "net/nodestate.h"
#include "net/traffic.h"
#include "net/upnp.h"
#include "node/chainstate.h"
#include "node/checkpoints.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/warnings.h"
#include "rpc/client.h"
#include "rpc/mining.h"
#include "rpc/server.h"
#include "util/chainparamsbase.h"
#include "util/configreader.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "wallet/db.h"
#include "wallet/wallet.h"

#include <boost/signals2/connection.hpp>
#include <boost/thread/thread.hpp>

#include <univalue.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace interfaces {
namespace {

BlockTip MakeBlockTip(const CBlockIndex* pindex)
{
    BlockTip tip;
    if (pindex == nullptr) return tip;
    tip.nHeight = pindex->nHeight;
    tip.nTime = pindex->GetBlockTime();
    tip.dVerificationProgress = Checkpoints::GuessVerificationProgress(Params().Checkpoints(), pindex);
    return tip;
}

// The RPC layer's timer over one of the GUI's: owned by the RPC layer's table of named timers, it owns the GUI's
// timer, so that replacing or clearing the entry cancels the action.
class CRpcTimerAdapter : public RPCTimerBase
{
public:
    explicit CRpcTimerAdapter(std::unique_ptr<RpcTimer> timer) : m_timer(std::move(timer)) {}

private:
    std::unique_ptr<RpcTimer> m_timer;
};

// The RPC layer's timer factory over one of the GUI's. RPCRunLater calls it under the RPC layer's timer lock, so
// once it is uninstalled no call can still be running in it.
class CRpcTimerFactoryAdapter : public RPCTimerInterface
{
public:
    explicit CRpcTimerFactoryAdapter(RpcTimerFactory& factory) : m_factory(factory) {}
    const char* Name() override { return m_factory.name(); }
    RPCTimerBase* NewTimer(std::function<void()>& func, int64_t millis) override
    {
        // The RPC layer takes ownership of what it is given.
        return std::make_unique<CRpcTimerAdapter>(m_factory.newTimer(func, millis)).release();
    }

private:
    RpcTimerFactory& m_factory;
};

PeerAddress MakePeerAddress(const CService& addr)
{
    PeerAddress peerAddress;
    peerAddress.vchKey = addr.GetKey();
    peerAddress.strAddress = addr.ToStringIPPort();
    return peerAddress;
}

// The service a PeerAddress was made from; false for one that was never set (or not made by MakePeerAddress).
bool ParsePeerAddress(const PeerAddress& peerAddress, CService& addr)
{
    const std::vector<unsigned char>& vchKey = peerAddress.vchKey;
    if (vchKey.size() != 18) return false;
    // The 16 bytes are the address in its stored form (IPv4 and onion addresses mapped into IPv6), so they are
    // taken back whole.
    CNetAddr netAddr;
    netAddr.SetRaw(NET_IP6, vchKey.data());
    addr = CService(netAddr, static_cast<unsigned short>((vchKey[16] << 8) | vchKey[17]));
    return true;
}

NodeStats MakeNodeStats(const CNodeStats& stats)
{
    NodeStats nodeStats;
    nodeStats.nNodeId = stats.nNodeId;
    nodeStats.nPeerServices = stats.nPeerServices;
    nodeStats.nLastSendTime = stats.nLastSendTime;
    nodeStats.nLastRecvTime = stats.nLastRecvTime;
    nodeStats.nConnectTime = stats.nConnectTime;
    nodeStats.nPeerTimeOffset = stats.nPeerTimeOffset;
    nodeStats.strPeerName = stats.strPeerName;
    nodeStats.nPeerVersion = stats.nPeerVersion;
    nodeStats.strPeerSubVerClean = stats.strPeerSubVerClean;
    nodeStats.fInbound = stats.fInbound;
    nodeStats.nPeerStartHeight = stats.nPeerStartHeight;
    nodeStats.nBytesSent = stats.nBytesSent;
    nodeStats.nBytesRecv = stats.nBytesRecv;
    nodeStats.fWhitelistedPeer = stats.fWhitelistedPeer;
    nodeStats.dPingSeconds = stats.dPingSeconds;
    nodeStats.dPingWaitSeconds = stats.dPingWaitSeconds;
    nodeStats.dMinPingSeconds = stats.dMinPingSeconds;
    nodeStats.strLocalAddr = stats.strLocalAddr;
    nodeStats.addrPeer = MakePeerAddress(stats.addrPeer);
    return nodeStats;
}

// The peer's message-processing state; false, with the row's presets kept, for a peer it does not know.
bool ReadNodeStateStats(NodeId nodeId, NodeStateStats& stateStats) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CNodeStateStats stats;
    // GetNodeStateStats takes cs_main again, which is recursive: the caller tried it so as never to wait here, and
    // the analysis cannot tell that re-entry from a deadlock.
    const bool fFound = [&]() NO_THREAD_SAFETY_ANALYSIS { return GetNodeStateStats(nodeId, stats); }();
    if (!fFound) return false;
    stateStats.nBanScore = stats.nBanScore;
    stateStats.nSyncedHeaders = stats.nSyncedHeaders;
    stateStats.nSyncedBlocks = stats.nSyncedBlocks;
    stateStats.vInFlightHeights = stats.vInFlightHeights;
    return true;
}

// The chain figures as last read, for the reads that find cs_main taken.
struct CChainFigures {
    int nBlocks = -1;
    int64_t nLastBlockTime = 0;
    int nHeaderTipHeight = 0;
    int64_t nHeaderTipTime = 0;
    double dVerificationProgress = 0.0;
    bool fInitialBlockDownload = true;
    uint64_t nNetworkStakeWeight = 0;
    std::map<std::string, std::string> mapWarnings; // by kind: "statusbar", "gui", "rpc"
};

// The two connections behind handleWalletProgress: the wallet announces itself once while start-up loads it, in
// the core thread, and its own progress signal is connected then; the handler may end both from the GUI thread.
struct CWalletProgressLink {
    CCriticalSection cs; // a leaf
    bool fEnded GUARDED_BY(cs) = false;
    boost::signals2::connection loadConnection GUARDED_BY(cs);
    boost::signals2::connection walletConnection GUARDED_BY(cs);
};

class CNodeImpl : public Node
{
public:
    CNodeImpl()
    {
        // The tip notifications keep the figures current while cs_main stays taken for long (a reindex); they run
        // in the validation thread, which may hold cs_main, and take only the leaf cs_figures.
        m_blockTipConnection = uiInterface.NotifyBlockTip.connect([this](bool fInitialDownload, const CBlockIndex* p) {
            const BlockTip tip = MakeBlockTip(p);
            LOCK(cs_figures);
            m_figures.nBlocks = tip.nHeight;
            if (p != nullptr) m_figures.nLastBlockTime = tip.nTime;
            m_figures.dVerificationProgress = tip.dVerificationProgress;
            m_figures.fInitialBlockDownload = fInitialDownload;
        });
        m_headerTipConnection = uiInterface.NotifyHeaderTip.connect([this](bool, const CBlockIndex* p) {
            if (p == nullptr) return;
            LOCK(cs_figures);
            m_figures.nHeaderTipHeight = p->nHeight;
            m_figures.nHeaderTipTime = p->GetBlockTime();
        });
    }

    void initLogging() override { InitLogging(); }
    void initParameterInteraction() override { InitParameterInteraction(); }
    bool appInit(Config&, boost::thread_group& threadGroup, CScheduler& scheduler) override
    {
        return AppInit2(threadGroup, scheduler);
    }
    void appShutdown(boost::thread_group& threadGroup) override
    {
        Interrupt(threadGroup);
        threadGroup.join_all();
        Shutdown();
    }
    void startShutdown() override { StartShutdown(); }
    bool shutdownRequested() override { return ShutdownRequested(); }
    void readConfigFile() override
    {
        // ReadConfigFile takes cs_args itself around its writes, after csPathCached: the caller must not hold it,
        // and the analysis cannot see the lock inside the callee.
        []() NO_THREAD_SAFETY_ANALYSIS { ReadConfigFile(mapArgs, mapMultiArgs); }();
    }

    int getNumBlocks() override
    {
        return ReadChain(&CChainFigures::nBlocks,
                         []() EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return chainActive.Height(); });
    }
    int64_t getLastBlockTime() override
    {
        return ReadChain(&CChainFigures::nLastBlockTime, []() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            const CBlockIndex* pindex = chainActive.Tip();
            return pindex ? pindex->GetBlockTime() : int64_t{Params().GenesisBlock().nTime};
        });
    }
    int getHeaderTipHeight() override
    {
        return ReadChain(&CChainFigures::nHeaderTipHeight, []() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            return pindexBestHeader ? pindexBestHeader->nHeight : 0;
        });
    }
    int64_t getHeaderTipTime() override
    {
        return ReadChain(&CChainFigures::nHeaderTipTime, []() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            return pindexBestHeader ? pindexBestHeader->GetBlockTime() : int64_t{0};
        });
    }
    double getVerificationProgress() override
    {
        return ReadChain(&CChainFigures::dVerificationProgress, []() EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            return Checkpoints::GuessVerificationProgress(Params().Checkpoints(), chainActive.Tip());
        });
    }
    bool isInitialBlockDownload() override
    {
        // It takes cs_main until the node has caught up once.
        return ReadChain(&CChainFigures::fInitialBlockDownload,
                         []() EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return IsInitialBlockDownload(); });
    }
    uint64_t getNetworkStakeWeight() override
    {
        return ReadChain(&CChainFigures::nNetworkStakeWeight,
                         []() EXCLUSIVE_LOCKS_REQUIRED(cs_main) { return NetStakeWeight(GetPoSKernelPS()); });
    }
    bool getReindex() override { return fReindex; }
    bool getImporting() override { return fImporting; }
    std::string getWarnings(const std::string& type) override
    {
        // GetWarnings reads the fork flags under cs_main.
        {
            TRY_LOCK(cs_main, lockMain);
            if (lockMain) {
                std::string strWarnings = GetWarnings(type);
                LOCK(cs_figures);
                m_figures.mapWarnings[type] = strWarnings;
                return strWarnings;
            }
        }
        LOCK(cs_figures);
        return m_figures.mapWarnings[type];
    }

    size_t getNumConnections(unsigned int flags) override
    {
        size_t nNum = 0;
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes) {
            if (flags & (pnode->fInbound ? CONNECTIONS_IN : CONNECTIONS_OUT)) nNum++;
        }
        return nNum;
    }
    uint64_t getTotalBytesRecv() override { return NetTraffic().GetTotalBytesRecv(); }
    uint64_t getTotalBytesSent() override { return NetTraffic().GetTotalBytesSent(); }
    size_t getMempoolSize() override { return mempool.size(); }
    size_t getMempoolDynamicUsage() override { return mempool.DynamicMemoryUsage(); }
    CFeeRate getMinRelayFee() override { return ::minRelayTxFee; }

    bool getNodesStats(std::vector<CNodeCombinedStats>& stats) override
    {
        // The peer list is held only for the copy; the conversion and the state reads come after.
        std::vector<CNodeStats> vNodeStats;
        {
            TRY_LOCK(cs_vNodes, lockNodes);
            if (!lockNodes) return false;
            vNodeStats.resize(vNodes.size());
            for (size_t i = 0; i < vNodes.size(); i++) {
                vNodes[i]->copyStats(vNodeStats[i]);
            }
        }
        std::vector<CNodeCombinedStats> vRows(vNodeStats.size());
        for (size_t i = 0; i < vRows.size(); i++) {
            vRows[i].peerStats = MakeNodeStats(vNodeStats[i]);
        }
        {
            TRY_LOCK(cs_main, lockMain);
            if (lockMain) {
                for (CNodeCombinedStats& row : vRows) {
                    row.fStateStatsAvailable = ReadNodeStateStats(row.peerStats.nNodeId, row.peerStateStats);
                }
            }
        }
        stats.swap(vRows);
        return true;
    }
    void getBanned(std::vector<CCombinedBan>& bans) override
    {
        banmap mapBanned;
        CNode::GetBanned(mapBanned);
        bans.clear();
        bans.reserve(mapBanned.size());
        for (const auto& entry : mapBanned) {
            CCombinedBan ban;
            ban.bannedSubnet = entry.first.ToString();
            ban.banRecord.nVersion = entry.second.nEntryVersion;
            ban.banRecord.nCreateTime = entry.second.nBanCreated;
            ban.banRecord.nBannedUntil = entry.second.nBannedUntil;
            ban.banRecord.nBanReason = entry.second.nBanReason;
            bans.push_back(std::move(ban));
        }
    }
    bool disconnectNode(const PeerAddress& peerAddress) override
    {
        CService addr;
        if (!ParsePeerAddress(peerAddress, addr)) return false;
        // Held across the search and the flag, so that the peer cannot be retired in between.
        LOCK(cs_vNodes);
        CNode* pnode = FindNode(addr);
        if (pnode == nullptr) return false;
        pnode->fDisconnectRequested = true;
        return true;
    }
    void banNode(const PeerAddress& peerAddress, int64_t nBanTimeSeconds) override
    {
        CService addr;
        if (!ParsePeerAddress(peerAddress, addr)) return;
        CNode::Ban(CSubNet(static_cast<const CNetAddr&>(addr)), BAN_MANUALLY_ADDED, nBanTimeSeconds, false);
    }
    bool unban(const std::string& strSubnet) override
    {
        CSubNet subnet;
        LookupSubNet(strSubnet.c_str(), subnet);
        if (!subnet.IsValid()) return false;
        return CNode::Unban(subnet);
    }

    void mapPort(bool fUseUPnP) override { MapPort(fUseUPnP); }
    bool getProxy(std::string& strHost, uint16_t& nPort) override
    {
        proxyType proxy;
        if (!GetProxy(NET_IP4, proxy)) return false;
        strHost = proxy.addrProxy.ToStringIP();
        nPort = proxy.addrProxy.GetPort();
        return true;
    }
    bool getNetworkProxy(ProxyNetwork net, std::string& strHost, uint16_t& nPort) override
    {
        const Network network = net == ProxyNetwork::IPv4 ? NET_IP4 : net == ProxyNetwork::IPv6 ? NET_IP6 : NET_ONION;
        proxyType proxy;
        if (!GetProxy(network, proxy)) return false;
        strHost = proxy.addrProxy.ToStringIP();
        nPort = proxy.addrProxy.GetPort();
        return true;
    }

    // Set once by start-up before the network starts; read without a lock as every other reader does.
    std::string getSubVersion() override { return strSubVersion; }
    int64_t getStartupTime() override { return GetStartupTime(); }
    std::string getDataDir() override { return GetDataDir(true).string(); }
    bool hasWallet() override { return pwalletMain != nullptr; }
    std::unique_ptr<Wallet> getWallet() override
    {
        return pwalletMain ? MakeWallet(*pwalletMain) : std::unique_ptr<Wallet>();
    }
    std::string getBerkeleyDBVersion() override { return BerkeleyDatabaseVersion(); }

    UniValue executeRpc(const std::string& command, const UniValue& params) override
    {
        return tableRPC.execute(command, params);
    }
    std::vector<std::string> listRpcCommands() override { return tableRPC.listCommands(); }
    UniValue convertRpcArguments(const std::string& command, const std::vector<std::string>& args) override
    {
        return RPCConvertValues(command, args);
    }
    void rpcSetTimerFactoryIfUnset(RpcTimerFactory& factory) override
    {
        std::unique_ptr<CRpcTimerFactoryAdapter>& adapter = m_rpcTimerFactories[&factory];
        if (!adapter) adapter = std::make_unique<CRpcTimerFactoryAdapter>(factory);
        RPCSetTimerInterfaceIfUnset(adapter.get());
    }
    void rpcUnsetTimerFactory(RpcTimerFactory& factory) override
    {
        const auto it = m_rpcTimerFactories.find(&factory);
        if (it == m_rpcTimerFactories.end()) return;
        RPCUnsetTimerInterface(it->second.get());
        m_rpcTimerFactories.erase(it);
    }

    std::unique_ptr<Handler> handleInitMessage(InitMessageFn fn) override
    {
        return MakeHandler(uiInterface.InitMessage.connect(std::move(fn)));
    }
    std::unique_ptr<Handler> handleMessageBox(MessageBoxFn fn) override
    {
        return MakeHandler(uiInterface.ThreadSafeMessageBox.connect(std::move(fn)));
    }
    std::unique_ptr<Handler> handleQuestion(QuestionFn fn) override
    {
        return MakeHandler(uiInterface.ThreadSafeQuestion.connect(std::move(fn)));
    }
    std::unique_ptr<Handler> handleShowProgress(ShowProgressFn fn) override
    {
        return MakeHandler(uiInterface.ShowProgress.connect(std::move(fn)));
    }
    std::unique_ptr<Handler> handleNotifyNumConnectionsChanged(NumConnectionsFn fn) override
    {
        return MakeHandler(uiInterface.NotifyNumConnectionsChanged.connect(std::move(fn)));
    }
    std::unique_ptr<Handler> handleNotifyAlertChanged(NotifyFn fn) override
    {
        return MakeHandler(uiInterface.NotifyAlertChanged.connect(std::move(fn)));
    }
    std::unique_ptr<Handler> handleBannedListChanged(NotifyFn fn) override
    {
        return MakeHandler(uiInterface.BannedListChanged.connect(std::move(fn)));
    }
    std::unique_ptr<Handler> handleNotifyBlockTip(BlockTipFn fn) override
    {
        return MakeHandler(uiInterface.NotifyBlockTip.connect(
            [fn](bool fInitialDownload, const CBlockIndex* pindex) { fn(fInitialDownload, MakeBlockTip(pindex)); }));
    }
    std::unique_ptr<Handler> handleNotifyHeaderTip(BlockTipFn fn) override
    {
        return MakeHandler(uiInterface.NotifyHeaderTip.connect(
            [fn](bool fInitialDownload, const CBlockIndex* pindex) { fn(fInitialDownload, MakeBlockTip(pindex)); }));
    }
    std::unique_ptr<Handler> handleWalletProgress(ShowProgressFn fn) override
    {
        auto link = std::make_shared<CWalletProgressLink>();
        boost::signals2::connection loadConnection = uiInterface.LoadWallet.connect([fn, link](CWallet* pwallet) {
            LOCK(link->cs);
            if (!link->fEnded) link->walletConnection = pwallet->NotifyWalletProgress.connect(fn);
        });
        {
            LOCK(link->cs);
            link->loadConnection = loadConnection;
        }
        return MakeHandler(std::function<void()>([link] {
            LOCK(link->cs);
            link->fEnded = true;
            link->loadConnection.disconnect();
            link->walletConnection.disconnect();
        }));
    }

private:
    // The figures read last. A leaf: taken after cs_main or without it, never while waiting for another lock.
    CCriticalSection cs_figures ACQUIRED_AFTER(cs_main);
    CChainFigures m_figures GUARDED_BY(cs_figures);
    boost::signals2::scoped_connection m_blockTipConnection;
    boost::signals2::scoped_connection m_headerTipConnection;
    // The GUI's timer factories by their address, each with the adapter the RPC layer sees. Set and unset run in
    // the GUI thread only, so no lock guards the map.
    std::map<RpcTimerFactory*, std::unique_ptr<CRpcTimerFactoryAdapter>> m_rpcTimerFactories;

    // One chain read: taken fresh (and remembered) when cs_main is free, else the value remembered last.
    template <typename T, typename Read> T ReadChain(T CChainFigures::*field, Read read)
    {
        {
            TRY_LOCK(cs_main, lockMain);
            if (lockMain) {
                const T value = read();
                LOCK(cs_figures);
                m_figures.*field = value;
                return value;
            }
        }
        LOCK(cs_figures);
        return m_figures.*field;
    }
};

} // namespace

void Node::parseParameters(int argc, const char* const argv[]) { ParseParameters(argc, argv); }
bool Node::isArgSet(const std::string& strArg) { return IsArgSet(strArg); }
std::string Node::getArg(const std::string& strArg) { return GetArg(strArg); }
int64_t Node::getIntArg(const std::string& strArg) { return GetIntArg(strArg); }
bool Node::getBoolArg(const std::string& strArg) { return GetBoolArg(strArg); }
bool Node::softSetArg(const std::string& strArg, const std::string& strValue) { return SoftSetArg(strArg, strValue); }
bool Node::softSetBoolArg(const std::string& strArg, bool fValue) { return SoftSetBoolArg(strArg, fValue); }
std::string Node::getChainName() { return ChainNameFromCommandLine(); }
void Node::selectParams(const std::string& strNetwork)
{
    SelectParams(strNetwork);
    ClearDatadirCache();
}
std::string Node::getBaseDataDir() { return GetDataDir(false).string(); }
std::string Node::getConfigFile() { return GetConfigFile().string(); }

std::unique_ptr<Node> MakeNode() { return std::make_unique<CNodeImpl>(); }

bool IsValidNumericAddress(const std::string& strAddress, int nDefaultPort)
{
    return LookupNumeric(strAddress.c_str(), nDefaultPort).IsValid();
}

} // namespace interfaces
