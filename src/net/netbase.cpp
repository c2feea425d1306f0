/*
 * Turns text into addresses and addresses into connected TCP sockets. The lookup functions funnel
 * into LookupIntern, which asks the system resolver, while SplitHostPort separates a port from the
 * name first. A connection goes either straight to the peer or through a SOCKS5 proxy taken from
 * the proxy table; both ways open the socket in ConnectSocketDirectly, and the proxied way then
 * runs the handshake on it. The proxy entries are copied out under their lock, so no connect or
 * receive happens while it is held. A failing step closes the socket it was working on, so callers
 * get a handle only on success.
 */
#include "net/netbase.h"

#include "primitives/random.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

// Only a default for callers: the connect functions here take their time limit as an argument and
// do not read this.
int nConnectTimeout = DEFAULT_CONNECT_TIMEOUT;
// Read only by ConnectSocketByName; the lookup functions go by their fAllowLookup argument.
bool fNameLookup = DEFAULT_NAME_LOOKUP;

namespace {

// Leaf lock: held only while an entry is copied in or out.
CCriticalSection cs_proxyInfos;
// Indexed by enum Network. An entry that was never set fails IsValid, which is how GetProxy tells
// that a network has no proxy.
proxyType proxyInfo[NET_MAX] GUARDED_BY(cs_proxyInfos);
// Kept apart from the table because a host name that is not resolved yet belongs to no network
// that could serve as an index.
proxyType nameProxy GUARDED_BY(cs_proxyInfos);

// Atomic because one thread may set it while another is inside a SOCKS5 receive. It stays set
// until InterruptSocks5(false), and later handshakes fail as well until then.
std::atomic<bool> interruptSocks5Recv(false);
// Source of the randomised proxy credentials: each connection takes the next number.
std::atomic<int> counterRandomizedCredentials(0);

} // namespace

enum Network ParseNetwork(std::string net)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 0x7F can have.
    std::transform(net.begin(), net.end(), net.begin(), [](unsigned char c) { return std::tolower(c); });
    if (net == "ipv4") return NET_IP4;
    if (net == "ipv6") return NET_IP6;
    // Both spellings give the same network, so a round trip through GetNetworkName turns "tor"
    // into "onion".
    if (net == "tor" || net == "onion") return NET_ONION;
    return NET_NONROUTABLE;
}

std::string GetNetworkName(enum Network net)
{
    switch (net) {
    case NET_IP4:
        return "ipv4";
    case NET_IP6:
        return "ipv6";
    case NET_ONION:
        return "onion";
    default:
        return "";
    }
}

void SplitHostPort(std::string in, int& portOut, std::string& hostOut)
{
    const size_t colon = in.find_last_of(':');
    // A colon ends the host only when it cannot be part of a bare IPv6 address.
    const bool fHaveColon = colon != in.npos;
    const bool fBracketed = fHaveColon && colon > 0 && in[0] == '[' && in[colon - 1] == ']';
    const bool fMultiColon = fHaveColon && colon > 0 && in.find_last_of(':', colon - 1) != in.npos;
    // A colon in first place also counts: ":80" gives an empty host and port 80.
    if (fHaveColon && (colon == 0 || fBracketed || !fMultiColon)) {
        int32_t n;
        // The text is cut only when the port is good. "host:70000" keeps its colon and digits in
        // the host, and portOut keeps the caller's value.
        if (ParseInt32(in.substr(colon + 1), &n) && n > 0 && n < 0x10000) {
            in = in.substr(0, colon);
            portOut = n;
        }
    }
    if (in.size() > 0 && in[0] == '[' && in[in.size() - 1] == ']') {
        hostOut = in.substr(1, in.size() - 2);
    } else {
        hostOut = in;
    }
}

