/*
 * Brings the network layer up, takes it down and keeps its two files on disk current.
 * BindListenPort adds a ready socket to vhListenSocket. StartNode fills addrman and the ban set
 * from disk, creates the outbound semaphore and the local node, and only then starts the threads
 * that work with them, so its order matters. The fAddressesInitialized flag, raised once both
 * files are loaded, is what lets StopNode save them. DumpData is the save path shared by the
 * scheduler and the stop.
 */
#include "net/netstart.h"

#include "consensus/chainparams.h"
#include "net/addrdb.h"
#include "net/banlist.h"
#include "net/blockdecode.h"
#include "net/dnsseed.h"
#include "net/localaddress.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/node.h"
#include "net/outbound.h"
#include "net/upnp.h"
#include "util/logging.h"
#include "util/scheduler.h"
#include "util/threadutil.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Connections waiting to be accepted.
const int LISTEN_BACKLOG = 128;

void LoadPeers()
{
    uiInterface.InitMessage(_("Loading addresses..."));
    const int64_t nStart = GetTimeMillis();
    if (CAddrDB().Read(addrman)) {
        LogPrintf("Loaded %i addresses from peers.dat  %dms\n", addrman.Count(), GetTimeMillis() - nStart);
    } else {
        // Drops whatever a failed read may have put into addrman, so the file written next starts
        // from an empty table.
        addrman.Reset();
        LogPrintf("Invalid or missing peers.dat; recreating\n");
        DumpAddresses();
    }
}

void LoadBanlist()
{
    uiInterface.InitMessage(_("Loading banlist..."));
    const int64_t nStart = GetTimeMillis();
    banmap banMap;
    if (CBanDB().Read(banMap)) {
        CNode::SetBanned(banMap);
        // Cleared before the sweep, because memory now equals the file. Clearing it after
        // SweepBanned would hide that expired bans were removed.
        CNode::SetBannedSetDirty(false);
        // Expired bans from the file go, and the file is rewritten at the next dump.
        CNode::SweepBanned();
        LogPrint("net", "Loaded %d banned node ips/subnets from banlist.dat  %dms\n", banMap.size(),
                 GetTimeMillis() - nStart);
    } else {
        LogPrintf("Invalid or missing banlist.dat; recreating\n");
        // Marked as changed although no ban was added, so the set counts as unsaved until a file
        // has been written.
        CNode::SetBannedSetDirty(true);
        DumpBanlist();
    }
}

// The closure copies the body but only the pointer to the name, not its text, so pszName must
// outlive the thread. The string literals passed by StartNode do.
template <typename Body> void StartThread(boost::thread_group& threadGroup, const char* pszName, Body body)
{
    threadGroup.create_thread([pszName, body] { TraceThread(pszName, body); });
}

} // namespace

bool BindListenPort(const CService& addrBind, std::string& strError, bool fWhitelisted)
{
    strError = "";
    struct sockaddr_storage sockaddr;
    // Goes in as the room available and comes back as the length of the address written, which
    // bind needs further down.
    socklen_t len = sizeof(sockaddr);
    if (!addrBind.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        strError = strprintf("Error: Bind address family for %s not supported", addrBind.ToString());
        LogPrintf("%s\n", strError);
        return false;
    }

    SOCKET hListenSocket = socket(reinterpret_cast<struct sockaddr*>(&sockaddr)->sa_family, SOCK_STREAM, IPPROTO_TCP);
    if (hListenSocket == INVALID_SOCKET) {
        strError = strprintf("Error: Couldn't open socket for incoming connections (socket returned error %s)",
                             NetworkErrorString(errno));
        LogPrintf("%s\n", strError);
        return false;
    }
    if (!IsSelectableSocket(hListenSocket)) {
        strError = "Error: Couldn't create a listenable socket for incoming connections";
        LogPrintf("%s\n", strError);
        // The socket is not in vhListenSocket yet, so nothing else would close it.
        CloseSocket(hListenSocket);
        return false;
    }

    int nOne = 1;
    // A restarted node may bind again while old connections linger in TIME_WAIT.
    setsockopt(hListenSocket, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne));
    // Turns off the delay that gathers small writes. On Linux, accepted connections inherit the
    // option from the listening socket.
    setsockopt(hListenSocket, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
    if (!SetSocketNonBlocking(hListenSocket, true)) {
        strError = strprintf("BindListenPort: Setting listening socket to non-blocking failed, error %s\n",
                             NetworkErrorString(errno));
        LogPrintf("%s\n", strError);
        return false;
    }
    // An IPv6 socket takes IPv6 only, leaving the IPv4 port of the same number to its own bind.
    if (addrBind.IsIPv6()) setsockopt(hListenSocket, IPPROTO_IPV6, IPV6_V6ONLY, &nOne, sizeof(nOne));

    if (::bind(hListenSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) == SOCKET_ERROR) {
        // Saved at once, since the formatting and translation calls below may overwrite errno
        // before it is printed.
        const int nErr = errno;
        if (nErr == EADDRINUSE) {
            strError = strprintf(_("Unable to bind to %s on this computer. %s is probably already running."),
                                 addrBind.ToString(), _("Corvane"));
        } else {
            strError = strprintf(_("Unable to bind to %s on this computer (bind returned error %s)"),
                                 addrBind.ToString(), NetworkErrorString(nErr));
        }
        LogPrintf("%s\n", strError);
        CloseSocket(hListenSocket);
        return false;
    }
    LogPrintf("Bound to %s\n", addrBind.ToString());

    if (listen(hListenSocket, LISTEN_BACKLOG) == SOCKET_ERROR) {
        strError = strprintf(_("Error: Listening for incoming connections failed (listen returned error %s)"),
                             NetworkErrorString(errno));
        LogPrintf("%s\n", strError);
        CloseSocket(hListenSocket);
        return false;
    }

    // The list holds the socket from here on. It is added only after listen succeeded, so a reader
    // of the list finds no half-prepared entry.
    vhListenSocket.push_back(ListenSocket(hListenSocket, fWhitelisted));
    if (addrBind.IsRoutable() && fDiscover && !fWhitelisted) AddLocal(addrBind, LOCAL_SCORE_BIND);
    return true;
}

