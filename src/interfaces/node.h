// The graphical wallet's door into the node: start-up and shutdown, the chain and network figures the windows show,
// the notifications they follow and the RPC console's commands. One object per process, made by MakeNode and
// owned by the application object; a test gives the models a fake of its own instead.
//
// Threads: appInit and appShutdown run on the GUI's core thread; everything else may be called from the GUI thread.
// Reads of chain state never wait on cs_main: they try the lock and, when a core thread holds it (a block being
// connected, a question asked during start-up), answer with the value read last time, so a window never stalls
// behind the core.
#ifndef CORVANE_INTERFACES_NODE_H
#define CORVANE_INTERFACES_NODE_H

#include "interfaces/peers.h"
#include "primitives/amount.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/thread/thread.hpp>

class CScheduler;
class Config;
class UniValue;

namespace interfaces {

class Handler;
class RpcTimerFactory;
class Wallet;

// Direction bits of getNumConnections.
enum ConnectionDirection : unsigned int {
    CONNECTIONS_IN = 1,
    CONNECTIONS_OUT = 2,
    CONNECTIONS_ALL = CONNECTIONS_IN | CONNECTIONS_OUT,
};

// A block or header tip as a notification carries it: the index itself is the core's, so the GUI gets its figures.
struct BlockTip {
    int nHeight = -1;
    int64_t nTime = 0;
    double dVerificationProgress = 0.0;
};

class Node
{
public:
    virtual ~Node() {}

    // Start-up and shutdown.
    // Logging and the soft-set options that follow from others, before the data directory is used for anything else.
    virtual void initLogging() = 0;
    virtual void initParameterInteraction() = 0;
    // The ordered initialisation on the given thread group and scheduler, which the caller owns; false when it failed
    // (the reason was shown through the message handler).
    virtual bool appInit(Config& config, boost::thread_group& threadGroup, CScheduler& scheduler) = 0;
    // Interrupts and joins the thread group, then runs the ordered shutdown; also after a failed or partial start.
    virtual void appShutdown(boost::thread_group& threadGroup) = 0;
    virtual void startShutdown() = 0;
    virtual bool shutdownRequested() = 0;
    // Reads corvane.conf into the options (writing the default file first when there is none), after the command
    // line; throws a standard exception naming the problem when the file is malformed.
    virtual void readConfigFile() = 0;

    // The node's options: the command line, then corvane.conf, then what start-up soft-sets, each read as the
    // option table defines it (naming an option that has no row stops the process). The GUI reads and sets options
    // only here. They are the process's own, so every node object, a test's fake too, shares them; any thread. Not
    // virtual: a fake has nothing to replace, and Node keeps no function of its own that would tie its type
    // information to this library (the fuzz targets fake a node without linking it).
    // Replaces every option with those of argv[1..]; the first call, before anything reads an option.
    void parseParameters(int argc, const char* const argv[]);
    bool isArgSet(const std::string& strArg);
    // The value in force as text, or the table's default text.
    std::string getArg(const std::string& strArg);
    int64_t getIntArg(const std::string& strArg);
    bool getBoolArg(const std::string& strArg);
    // Set the value only when none was given; true when it was set.
    bool softSetArg(const std::string& strArg, const std::string& strValue);
    bool softSetBoolArg(const std::string& strArg, bool fValue);
    // The network the options name: "main", "test" or "regtest"; throws a standard exception when they name two.
    std::string getChainName();
    // Makes strNetwork's parameters those of the process from now on and forgets the data directories looked up
    // for the one before; throws a standard exception for an unknown name. Before the node starts.
    void selectParams(const std::string& strNetwork);
    // The data directory above the networks' own (-datadir, else the default one); empty when -datadir names no
    // directory.
    std::string getBaseDataDir();
    // The path of corvane.conf that -conf gives, taken within the base data directory when it is relative.
    std::string getConfigFile();

    // Chain state, without waiting on cs_main (see the header comment).
    virtual int getNumBlocks() = 0;               // height of the active chain; -1 when it is empty
    virtual int64_t getLastBlockTime() = 0;       // the tip's time; the genesis block's when the chain is empty
    virtual int getHeaderTipHeight() = 0;         // 0 when there is no best header
    virtual int64_t getHeaderTipTime() = 0;       // 0 when there is no best header
    virtual double getVerificationProgress() = 0; // of the active tip, 0..1
    virtual bool isInitialBlockDownload() = 0;
    virtual bool getReindex() = 0;
    virtual bool getImporting() = 0;
    virtual std::string getWarnings(const std::string& type) = 0;
    // The network's stake weight in mirells as getstakinginfo's "netstakeweight" reports it (the kernel estimate
    // times 1.1429, truncated); the value read last time while cs_main is busy.
    virtual uint64_t getNetworkStakeWeight() = 0;

    // Network and memory pool.
    virtual size_t getNumConnections(unsigned int flags) = 0;
    virtual uint64_t getTotalBytesRecv() = 0;
    virtual uint64_t getTotalBytesSent() = 0;
    virtual size_t getMempoolSize() = 0;
    virtual size_t getMempoolDynamicUsage() = 0;
    // The relay fee rate (-minrelaytxfee): an output worth less than three times its spending cost at this rate is
    // dust. Set during start-up, constant afterwards.
    virtual CFeeRate getMinRelayFee() = 0;