namespace {

// The common end of all lookups. It expects a bare name, with port and brackets already removed,
// and clears vIP first, so a failure leaves the list empty.
bool LookupIntern(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup)
{
    vIP.clear();

    {
        CNetAddr addr;
        // Special names are tried before the resolver and give exactly one address, whatever
        // fAllowLookup says.
        if (addr.SetSpecial(std::string(pszName))) {
            vIP.push_back(addr);
            return true;
        }
    }

    struct addrinfo aiHint;
    memset(&aiHint, 0, sizeof(struct addrinfo));
    // Without a fixed socket type the resolver may list the same address once for each type, and
    // the duplicates would use up nMaxSolutions.
    aiHint.ai_socktype = SOCK_STREAM;
    aiHint.ai_protocol = IPPROTO_TCP;
    aiHint.ai_family = AF_UNSPEC;
    // AI_NUMERICHOST makes the resolver refuse anything but a numeric address, so no query goes
    // out. AI_ADDRCONFIG leaves out address families this machine has no address for.
    aiHint.ai_flags = fAllowLookup ? AI_ADDRCONFIG : AI_NUMERICHOST;
    struct addrinfo* aiRes = nullptr;
    if (getaddrinfo(pszName, nullptr, &aiHint, &aiRes) != 0) return false;

    // The limit counts the addresses stored, not the entries visited, so entries of other families
    // do not use it up.
    for (struct addrinfo* aiTrav = aiRes; aiTrav != nullptr && (nMaxSolutions == 0 || vIP.size() < nMaxSolutions);
         aiTrav = aiTrav->ai_next) {
        if (aiTrav->ai_family == AF_INET) {
            assert(aiTrav->ai_addrlen >= sizeof(sockaddr_in));
            vIP.push_back(CNetAddr(reinterpret_cast<struct sockaddr_in*>(aiTrav->ai_addr)->sin_addr));
        }
        if (aiTrav->ai_family == AF_INET6) {
            assert(aiTrav->ai_addrlen >= sizeof(sockaddr_in6));
            struct sockaddr_in6* s6 = reinterpret_cast<struct sockaddr_in6*>(aiTrav->ai_addr);
            // The scope id is passed along because a link-local IPv6 address is ambiguous without
            // its interface.
            vIP.push_back(CNetAddr(s6->sin6_addr, s6->sin6_scope_id));
        }
    }

    freeaddrinfo(aiRes);
    // The resolver may succeed and still yield no IPv4 or IPv6 entry. Callers rely on true meaning
    // at least one element, as they take the first without checking.
    return vIP.size() > 0;
}

} // namespace

bool LookupHost(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup)
{
    std::string strHost(pszName);
    if (strHost.empty()) return false;
    // Only brackets around the whole text are removed. A port is not split off here; Lookup does
    // that.
    if (strHost.front() == '[' && strHost.back() == ']') strHost = strHost.substr(1, strHost.size() - 2);
    return LookupIntern(strHost.c_str(), vIP, nMaxSolutions, fAllowLookup);
}

bool LookupHost(const char* pszName, CNetAddr& addr, bool fAllowLookup)
{
    std::vector<CNetAddr> vIP;
    // Resolves into a local list, so addr is written only after success.
    if (!LookupHost(pszName, vIP, 1, fAllowLookup)) return false;
    addr = vIP.front();
    return true;
}

bool Lookup(const char* pszName, std::vector<CService>& vAddr, int portDefault, bool fAllowLookup,
            unsigned int nMaxSolutions)
{
    // pszName must not be null, as its first character is read at once.
    if (pszName[0] == 0) return false;
    int port = portDefault;
    std::string hostname;
    SplitHostPort(std::string(pszName), port, hostname);

    std::vector<CNetAddr> vIP;
    if (!LookupIntern(hostname.c_str(), vIP, nMaxSolutions, fAllowLookup)) return false;
    // Reached only after a successful lookup, so a failure leaves the caller's list as it was. All
    // results share the one port.
    vAddr.resize(vIP.size());
    for (unsigned int i = 0; i < vIP.size(); i++)
        vAddr[i] = CService(vIP[i], port);
    return true;
}

bool Lookup(const char* pszName, CService& addr, int portDefault, bool fAllowLookup)
{
    std::vector<CService> vService;
    if (!Lookup(pszName, vService, portDefault, fAllowLookup, 1)) return false;
    addr = vService[0];
    return true;
}

CService LookupNumeric(const char* pszName, int portDefault)
{
    CService addr;
    // An unparsable name leaves the unset service.
    if (!Lookup(pszName, addr, portDefault, false)) return CService();
    return addr;
}

