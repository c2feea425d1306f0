#include "init/init.h"

#include "compat/sanity.h"
#include "consensus/chainparams.h"
#include "init/configfile.h"
#include "init/init_chainstate.h"
#include "init/init_import.h"
#include "init/init_server.h"
#include "init/init_wallet.h"
#include "key/config.h"
#include "net/localaddress.h"
#include "net/net.h"
#include "net/net_processing.h"
#include "net/netbase.h"
#include "net/netstart.h"
#include "net/nodesignals.h"
#include "net/nodestate.h"
#include "net/outbound.h"
#include "net/torcontrol.h"
#include "net/traffic.h"
#include "node/blockindexload.h"
#include "node/blockstorage.h"
#include "node/chaintip.h"
#include "node/flush.h"
#include "node/mempoolaccept.h"
#include "node/mempoolchain.h"
#include "node/mempoollimits.h"
#include "node/peerinterface.h"
#include "node/prune.h"
#include "node/scriptcheck.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "policy/policy.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/utilmoneystr.h"
#include "rpc/server.h"
#include "script/standard.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/optioncheck.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/threadutil.h"
#include "util/timedata.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"
#include "wallet/stake.h"
#include "wallet/wallet.h"
#include "zmq/zmqnotificationinterface.h"

#include <boost/filesystem.hpp>
#include <boost/interprocess/sync/file_lock.hpp>
#include <boost/thread/thread.hpp>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include <netinet/in.h>
#include <sys/select.h>
#include <sys/stat.h>

void HandleSIGTERM(int) { StartShutdown(); }

void HandleSIGHUP(int) { fReopenDebugLog = true; }

void InitSignalHandlers()
{
    struct sigaction sa;
    sa.sa_handler = HandleSIGTERM;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    struct sigaction sa_hup;
    sa_hup.sa_handler = HandleSIGHUP;
    sigemptyset(&sa_hup.sa_mask);
    sa_hup.sa_flags = 0;
    sigaction(SIGHUP, &sa_hup, nullptr);

    signal(SIGPIPE, SIG_IGN);
}

