#include "net/outbound.h"

#include "consensus/chainparams.h"
#include "net/localaddress.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/node.h"
#include "primitives/random.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Mean seconds between two feeler connections.
const int FEELER_INTERVAL = 120;
// Milliseconds the connection thread pauses per loop, and the added-node thread per attempt.
const int CONNECTION_PAUSE_MILLIS = 500;
// Milliseconds between two rounds of the added-node thread.
const int ADDED_NODE_ROUND_MILLIS = 120 * 1000;
// The fixed seeds are tried once the address manager has stayed empty this long.
const int64_t FIXED_SEED_DELAY = 60;

// The fixed seeds have been added (once per process).
bool fFixedSeedsDone = false;

// Destinations (a name as given, or an address as text) whose connection is being made: from before the socket
// connects until the node is in vNodes. The connection threads run side by side, so -connect and -addnode naming
// one peer would otherwise both find it unconnected and both connect to it.
std::set<std::string> setConnecting GUARDED_BY(cs_vNodes);

class CConnectReservation
{
public:
    explicit CConnectReservation(std::string strDestIn) : strDest(std::move(strDestIn))
    {
        LOCK(cs_vNodes);
        fHeld = setConnecting.insert(strDest).second;
    }
    ~CConnectReservation()
    {
        if (!fHeld) return;
        LOCK(cs_vNodes);
        setConnecting.erase(strDest);
    }
    CConnectReservation(const CConnectReservation&) = delete;
    CConnectReservation& operator=(const CConnectReservation&) = delete;
    bool Held() const { return fHeld; }

private:
    const std::string strDest;
    bool fHeld = false;
};

std::vector<CAddress> FixedSeedAddresses(const std::vector<FixedSeedSpec>& vSeedsIn)
{
    // Seen between one and two weeks ago: old enough to give way to fresher addresses.
    const int64_t nOneWeek = 7 * 24 * 60 * 60;
    std::vector<CAddress> vSeedsOut;
    vSeedsOut.reserve(vSeedsIn.size());
    for (const FixedSeedSpec& seed : vSeedsIn) {
        CNetAddr ip;
        ip.SetRaw(NET_IP6, seed.addr);
        CAddress addr(CService(ip, seed.port), NODE_NETWORK);
        addr.nLastSeenTime = GetTime() - GetRand(nOneWeek) - nOneWeek;
        vSeedsOut.push_back(addr);
    }
    return vSeedsOut;
}

void ProcessOneShot()
{
    std::string strDest;
    {
        LOCK(cs_vOneShots);
        if (vOneShots.empty()) return;
        strDest = vOneShots.front();
        vOneShots.pop_front();
    }
    // Without a free slot the destination is dropped.
    CSemaphoreGrant grant(*semOutbound, true);
    if (!grant) return;
    if (!OpenNetworkConnection(CAddress(), false, &grant, strDest.c_str(), true)) AddOneShot(strDest);
}

// -connect mode: only the given destinations, again and again, pausing longer each pass.
void ConnectOnly(const std::vector<std::string>& vConnect)
{
    for (int64_t nLoop = 0;; nLoop++) {
        ProcessOneShot();
        for (const std::string& strAddr : vConnect) {
            OpenNetworkConnection(CAddress(CService(), NODE_NONE), false, nullptr, strAddr.c_str());
            for (int i = 0; i < 10 && i < nLoop; i++)
                MilliSleep(CONNECTION_PAUSE_MILLIS);
        }
        MilliSleep(CONNECTION_PAUSE_MILLIS);
    }
}

// An address for a new connection, or the unset address. Addresses of connected groups, of our
// own, of limited networks and without full service are never taken; recently tried ones,
// those lacking wanted services and those on another port only after many draws.
CAddress ChooseAddress(bool fFeeler, const std::set<std::vector<unsigned char>>& setConnected, int nOutbound)
{
    const int64_t nANow = GetAdjustedTime();
    int nTries = 0;
    while (true) {
        const CAddrInfo addr = addrman.SelectAddress(fFeeler);
        if (!addr.IsValid() || setConnected.count(addr.GetGroup()) || IsLocal(addr)) break;
        nTries++;
        if (nTries > 100) break;
        if (IsLimited(addr)) continue;
        if (!(addr.nServiceBits & NODE_NETWORK)) continue;
        if (nANow - addr.nLastTryTime < 600 && nTries < 30) continue;
        if ((addr.nServiceBits & nRelevantServices) != nRelevantServices &&
            (nTries < 40 || nOutbound >= (MAX_OUTBOUND_PEERS >> 1)))
            continue;
        if (addr.GetPort() != Params().DefaultP2pPort() && nTries < 50) continue;
        return addr;
    }
    return CAddress();
}

} // namespace