bool LookupSubNet(const char* pszName, CSubNet& ret)
{
    const std::string strSubnet(pszName);
    const size_t slash = strSubnet.find_last_of('/');
    std::vector<CNetAddr> vIP;

    // Without a slash, the position is npos and substr returns the whole text.
    const std::string strAddress = strSubnet.substr(0, slash);
    if (!LookupHost(strAddress.c_str(), vIP, 1, false)) return false;
    // Copied out because the lookup of the mask below reuses vIP and clears it.
    const CNetAddr network = vIP[0];
    if (slash == strSubnet.npos) {
        ret = CSubNet(network);
        return ret.IsValid();
    }

    const std::string strNetmask = strSubnet.substr(slash + 1);
    int32_t n;
    if (ParseInt32(strNetmask, &n)) {
        ret = CSubNet(network, n);
        return ret.IsValid();
    }
    // Not a prefix length: a mask in address form.
    if (LookupHost(strNetmask.c_str(), vIP, 1, false)) {
        ret = CSubNet(network, vIP[0]);
        return ret.IsValid();
    }
    return false;
}

bool SetProxy(enum Network net, const proxyType& addrProxy)
{
    // The network indexes the table directly, so a value out of range is a programming error
    // rather than a failed call.
    assert(net >= 0 && net < NET_MAX);
    if (!addrProxy.IsValid()) return false;
    LOCK(cs_proxyInfos);
    proxyInfo[net] = addrProxy;
    return true;
}

bool GetProxy(enum Network net, proxyType& proxyInfoOut)
{
    assert(net >= 0 && net < NET_MAX);
    LOCK(cs_proxyInfos);
    if (!proxyInfo[net].IsValid()) return false;
    // The caller gets a copy and can connect with it after the lock is released; a later SetProxy
    // does not affect it.
    proxyInfoOut = proxyInfo[net];
    return true;
}

bool SetNameProxy(const proxyType& addrProxy)
{
    if (!addrProxy.IsValid()) return false;
    LOCK(cs_proxyInfos);
    nameProxy = addrProxy;
    return true;
}

bool GetNameProxy(proxyType& nameProxyOut)
{
    LOCK(cs_proxyInfos);
    if (!nameProxy.IsValid()) return false;
    nameProxyOut = nameProxy;
    return true;
}

bool HaveNameProxy()
{
    LOCK(cs_proxyInfos);
    return nameProxy.IsValid();
}

bool IsProxy(const CNetAddr& addr)
{
    LOCK(cs_proxyInfos);
    for (int i = 0; i < NET_MAX; i++) {
        // The cast to the base class selects the comparison without the port. The name proxy is
        // not looked at here.
        if (addr == static_cast<const CNetAddr&>(proxyInfo[i].addrProxy)) return true;
    }
    return false;
}

void ClearProxiesForTests()
{
    LOCK(cs_proxyInfos);
    for (proxyType& proxy : proxyInfo)
        proxy = proxyType();
    nameProxy = proxyType();
}

void InterruptSocks5(bool interrupt) { interruptSocks5Recv = interrupt; }

std::string NetworkErrorString(int err)
{
    char buf[256];
    buf[0] = 0;
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* s = strerror_r(err, buf, sizeof(buf));
    return strprintf("%s (%d)", s, err);
}

bool CloseSocket(SOCKET& hSocket)
{
    if (hSocket == INVALID_SOCKET) return false;
    const int ret = close(hSocket);
    // The handle is made invalid even when close fails. A second call then returns false and
    // cannot close a descriptor number that has since been given to something else.
    hSocket = INVALID_SOCKET;
    return ret != SOCKET_ERROR;
}

bool SetSocketNonBlocking(SOCKET& hSocket, bool fNonBlocking)
{
    // F_SETFL replaces the whole set of flags, so the current ones are read first and only
    // O_NONBLOCK is changed. If this read fails, the flags computed from it are not applied, as
    // the test below stops first.
    const int fFlags = fcntl(hSocket, F_GETFL, 0);
    const int fNewFlags = fNonBlocking ? (fFlags | O_NONBLOCK) : (fFlags & ~O_NONBLOCK);
    if (fFlags == SOCKET_ERROR || fcntl(hSocket, F_SETFL, fNewFlags) == SOCKET_ERROR) {
        CloseSocket(hSocket);
        return false;
    }
    return true;
}

