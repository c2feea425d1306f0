// A stand-in for the node in the graphical wallet's model tests: every figure is a public member the test sets, and
// every handler the model registers is kept, so the test can fire a notification as a core thread would (call the
// stored function from any thread) and see that destroying the model's handler removes it. Used on one thread at a
// time, except that fire* may be called from a helper thread while the GUI thread runs.
#ifndef CORVANE_TEST_QT_FAKENODE_H
#define CORVANE_TEST_QT_FAKENODE_H

#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "interfaces/rpctimer.h"
#include "interfaces/wallet.h"
#include "rpc/client.h"

#include <univalue.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qttest {

class FakeNode : public interfaces::Node
{
public:
    // Figures the model reads; set them before the read.
    int nBlocks = 0;
    int64_t nLastBlockTime = 0;
    int nHeaderTipHeight = 0;
    int64_t nHeaderTipTime = 0;
    double dVerificationProgress = 0.0;
    bool fInitialBlockDownload = false;
    bool fReindex = false;
    bool fImporting = false;
    std::map<std::string, std::string> mapWarnings; // by type ("statusbar", "gui")
    size_t nConnectionsIn = 0;
    size_t nConnectionsOut = 0;
    uint64_t nTotalBytesRecv = 0;
    uint64_t nTotalBytesSent = 0;
    size_t nMempoolSize = 0;
    size_t nMempoolDynamicUsage = 0;
    CFeeRate minRelayFee{10000}; // the node's default rate
    // The peer list getNodesStats hands out, in this order; while fNodesBusy it reports the list busy instead.
    std::vector<CNodeCombinedStats> vNodesStats;
    bool fNodesBusy = false;
    int nGetNodesStats = 0; // calls, busy or not
    // The ban list getBanned hands out; unban removes from it.
    std::vector<CCombinedBan> vBanned;
    // Every disconnectNode, banNode and unban call, in order (addresses as their text).
    std::vector<std::string> vDisconnectCalls;
    std::vector<std::pair<std::string, int64_t>> vBanCalls;
    std::vector<std::string> vUnbanCalls;
    // Every mapPort call, in order, and the IPv4 proxy getProxy reports (none while strProxyHost is empty).
    std::vector<bool> vMapPortCalls;
    std::string strProxyHost;
    uint16_t nProxyPort = 0;
    // The proxies getNetworkProxy reports, per network (none for a network not in the map).
    std::map<ProxyNetwork, std::pair<std::string, uint16_t>> mapNetworkProxy;
    std::string strSubVersion = "/Corvane:13.2.0/";
    int64_t nStartupTime = 0;
    std::string strDataDir = "/tmp/corvane-fake";
    bool fHasWallet = true;
    uint64_t nNetworkStakeWeight = 0;
    // What getWallet hands out (each call makes one); null gives no wallet.
    std::function<std::unique_ptr<interfaces::Wallet>()> makeWallet;
    bool fShutdownRequested = false;
    // What executeRpc answers, by command; a command without an entry throws the JSON-RPC "Method not found" error.
    std::map<std::string, UniValue> mapRpcResults;
    // Every executeRpc call, in order.
    std::vector<std::pair<std::string, UniValue>> vRpcCalls;
    // The timer factory installed the way the RPC layer installs one (only when none is), and every factory ever
    // offered, in order.
    interfaces::RpcTimerFactory* pRpcTimerFactory = nullptr;
    std::vector<interfaces::RpcTimerFactory*> vRpcTimerFactoriesOffered;
    std::string strBerkeleyDBVersion = "Berkeley DB 5.3.28: (September  9, 2013)";
    // Counts of the start-up and shutdown calls, and the answer appInit gives.
    int nInitLogging = 0;
    int nInitParameterInteraction = 0;
    int nAppInit = 0;
    int nAppShutdown = 0;
    int nReadConfigFile = 0;
    std::string strConfigError; // readConfigFile throws it when not empty
    bool fAppInitResult = true;
    // When set, appInit runs it instead and returns (or throws) what it does.
    std::function<bool()> appInitFn;

