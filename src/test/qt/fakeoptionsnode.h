// A node for the options tests: answers every question of interfaces::Node with a fixed figure and records the
// calls a test looks at. Single-threaded, like the tests that use it.
#ifndef CORVANE_TEST_QT_FAKEOPTIONSNODE_H
#define CORVANE_TEST_QT_FAKEOPTIONSNODE_H

#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "interfaces/wallet.h"

#include <univalue.h>

#include <string>
#include <vector>

// Gives the options code a node that starts nothing and reports an idle, empty state. Only two
// parts carry state: mapPort appends to vMapPortCalls, and getProxy reads the proxy members, which
// a test sets directly before the code under test asks. Callbacks passed to the handle* methods
// are dropped, so this node never notifies anyone.
class FakeOptionsNode : public interfaces::Node
{
public:
    // Calls of mapPort, in order.
    std::vector<bool> vMapPortCalls;
    // The IPv4 proxy getProxy reports; none while strProxyHost is empty.
    std::string strProxyHost;
    // Handed out only together with a non-empty strProxyHost; setting the port alone changes
    // nothing.
    uint16_t nProxyPort = 0;

    void initLogging() override {}
    void initParameterInteraction() override {}
    bool appInit(Config&, boost::thread_group&, CScheduler&) override { return true; }
    void appShutdown(boost::thread_group&) override {}
    // Leaves no trace: shutdownRequested still answers false afterwards.
    void startShutdown() override {}
    bool shutdownRequested() override { return false; }
    void readConfigFile() override {}
    int getNumBlocks() override { return 0; }
    int64_t getLastBlockTime() override { return 0; }
    int getHeaderTipHeight() override { return 0; }
    int64_t getHeaderTipTime() override { return 0; }
    double getVerificationProgress() override { return 0.0; }
    bool isInitialBlockDownload() override { return false; }
    bool getReindex() override { return false; }
    bool getImporting() override { return false; }
    std::string getWarnings(const std::string&) override { return std::string(); }
    uint64_t getNetworkStakeWeight() override { return 0; }
    size_t getNumConnections(unsigned int) override { return 0; }
    uint64_t getTotalBytesRecv() override { return 0; }
    uint64_t getTotalBytesSent() override { return 0; }
    size_t getMempoolSize() override { return 0; }
    size_t getMempoolDynamicUsage() override { return 0; }
    // Keeps the argument of each call, repeats included, so calls with true, true, false leave
    // three entries and a test can check both the count and the values.
    void mapPort(bool fUseUPnP) override { vMapPortCalls.push_back(fUseUPnP); }
    bool getProxy(std::string& strHost, uint16_t& nPort) override
    {
        // On this path strHost and nPort keep whatever the caller put in them, so they mean
        // something only after a true result. With strProxyHost "localhost" and nProxyPort 1234,
        // the caller gets both values and true.
        if (strProxyHost.empty()) return false;
        strHost = strProxyHost;
        nPort = nProxyPort;
        return true;
    }
    std::string getSubVersion() override { return "/Corvane:test/"; }
    int64_t getStartupTime() override { return 0; }
    std::string getDataDir() override { return std::string(); }
    bool hasWallet() override { return false; }
    // Null agrees with hasWallet answering false; a caller must not dereference it.
    std::unique_ptr<interfaces::Wallet> getWallet() override { return nullptr; }
    // Each command gets a null UniValue; nothing is recorded and no error is thrown.
    UniValue executeRpc(const std::string&, const UniValue&) override { return UniValue(); }
    std::vector<std::string> listRpcCommands() override { return {}; }
    // As in the other handle* methods, the null result can be stored, reset or destroyed like any
    // empty unique_ptr, but calling disconnect through it would dereference null.
    std::unique_ptr<interfaces::Handler> handleInitMessage(InitMessageFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleMessageBox(MessageBoxFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleQuestion(QuestionFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleShowProgress(ShowProgressFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleNotifyNumConnectionsChanged(NumConnectionsFn) override
    {
        return nullptr;
    }
    std::unique_ptr<interfaces::Handler> handleNotifyAlertChanged(NotifyFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleBannedListChanged(NotifyFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleNotifyBlockTip(BlockTipFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleNotifyHeaderTip(BlockTipFn) override { return nullptr; }
    std::unique_ptr<interfaces::Handler> handleWalletProgress(ShowProgressFn) override { return nullptr; }
};

#endif // CORVANE_TEST_QT_FAKEOPTIONSNODE_H