struct timeval MillisToTimeval(int64_t nTimeout)
{
    struct timeval timeout;
    timeout.tv_sec = nTimeout / 1000;
    // The remainder is in milliseconds and the field in microseconds: 1500 gives 1 second and
    // 500000 microseconds.
    timeout.tv_usec = (nTimeout % 1000) * 1000;
    return timeout;
}

bool IsSelectableSocket(SOCKET s) { return s < FD_SETSIZE; }

int WaitForSocket(SOCKET hSocket, SocketWait event, int64_t nTimeoutMillis)
{
    struct pollfd pfd;
    pfd.fd = static_cast<int>(hSocket);
    pfd.events = event == SocketWait::READABLE ? POLLIN : POLLOUT;
    pfd.revents = 0;
    // poll takes an int and treats a negative one as waiting without end. The clamp turns a
    // negative time into an immediate check and caps a very large one at INT32_MAX.
    const int nMillis = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(nTimeoutMillis, INT32_MAX)));
    const int nRet = poll(&pfd, 1, nMillis);
    if (nRet < 0) return -1;
    return nRet > 0 ? 1 : 0;
}

namespace {

struct ProxyCredentials {
    std::string username;
    std::string password;
};

std::string Socks5ErrorString(int err)
{
    switch (err) {
    case 0x01:
        return "general failure";
    case 0x02:
        return "connection not allowed";
    case 0x03:
        return "network unreachable";
    case 0x04:
        return "host unreachable";
    case 0x05:
        return "connection refused";
    case 0x06:
        return "TTL expired";
    case 0x07:
        return "protocol error";
    case 0x08:
        return "address type not supported";
    default:
        return "unknown";
    }
}

// Reads exactly len bytes within nTimeout milliseconds. The waits are cut into slices of at
// most a second so that InterruptSocks5 takes effect soon.
bool InterruptibleRecv(char* data, size_t len, int nTimeout, SOCKET& hSocket)
{
    if (len == 0) return true;
    int64_t curTime = GetTimeMillis();
    // The deadline is fixed once for the whole read, so a proxy that sends single bytes slowly
    // cannot extend it.
    const int64_t endTime = curTime + nTimeout;
    // Wait in slices of at most 1000 ms, so an interrupt is noticed in time.
    const int64_t maxWait = 1000;
    while (len > 0 && curTime < endTime) {
        // The socket is non-blocking, so this returns at once. Reading comes before waiting, so
        // data already there costs no poll.
        const ssize_t ret = recv(hSocket, data, len, 0);
        if (ret > 0) {
            len -= ret;
            data += ret;
        } else if (ret == 0) {
            // The proxy closed the connection.
            return false;
        } else {
            const int nErr = errno;
            // Nothing has arrived yet. A slice that ends without data just goes round the loop
            // again; only a failed wait gives up.
            if (nErr == EINPROGRESS || nErr == EWOULDBLOCK || nErr == EAGAIN || nErr == EINVAL) {
                // poll() rather than select(): a descriptor past FD_SETSIZE must not be written
                // into a fixed-size set.
                if (WaitForSocket(hSocket, SocketWait::READABLE, std::min(endTime - curTime, maxWait)) < 0)
                    return false;
            } else {
                return false;
            }
        }
        // Tested after every pass, also one that received data, so a read completed during an
        // interrupt still reports failure.
        if (interruptSocks5Recv) return false;
        curTime = GetTimeMillis();
    }
    return len == 0;
}

// Makes a single send and counts a partial one as failure. The handshake messages are small, at
// most 513 bytes for the longest credentials. MSG_NOSIGNAL turns a connection closed by the proxy
// into an error return instead of a SIGPIPE, which would by default end the process.
bool SendAll(SOCKET hSocket, const std::vector<uint8_t>& vData)
{
    const ssize_t ret = send(hSocket, reinterpret_cast<const char*>(vData.data()), vData.size(), MSG_NOSIGNAL);
    return ret == static_cast<ssize_t>(vData.size());
}

// One step sequence: the handshake's steps in the order the protocol defines them (greeting, optional
// user name and password, connect request, reply and bound address). False, with the reason logged, at the
// first step that fails; the caller closes the socket then.
bool Socks5Handshake(const std::string& strDest, int port, const ProxyCredentials* auth, SOCKET hSocket)
{
    LogPrint("net", "SOCKS5 connecting %s\n", strDest);
    // The connect request carries the length in one byte, so a longer name could not be expressed.
    if (strDest.size() > 255) return error("Hostname too long");
    // Greeting: version 5, then the methods offered (none, and user name/password with credentials).
    std::vector<uint8_t> vSocks5Init;
    vSocks5Init.push_back(0x05);
    if (auth) {
        vSocks5Init.push_back(0x02);
        vSocks5Init.push_back(0x00);
        vSocks5Init.push_back(0x02);
    } else {
        vSocks5Init.push_back(0x01);
        vSocks5Init.push_back(0x00);
    }
    if (!SendAll(hSocket, vSocks5Init)) return error("Error sending to proxy");
    char pchRet1[2];
    if (!InterruptibleRecv(pchRet1, 2, SOCKS5_RECV_TIMEOUT, hSocket)) {
        LogPrintf("Socks5() connect to %s:%d failed: InterruptibleRecv() timeout or other failure\n", strDest, port);
        return false;
    }
    if (pchRet1[0] != 0x05) return error("Proxy failed to initialize");
    // The proxy may choose either offered method. If it picks 0x00, the credentials go unused; if
    // it picks 0x02 when none were offered, the branch below refuses it.
    if (pchRet1[1] == 0x02 && auth) {
        // RFC 1929: version 1, then the length-prefixed user name and password.
        if (auth->username.size() > 255 || auth->password.size() > 255)
            return error("Proxy username or password too long");
        std::vector<uint8_t> vAuth;
        // For the user name and password "7" the message is 01 01 37 01 37.
        vAuth.push_back(0x01);
        vAuth.push_back(auth->username.size());
        vAuth.insert(vAuth.end(), auth->username.begin(), auth->username.end());
        vAuth.push_back(auth->password.size());
        vAuth.insert(vAuth.end(), auth->password.begin(), auth->password.end());
        if (!SendAll(hSocket, vAuth)) return error("Error sending authentication to proxy");
        LogPrint("proxy", "SOCKS5 sending proxy authentication %s\n", auth->username);
        char pchRetA[2];
        if (!InterruptibleRecv(pchRetA, 2, SOCKS5_RECV_TIMEOUT, hSocket))
            return error("Error reading proxy authentication response");
        if (pchRetA[0] != 0x01 || pchRetA[1] != 0x00) return error("Proxy authentication unsuccessful");
    } else if (pchRet1[1] != 0x00) {
        return error("Proxy requested wrong authentication method %02x", static_cast<unsigned char>(pchRet1[1]));
    }

    // Connect request: version 5, CONNECT, reserved, always a domain name, then the port.
    std::vector<uint8_t> vSocks5;
    vSocks5.push_back(0x05);
    vSocks5.push_back(0x01);
    vSocks5.push_back(0x00);
    vSocks5.push_back(0x03);
    // One byte is enough because the length was checked against 255 at the start.
    vSocks5.push_back(strDest.size());
    vSocks5.insert(vSocks5.end(), strDest.begin(), strDest.end());
    // The port goes out high byte first: 8333 is 0x208D and is sent as 20 8D.
    vSocks5.push_back((port >> 8) & 0xFF);
    vSocks5.push_back((port >> 0) & 0xFF);
    if (!SendAll(hSocket, vSocks5)) return error("Error sending to proxy");
    // Only the fixed part is read now; its last byte is the address type, which decides how many
    // more bytes follow.
    char pchRet2[4];
    if (!InterruptibleRecv(pchRet2, 4, SOCKS5_RECV_TIMEOUT, hSocket)) return error("Error reading proxy response");
    if (pchRet2[0] != 0x05) return error("Proxy failed to accept request");
    if (pchRet2[1] != 0x00) {
        LogPrintf("Socks5() connect to %s:%d failed: %s\n", strDest, port, Socks5ErrorString(pchRet2[1]));
        return false;
    }
    if (pchRet2[2] != 0x00) return error("Error: malformed proxy response");
    // The bound address and port are read and discarded.
    char pchRet3[256];
    bool fRead = false;
    // The reply must be consumed to its exact end. The same socket carries the peer's data next,
    // and leftover bytes would be taken for the start of it.
    switch (pchRet2[3]) {
    case 0x01:
        fRead = InterruptibleRecv(pchRet3, 4, SOCKS5_RECV_TIMEOUT, hSocket);
        break;
    case 0x04:
        fRead = InterruptibleRecv(pchRet3, 16, SOCKS5_RECV_TIMEOUT, hSocket);
        break;
    case 0x03: {
        fRead = InterruptibleRecv(pchRet3, 1, SOCKS5_RECV_TIMEOUT, hSocket);
        if (!fRead) break;
        // Through unsigned char, a length such as 200 stays 200; as a signed char it would be
        // negative and become a huge size. The largest value, 255, fits the buffer, and 0 counts
        // as read at once.
        const int nRecv = static_cast<unsigned char>(pchRet3[0]);
        fRead = InterruptibleRecv(pchRet3, nRecv, SOCKS5_RECV_TIMEOUT, hSocket);
        break;
    }
    default:
        return error("Error: malformed proxy response");
    }
    // The two bytes of the bound port follow every address type.
    if (!fRead || !InterruptibleRecv(pchRet3, 2, SOCKS5_RECV_TIMEOUT, hSocket))
        return error("Error reading from proxy");
    LogPrint("net", "SOCKS5 connected %s\n", strDest);
    return true;
}

// The client side of the SOCKS5 exchange on a connected socket. Every failure closes it.
bool Socks5(const std::string& strDest, int port, const ProxyCredentials* auth, SOCKET& hSocket)
{
    if (Socks5Handshake(strDest, port, auth, hSocket)) return true;
    CloseSocket(hSocket);
    return false;
}

// Opens a TCP connection with a time limit by starting a non-blocking connect and waiting for its
// outcome. The new socket stays in a local handle, closed on each failure, and reaches hSocketRet
// only at the end, so the caller sees INVALID_SOCKET after any failure.
bool ConnectSocketDirectly(const CService& addrConnect, SOCKET& hSocketRet, int nTimeout)
{
    hSocketRet = INVALID_SOCKET;

    struct sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    if (!addrConnect.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        LogPrintf("Cannot connect to %s: unsupported network\n", addrConnect.ToString());
        return false;
    }

    const int nFd = socket(reinterpret_cast<struct sockaddr*>(&sockaddr)->sa_family, SOCK_STREAM, IPPROTO_TCP);
    // Checked as a signed int, because SOCKET is unsigned and can never be below zero.
    if (nFd < 0) return false;
    SOCKET hSocket = static_cast<SOCKET>(nFd);

    // Peer messages are small and latency matters more than packet count.
    int set = 1;
    // The result is ignored: the option only affects latency, and the connection works without it.
    setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &set, sizeof(int));