void AddOneShot(const std::string& strDest)
{
    LOCK(cs_vOneShots);
    vOneShots.push_back(strDest);
}

void AddressCurrentlyConnected(const CService& addr) { addrman.MarkConnected(addr); }

CNode* ConnectNode(CAddress addrConnect, const char* pszDest, bool fCountFailure)
{
    if (pszDest == nullptr) {
        if (IsLocal(addrConnect)) return nullptr;
        CNode* pnode = FindNode(static_cast<CService>(addrConnect));
        if (pnode) return pnode;
    }

    const CConnectReservation reservation(pszDest ? std::string(pszDest) : addrConnect.ToStringIPPort());
    if (!reservation.Held()) {
        LogPrint("net", "connection to %s is being made already\n", pszDest ? pszDest : addrConnect.ToString());
        return nullptr;
    }

    LogPrint("net", "trying connection %s lastseen=%.1fhrs\n", pszDest ? pszDest : addrConnect.ToString(),
             pszDest ? 0.0 : static_cast<double>(GetAdjustedTime() - addrConnect.nLastSeenTime) / 3600.0);

    SOCKET hSocket = INVALID_SOCKET;
    bool fProxyConnectionFailed = false;
    const bool fConnected = pszDest ? ConnectSocketByName(addrConnect, hSocket, pszDest, Params().DefaultP2pPort(),
                                                          nConnectTimeout, &fProxyConnectionFailed)
                                    : ConnectSocket(addrConnect, hSocket, nConnectTimeout, &fProxyConnectionFailed);
    if (!fConnected) {
        // A failure of the proxy says nothing about the address.
        if (!fProxyConnectionFailed) addrman.Attempt(addrConnect, fCountFailure);
        return nullptr;
    }
    if (!IsSelectableSocket(hSocket)) {
        LogPrintf("Cannot create connection: non-selectable socket created (fd >= FD_SETSIZE ?)\n");
        CloseSocket(hSocket);
        return nullptr;
    }

    if (pszDest && addrConnect.IsValid()) {
        // The name led to a peer that is connected already.
        LOCK(cs_vNodes);
        CNode* pnode = FindNode(static_cast<CService>(addrConnect));
        if (pnode) {
            pnode->SetPeerNameIfEmpty(pszDest);
            CloseSocket(hSocket);
            return pnode;
        }
    }

    addrman.Attempt(addrConnect, fCountFailure);

    // Made without cs_vNodes: a new node tells message processing, which takes cs_main.
    CNode* pnode = new CNode(hSocket, addrConnect, pszDest ? pszDest : "", false);
    pnode->AddRef();
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    // The socket thread polls the new socket from its next pass on.
    WakeSocketHandler();
    pnode->nExpectedServices = ServiceFlags(addrConnect.nServiceBits & nRelevantServices);
    pnode->nConnectTime = GetTime();
    return pnode;
}

bool OpenNetworkConnection(const CAddress& addrConnect, bool fCountFailure, CSemaphoreGrant* grantOutbound,
                           const char* pszDest, bool fOneShot, bool fFeeler)
{
    boost::this_thread::interruption_point();
    if (!pszDest) {
        if (IsLocal(addrConnect) || FindNode(static_cast<const CNetAddr&>(addrConnect)) ||
            CNode::IsBanned(addrConnect) || FindNode(addrConnect.ToStringIPPort()))
            return false;
    } else if (FindNode(std::string(pszDest))) {
        return false;
    }

    CNode* pnode = ConnectNode(addrConnect, pszDest, fCountFailure);
    boost::this_thread::interruption_point();
    if (!pnode) return false;

    // Under cs_vNodes, so that the socket thread never retires the peer halfway through.
    LOCK(cs_vNodes);
    if (grantOutbound) grantOutbound->MoveTo(pnode->outboundGrant);
    pnode->fOutboundConn = true;
    if (fOneShot) pnode->fOneShotConn = true;
    if (fFeeler) pnode->fFeelerConn = true;
    return true;
}

