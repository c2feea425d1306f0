// Text to addresses and addresses to connections: network names, "host:port" texts, host names
// and subnets resolved through the system resolver (with or without DNS); the per-network SOCKS5
// proxies and the proxy for host names; outgoing TCP connections opened directly with a time
// limit or through a SOCKS5 proxy (RFC 1928, user name and password of RFC 1929); and the small
// socket helpers of the network layer.
//
// Every function may run in any thread. Resolution keeps no state; a call that reaches DNS blocks
// for as long as the resolver takes. The proxy table is guarded by cs_proxyInfos, a leaf lock held
// only while an entry is copied. nConnectTimeout and fNameLookup are set once at start-up, before
// the network threads run.
#ifndef CORVANE_NET_NETBASE_H
#define CORVANE_NET_NETBASE_H

#include "net/netaddress.h"

#include <cstdint>
#include <string>
#include <vector>

#include <sys/time.h>

// A socket descriptor; the invalid handle has all bits set.
typedef unsigned int SOCKET;
static const SOCKET INVALID_SOCKET = static_cast<SOCKET>(~0U);
static const int SOCKET_ERROR = -1;

// Milliseconds a direct connect may take.
static const int DEFAULT_CONNECT_TIMEOUT = 5000;
// Whether -addnode, -seednode and -connect may use DNS.
static const bool DEFAULT_NAME_LOOKUP = true;
// Milliseconds each receive of a SOCKS5 negotiation may take.
static const int SOCKS5_RECV_TIMEOUT = 20 * 1000;

extern int nConnectTimeout;
extern bool fNameLookup;

// A SOCKS5 proxy; with randomize_credentials every connection through it gets a fresh user
// name and password, which Tor takes as a request for a separate circuit.
class proxyType
{
public:
    proxyType() : randomize_credentials(false) {}
    explicit proxyType(const CService& addrProxyIn, bool randomize_credentialsIn = false)
        : addrProxy(addrProxyIn), randomize_credentials(randomize_credentialsIn)
    {
    }

    bool IsValid() const { return addrProxy.IsValid(); }

    CService addrProxy;
    bool randomize_credentials;
};

// "ipv4", "ipv6", "tor" or "onion" in any case; NET_NONROUTABLE for anything else.
enum Network ParseNetwork(std::string net);
// "ipv4", "ipv6", "onion"; empty for NET_NONROUTABLE and anything else.
std::string GetNetworkName(enum Network net);
// Splits "host", "host:port", "[v6]" and "[v6]:port"; portOut keeps its value when the text names
// no port from 1 to 65535.
void SplitHostPort(std::string in, int& portOut, std::string& hostOut);

// The proxy table. An invalid proxy is refused and leaves the entry as it was; entries are only
// ever replaced.
bool SetProxy(enum Network net, const proxyType& addrProxy);
bool GetProxy(enum Network net, proxyType& proxyInfoOut);
// Whether the address (port ignored) is that of any network's proxy.
bool IsProxy(const CNetAddr& addr);
bool SetNameProxy(const proxyType& addrProxy);
bool HaveNameProxy();
bool GetNameProxy(proxyType& nameProxyOut);
// Every entry and the name proxy back to unset. For tests, which must not leave a proxy behind
// for the next test of the same process; the node never clears an entry.
void ClearProxiesForTests();

// Resolution. fAllowLookup lets the resolver use DNS; without it only numeric addresses (and
// 16-character onion names, which never reach the resolver) are accepted. nMaxSolutions 0 means
// no limit. Every form returns false on failure and then leaves its single-value target unchanged.
bool LookupHost(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup);
bool LookupHost(const char* pszName, CNetAddr& addr, bool fAllowLookup);
bool Lookup(const char* pszName, CService& addr, int portDefault, bool fAllowLookup);
bool Lookup(const char* pszName, std::vector<CService>& vAddr, int portDefault, bool fAllowLookup,
            unsigned int nMaxSolutions);
// The numeric address with its port, or the unset service.
CService LookupNumeric(const char* pszName, int portDefault = 0);
// "addr", "addr/prefix" or "addr/mask", numeric only; the target is written whenever the parts
// parse, also when the subnet comes out invalid (and the result false).
bool LookupSubNet(const char* pszName, CSubNet& subnet);

// Outgoing connections. On success the handle is a connected non-blocking socket. When a proxy
// itself cannot be reached, *outProxyConnectionFailed becomes true, so the caller can tell a
// proxy failure from a failure of the peer.
bool ConnectSocket(const CService& addrDest, SOCKET& hSocketRet, int nTimeout,
                   bool* outProxyConnectionFailed = nullptr);
// pszDest is "host" or "host:port"; addr receives the address used (unset when a name proxy was
// handed the name).
bool ConnectSocketByName(CService& addr, SOCKET& hSocketRet, const char* pszDest, int portDefault, int nTimeout,
                         bool* outProxyConnectionFailed = nullptr);
// A connection to strDest (sent to the proxy as a domain name) through the given proxy.
bool ConnectThroughProxy(const proxyType& proxy, const std::string& strDest, int port, SOCKET& hSocketRet, int nTimeout,
                         bool* outProxyConnectionFailed);
// While set, every SOCKS5 receive gives up within about a second.
void InterruptSocks5(bool interrupt);

// "<system text> (<number>)".
std::string NetworkErrorString(int err);
// False for an invalid handle; otherwise closes it, makes it invalid and tells whether the close
// worked.
bool CloseSocket(SOCKET& hSocket);
// On failure the socket is closed.
bool SetSocketNonBlocking(SOCKET& hSocket, bool fNonBlocking);
struct timeval MillisToTimeval(int64_t nTimeout);

// select() takes descriptor sets of FD_SETSIZE bits: a descriptor at or above that must never go
// into one, or the set's neighbours on the stack are overwritten. Code that waits on many sockets
// with select() checks each one here and refuses the others.
bool IsSelectableSocket(SOCKET s);

enum class SocketWait { READABLE, WRITABLE };
// Waits until the socket is ready for the event, at most nTimeoutMillis; works for any
// descriptor, as it uses poll() rather than select(). 1 ready (or in error, for the caller to
// find out), 0 timed out, -1 the wait itself failed (errno tells why).
int WaitForSocket(SOCKET hSocket, SocketWait event, int64_t nTimeoutMillis);

#endif // CORVANE_NET_NETBASE_H