    // Must come before connect, which would otherwise block for as long as the system likes and
    // ignore nTimeout. On failure the helper has already closed the socket.
    if (!SetSocketNonBlocking(hSocket, true))
        return error("ConnectSocketDirectly: Setting socket to non-blocking failed, error %s",
                     NetworkErrorString(errno));

    if (connect(hSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) == SOCKET_ERROR) {
        // Saved at once, as later calls may overwrite errno.
        const int nErr = errno;
        if (nErr == EINPROGRESS || nErr == EWOULDBLOCK || nErr == EINVAL) {
            // poll() rather than select(): the descriptor may lie past FD_SETSIZE when many
            // files are open.
            const int nRet = WaitForSocket(hSocket, SocketWait::WRITABLE, nTimeout);
            if (nRet == 0) {
                LogPrint("net", "connection to %s timeout\n", addrConnect.ToString());
                CloseSocket(hSocket);
                return false;
            }
            if (nRet < 0) {
                LogPrintf("select() for %s failed: %s\n", addrConnect.ToString(), NetworkErrorString(errno));
                CloseSocket(hSocket);
                return false;
            }
            // Writable only means that the attempt has ended; a refused connection reports it too.
            // SO_ERROR holds the actual outcome, with 0 for connected.
            int nSockErr = 0;
            socklen_t nRetSize = sizeof(nSockErr);
            if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nSockErr, &nRetSize) == SOCKET_ERROR) {
                LogPrintf("getsockopt() for %s failed: %s\n", addrConnect.ToString(), NetworkErrorString(errno));
                CloseSocket(hSocket);
                return false;
            }
            if (nSockErr != 0) {
                LogPrintf("connect() to %s failed after select(): %s\n", addrConnect.ToString(),
                          NetworkErrorString(nSockErr));
                CloseSocket(hSocket);
                return false;
            }
        } else {
            LogPrintf("connect() to %s failed: %s\n", addrConnect.ToString(), NetworkErrorString(nErr));
            CloseSocket(hSocket);
            return false;
        }
    }

    hSocketRet = hSocket;
    return true;
}

} // namespace