// Walks the linked list from getifaddrs, which has one entry per address, so an interface with
// both an IPv4 and an IPv6 address turns up at least twice. If the list cannot be read, no address
// is added and start-up goes on.
void Discover()
{
    struct ifaddrs* myaddrs = nullptr;
    if (getifaddrs(&myaddrs) != 0) return;
    for (struct ifaddrs* ifa = myaddrs; ifa != nullptr; ifa = ifa->ifa_next) {
        // An interface without an address still gets an entry, with a null pointer that the family
        // test below would follow.
        if (ifa->ifa_addr == nullptr) continue;
        if ((ifa->ifa_flags & IFF_UP) == 0) continue;
        if (strcmp(ifa->ifa_name, "lo") == 0 || strcmp(ifa->ifa_name, "lo0") == 0) continue;
        // Entries of other families, such as link-layer addresses, fall through both branches.
        if (ifa->ifa_addr->sa_family == AF_INET) {
            const struct sockaddr_in* s4 = reinterpret_cast<const struct sockaddr_in*>(ifa->ifa_addr);
            const CNetAddr addr(s4->sin_addr);
            if (AddLocal(addr, LOCAL_SCORE_IF))
                LogPrintf("%s: IPv4 %s: %s\n", "Discover", ifa->ifa_name, addr.ToString());
        } else if (ifa->ifa_addr->sa_family == AF_INET6) {
            const struct sockaddr_in6* s6 = reinterpret_cast<const struct sockaddr_in6*>(ifa->ifa_addr);
            const CNetAddr addr(s6->sin6_addr);
            if (AddLocal(addr, LOCAL_SCORE_IF))
                LogPrintf("%s: IPv6 %s: %s\n", "Discover", ifa->ifa_name, addr.ToString());
        }
    }
    freeifaddrs(myaddrs);
}

void StartNode(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    LoadPeers();
    LoadBanlist();

    uiInterface.InitMessage(_("Starting network threads..."));
    // Raised only after both loads, so a stop before this point cannot overwrite the files with
    // tables that were never filled.
    fAddressesInitialized = true;

    // The slots are the smaller of the two limits, so a low connection limit also bounds outbound
    // connections. A semaphore that already exists is kept.
    if (semOutbound == nullptr) semOutbound = new CSemaphore(std::min(MAX_OUTBOUND_CONNECTIONS, nMaxConnections));

    // This node has no socket, so its constructor sends no version message.
    if (pnodeLocalHost == nullptr) {
        CNetAddr local;
        LookupHost("127.0.0.1", local, false);
        pnodeLocalHost = new CNode(INVALID_SOCKET, CAddress(CService(local, 0), nLocalServices));
    }

    if (fDiscover) Discover();

    if (GetBoolArg("-dnsseed")) {
        StartThread(threadGroup, "dnsseed", ThreadDNSAddressSeed);
    } else {
        LogPrintf("DNS seeding disabled\n");
    }

    MapPort(GetBoolArg("-upnp"));

    // Before the socket thread, which hands it the blocks it receives.
    BlockDecodePool().Start(Params());
    // Must come before "msghand" starts, as PopReceived reads the freer's pointer without a lock.
    StartMessageFreer();
    StartThread(threadGroup, "net", ThreadSocketHandler);
    StartThread(threadGroup, "addcon", ThreadOpenAddedConnections);
    StartThread(threadGroup, "opencon", ThreadOpenConnections);
    StartThread(threadGroup, "msghand", ThreadMessageHandler);

    scheduler.scheduleEvery(DumpData, PEER_DATA_DUMP_INTERVAL);
}

bool StopNode()
{
    LogPrintf("StopNode()\n");
    MapPort(false);
    // The socket and message-handler threads are joined by now: no job comes or goes.
    BlockDecodePool().Stop();
    StopMessageFreer();
    if (semOutbound) {
        // StartNode never gives the semaphore more slots than this, so the posts cover as many
        // waiters as there can be slots.
        for (int i = 0; i < MAX_OUTBOUND_CONNECTIONS; i++)
            semOutbound->post();
    }
    // Lowering the flag afterwards keeps a second call from saving again.
    if (fAddressesInitialized) {
        DumpData();
        fAddressesInitialized = false;
    }
    return true;
}

// Also called by LoadPeers to recreate the file. A failed write is logged but not returned, so
// DumpData goes on to the ban list regardless.
void DumpAddresses()
{
    const int64_t nStart = GetTimeMillis();
    if (!CAddrDB().Write(addrman)) {
        LogPrintf("Failed to write %d addresses to peers.dat, will try again at the next dump\n", addrman.Count());
        return;
    }
    LogPrint("net", "Flushed %d addresses to peers.dat  %dms\n", addrman.Count(), GetTimeMillis() - nStart);
}

void DumpData()
{
    DumpAddresses();
    DumpBanlist();
}