    // The debug window's peer and ban lists (value copies, interfaces/peers.h).
    // The connected peers in connection order. Never waits: false, with stats untouched, when a network thread
    // holds the peer list; each row's state part is read only when cs_main is free as well (tried after the peer
    // list is released), else every row has fStateStatsAvailable false.
    virtual bool getNodesStats(std::vector<CNodeCombinedStats>& stats) = 0;
    // The whole ban list, in the order of its subnets; takes only the ban list's own lock.
    virtual void getBanned(std::vector<CCombinedBan>& bans) = 0;
    // Asks the network thread to close the connected peer at exactly this address and port on its next pass;
    // false when no such peer is connected any more.
    virtual bool disconnectNode(const PeerAddress& addr) = 0;
    // Bans the peer's single address (the port aside) for nBanTimeSeconds from now, as a ban added by hand: every
    // peer from it is disconnected and the ban file written at once. A longer ban already there stays; 0 or less
    // bans for -bantime.
    virtual void banNode(const PeerAddress& addr, int64_t nBanTimeSeconds) = 0;
    // Lifts the ban of a subnet written as the ban list shows it (an address, or one with "/" and a prefix length
    // or mask; numeric only). False when the text is no valid subnet or that subnet is not banned.
    virtual bool unban(const std::string& strSubnet) = 0;

    // Network settings the options change while the node runs.
    // Starts the UPnP port-mapping thread, or stops it at once.
    virtual void mapPort(bool fUseUPnP) = 0;
    // The proxy of IPv4 connections as its numeric host text and port; false when none is set.
    virtual bool getProxy(std::string& strHost, uint16_t& nPort) = 0;
    // The networks whose proxy the options window shows.
    enum class ProxyNetwork { IPv4, IPv6, Onion };
    // The proxy the running node uses for one network, as getProxy reports it.
    virtual bool getNetworkProxy(ProxyNetwork net, std::string& strHost, uint16_t& nPort) = 0;

    // Facts of this run.
    virtual std::string getSubVersion() = 0;
    virtual int64_t getStartupTime() = 0;
    virtual std::string getDataDir() = 0; // the network's own data directory
    virtual bool hasWallet() = 0;         // a wallet was loaded (not -disablewallet)
    // The loaded wallet (MakeWallet over it, interfaces/wallet.h); null when there is none. The wallet lives until
    // appShutdown, so the GUI drops the object before it asks for the shutdown.
    virtual std::unique_ptr<Wallet> getWallet() = 0;
    // The Berkeley DB library's version text.
    virtual std::string getBerkeleyDBVersion() = 0;

    // The RPC console: one call by name with its JSON parameters; throws the error object as UniValue, as the
    // server's dispatcher does.
    virtual UniValue executeRpc(const std::string& command, const UniValue& params) = 0;
    virtual std::vector<std::string> listRpcCommands() = 0;
    // The console's typed arguments of a command as its JSON parameters: the positions the conversion table lists
    // for the method parsed as JSON, the others as strings. Throws std::runtime_error for a listed argument that is
    // not one JSON value. Any thread may call it.
    virtual UniValue convertRpcArguments(const std::string& command, const std::vector<std::string>& args) = 0;
    // Deferred actions of commands run on this factory's timers while no other factory is installed (the HTTP
    // server, when it starts, installs its own over it). The factory is borrowed: remove it before it goes.
    virtual void rpcSetTimerFactoryIfUnset(RpcTimerFactory& factory) = 0;
    // Removes the factory, and uninstalls it when it is the installed one; timers it made stay with the RPC layer.
    virtual void rpcUnsetTimerFactory(RpcTimerFactory& factory) = 0;

    // Notifications. Each function runs in the core thread that fires it: it may only copy its arguments and post
    // to the GUI thread.
    using InitMessageFn = std::function<void(const std::string& message)>;
    using MessageBoxFn =
        std::function<bool(const std::string& message, const std::string& caption, unsigned int style)>;
    using QuestionFn = std::function<bool(const std::string& message, const std::string& noninteractive_message,
                                          const std::string& caption, unsigned int style)>;
    using ShowProgressFn = std::function<void(const std::string& title, int nProgress)>;
    using NumConnectionsFn = std::function<void(int newNumConnections)>;
    using NotifyFn = std::function<void()>;
    using BlockTipFn = std::function<void(bool fInitialDownload, const BlockTip& tip)>;
    virtual std::unique_ptr<Handler> handleInitMessage(InitMessageFn fn) = 0;
    virtual std::unique_ptr<Handler> handleMessageBox(MessageBoxFn fn) = 0;
    virtual std::unique_ptr<Handler> handleQuestion(QuestionFn fn) = 0;
    virtual std::unique_ptr<Handler> handleShowProgress(ShowProgressFn fn) = 0;
    virtual std::unique_ptr<Handler> handleNotifyNumConnectionsChanged(NumConnectionsFn fn) = 0;
    virtual std::unique_ptr<Handler> handleNotifyAlertChanged(NotifyFn fn) = 0;
    virtual std::unique_ptr<Handler> handleBannedListChanged(NotifyFn fn) = 0;
    virtual std::unique_ptr<Handler> handleNotifyBlockTip(BlockTipFn fn) = 0;
    virtual std::unique_ptr<Handler> handleNotifyHeaderTip(BlockTipFn fn) = 0;
    // The progress of the wallet's own long tasks (its rescan at start-up): once the wallet is loaded, its reports
    // reach fn too. The handler ends both connections.
    virtual std::unique_ptr<Handler> handleWalletProgress(ShowProgressFn fn) = 0;
};

// The node of this process.
std::unique_ptr<Node> MakeNode();

// True when the text is a numeric address with an optional port (nothing is looked up by name) and that address
// is one a connection can be made to. Any thread.
bool IsValidNumericAddress(const std::string& strAddress, int nDefaultPort);

} // namespace interfaces

#endif // CORVANE_INTERFACES_NODE_H