bool ConnectThroughProxy(const proxyType& proxy, const std::string& strDest, int port, SOCKET& hSocketRet, int nTimeout,
                         bool* outProxyConnectionFailed)
{
    SOCKET hSocket = INVALID_SOCKET;
    if (!ConnectSocketDirectly(proxy.addrProxy, hSocket, nTimeout)) {
        // Raised only when the proxy itself cannot be reached. A handshake that fails later leaves
        // the flag alone.
        if (outProxyConnectionFailed) *outProxyConnectionFailed = true;
        return false;
    }
    if (proxy.randomize_credentials) {
        ProxyCredentials random_auth;
        // The atomic increment gives concurrent connections different numbers, so they do not
        // share credentials. The same text serves as user name and password.
        random_auth.username = random_auth.password = strprintf("%i", counterRandomizedCredentials++);
        // Socks5 closes the socket when it fails, so there is nothing to clean up here, and
        // hSocketRet keeps its earlier value.
        if (!Socks5(strDest, static_cast<unsigned short>(port), &random_auth, hSocket)) return false;
    } else {
        if (!Socks5(strDest, static_cast<unsigned short>(port), nullptr, hSocket)) return false;
    }
    hSocketRet = hSocket;
    return true;
}

bool ConnectSocket(const CService& addrDest, SOCKET& hSocketRet, int nTimeout, bool* outProxyConnectionFailed)
{
    proxyType proxy;
    if (outProxyConnectionFailed) *outProxyConnectionFailed = false;

    // The network of the destination selects the proxy; a network without one is connected to
    // directly.
    if (GetProxy(addrDest.GetNetwork(), proxy))
        return ConnectThroughProxy(proxy, addrDest.ToStringIP(), addrDest.GetPort(), hSocketRet, nTimeout,
                                   outProxyConnectionFailed);
    return ConnectSocketDirectly(addrDest, hSocketRet, nTimeout);
}