std::vector<AddedNodeInfo> GetAddedNodeInfo()
{
    std::vector<std::string> vAddedCopy;
    {
        LOCK(cs_vAddedNodes);
        vAddedCopy = vAddedNodes;
    }

    std::map<CService, bool> mapConnected;
    std::map<std::string, std::pair<bool, CService>> mapConnectedByName;
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes) {
            if (pnode->addrPeer.IsValid()) mapConnected[pnode->addrPeer] = pnode->fInbound;
            const std::string strName = pnode->GetPeerName();
            if (!strName.empty())
                mapConnectedByName[strName] =
                    std::make_pair(pnode->fInbound, static_cast<const CService&>(pnode->addrPeer));
        }
    }

    std::vector<AddedNodeInfo> vInfo;
    for (const std::string& strAddNode : vAddedCopy) {
        const CService service(LookupNumeric(strAddNode.c_str(), Params().DefaultP2pPort()));
        AddedNodeInfo info{strAddNode, CService(), false, false};
        if (service.IsValid()) {
            // A numeric entry matches a peer at that address and port.
            const auto it = mapConnected.find(service);
            if (it != mapConnected.end()) info = AddedNodeInfo{strAddNode, service, true, it->second};
        } else {
            // A name matches the peer we connected to under that name.
            const auto it = mapConnectedByName.find(strAddNode);
            if (it != mapConnectedByName.end())
                info = AddedNodeInfo{strAddNode, it->second.second, true, it->second.first};
        }
        vInfo.push_back(info);
    }
    return vInfo;
}

void ThreadOpenConnections()
{
    const std::vector<std::string> vConnect = GetArgs("-connect");
    if (!vConnect.empty()) ConnectOnly(vConnect);

    const int64_t nStart = GetTime();
    int64_t nNextFeeler = PoissonNextSend(nStart * 1000 * 1000, FEELER_INTERVAL);
    while (true) {
        ProcessOneShot();
        MilliSleep(CONNECTION_PAUSE_MILLIS);

        CSemaphoreGrant grant(*semOutbound);
        boost::this_thread::interruption_point();

        // Without DNS seeds (or with seeds that answered nothing), the built-in addresses.
        if (addrman.Count() == 0 && GetTime() - nStart > FIXED_SEED_DELAY && !fFixedSeedsDone) {
            LogPrintf("Adding fixed seed nodes as DNS doesn't seem to be available.\n");
            CNetAddr local;
            LookupHost("127.0.0.1", local, false);
            addrman.Add(FixedSeedAddresses(Params().FixedSeeds()), local);
            fFixedSeedsDone = true;
        }

        // One outbound peer per network group: a single operator cannot fill all our slots.
        int nOutbound = 0;
        std::set<std::vector<unsigned char>> setConnected;
        {
            LOCK(cs_vNodes);
            for (const CNode* pnode : vNodes) {
                if (pnode->fInbound) continue;
                setConnected.insert(pnode->addrPeer.GetGroup());
                nOutbound++;
            }
        }

        // With every outbound slot full, a feeler now and then tests an address from the new
        // table, so that the tried table keeps filling with working addresses.
        bool fFeeler = false;
        if (nOutbound >= MAX_OUTBOUND_PEERS) {
            const int64_t nTime = GetTimeMicros();
            if (nTime <= nNextFeeler) continue;
            nNextFeeler = PoissonNextSend(nTime, FEELER_INTERVAL);
            fFeeler = true;
        }

        const CAddress addrConnect = ChooseAddress(fFeeler, setConnected, nOutbound);
        if (!addrConnect.IsValid()) continue;
        if (fFeeler) {
            // Spread the feelers of many nodes in time.
            MilliSleep(GetRand(1000));
            LogPrint("net", "Making feeler connection to %s\n", addrConnect.ToString());
        }
        const bool fCountFailure = static_cast<int>(setConnected.size()) >= std::min(nMaxConnections - 1, 2);
        OpenNetworkConnection(addrConnect, fCountFailure, &grant, nullptr, false, fFeeler);
    }
}

void ThreadOpenAddedConnections()
{
    {
        LOCK(cs_vAddedNodes);
        vAddedNodes = GetArgs("-addnode");
    }

    while (true) {
        for (const AddedNodeInfo& info : GetAddedNodeInfo()) {
            if (info.fConnectedNow) continue;
            CSemaphoreGrant grant(*semOutbound);
            boost::this_thread::interruption_point();
            const CService service(LookupNumeric(info.strAddedNodeName.c_str(), Params().DefaultP2pPort()));
            OpenNetworkConnection(CAddress(service, NODE_NONE), false, &grant, info.strAddedNodeName.c_str(), false);
            MilliSleep(CONNECTION_PAUSE_MILLIS);
        }
        MilliSleep(ADDED_NODE_ROUND_MILLIS);
    }
}