    void initLogging() override { nInitLogging++; }
    void initParameterInteraction() override { nInitParameterInteraction++; }
    bool appInit(Config&, boost::thread_group&, CScheduler&) override
    {
        nAppInit++;
        return appInitFn ? appInitFn() : fAppInitResult;
    }
    void appShutdown(boost::thread_group&) override { nAppShutdown++; }
    void startShutdown() override { fShutdownRequested = true; }
    bool shutdownRequested() override { return fShutdownRequested; }
    void readConfigFile() override
    {
        nReadConfigFile++;
        if (!strConfigError.empty()) throw std::runtime_error(strConfigError);
    }

    int getNumBlocks() override { return nBlocks; }
    int64_t getLastBlockTime() override { return nLastBlockTime; }
    int getHeaderTipHeight() override { return nHeaderTipHeight; }
    int64_t getHeaderTipTime() override { return nHeaderTipTime; }
    double getVerificationProgress() override { return dVerificationProgress; }
    bool isInitialBlockDownload() override { return fInitialBlockDownload; }
    uint64_t getNetworkStakeWeight() override { return nNetworkStakeWeight; }
    bool getReindex() override { return fReindex; }
    bool getImporting() override { return fImporting; }
    std::string getWarnings(const std::string& type) override
    {
        auto it = mapWarnings.find(type);
        return it == mapWarnings.end() ? std::string() : it->second;
    }

    size_t getNumConnections(unsigned int flags) override
    {
        size_t n = 0;
        if (flags & interfaces::CONNECTIONS_IN) n += nConnectionsIn;
        if (flags & interfaces::CONNECTIONS_OUT) n += nConnectionsOut;
        return n;
    }
    uint64_t getTotalBytesRecv() override { return nTotalBytesRecv; }
    uint64_t getTotalBytesSent() override { return nTotalBytesSent; }
    size_t getMempoolSize() override { return nMempoolSize; }
    size_t getMempoolDynamicUsage() override { return nMempoolDynamicUsage; }
    CFeeRate getMinRelayFee() override { return minRelayFee; }
    bool getNodesStats(std::vector<CNodeCombinedStats>& stats) override
    {
        nGetNodesStats++;
        if (fNodesBusy) return false;
        stats = vNodesStats;
        return true;
    }
    void getBanned(std::vector<CCombinedBan>& bans) override { bans = vBanned; }
    // Succeeds for an address of a peer in vNodesStats.
    bool disconnectNode(const interfaces::PeerAddress& addr) override
    {
        vDisconnectCalls.push_back(addr.strAddress);
        for (const CNodeCombinedStats& stats : vNodesStats) {
            if (stats.peerStats.addrPeer.strAddress == addr.strAddress) return true;
        }
        return false;
    }
    // Also enters the ban as the node lists it: the address without its port, "/32", until the ban time (seconds
    // from 0, the fake's clock).
    void banNode(const interfaces::PeerAddress& addr, int64_t nBanTimeSeconds) override
    {
        vBanCalls.emplace_back(addr.strAddress, nBanTimeSeconds);
        CCombinedBan ban;
        ban.bannedSubnet = addr.strAddress.substr(0, addr.strAddress.rfind(':')) + "/32";
        ban.banRecord.nBannedUntil = nBanTimeSeconds;
        ban.banRecord.nBanReason = 2;
        vBanned.push_back(ban);
    }
    bool unban(const std::string& strSubnet) override
    {
        vUnbanCalls.push_back(strSubnet);
        for (auto it = vBanned.begin(); it != vBanned.end(); ++it) {
            if (it->bannedSubnet == strSubnet) {
                vBanned.erase(it);
                return true;
            }
        }
        return false;
    }
    void mapPort(bool fUseUPnP) override { vMapPortCalls.push_back(fUseUPnP); }
    bool getProxy(std::string& strHost, uint16_t& nPort) override
    {
        if (strProxyHost.empty()) return false;
        strHost = strProxyHost;
        nPort = nProxyPort;
        return true;
    }
    bool getNetworkProxy(ProxyNetwork net, std::string& strHost, uint16_t& nPort) override
    {
        const auto it = mapNetworkProxy.find(net);
        if (it == mapNetworkProxy.end()) return false;
        strHost = it->second.first;
        nPort = it->second.second;
        return true;
    }