void InitLogging()
{
    fPrintToConsole = GetBoolArg("-printtoconsole");
    fLogTimestamps = GetBoolArg("-logtimestamps");
    fLogTimeMicros = GetBoolArg("-logtimemicros");
    fLogIPs = GetBoolArg("-logips");

    LogPrintf("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    LogPrintf("Corvane version %s\n", FormatFullVersion());
}

namespace {

// One rule of the parameter interaction: when the condition holds, soft-set the option and
// log the line if that changed anything.
struct SoftSetRule {
    bool (*condition)();
    const char* pszOption;
    bool fValue;
    const char* pszLog;
};

bool BindSet() { return IsArgSet("-bind"); }
bool WhitebindSet() { return IsArgSet("-whitebind"); }
bool ConnectSet() { return !GetArgs("-connect").empty(); }
bool ProxySet() { return IsArgSet("-proxy"); }
bool ListenOff() { return !GetBoolArg("-listen"); }
bool ExternalipSet() { return IsArgSet("-externalip"); }
bool SalvageWallet() { return GetBoolArg("-salvagewallet"); }
bool ZapWalletTxes() { return GetBoolArg("-zapwallettxes"); }
bool BlocksOnly() { return GetBoolArg("-blocksonly"); }
bool WhitelistForceRelay() { return GetBoolArg("-whitelistforcerelay"); }

const SoftSetRule PARAMETER_INTERACTIONS[] = {
    {BindSet, "-listen", true, "%s: parameter interaction: -bind set -> setting -listen=1\n"},
    {WhitebindSet, "-listen", true, "%s: parameter interaction: -whitebind set -> setting -listen=1\n"},
    {ConnectSet, "-dnsseed", false, "%s: parameter interaction: -connect set -> setting -dnsseed=0\n"},
    {ConnectSet, "-listen", false, "%s: parameter interaction: -connect set -> setting -listen=0\n"},
    {ProxySet, "-listen", false, "%s: parameter interaction: -proxy set -> setting -listen=0\n"},
    {ProxySet, "-upnp", false, "%s: parameter interaction: -proxy set -> setting -upnp=0\n"},
    {ProxySet, "-discover", false, "%s: parameter interaction: -proxy set -> setting -discover=0\n"},
    {ListenOff, "-upnp", false, "%s: parameter interaction: -listen=0 -> setting -upnp=0\n"},
    {ListenOff, "-discover", false, "%s: parameter interaction: -listen=0 -> setting -discover=0\n"},
    {ListenOff, "-listenonion", false, "%s: parameter interaction: -listen=0 -> setting -listenonion=0\n"},
    {ExternalipSet, "-discover", false, "%s: parameter interaction: -externalip set -> setting -discover=0\n"},
    {SalvageWallet, "-rescan", true, "%s: parameter interaction: -salvagewallet=1 -> setting -rescan=1\n"},
    {ZapWalletTxes, "-rescan", true, "%s: parameter interaction: -zapwallettxes=<mode> -> setting -rescan=1\n"},
    {BlocksOnly, "-whitelistrelay", false, "%s: parameter interaction: -blocksonly=1 -> setting -whitelistrelay=0\n"},
    {BlocksOnly, "-walletbroadcast", false, "%s: parameter interaction: -blocksonly=1 -> setting -walletbroadcast=0\n"},
    {WhitelistForceRelay, "-whitelistrelay", true,
     "%s: parameter interaction: -whitelistforcerelay=1 -> setting -whitelistrelay=1\n"},
};

} // namespace

void InitParameterInteraction()
{
    for (const SoftSetRule& rule : PARAMETER_INTERACTIONS) {
        if (rule.condition() && SoftSetBoolArg(rule.pszOption, rule.fValue))
            LogPrintf(rule.pszLog, "InitParameterInteraction");
    }
}

namespace {

// Step 1: file permissions and signal handlers.
bool InitPlatform()
{
    if (!SetupNetworking()) return InitError("Initializing networking failed");
    if (!GetBoolArg("-sysperms")) {
        umask(077);
    } else if (!GetBoolArg("-disablewallet")) {
        return InitError("-sysperms is not allowed in combination with enabled wallet functionality");
    }

    InitSignalHandlers();
    return true;
}

// Step 2, the runtime options: debug categories, obsolete options, the mock clock.
bool InitRuntimeOptions()
{
    std::vector<std::string> vUnknown, vInvalid;
    CheckGivenOptions(vUnknown, vInvalid);
    for (const std::string& strName : vUnknown) {
        // The configuration file's reader names an option under a [section] header "-section.name".
        if (strName.find('.') != std::string::npos)
            InitWarning(strprintf(_("Unknown option %s ignored: options under a section header of the configuration "
                                    "file are not read"),
                                  strName));
        else
            InitWarning(strprintf(_("Unknown option %s ignored"), strName));
    }
    if (!vInvalid.empty()) return InitError(vInvalid.front());

    const std::vector<std::string> vDebug = GetArgs("-debug");
    fDebug = !vDebug.empty();
    if (GetBoolArg("-nodebug") || std::find(vDebug.begin(), vDebug.end(), "0") != vDebug.end()) fDebug = false;

    if (GetBoolArg("-debugnet")) InitWarning(_("Unsupported argument -debugnet ignored, use -debug=net."));
    if (IsArgSet("-socks"))
        return InitError(_("Unsupported argument -socks found. Setting SOCKS version isn't possible anymore, only "
                           "SOCKS5 proxies are supported."));
    if (GetBoolArg("-tor")) return InitError(_("Unsupported argument -tor found, use -onion."));
    if (GetBoolArg("-benchmark")) InitWarning(_("Unsupported argument -benchmark ignored, use -debug=bench."));
    if (GetBoolArg("-whitelistalwaysrelay"))
        InitWarning(_("Unsupported argument -whitelistalwaysrelay ignored, use -whitelistrelay and/or "
                      "-whitelistforcerelay."));
    if (IsArgSet("-blockminsize")) InitWarning("Unsupported argument -blockminsize ignored.");

    fServer = GetBoolArg("-server");
    RegisterRPCCommands();

    // Relay policy
    nBytesPerSigOp = GetIntArg("-bytespersigop");
    fIsBareMultisigStd = GetBoolArg("-permitbaremultisig");
    ReadDatacarrierArgs();

    const int64_t nMockTime = GetIntArg("-mocktime");
    if (nMockTime < 0 || nMockTime > MAX_MOCK_TIME)
        return InitError(strprintf(_("Invalid -mocktime=%s: the value must be between 0 and %d"), GetArg("-mocktime"),
                                   MAX_MOCK_TIME));
    SetMockTime(nMockTime);
    return true;
}

// Pruning needs 550 MiB of block and undo files at least: MIN_BLOCKS_TO_KEEP blocks of the largest size with their
// undo data, and room to spare.
const int64_t MIN_PRUNE_TARGET_MIB = 550;

// -usecashaddr defaults to on only once the network time passes 1 April 3333: off in practice.
const int64_t CASHADDR_DEFAULT_SWITCH_TIME = 43019942400LL;

// Step 2, the chain-state options: pruning and its conflicts, the consistency checks, checkpoints, the tip age.
bool InitChainStateOptions()
{
    const CChainParams& chainparams = Params();
    const int64_t nPruneArg = GetIntArg("-prune");
    if (nPruneArg != 0) {
        if (GetBoolArg("-txindex")) return InitError(_("Prune mode is incompatible with -txindex."));
        if (GetBoolArg("-rescan"))
            return InitError(_("Rescans are not possible in pruned mode. You will need to use -reindex which will "
                               "download the whole blockchain again."));
    }

    const int64_t nCheckMempool = GetIntArg("-checkmempool", chainparams.ConsistencyChecksDefault() ? 1 : 0);
    if (nCheckMempool > 0) mempool.SetCheckFrequency(nCheckMempool);
    fCheckBlockIndex = GetBoolArg("-checkblockindex", chainparams.ConsistencyChecksDefault());
    if (GetBoolArg("-checkpoints"))
        return InitError(_("Error: Unsupported argument -checkpoints found. We rely on it to verify pre protocol v3 "
                           "era."));
    fCheckpointsEnabled = true;

    std::string strMempoolError;
    if (!CheckMempoolLimitOptions(strMempoolError)) return InitError(strMempoolError);

    // Bounded in MiB first, so that no value given can overflow the byte count.
    if (nPruneArg < 0) return InitError(_("Prune cannot be configured with a negative value."));
    const int64_t nPruneMiB = std::min<int64_t>(nPruneArg, std::numeric_limits<int64_t>::max() >> 20);
    nPruneTarget = static_cast<uint64_t>(nPruneMiB) << 20;
    if (nPruneTarget != 0) {
        if (nPruneMiB < MIN_PRUNE_TARGET_MIB)
            return InitError(strprintf(_("Prune configured below the minimum of %d MiB.  Please use a higher number."),
                                       MIN_PRUNE_TARGET_MIB));
        LogPrintf("Prune configured to target %uMiB on disk for block and undo files.\n", nPruneTarget >> 20);
        fPruneMode = true;
    }

    // A negative age would push the cut-off past the end of the clock.
    nMaxTipAge = GetIntArg("-maxtipage");
    if (nMaxTipAge < 0)
        return InitError(strprintf(_("Invalid -maxtipage=%s: the value must be between 0 and %d"), GetArg("-maxtipage"),
                                   std::numeric_limits<int64_t>::max()));
    return true;
}

// Step 2, relay and test-network options: the relay fee floor, standardness, the version-bits test deployment.
bool InitRelayAndDeploymentOptions()
{
    const CChainParams& chainparams = Params();
    if (IsArgSet("-minrelaytxfee")) {
        CAmount n = 0;
        const std::string strFee = GetArg("-minrelaytxfee");
        if (!ParseMoney(strFee, n) || n <= 0) return InitError(AmountErrMsg("minrelaytxfee", strFee));
        ::minRelayTxFee = CFeeRate(n);
    }

    fRequireStandard = !GetBoolArg("-acceptnonstdtxn", !chainparams.StandardOnly());
    if (chainparams.StandardOnly() && !fRequireStandard)
        return InitError(strprintf("acceptnonstdtxn is not currently supported for %s chain", chainparams.NetworkId()));

    for (const std::string& strDeployment : GetArgs("-bip9params")) {
        if (!chainparams.MineOnDemand()) return InitError("BIP9 parameters may only be overridden on regtest.");
        std::vector<std::string> vParts;
        boost::split(vParts, strDeployment, boost::is_any_of(":"));
        if (vParts.size() != 3) return InitError("BIP9 parameters malformed, expecting deployment:start:end");
        int64_t nStartTime = 0;
        int64_t nTimeout = 0;
        if (!ParseInt64(vParts[1], &nStartTime)) return InitError(strprintf("Invalid nStartTime (%s)", vParts[1]));
        if (!ParseInt64(vParts[2], &nTimeout)) return InitError(strprintf("Invalid nTimeout (%s)", vParts[2]));
        if (vParts[0] != "testdummy") return InitError(strprintf("Invalid deployment (%s)", vParts[0]));
        UpdateRegtestBIP9Parameters(Consensus::DEPLOYMENT_TESTDUMMY, nStartTime, nTimeout);
        LogPrintf("Setting BIP9 activation parameters for %s to start=%ld, timeout=%ld\n", vParts[0], nStartTime,
                  nTimeout);
    }
    return true;
}

// The memory pool answers to the active chain: its rules, the lookup of its transactions, and the transactions of
// disconnected blocks offered back to it.
void InitMempoolHooks()
{
    RegisterMempoolChainHooks();
    CTipChangeHooks hooks;
    hooks.reacceptToMemoryPool = ReacceptToMemoryPool;
    SetTipChangeHooks(hooks);
}

// Step 3: the elliptic-curve library and the platform's own libraries behave as the program
// expects.
bool InitSanityCheck()
{
    if (!ECC_InitSanityCheck()) {
        InitError("Elliptic curve cryptography sanity check failure. Aborting.");
        return false;
    }
    if (!glibc_sanity_test() || !glibcxx_sanity_test()) return false;
    return true;
}

// Whether this process wrote the pid file (it holds the data-directory lock then).
bool fCreatedPidFile = false;
// Descriptors kept for the node itself (files, databases, the RPC server) beside its connections.
const int MIN_CORE_FILEDESCRIPTORS = 150;
// The descriptor limit in force once raised for the connections; logged with the connection count.
int nFileDescriptorsAvailable = 0;

// Keeps the signature-verification context alive from start-up until Shutdown releases it.
std::unique_ptr<ECCVerifyHandle> globalVerifyHandle;

// Held from start-up to the end of the process, so that a second node of either kind
// cannot open the same data directory.
std::unique_ptr<boost::interprocess::file_lock> g_pDataDirLock;

// Step 4: the data-directory lock, the pid file and the log.
bool InitDataDirAndLog()
{
    const boost::filesystem::path pathDataDir = GetDataDir();
    const boost::filesystem::path pathLockFile = pathDataDir / LOCK_FILENAME;
    FILE* file = fopen(pathLockFile.string().c_str(), "a");
    if (file) fclose(file);

    try {
        if (!g_pDataDirLock) g_pDataDirLock.reset(new boost::interprocess::file_lock(pathLockFile.string().c_str()));
        if (!g_pDataDirLock->try_lock())
            return InitError(strprintf(_("Cannot obtain a lock on data directory %s. %s is probably already running."),
                                       pathDataDir.string(), _("Corvane")));
    } catch (const boost::interprocess::interprocess_exception& e) {
        return InitError(
            strprintf(_("Cannot obtain a lock on data directory %s. %s is probably already running.") + " %s.",
                      pathDataDir.string(), _("Corvane"), e.what()));
    }

    fCreatedPidFile = CreatePidFile(GetPidFile(), getpid());
    if (GetBoolArg("-shrinkdebugfile", !fDebug)) ShrinkDebugFile();
    if (fPrintToDebugLog) OpenDebugLog();

    if (!fLogTimestamps) LogPrintf("Startup time: %s\n", DateTimeStrFormat("%Y-%m-%d %H:%M:%S", GetTime()));
    LogPrintf("Default data directory %s\n", GetDefaultDataDir().string());
    LogPrintf("Using data directory %s\n", pathDataDir.string());
    LogPrintf("Using config file %s\n", GetConfigFile().string());
    LogPrintf("Using at most %i connections (%i file descriptors available)\n", nMaxConnections,
              nFileDescriptorsAvailable);
    return true;
}

// Step 2, the connection options: the connection limit within what select() and the descriptor limit allow, the
// connect time-out and the Bloom-filter service.
bool InitConnectionOptions()
{
    const int nBind = std::max<int>(GetArgs("-bind").size() + GetArgs("-whitebind").size(), 1);
    const int64_t nUserMaxConnections = GetIntArg("-maxconnections");
    nMaxConnections = static_cast<int>(
        std::max<int64_t>(std::min<int64_t>(nUserMaxConnections, FD_SETSIZE - nBind - MIN_CORE_FILEDESCRIPTORS), 0));
    nFileDescriptorsAvailable = RaiseFileDescriptorLimit(nMaxConnections + MIN_CORE_FILEDESCRIPTORS);
    if (nFileDescriptorsAvailable < MIN_CORE_FILEDESCRIPTORS)
        return InitError(_("Not enough file descriptors available."));
    nMaxConnections = std::min(nFileDescriptorsAvailable - MIN_CORE_FILEDESCRIPTORS, nMaxConnections);
    if (nMaxConnections < nUserMaxConnections)
        InitWarning(strprintf(_("Reducing -maxconnections from %d to %d, because of system limitations."),
                              nUserMaxConnections, nMaxConnections));

    const int64_t nTimeout = GetIntArg("-timeout");
    nConnectTimeout = nTimeout > 0 && nTimeout <= std::numeric_limits<int>::max() ? static_cast<int>(nTimeout)
                                                                                  : DEFAULT_CONNECT_TIMEOUT;
    if (GetBoolArg("-peerbloomfilters")) nLocalServices = ServiceFlags(nLocalServices | NODE_BLOOM);
    return true;
}

std::string ResolveErrMsg(const char* const optname, const std::string& strBind)
{
    return strprintf(_("Cannot resolve -%s address: '%s'"), optname, strBind);
}

enum BindFlags {
    BF_NONE = 0,
    BF_EXPLICIT = (1U << 0),     // bind even on a limited network
    BF_REPORT_ERROR = (1U << 1), // a failure is an initialisation error
    BF_WHITELIST = (1U << 2),    // peers accepted on the socket are whitelisted
};

bool Bind(const CService& addr, unsigned int flags)
{
    if (!(flags & BF_EXPLICIT) && IsLimited(addr)) return false;
    std::string strError;
    if (!BindListenPort(addr, strError, (flags & BF_WHITELIST) != 0)) {
        if (flags & BF_REPORT_ERROR) return InitError(strError);
        return false;
    }
    return true;
}

// Every -bind and -whitebind address, or else the IPv6 and IPv4 any-addresses on the listening port.
bool BindListeningSockets()
{
    bool fBound = false;
    if (IsArgSet("-bind") || IsArgSet("-whitebind")) {
        for (const std::string& strBind : GetArgs("-bind")) {
            CService addrBind;
            if (!Lookup(strBind.c_str(), addrBind, GetListenPort(), false))
                return InitError(ResolveErrMsg("bind", strBind));
            fBound |= Bind(addrBind, BF_EXPLICIT | BF_REPORT_ERROR);
        }
        for (const std::string& strBind : GetArgs("-whitebind")) {
            CService addrBind;
            if (!Lookup(strBind.c_str(), addrBind, 0, false)) return InitError(ResolveErrMsg("whitebind", strBind));
            if (addrBind.GetPort() == 0)
                return InitError(strprintf(_("Need to specify a port with -whitebind: '%s'"), strBind));
            fBound |= Bind(addrBind, BF_EXPLICIT | BF_REPORT_ERROR | BF_WHITELIST);
        }
    } else {
        struct in_addr inaddr_any;
        inaddr_any.s_addr = INADDR_ANY;
        fBound |= Bind(CService(in6addr_any, GetListenPort()), BF_NONE);
        fBound |= Bind(CService(inaddr_any, GetListenPort()), !fBound ? BF_REPORT_ERROR : BF_NONE);
    }
    if (!fBound) return InitError(_("Failed to listen on any port. Use -listen=0 if you want this."));
    return true;
}

// The longest user agent the node announces.
const size_t MAX_SUBVERSION_LENGTH = 256;

bool InitUserAgent()
{
    std::vector<std::string> vComments;
    for (const std::string& strComment : GetArgs("-uacomment")) {
        if (strComment != SanitizeString(strComment, SANITIZE_USER_AGENT_COMMENT))
            return InitError(strprintf(_("User Agent comment (%s) contains unsafe characters."), strComment));
        vComments.push_back(strComment);
    }
    strSubVersion = FormatSubVersion(CLIENT_NAME, CLIENT_VERSION, vComments);
    if (strSubVersion.size() > MAX_SUBVERSION_LENGTH)
        return InitError(strprintf(_("Total length of network version string (%i) exceeds maximum length (%i). Reduce "
                                     "the number or size of uacomments."),
                                   strSubVersion.size(), MAX_SUBVERSION_LENGTH));
    return true;
}

// -onlynet, -whitelist, -proxy and -onion.
bool InitReachability()
{
    if (IsArgSet("-onlynet")) {
        std::set<Network> setNets;
        for (const std::string& strNet : GetArgs("-onlynet")) {
            const Network net = ParseNetwork(strNet);
            if (net == NET_NONROUTABLE)
                return InitError(strprintf(_("Unknown network specified in -onlynet: '%s'"), strNet));
            setNets.insert(net);
        }
        for (int n = 0; n < NET_MAX; n++) {
            if (!setNets.count(static_cast<Network>(n))) SetLimited(static_cast<Network>(n));
        }
    }

    for (const std::string& strNet : GetArgs("-whitelist")) {
        CSubNet subnet;
        LookupSubNet(strNet.c_str(), subnet);
        if (!subnet.IsValid()) return InitError(strprintf(_("Invalid netmask specified in -whitelist: '%s'"), strNet));
        CNode::AddWhitelistedRange(subnet);
    }

    // Onion addresses are reachable only through a proxy.
    const bool fProxyRandomize = GetBoolArg("-proxyrandomize");
    SetLimited(NET_ONION);
    const std::string strProxy = GetArg("-proxy");
    if (!strProxy.empty() && strProxy != "0") {
        const proxyType addrProxy(LookupNumeric(strProxy.c_str(), 9050), fProxyRandomize);
        if (!addrProxy.IsValid()) return InitError(strprintf(_("Invalid -proxy address: '%s'"), strProxy));
        SetProxy(NET_IP4, addrProxy);
        SetProxy(NET_IP6, addrProxy);
        SetProxy(NET_ONION, addrProxy);
        SetNameProxy(addrProxy);
        SetLimited(NET_ONION, false);
    }
    const std::string strOnion = GetArg("-onion");
    if (strOnion == "0") {
        SetLimited(NET_ONION);
    } else if (!strOnion.empty()) {
        const proxyType addrOnion(LookupNumeric(strOnion.c_str(), 9050), fProxyRandomize);
        if (!addrOnion.IsValid()) return InitError(strprintf(_("Invalid -onion address: '%s'"), strOnion));
        SetProxy(NET_ONION, addrOnion);
        SetLimited(NET_ONION, false);
    }
    // The password travels inside one control-port command line: a line end in it would start another command.
    if (!IsSafeTorControlString(GetArg("-torpassword")))
        return InitError(_("-torpassword must not contain line breaks or NUL characters"));
    return true;
}

// Step 7: the network configuration. Message handling attaches to the network, the user agent, reachable networks,
// whitelist and proxies are set, the listening sockets are bound (served from step 11 on), and the own addresses,
// seed nodes and upload target are recorded.
bool InitNetwork()
{
    RegisterNodeSignals(GetNodeSignals());
    // Validation asks message processing about requests, orphans and rejects, and has it announce new tips.
    SetPeerInterface(&PeerProcessingInterface());
    InitPeerProcessing();
    if (!InitUserAgent() || !InitReachability()) return false;

    fListen = GetBoolArg("-listen");
    fDiscover = GetBoolArg("-discover");
    fNameLookup = GetBoolArg("-dns");
    fRelayTxes = !GetBoolArg("-blocksonly");

    if (fListen && !BindListeningSockets()) return false;

    for (const std::string& strAddr : GetArgs("-externalip")) {
        CService addrLocal;
        if (!Lookup(strAddr.c_str(), addrLocal, GetListenPort(), fNameLookup) || !addrLocal.IsValid())
            return InitError(ResolveErrMsg("externalip", strAddr));
        AddLocal(addrLocal, LOCAL_SCORE_MANUAL);
    }
    for (const std::string& strDest : GetArgs("-seednode"))
        AddOneShot(strDest);
    if (IsArgSet("-maxuploadtarget")) NetTraffic().SetMaxOutboundTarget(GetIntArg("-maxuploadtarget") * 1024 * 1024);
    return true;
}

// Stops the network threads' last duties and detaches message handling; the threads themselves were joined before.
void StopNetwork()
{
    StopNode();
    StopTorControl();
    UnregisterNodeSignals(GetNodeSignals());
}

// Step 10: prunes what the options ask for, checks the disk, connects the tip notifications and starts the import
// thread; then waits until the chain has a tip.
bool StartBlockImport(boost::thread_group& threadGroup)
{
    if (fPruneMode) {
        LogPrintf("Unsetting NODE_NETWORK on prune mode\n");
        nLocalServices = ServiceFlags(nLocalServices & ~NODE_NETWORK);
        if (!fReindex) {
            uiInterface.InitMessage(_("Pruning blockstore..."));
            PruneAndFlush();
        }
    }
    if (!CheckDiskSpace()) return false;

    if (!HaveActiveTip()) {
        uiInterface.NotifyBlockTip.connect(BlockNotifyGenesisWait);
    } else {
        SetHaveGenesis();
    }
    if (IsArgSet("-blocknotify")) uiInterface.NotifyBlockTip.connect(BlockNotifyCallback);

    std::vector<boost::filesystem::path> vImportFiles;
    for (const std::string& strFile : GetArgs("-loadblock"))
        vImportFiles.push_back(strFile);
    threadGroup.create_thread([vImportFiles] { ThreadImport(vImportFiles); });

    WaitForGenesis();
    uiInterface.NotifyBlockTip.disconnect(BlockNotifyGenesisWait);

    LOCK(cs_main);
    LogPrintf("mapBlockIndex.size() = %u\n", mapBlockIndex.size());
    LogPrintf("nBestHeight = %d\n", chainActive.Height());
    return true;
}

} // namespace

bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    // Step 1: platform set-up
    if (!InitPlatform()) return false;

    // Step 2: option checks
    if (!InitRuntimeOptions() || !InitChainStateOptions() || !InitRelayAndDeploymentOptions() ||
        !InitConnectionOptions())
        return false;
    // RPC: the node's command groups (chain, network, miscellaneous, mining, raw transactions) and, unless
    // -disablewallet, the wallet's are registered into the command table here, whether or not the server runs.
    if (!InitWalletOptions()) return false;
    // Light clients' filter commands are served only on request.
    fBIP37 = GetIntArg("-bip37") != 0;

    // Step 3: cryptography and sanity checks
    ECC_Start();
    globalVerifyHandle.reset(new ECCVerifyHandle());
    if (!InitSanityCheck())
        return InitError(strprintf(_("Initialization sanity check failed. %s is shutting down."), _("Corvane")));

    // Step 4: data directory lock, pid file, log
    if (!InitDataDirAndLog()) return false;

    // Step 5: worker threads
    StartScriptCheckThreads(threadGroup);
    threadGroup.create_thread([&scheduler] { TraceThread("scheduler", [&scheduler] { scheduler.serviceQueue(); }); });
    if (fServer && !StartServers()) return false;

    // Step 6: wallet file verification
    if (!VerifyWallet()) return false;

    // Step 7: network configuration
    if (!InitNetwork()) return false;
    // The staking settings: -reservebalance must parse as an amount, -donatetodevfund lie within 0..95.
    if (!InitStakingOptions()) return false;
    // The publishers bind before the chain loads, so that subscribers can connect while it does.
    StartZMQNotifications();

    // Step 8: block-chain database load
    InitMempoolHooks();
    if (!LoadBlockChain()) return false;

    // Step 9: fee estimates, address format, wallet
    LoadFeeEstimates();
    GetConfig().SetCashAddrEncoding(GetBoolArg("-usecashaddr", GetAdjustedTime() > CASHADDR_DEFAULT_SWITCH_TIME));
    if (!LoadWallet()) return false;

    // Step 10: pruning, disk space, notifications, import
    if (!StartBlockImport(threadGroup)) return false;

    // Step 11: network and staking
    if (GetBoolArg("-listenonion")) StartTorControl(threadGroup, scheduler);
    StartNode(threadGroup, scheduler);
    // With a wallet and -staking, the staking thread starts here in the thread group.
    StartStaking(threadGroup, pwalletMain, Params());

    // Step 12: end of warm-up; the wallet's unconfirmed transactions go back to the pool and its flush thread starts
    StartWallet(threadGroup);
    // Asked while warm-up still refuses "stop": a request from here on (RPC "stop", or a signal after "Done loading")
    // ends a start-up that has done all its work, which is an ordinary stop, not a failed start.
    if (fRequestShutdown && !StoppedAfterImport()) {
        LogPrintf("Startup cut short by a shutdown request\n");
        return false;
    }
    SetRPCWarmupFinished();
    uiInterface.InitMessage(_("Done loading"));
    return true;
}

