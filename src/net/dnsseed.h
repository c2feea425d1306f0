// DNS seeding: when the node knows few peer addresses, thread "dnsseed" asks the network's DNS
// seeds once for the addresses of reachable nodes and puts them into the address manager. With
// a proxy for names set, the seeds are queued as one-shot connections instead, so that no DNS
// query leaves the machine. Resolution blocks for as long as the resolver takes and holds no lock.
#ifndef CORVANE_NET_DNSSEED_H
#define CORVANE_NET_DNSSEED_H

#include "consensus/chainparams.h"
#include "net/protocol.h"

#include <string>

// Default of -forcednsseed: seed even when addresses are known.
static const bool DEFAULT_FORCEDNSSEED = false;

// The name to query for a seed and the services its answers stand for: the host itself unless
// the seed filters by service bits and more than NODE_NETWORK is wanted ("x<hex bits>.<host>").
std::string GetDNSHost(const CDNSSeedData& data, ServiceFlags nWanted, ServiceFlags& nServicesOut);

// The thread body; returns when seeding is done (or skipped).
void ThreadDNSAddressSeed();

#endif // CORVANE_NET_DNSSEED_H
