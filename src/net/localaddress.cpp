/*
 * Keeps the table of addresses this node may be reached at, each with a score and a port, and
 * picks the one to tell a peer. AddLocal and SeenLocal raise scores, GetLocal chooses by
 * reachability and then score, and AdvertiseLocal sends the choice, sometimes replaced by the
 * address the peer sees us at. The table and the per-network limits share cs_mapLocalHost.
 */
#include "net/localaddress.h"

#include "net/net.h"
#include "net/node.h"
#include "primitives/random.h"
#include "util/logging.h"
#include "util/timedata.h"

CCriticalSection cs_mapLocalHost;
std::map<CNetAddr, LocalServiceInfo> mapLocalHost;

namespace {
bool vfLimited[NET_MAX] GUARDED_BY(cs_mapLocalHost) = {};
} // namespace

// Entries are keyed by address without port, so adding one again on another port changes the
// existing entry. With a stored score of 3, adding with 3 makes it 4 and takes the new port, while
// adding with 2 changes nothing and still returns true.
bool AddLocal(const CService& addr, int nScore)
{
    if (!addr.IsRoutable()) return false;
    if (!fDiscover && nScore < LOCAL_SCORE_MANUAL) return false;
    if (IsLimited(addr)) return false;

    LogPrintf("AddLocal(%s,%i)\n", addr.ToString(), nScore);
    {
        LOCK(cs_mapLocalHost);
        const auto it = mapLocalHost.find(addr);
        if (it == mapLocalHost.end()) {
            mapLocalHost[addr] = LocalServiceInfo{nScore, addr.GetPort()};
        } else if (nScore >= it->second.nScore) {
            it->second.nScore = nScore + 1;
            it->second.nPort = addr.GetPort();
        }
    }
    return true;
}

bool AddLocal(const CNetAddr& addr, int nScore) { return AddLocal(CService(addr, GetListenPort()), nScore); }

bool RemoveLocal(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    LogPrintf("RemoveLocal(%s)\n", addr.ToString());
    mapLocalHost.erase(addr);
    return true;
}

void SetLimited(enum Network net, bool fLimited)
{
    // NET_NONROUTABLE can never be limited, so IsReachable holds for it.
    if (net == NET_NONROUTABLE || net >= NET_MAX) return;
    LOCK(cs_mapLocalHost);
    vfLimited[net] = fLimited;
}

bool IsLimited(enum Network net)
{
    if (net >= NET_MAX) return false;
    LOCK(cs_mapLocalHost);
    return vfLimited[net];
}

bool IsLimited(const CNetAddr& addr) { return IsLimited(addr.GetNetwork()); }

bool IsReachable(enum Network net) { return !IsLimited(net); }

bool IsReachable(const CNetAddr& addr) { return !IsLimited(addr); }

bool IsLocal(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    return mapLocalHost.count(addr) > 0;
}

int GetnScore(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    const auto it = mapLocalHost.find(addr);
    return it == mapLocalHost.end() ? 0 : it->second.nScore;
}

// Raises the score by one for an address already in the table; an unknown one is not added.
bool SeenLocal(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    const auto it = mapLocalHost.find(addr);
    if (it == mapLocalHost.end()) return false;
    it->second.nScore++;
    return true;
}

bool GetLocal(CService& addr, const CNetAddr* paddrPeer)
{
    if (!fListen) return false;

    int nBestScore = -1;
    int nBestReachability = -1;
    LOCK(cs_mapLocalHost);
    for (const auto& entry : mapLocalHost) {
        const int nScore = entry.second.nScore;
        const int nReachability = entry.first.GetReachabilityFrom(paddrPeer);
        // Reachability decides first: a pair of reachability 4 and score 1 beats 3 and 9. On a
        // full tie the earlier map entry stays.
        if (nReachability > nBestReachability || (nReachability == nBestReachability && nScore > nBestScore)) {
            addr = CService(entry.first, entry.second.nPort);
            nBestReachability = nReachability;
            nBestScore = nScore;
        }
    }
    // Still -1 when the table gave no candidate, and addr is then left as the caller passed it.
    return nBestScore >= 0;
}

CAddress GetLocalAddress(const CNetAddr* paddrPeer)
{
    // Without a usable entry the result keeps this empty address, which is why AdvertiseLocal
    // tests IsRoutable before sending.
    CAddress ret(CService(CNetAddr(), GetListenPort()), nLocalServices);
    CService addr;
    if (GetLocal(addr, paddrPeer)) ret = CAddress(addr, nLocalServices);
    ret.nLastSeenTime = GetAdjustedTime();
    return ret;
}

bool IsPeerAddrLocalGood(CNode* pnode)
{
    const CService addrLocal = pnode->GetAddrLocalSeen();
    return fDiscover && pnode->addrPeer.IsRoutable() && addrLocal.IsRoutable() && !IsLimited(addrLocal.GetNetwork());
}

void AdvertiseLocal(CNode* pnode)
{
    if (!fListen || !pnode->fHandshakeDone) return;
    CAddress addrLocal = GetLocalAddress(&pnode->addrPeer);
    // A peer's view of us replaces our own guess now and then: often while ours is weak.
    if (IsPeerAddrLocalGood(pnode) &&
        (!addrLocal.IsRoutable() || GetRand((GetnScore(addrLocal) > LOCAL_SCORE_MANUAL) ? 8 : 2) == 0)) {
        // An unroutable guess is always replaced; otherwise the chance is one in eight above
        // LOCAL_SCORE_MANUAL and one in two up to it. Only the IP is taken over, so the port stays
        // ours.
        addrLocal.SetIP(pnode->GetAddrLocalSeen());
    }
    if (addrLocal.IsRoutable()) {
        LogPrintf("AdvertiseLocal: advertising address %s\n", addrLocal.ToString());
        pnode->PushAddress(addrLocal);
    }
}
