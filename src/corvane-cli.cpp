// corvane-cli: the command-line client of a running node. It reads the node's data directory, network and
// corvane.conf, turns its arguments into one JSON-RPC call, sends it over HTTP and prints the result. Exit status:
// 0 on success, the magnitude of the error code when the node answered with an error, 1 for every failure to ask.
// Single-threaded.
#include "rpc/client.h"
#include "rpc/protocol.h"
#include "util/chainparamsbase.h"
#include "util/clientversion.h"
#include "util/configreader.h"
#include "util/datadir.h"
#include "util/options.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <univalue.h>

namespace {

// A call that could not be made or whose answer could not be read; the message goes to standard error and the
// process ends with status 1.
class CClientError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::string UsageText()
{
    return "Corvane RPC client version " + FormatFullVersion() +
           "\n\nUsage:\n"
           "  corvane-cli [options] <command> [params]  Send command to Corvane\n"
           "  corvane-cli [options] help                List commands\n"
           "  corvane-cli [options] help <command>      Get help for a command\n\n" +
           ClientOptionHelpText();
}

// The method and its parameters: the arguments after the options, then, with -stdin, one more per line of
// standard input.
std::vector<std::string> CommandArguments(int argc, char* argv[])
{
    // Where ParseParameters stopped: the first argument that is not an option.
    int nFirst = 1;
    while (nFirst < argc && argv[nFirst][0] == '-')
        ++nFirst;
    std::vector<std::string> vArgs(argv + nFirst, argv + argc);
    if (GetBoolArg("-stdin")) {
        std::string strLine;
        while (std::getline(std::cin, strLine))
            vArgs.push_back(strLine);
    }
    return vArgs;
}

// user:password for HTTP Basic authentication: the configured pair, or else the cookie the node wrote.
std::string Credentials()
{
    const std::string strPassword = GetArg("-rpcpassword");
    if (!strPassword.empty()) return GetArg("-rpcuser") + ":" + strPassword;
    std::string strCookie;
    if (!GetAuthCookie(&strCookie))
        throw CClientError(strprintf("Could not read the authentication cookie %s, and no rpcpassword is set in the "
                                     "configuration file %s (is corvaned running on this data directory?)",
                                     GetAuthCookieFile().string(), GetConfigFile().string()));
    return strCookie;
}

// A socket closed when it goes out of scope.
class CSocket
{
public:
    explicit CSocket(int nFdIn) : nFd(nFdIn) {}
    ~CSocket()
    {
        if (nFd >= 0) close(nFd);
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    int Get() const { return nFd; }

private:
    const int nFd;
};

// Waits until the socket is ready for the events; false on a timeout. nTimeoutSec 0 waits for ever.
bool WaitFor(int fd, short nEvents, int64_t nTimeoutSec)
{
    pollfd pfd{fd, nEvents, 0};
    const int nTimeoutMs = nTimeoutSec > 0 ? static_cast<int>(std::min<int64_t>(nTimeoutSec, 86400) * 1000) : -1;
    int nRet;
    do {
        nRet = poll(&pfd, 1, nTimeoutMs);
    } while (nRet < 0 && errno == EINTR);
    if (nRet < 0) throw CClientError(strprintf("poll failed: %s", strerror(errno)));
    return nRet > 0;
}

// Connects the non-blocking socket to the address; 0 or the errno of the failure.
int ConnectTo(int fd, const addrinfo& addr, int64_t nTimeoutSec)
{
    if (connect(fd, addr.ai_addr, addr.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    if (!WaitFor(fd, POLLOUT, nTimeoutSec)) return ETIMEDOUT;
    int nError = 0;
    socklen_t nLen = sizeof(nError);
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLen) == 0 ? nError : errno;
}

// A non-blocking socket connected to the first address of the host that takes the connection.
int Connect(const std::string& strHost, int nPort, int64_t nTimeoutSec)
{
    const std::string strFailed = strprintf("Could not connect to the server %s:%d", strHost, nPort);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResults = nullptr;
    const int nGai = getaddrinfo(strHost.c_str(), std::to_string(nPort).c_str(), &hints, &pResults);
    if (nGai != 0) throw CClientError(strprintf("%s (%s)", strFailed, gai_strerror(nGai)));
    std::string strReason = "no address";
    int fdConnected = -1;
    for (const addrinfo* p = pResults; p && fdConnected < 0; p = p->ai_next) {
        const int fd = socket(p->ai_family, p->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, p->ai_protocol);
        const int nError = fd < 0 ? errno : ConnectTo(fd, *p, nTimeoutSec);
        if (nError == 0) {
            fdConnected = fd;
            continue;
        }
        strReason = strerror(nError);
        if (fd >= 0) close(fd);
    }
    freeaddrinfo(pResults);
    if (fdConnected < 0) throw CClientError(strprintf("%s (%s)", strFailed, strReason));
    return fdConnected;
}

struct CHTTPReply {
    int nStatus = 0;
    std::string strBody;
};

// The status and body of a whole HTTP/1.x reply.
CHTTPReply ParseHTTPReply(const std::string& strReply)
{
    const size_t nHeaderEnd = strReply.find("\r\n\r\n");
    CHTTPReply reply;
    if (strReply.compare(0, 5, "HTTP/") != 0 || nHeaderEnd == std::string::npos ||
        sscanf(strReply.c_str(), "HTTP/%*d.%*d %d", &reply.nStatus) != 1)
        throw CClientError("the server's reply is not HTTP");
    reply.strBody = strReply.substr(nHeaderEnd + 4);
    // The server sends the length; a shorter body means the connection broke off.
    const std::string strHeaders = boost::algorithm::to_lower_copy(strReply.substr(0, nHeaderEnd));
    const size_t nLength = strHeaders.find("\r\ncontent-length:");
    if (nLength != std::string::npos) {
        const int64_t nBody = atoi64(strHeaders.substr(nLength + 17));
        if (nBody < 0 || static_cast<uint64_t>(nBody) > reply.strBody.size())
            throw CClientError("the server closed the connection before its reply was complete");
        reply.strBody.resize(nBody);
    }
    return reply;
}

// POSTs the body to "/" and reads the reply up to the server's close of the connection.
CHTTPReply PostJSONRPC(const std::string& strBody)
{
    const std::string strHost = GetArg("-rpcconnect");
    const int64_t nPort = GetIntArg("-rpcport", BaseParams().DefaultRpcPort());
    if (nPort <= 0 || nPort > 65535) throw CClientError(strprintf("Invalid port in -rpcport: %d", nPort));
    const int64_t nTimeoutSec = GetIntArg("-rpcclienttimeout");
    const std::string strAuth = Credentials();

    CSocket sock(Connect(strHost, static_cast<int>(nPort), nTimeoutSec));
    const std::string strRequest =
        "POST / HTTP/1.1\r\nHost: " + strHost + "\r\nConnection: close\r\nContent-Type: application/json\r\n" +
        "Authorization: Basic " + EncodeBase64(reinterpret_cast<const unsigned char*>(strAuth.data()), strAuth.size()) +
        strprintf("\r\nContent-Length: %u\r\n\r\n", strBody.size()) + strBody;
    const std::string strTimeout =
        strprintf("no answer from the server %s:%d within %d seconds", strHost, nPort, nTimeoutSec);
    for (size_t nSent = 0; nSent < strRequest.size();) {
        if (!WaitFor(sock.Get(), POLLOUT, nTimeoutSec)) throw CClientError(strTimeout);
        const ssize_t n = send(sock.Get(), strRequest.data() + nSent, strRequest.size() - nSent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw CClientError(strprintf("sending the request failed: %s", strerror(errno)));
        nSent += n;
    }
    std::string strReply;
    char buf[65536];
    while (true) {
        if (!WaitFor(sock.Get(), POLLIN, nTimeoutSec)) throw CClientError(strTimeout);
        const ssize_t n = recv(sock.Get(), buf, sizeof(buf), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw CClientError(strprintf("reading the reply failed: %s", strerror(errno)));
        if (n == 0) break;
        strReply.append(buf, n);
    }
    if (strReply.empty()) throw CClientError("no response from server");
    return ParseHTTPReply(strReply);
}

// Prints the result or the error of the reply; returns the exit status.
int PrintReply(const CHTTPReply& http)
{
    if (http.nStatus == 401) throw CClientError("Incorrect rpcuser or rpcpassword (authorization failed)");
    // Method errors come with 400, 404 or 500 and a JSON-RPC reply; any other failure status has none.
    if (http.nStatus >= 400 && http.nStatus != 400 && http.nStatus != 404 && http.nStatus != 500)
        throw CClientError(strprintf("server returned HTTP error %d", http.nStatus));
    UniValue reply;
    if (!reply.read(http.strBody) || !reply.isObject())
        throw CClientError(strprintf("the server's reply is not JSON (HTTP status %d)", http.nStatus));

    const UniValue& error = find_value(reply, "error");
    if (!error.isNull()) {
        const UniValue& code = find_value(error, "code");
        const UniValue& message = find_value(error, "message");
        if (!code.isNum() || !message.isStr()) {
            fprintf(stderr, "error: %s\n", error.write().c_str());
            return EXIT_FAILURE;
        }
        const int64_t nCode = code.get_int64();
        fprintf(stderr, "%s", strprintf("error %d: %s\n", nCode, message.get_str()).c_str());
        // The parent sees the low eight bits of the status; a code whose magnitude ends in a zero byte must not
        // read as success.
        const int nStatus = static_cast<int>((nCode < 0 ? -nCode : nCode) & 0xff);
        return nStatus != 0 ? nStatus : EXIT_FAILURE;
    }
    const UniValue& result = find_value(reply, "result");
    const std::string strOut = result.isStr() ? result.get_str() : result.write(2);
    fprintf(stdout, "%s\n", strOut.c_str());
    return EXIT_SUCCESS;
}

int RunClient(int argc, char* argv[])
{
    ParseParameters(argc, argv);
    if (IsArgSet("-version")) {
        fprintf(stdout, "Corvane RPC client version %s\n%s", FormatFullVersion().c_str(),
                FormatParagraph(LicenseInfo()).c_str());
        return EXIT_SUCCESS;
    }
    if (IsArgSet("-?") || IsArgSet("-h") || IsArgSet("-help")) {
        fprintf(stdout, "%s", UsageText().c_str());
        return EXIT_SUCCESS;
    }
    if (!boost::filesystem::is_directory(GetDataDir(false)))
        throw CClientError(strprintf("Specified data directory \"%s\" does not exist.", GetArg("-datadir")));
    try {
        // As in the daemon: the reader takes cs_args itself, after the data directory's lock.
        []() NO_THREAD_SAFETY_ANALYSIS { ReadExistingConfigFile(mapArgs, mapMultiArgs); }();
    } catch (const std::exception& e) {
        throw CClientError(strprintf("Error reading configuration file: %s", e.what()));
    }
    try {
        SelectBaseParams(ChainNameFromCommandLine());
    } catch (const std::exception& e) {
        throw CClientError(e.what());
    }

    std::vector<std::string> vArgs = CommandArguments(argc, argv);
    if (vArgs.empty()) throw CClientError("no command given; see corvane-cli -help");
    const std::string strMethod = vArgs.front();
    vArgs.erase(vArgs.begin());
    const UniValue params = RPCConvertValues(strMethod, vArgs);
    return PrintReply(PostJSONRPC(JSONRPCRequest(strMethod, params, UniValue(1))));
}

} // namespace

int main(int argc, char* argv[])
{
    SetupEnvironment();
    try {
        return RunClient(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stderr, "error: %s\n", e.what());
    }
    return EXIT_FAILURE;
}
