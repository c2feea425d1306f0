// Bytes a client sends the node's HTTP server: read by libevent's evhttp and, for each request it completes, handled
// by the server's dispatch (client check, method, path, work queue) and the REST handlers behind it, on a node that
// holds the first 20 blocks of the test chain. The server runs whole, with its event thread and workers; the client
// waits for the server to close the connection.
//
// The server listens on a Unix-domain socket in the scratch directory instead of a TCP port: the fuzz program is
// linked with two libevent calls wrapped (see CMakeLists.txt), the bind, which makes that socket, and the
// connection's address, which reads as loopback so that the client check lets the requests through. The JSON-RPC
// handler is left out: its deliberate delay after a failed login would hold most mutated requests a quarter second,
// and its bodies have their own target (rpc_jsonrpc).
#include "test/fuzz/node_harness.h"

#include "rpc/httpserver.h"
#include "rpc/rest.h"
#include "rpc/server.h"

#include <event2/http.h>
#include <event2/util.h>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string g_strSocketPath;

sockaddr_un SocketAddress()
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, g_strSocketPath.c_str(), sizeof(addr.sun_path) - 1);
    return addr;
}

void StopServer()
{
    InterruptHTTPServer();
    InterruptREST();
    StopREST();
    StopHTTPServer();
    unlink(g_strSocketPath.c_str());
}

void Initialize()
{
    fuzz::InitNodeHarnessWithBlocks(20);
    g_strSocketPath =
        (fuzz::Harness().pathDataDir.parent_path() / boost::filesystem::unique_path("corvane-fuzz-http-%%%%-%%%%.sock"))
            .string();
    FUZZ_ASSERT(g_strSocketPath.size() < sizeof(sockaddr_un::sun_path));
    ForceSetArg("-rpcservertimeout", "5");
    FUZZ_ASSERT(InitHTTPServer());
    FUZZ_ASSERT(StartREST());
    FUZZ_ASSERT(StartHTTPServer());
    SetRPCWarmupFinished();
    std::atexit(StopServer);
}

} // namespace

// The server's bind: the Unix-domain socket, once (the server binds two loopback addresses).
extern "C" struct evhttp_bound_socket* __wrap_evhttp_bind_socket_with_handle(struct evhttp* http, const char*,
                                                                             ev_uint16_t)
{
    static bool fBound = false;
    if (fBound || g_strSocketPath.empty()) {
        // As a machine without the second loopback address answers, which the server passes over without a word.
        errno = EADDRNOTAVAIL;
        return nullptr;
    }
    const evutil_socket_t fd = socket(AF_UNIX, SOCK_STREAM, 0);
    FUZZ_ASSERT(fd >= 0);
    const sockaddr_un addr = SocketAddress();
    unlink(addr.sun_path);
    FUZZ_ASSERT(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0);
    FUZZ_ASSERT(listen(fd, 16) == 0);
    FUZZ_ASSERT(evutil_make_socket_nonblocking(fd) == 0);
    fBound = true;
    return evhttp_accept_socket_with_handle(http, fd);
}

// Every connection of the fuzz program comes from the program itself, through the socket above.
extern "C" const struct sockaddr* __wrap_evhttp_connection_get_addr(struct evhttp_connection*)
{
    static const sockaddr_in addrLoopback = [] {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(40000);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return addr;
    }();
    return reinterpret_cast<const sockaddr*>(&addrLoopback);
}

// poll for a readable socket, up to nSeconds one-second waits. Waits are counted rather than timed: a session that
// pauses the fuzzer (SIGSTOP) would otherwise see a pause as a server that never answers. libFuzzer's timer signal
// (every half of -timeout) interrupts a waiting poll, which then waits its second again.
static int WaitReadable(int fd, int nSeconds)
{
    for (int i = 0; i < nSeconds;) {
        pollfd pfd{fd, POLLIN, 0};
        const int nReady = poll(&pfd, 1, 1000);
        if (nReady > 0) return nReady;
        if (nReady < 0 && errno != EINTR) return nReady;
        if (nReady == 0) i++;
    }
    return 0;
}

// Bytes sent on fd that the server has not read yet.
static int UnreadBytes(int fd)
{
    int nUnread = 0;
    return ioctl(fd, SIOCOUTQ, &nUnread) == 0 ? nUnread : 0;
}

// Appends what the server sent on a readable fd; false once it closed its end.
static bool ReceiveSome(int fd, std::string& strReply)
{
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    strReply.append(buf, n);
    return true;
}

FUZZ_TARGET_INIT(http_request, Initialize)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    FUZZ_ASSERT(fd >= 0);
    const sockaddr_un addr = SocketAddress();
    FUZZ_ASSERT(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0);
    size_t nWritten = 0;
    while (nWritten < size) {
        const ssize_t n = send(fd, data + nWritten, size - nWritten, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the server may close on a bad request before it has read everything
        nWritten += n;
    }
    std::string strReply;
    // The end of the input only once the server has read all of it. The server answers the requests of one connection
    // one by one, and an end of input that it sees while it answers one drops those after it, sooner or later after
    // its threads' timing: the same input would reach different code from one run to the next.
    bool fOpen = true;
    for (int nWaits = 0; fOpen && nWaits < 20 * 1000 && UnreadBytes(fd) > 0;) {
        pollfd pfd{fd, POLLIN, 0};
        const int nReady = poll(&pfd, 1, 1);
        if (nReady == 0) nWaits++;
        if (nReady > 0) fOpen = ReceiveSome(fd, strReply);
    }
    if (fOpen) shutdown(fd, SHUT_WR);
    while (fOpen) {
        // Longer than the server's own timeout: a server that never answers nor closes is a finding.
        FUZZ_ASSERT(WaitReadable(fd, 20) == 1);
        fOpen = ReceiveSome(fd, strReply);
    }
    close(fd);
    // Whatever the server answered is HTTP (in the version of the request: libevent answers "HTTP/0.1" in kind).
    FUZZ_ASSERT(strReply.empty() || strReply.compare(0, 5, "HTTP/") == 0);
    fuzz::ResetAfterInput();
}
