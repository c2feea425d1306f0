// The life of the network layer as a whole: binding the listening sockets, loading the peers
// file and the ban list, finding our own addresses, starting the network threads in a fixed
// order, the periodic save of both files, and the stop. Start-up calls BindListenPort and
// StartNode in its own thread before any network thread runs; shutdown calls StopNode after
// interrupting and joining the thread group.
#ifndef CORVANE_NET_NETSTART_H
#define CORVANE_NET_NETSTART_H

#include "net/netaddress.h"

#include <string>

class CScheduler;
namespace boost {
class thread_group;
} // namespace boost

// Opens, binds and listens on one address. False with a readable error text in strError, which
// the caller shows or ignores as the bind option demands. A routable address becomes one of our
// local addresses unless discovery is off or the socket is whitelisted.
bool BindListenPort(const CService& addrBind, std::string& strError, bool fWhitelisted = false);

// Loads the peers file and the ban list (recreating either when missing or damaged), discovers
// the interface addresses and starts "dnsseed" (with -dnsseed), "net", "addcon", "opencon" and
// "msghand" in the thread group, and the port-mapping thread (with -upnp) and the block decoding pool
// (net/blockdecode.h) outside it; the files are saved every 15 minutes on the scheduler.
void StartNode(boost::thread_group& threadGroup, CScheduler& scheduler);
// Stops the port-mapping thread (which deletes its mapping) and the block decoding pool, releases any thread still
// waiting for an outbound slot and saves both files a last time (only when StartNode got as far as loading them).
// Always true.
bool StopNode();

// Adds the addresses of the host's interfaces that are up (loopback aside) to the local addresses.
void Discover();

// Saves the peers file now; DumpData saves it and the ban list.
void DumpAddresses();
void DumpData();

#endif // CORVANE_NET_NETSTART_H
