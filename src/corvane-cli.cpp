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
#include "util/optioncheck.h"
#include "util/options.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// The moment by which the whole call, from the connection to the reply's last byte, must be done: a server that
// sends a byte now and then must not hold the client beyond its time-out any more than a silent one.
class CDeadline
{
public:
    // nTimeoutSec 0 never expires.
    explicit CDeadline(int64_t nTimeoutSec)
        : fNever(nTimeoutSec <= 0),
          tEnd(std::chrono::steady_clock::now() + std::chrono::seconds(std::min<int64_t>(nTimeoutSec, 86400 * 365)))
    {
    }
    // The milliseconds left, for poll: -1 for ever, 0 once passed.
    int MillisLeft() const
    {
        if (fNever) return -1;
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count();
        return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(nLeft, 86400 * 1000)));
    }

private:
    const bool fNever;
    const std::chrono::steady_clock::time_point tEnd;
};

// Waits until the socket is ready for the events; false once the deadline has passed.
bool WaitFor(int fd, short nEvents, const CDeadline& deadline)
{
    pollfd pfd{fd, nEvents, 0};
    int nRet;
    do {
        nRet = poll(&pfd, 1, deadline.MillisLeft());
    } while (nRet < 0 && errno == EINTR);
    if (nRet < 0) throw CClientError(strprintf("poll failed: %s", strerror(errno)));
    return nRet > 0;
}