    std::string getSubVersion() override { return strSubVersion; }
    int64_t getStartupTime() override { return nStartupTime; }
    std::string getDataDir() override { return strDataDir; }
    bool hasWallet() override { return fHasWallet; }
    std::unique_ptr<interfaces::Wallet> getWallet() override
    {
        return makeWallet ? makeWallet() : std::unique_ptr<interfaces::Wallet>();
    }
    std::string getBerkeleyDBVersion() override { return strBerkeleyDBVersion; }

    UniValue executeRpc(const std::string& command, const UniValue& params) override
    {
        vRpcCalls.emplace_back(command, params);
        auto it = mapRpcResults.find(command);
        if (it == mapRpcResults.end()) {
            UniValue error(UniValue::VOBJ);
            error.pushKV("code", -32601);
            error.pushKV("message", "Method not found");
            throw error;
        }
        return it->second;
    }
    // The real conversion table, as the node uses it.
    UniValue convertRpcArguments(const std::string& command, const std::vector<std::string>& args) override
    {
        return RPCConvertValues(command, args);
    }
    std::vector<std::string> listRpcCommands() override
    {
        std::vector<std::string> vCommands;
        for (const auto& entry : mapRpcResults)
            vCommands.push_back(entry.first);
        return vCommands;
    }
    void rpcSetTimerFactoryIfUnset(interfaces::RpcTimerFactory& factory) override
    {
        vRpcTimerFactoriesOffered.push_back(&factory);
        if (!pRpcTimerFactory) pRpcTimerFactory = &factory;
    }
    void rpcUnsetTimerFactory(interfaces::RpcTimerFactory& factory) override
    {
        if (pRpcTimerFactory == &factory) pRpcTimerFactory = nullptr;
    }

