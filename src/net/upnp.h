// Port mapping by UPnP: one background thread, "upnp", asks the local network's Internet gateway to forward
// the listening port to this host, adds the gateway's external address to our local addresses, renews the
// mapping every 20 minutes and deletes it when stopped. The thread is outside the node's thread group;
// MapPort starts and stops it and is called only from the start-up and shutdown thread.
#ifndef CORVANE_NET_UPNP_H
#define CORVANE_NET_UPNP_H

#include <cstdint>
#include <functional>

// Default of -upnp.
static const bool DEFAULT_UPNP = true;

// Gateways drop a mapping when they restart, whatever its lease, so it is made again this often.
static const int64_t UPNP_RENEWAL_INTERVAL_MS = 20 * 60 * 1000;
// How long the gateway search listens for answers.
static const int UPNP_DISCOVER_TIMEOUT_MS = 2000;
// The search stays within the local network: a router or two away at most.
static const unsigned char UPNP_MULTICAST_TTL = 2;

// True: stops a running port-mapping thread and starts a new one. False: stops a running one, which deletes
// its mapping on the way out.
void MapPort(bool fUseUPnP);

// The body of the "upnp" thread. It waits between renewals with the given function, which must be an
// interruption point: the node's thread passes MilliSleep; a test passes one that records the wait. An
// interruption there deletes the mapping, frees the gateway's data and is rethrown. Without a gateway the
// thread logs so and returns.
void ThreadMapPort(const std::function<void(int64_t)>& sleep);

#endif // CORVANE_NET_UPNP_H