// Connects the non-blocking socket to the address; 0 or the errno of the failure.
int ConnectTo(int fd, const addrinfo& addr, const CDeadline& deadline)
{
    if (connect(fd, addr.ai_addr, addr.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    if (!WaitFor(fd, POLLOUT, deadline)) return ETIMEDOUT;
    int nError = 0;
    socklen_t nLen = sizeof(nError);
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLen) == 0 ? nError : errno;
}

// A non-blocking socket connected to the first address of the host that takes the connection.
int Connect(const std::string& strHost, int nPort, const CDeadline& deadline)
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
        const int nError = fd < 0 ? errno : ConnectTo(fd, *p, deadline);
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

// The largest reply read: far above what any command of the node answers (a verbose block of the largest size, a
// listing of a wallet's whole history), and a bound on what a server that does not stop can make the client hold.
const size_t MAX_REPLY_SIZE = 256 << 20;
const char* const REPLY_TOO_LARGE = "the server's reply is larger than 256 MiB; the client read no further";

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The status of an HTTP/1.x status line: three digits after the version, then a space or the line's end.
bool ParseStatusLine(const std::string& strReply, int& nStatus)
{
    if (strReply.size() < 12 || strReply.compare(0, 5, "HTTP/") != 0 || !IsAsciiDigit(strReply[5]) ||
        strReply[6] != '.' || !IsAsciiDigit(strReply[7]) || strReply[8] != ' ')
        return false;
    nStatus = 0;
    for (size_t i = 9; i < 12; i++) {
        if (!IsAsciiDigit(strReply[i])) return false;
        nStatus = nStatus * 10 + (strReply[i] - '0');
    }
    return strReply.size() == 12 || strReply[12] == ' ' || strReply[12] == '\r';
}

// The body length that the headers (the reply up to nHeaderEnd) announce, or -1 when they announce none.
int64_t AnnouncedLength(const std::string& strReply, size_t nHeaderEnd)
{
    const std::string strHeaders = boost::algorithm::to_lower_copy(strReply.substr(0, nHeaderEnd));
    const size_t nLength = strHeaders.find("\r\ncontent-length:");
    if (nLength == std::string::npos) return -1;
    return std::max<int64_t>(0, atoi64(strHeaders.substr(nLength + 17)));
}

// The status and body of a whole HTTP/1.x reply; the reply's bytes become the body, so that a large one is not
// held twice.
CHTTPReply ParseHTTPReply(std::string&& strReply)
{
    const size_t nHeaderEnd = strReply.find("\r\n\r\n");
    CHTTPReply reply;
    if (nHeaderEnd == std::string::npos || !ParseStatusLine(strReply, reply.nStatus))
        throw CClientError("the server's reply is not HTTP");
    // The server sends the length; a shorter body means the connection broke off.
    const int64_t nBody = AnnouncedLength(strReply, nHeaderEnd);
    strReply.erase(0, nHeaderEnd + 4);
    reply.strBody = std::move(strReply);
    if (nBody >= 0) {
        if (static_cast<uint64_t>(nBody) > reply.strBody.size())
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

    const CDeadline deadline(nTimeoutSec);
    CSocket sock(Connect(strHost, static_cast<int>(nPort), deadline));
    const std::string strRequest =
        "POST / HTTP/1.1\r\nHost: " + strHost + "\r\nConnection: close\r\nContent-Type: application/json\r\n" +
        "Authorization: Basic " + EncodeBase64(reinterpret_cast<const unsigned char*>(strAuth.data()), strAuth.size()) +
        strprintf("\r\nContent-Length: %u\r\n\r\n", strBody.size()) + strBody;
    const std::string strTimeout =
        strprintf("no answer from the server %s:%d within %d seconds", strHost, nPort, nTimeoutSec);
    for (size_t nSent = 0; nSent < strRequest.size();) {
        if (!WaitFor(sock.Get(), POLLOUT, deadline)) throw CClientError(strTimeout);
        const ssize_t n = send(sock.Get(), strRequest.data() + nSent, strRequest.size() - nSent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw CClientError(strprintf("sending the request failed: %s", strerror(errno)));
        nSent += n;
    }
    std::string strReply;
    char buf[65536];
    // Once the headers are in, a length announced beyond the bound ends the reading at once.
    bool fHeadersSeen = false;
    while (true) {
        if (!WaitFor(sock.Get(), POLLIN, deadline)) throw CClientError(strTimeout);
        const ssize_t n = recv(sock.Get(), buf, sizeof(buf), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw CClientError(strprintf("reading the reply failed: %s", strerror(errno)));
        if (n == 0) break;
        // The headers count too: a reply of MAX_REPLY_SIZE bytes and a few hundred of headers is still whole.
        if (strReply.size() + n > MAX_REPLY_SIZE + 65536) throw CClientError(REPLY_TOO_LARGE);
        const size_t nOldSize = strReply.size();
        strReply.append(buf, n);
        if (!fHeadersSeen) {
            // Only where the new bytes may complete the blank line: a server that never ends its headers must not
            // make each read search everything before it again.
            const size_t nHeaderEnd = strReply.find("\r\n\r\n", nOldSize < 3 ? 0 : nOldSize - 3);
            fHeadersSeen = nHeaderEnd != std::string::npos;
            if (fHeadersSeen && AnnouncedLength(strReply, nHeaderEnd) > static_cast<int64_t>(MAX_REPLY_SIZE))
                throw CClientError(REPLY_TOO_LARGE);
        }
    }
    if (strReply.empty()) throw CClientError("no response from server");
    CHTTPReply reply = ParseHTTPReply(std::move(strReply));
    if (reply.strBody.size() > MAX_REPLY_SIZE) throw CClientError(REPLY_TOO_LARGE);
    return reply;
}

// Writes the text and a line end to standard output, NUL bytes included.
void PrintLine(const std::string& strText)
{
    fwrite(strText.data(), 1, strText.size(), stdout);
    fputc('\n', stdout);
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

    // A JSON-RPC reply names both; null stands for the one that does not apply. An object with neither is no
    // answer to the call, whatever its status.
    if (!reply.exists("result") && !reply.exists("error"))
        throw CClientError(
            strprintf("the server's reply holds neither a result nor an error (HTTP status %d)", http.nStatus));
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
        // Taken in unsigned arithmetic, where the magnitude of the most negative code exists.
        const uint64_t nMagnitude = nCode < 0 ? 0 - static_cast<uint64_t>(nCode) : static_cast<uint64_t>(nCode);
        const int nStatus = static_cast<int>(nMagnitude & 0xff);
        return nStatus != 0 ? nStatus : EXIT_FAILURE;
    }
    const UniValue& result = find_value(reply, "result");
    // A string result is printed from where it lies: it may be most of the reply.
    if (result.isStr()) {
        PrintLine(result.get_str());
    } else {
        PrintLine(result.write(2));
    }
    return EXIT_SUCCESS;
}

// As the daemon does: an option no program knows is named (its value may be a password) and ignored, and a number
// that an option cannot take stops the client before it asks anything.
void WarnAboutGivenOptions()
{
    std::vector<std::string> vUnknown, vInvalid;
    CheckGivenOptions(vUnknown, vInvalid);
    for (const std::string& strName : vUnknown)
        fprintf(stderr, "warning: Unknown option %s ignored\n", strName.c_str());
    if (!vInvalid.empty()) throw CClientError(vInvalid.front());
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
    WarnAboutGivenOptions();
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