    // Handlers: each kind keeps the functions currently connected, in connection order.
    std::unique_ptr<interfaces::Handler> handleInitMessage(InitMessageFn fn) override
    {
        return Add(&Lists::initMessage, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleMessageBox(MessageBoxFn fn) override
    {
        return Add(&Lists::messageBox, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleQuestion(QuestionFn fn) override
    {
        return Add(&Lists::question, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleShowProgress(ShowProgressFn fn) override
    {
        return Add(&Lists::showProgress, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleNotifyNumConnectionsChanged(NumConnectionsFn fn) override
    {
        return Add(&Lists::numConnections, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleNotifyAlertChanged(NotifyFn fn) override
    {
        return Add(&Lists::alertChanged, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleBannedListChanged(NotifyFn fn) override
    {
        return Add(&Lists::bannedListChanged, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleNotifyBlockTip(BlockTipFn fn) override
    {
        return Add(&Lists::blockTip, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleNotifyHeaderTip(BlockTipFn fn) override
    {
        return Add(&Lists::headerTip, std::move(fn));
    }
    std::unique_ptr<interfaces::Handler> handleWalletProgress(ShowProgressFn fn) override
    {
        return Add(&Lists::walletProgress, std::move(fn));
    }

    // Firing: calls every connected function of the kind, as the core's signal would, in the calling thread.
    void fireInitMessage(const std::string& message) { Fire(&Lists::initMessage, message); }
    // The two questions return the last handler's answer, false when none is connected.
    bool fireMessageBox(const std::string& message, const std::string& caption, unsigned int style)
    {
        return Ask(&Lists::messageBox, message, caption, style);
    }
    bool fireQuestion(const std::string& message, const std::string& noninteractive, const std::string& caption,
                      unsigned int style)
    {
        return Ask(&Lists::question, message, noninteractive, caption, style);
    }
    void fireShowProgress(const std::string& title, int nProgress) { Fire(&Lists::showProgress, title, nProgress); }
    void fireNumConnectionsChanged(int n) { Fire(&Lists::numConnections, n); }
    void fireAlertChanged() { Fire(&Lists::alertChanged); }
    void fireBannedListChanged() { Fire(&Lists::bannedListChanged); }
    void fireBlockTip(bool fInitialDownload, const interfaces::BlockTip& tip)
    {
        Fire(&Lists::blockTip, fInitialDownload, tip);
    }
    void fireHeaderTip(bool fInitialDownload, const interfaces::BlockTip& tip)
    {
        Fire(&Lists::headerTip, fInitialDownload, tip);
    }
    void fireWalletProgress(const std::string& title, int nProgress) { Fire(&Lists::walletProgress, title, nProgress); }

    // How many functions are connected now, of all kinds (a model that is gone must have left none).
    size_t handlerCount() const
    {
        std::lock_guard<std::mutex> lock(m_lists->mutex);
        const Lists& l = *m_lists;
        return l.initMessage.size() + l.messageBox.size() + l.question.size() + l.showProgress.size() +
               l.numConnections.size() + l.alertChanged.size() + l.bannedListChanged.size() + l.blockTip.size() +
               l.headerTip.size() + l.walletProgress.size();
    }

private:
    // Shared with the handlers, so a handler that outlives the fake disconnects harmlessly. The mutex guards the
    // lists: a test may fire from a helper thread while the GUI thread drops a handler.
    struct Lists {
        std::mutex mutex;
        std::list<InitMessageFn> initMessage;
        std::list<MessageBoxFn> messageBox;
        std::list<QuestionFn> question;
        std::list<ShowProgressFn> showProgress;
        std::list<NumConnectionsFn> numConnections;
        std::list<NotifyFn> alertChanged;
        std::list<NotifyFn> bannedListChanged;
        std::list<BlockTipFn> blockTip;
        std::list<BlockTipFn> headerTip;
        std::list<ShowProgressFn> walletProgress;
    };
    std::shared_ptr<Lists> m_lists = std::make_shared<Lists>();

    template <typename Fn> std::unique_ptr<interfaces::Handler> Add(std::list<Fn> Lists::*member, Fn fn)
    {
        std::lock_guard<std::mutex> lock(m_lists->mutex);
        std::list<Fn>& list = (*m_lists).*member;
        auto it = list.insert(list.end(), std::move(fn));
        std::weak_ptr<Lists> weak = m_lists;
        return interfaces::MakeHandler(std::function<void()>([weak, member, it] {
            std::shared_ptr<Lists> lists = weak.lock();
            if (!lists) return;
            std::lock_guard<std::mutex> lock(lists->mutex);
            ((*lists).*member).erase(it);
        }));
    }
    template <typename Fn> std::vector<Fn> Snapshot(std::list<Fn> Lists::*member) const
    {
        std::lock_guard<std::mutex> lock(m_lists->mutex);
        const std::list<Fn>& list = (*m_lists).*member;
        return std::vector<Fn>(list.begin(), list.end());
    }
    template <typename Fn, typename... Args> void Fire(std::list<Fn> Lists::*member, const Args&... args)
    {
        for (const auto& fn : Snapshot(member))
            fn(args...);
    }
    template <typename Fn, typename... Args> bool Ask(std::list<Fn> Lists::*member, const Args&... args)
    {
        bool fAnswer = false;
        for (const auto& fn : Snapshot(member))
            fAnswer = fn(args...);
        return fAnswer;
    }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_FAKENODE_H