bool ConnectSocketByName(CService& addr, SOCKET& hSocketRet, const char* pszDest, int portDefault, int nTimeout,
                         bool* outProxyConnectionFailed)
{
    std::string strDest;
    int port = portDefault;

    if (outProxyConnectionFailed) *outProxyConnectionFailed = false;

    SplitHostPort(std::string(pszDest), port, strDest);

    proxyType proxy;
    // Copied once, so the lookup and the connect below work with the same proxy even if another
    // thread replaces it meanwhile.
    const bool fHaveNameProxy = GetNameProxy(proxy);

    std::vector<CService> addrResolved;
    // With a name proxy set, only numeric and special addresses resolve here, so host names do not
    // go to the local DNS. An address that does resolve goes through ConnectSocket and the proxy
    // of its own network, not the name proxy.
    if (Lookup(strDest.c_str(), addrResolved, port, fNameLookup && !fHaveNameProxy, 256)) {
        if (addrResolved.size() > 0) {
            // A random pick spreads connections over the hosts behind a name with many addresses.
            // Only this one is tried; a failure does not move on to the next.
            addr = addrResolved[GetRand(addrResolved.size())];
            return ConnectSocket(addr, hSocketRet, nTimeout);
        }
    }

    // Nothing resolved, so there is no address to report. With a name proxy, the name itself is
    // handed over for the proxy to resolve.
    addr = CService();

    if (!fHaveNameProxy) return false;
    return ConnectThroughProxy(proxy, strDest, port, hSocketRet, nTimeout, outProxyConnectionFailed);
}