void Interrupt(boost::thread_group& threadGroup)
{
    InterruptServers();
    InterruptTorControl();
    threadGroup.interrupt_all();
    // The socket thread notices the interruption only after its select(), which the wake ends at once.
    WakeSocketHandler();
}

void Shutdown()
{
    LogPrintf("%s: In progress...\n", __func__);
    static CCriticalSection cs_Shutdown;
    TRY_LOCK(cs_Shutdown, lockShutdown);
    if (!lockShutdown) return;

    RenameThread("corvane-shutoff");
    mempool.AddTransactionsUpdated(1);
    StopServers();
    FlushWallet(false);
    StopBlockNotify();

    StopNetwork();
    SaveFeeEstimates();
    CloseChainState();
    FlushWallet(true);
    StopZMQNotifications();

    // Only the pid file this process wrote: a second node refused by the data-directory lock must leave the
    // running node's file alone.
    if (fCreatedPidFile) {
        try {
            boost::filesystem::remove(GetPidFile());
        } catch (const boost::filesystem::filesystem_error& e) {
            LogPrintf("%s: Unable to remove pidfile: %s\n", __func__, e.what());
        }
    }
    UnregisterAllValidationInterfaces();
    DeleteWallet();
    globalVerifyHandle.reset();
    ECC_Stop();
    LogPrintf("%s: done\n", __func__);
}
