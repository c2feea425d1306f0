/*
 * Turns the chain's list of DNS seeds into address-manager entries, in one pass meant for its own
 * thread. With addresses already known it first waits and counts connected peers, and may return
 * without a query. Otherwise each seed is either queued as a one-shot connection or resolved,
 * under a name that can carry the wanted service bits, and its answers are stored in one batch.
 */
#include "net/dnsseed.h"

#include "net/net.h"
#include "net/netbase.h"
#include "net/outbound.h"
#include "primitives/random.h"
#include "util/logging.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <vector>

namespace {

// With addresses known, seeding waits this long for peers to connect first.
const int64_t SEED_WAIT_MILLIS = 11 * 1000;
// Enough handshaken full-service peers make seeding unnecessary.
const int SEED_SKIP_PEERS = 2;

// A peer counts only when every bit of nRelevantServices is offered; sharing some of them is not
// enough.
int CountRelevantPeers()
{
    LOCK(cs_vNodes);
    int nRelevant = 0;
    for (const CNode* pnode : vNodes) {
        if (pnode->fHandshakeDone && (pnode->nPeerServices & nRelevantServices) == nRelevantServices) nRelevant++;
    }
    return nRelevant;
}

} // namespace

// The bits are written in hexadecimal, so a wanted value of 13 puts "xd." before the host. Both
// paths set nServicesOut, which the caller stamps on each address it gets back.
std::string GetDNSHost(const CDNSSeedData& data, ServiceFlags nWanted, ServiceFlags& nServicesOut)
{
    if (!data.fFiltersServiceBits || nWanted == NODE_NETWORK) {
        nServicesOut = NODE_NETWORK;
        return data.host;
    }
    nServicesOut = nWanted;
    return strprintf("x%x.%s", static_cast<uint64_t>(nWanted), data.host);
}

void ThreadDNSAddressSeed()
{
    if (addrman.Count() > 0 && !GetBoolArg("-forcednsseed")) {
        MilliSleep(SEED_WAIT_MILLIS);
        if (CountRelevantPeers() >= SEED_SKIP_PEERS) {
            LogPrintf("P2P peers available. Skipped DNS seeding.\n");
            return;
        }
    }

    LogPrintf("Loading addresses from DNS seeds (could take a while)\n");
    int nFound = 0;
    for (const CDNSSeedData& seed : Params().DNSSeeds()) {
        // Seeds queued here add nothing to nFound, which counts resolved addresses alone.
        if (HaveNameProxy()) {
            AddOneShot(seed.host);
            continue;
        }
        ServiceFlags nServices = NODE_NETWORK;
        const std::string strHost = GetDNSHost(seed, nRelevantServices, nServices);
        std::vector<CNetAddr> vIPs;
        std::vector<CAddress> vAdd;
        if (LookupHost(strHost.c_str(), vIPs, 0, true)) {
            const int64_t nOneDay = 24 * 3600;
            for (const CNetAddr& ip : vIPs) {
                CAddress addr(CService(ip, Params().DefaultP2pPort()), nServices);
                // Seen three to seven days ago: seed answers are not first-hand.
                addr.nLastSeenTime = GetTime() - 3 * nOneDay - GetRand(4 * nOneDay);
                vAdd.push_back(addr);
                nFound++;
            }
        }
        if (!vAdd.empty()) {
            CService seedSource;
            Lookup(seed.name.c_str(), seedSource, 0, true);
            addrman.Add(vAdd, seedSource);
        }
    }
    LogPrintf("%d addresses found from DNS seeds\n", nFound);
}
