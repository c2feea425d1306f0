// The node's embedded HTTP server on libevent. It listens on the RPC port, refuses peers outside the allow list,
// matches each request's URI against a table of path handlers and hands the request to a pool of worker threads
// through a bounded queue; the reply is always sent from the one event thread. Start-up and shutdown call the
// lifecycle functions from one thread; handlers run on the workers, several at once. The event thread and the
// workers belong to the server, not to the node's thread group.
#ifndef CORVANE_RPC_HTTPSERVER_H
#define CORVANE_RPC_HTTPSERVER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

static const int DEFAULT_HTTP_THREADS = 4;
static const int DEFAULT_HTTP_WORKQUEUE = 16;
static const int DEFAULT_HTTP_SERVER_TIMEOUT = 30;

// Largest header block and body libevent accepts; larger requests never reach a handler.
static const size_t MAX_HEADERS_SIZE = 8192;
static const size_t MAX_BODY_SIZE = 0x02000000;

// The reply status codes the servers use.
enum HTTPStatusCode {
    HTTP_STATUS_OK = 200,
    HTTP_STATUS_BAD_REQUEST = 400,
    HTTP_STATUS_UNAUTHORIZED = 401,
    HTTP_STATUS_FORBIDDEN = 403,
    HTTP_STATUS_NOT_FOUND = 404,
    HTTP_STATUS_BAD_METHOD = 405,
    HTTP_STATUS_INTERNAL_SERVER_ERROR = 500,
    HTTP_STATUS_SERVICE_UNAVAILABLE = 503,
};

struct evhttp_request;
struct event_base;
struct event;
class CNetAddr;
class CService;
class HTTPRequest;

// Builds the allow list, the event base and the HTTP server, binds the listening sockets and creates the work
// queue. False (after a message box or a log line) when any of that fails; the caller then stops the start.
bool InitHTTPServer();
// Starts the event thread and the worker threads.
bool StartHTTPServer();
// Stops accepting: open connections are answered 503, the queue stops handing out work. Does not wait.
void InterruptHTTPServer();
// Waits for the workers and the event thread and frees everything. Safe after a failed or partial start.
void StopHTTPServer();

// A path handler: the request and the URI after the matched prefix. The returned value is not used.
typedef std::function<bool(HTTPRequest* req, const std::string& strURIPart)> HTTPRequestHandler;
// Appends a row to the handler table; the earliest matching row wins. Only while the server does not dispatch
// (before StartHTTPServer or after InterruptHTTPServer).
void RegisterHTTPHandler(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler);
// Removes the first row with that prefix and match kind; nothing when there is none.
void UnregisterHTTPHandler(const std::string& prefix, bool exactMatch);

// The event base of the server, null before InitHTTPServer and after StopHTTPServer.
struct event_base* EventBase();

// Builds the allow list from the loopback networks and every -rpcallowip; false (after a message box) for a value
// that is no subnet. Part of InitHTTPServer.
bool InitHTTPAllowList();
// Whether a peer may use the server: a valid address inside one subnet of the allow list. Requests of any other
// peer are answered 403.
bool HTTPClientAllowed(const CNetAddr& netaddr);

// Whether an address text names the loopback interface only (127.0.0.0/8 or ::1); an empty host, "::" or
// "0.0.0.0" listens on every interface and is not.
bool IsLoopbackHost(const std::string& strHost);

// One request, wrapping libevent's. Owned by the event thread until it is queued, then by its work item; after
// WriteReply only the event loop touches the libevent request. Answered exactly once: a request destroyed unanswered
// replies 500 "Unhandled request".
class HTTPRequest
{
public:
    enum RequestMethod { UNKNOWN, GET, POST, HEAD, PUT };

    explicit HTTPRequest(struct evhttp_request* req);
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    // The URI exactly as sent, query string included.
    std::string GetURI() const;
    // The peer's address and port; unset when the request has no connection.
    CService GetPeer() const;
    RequestMethod GetRequestMethod() const;
    // (found, value) of a header; names match without regard to case.
    std::pair<bool, std::string> GetHeader(const std::string& hdr) const;
    // Drains the body from the request: a second call returns "".
    std::string ReadBody();
    void WriteHeader(const std::string& hdr, const std::string& value);
    // Appends the body and has the event thread send the reply. Once only. Pass a large reply by std::move: it is
    // then sent from the string itself, without a copy.
    void WriteReply(int nStatus, std::string strReply = "");

private:
    struct evhttp_request* req;
    bool replySent;
    // The size of the body ReadBody took; with the reply's it decides whether the request was a large one.
    size_t nBodySize;
};

// A unit of work for the worker threads.
class HTTPClosure
{
public:
    virtual void operator()() = 0;
    virtual ~HTTPClosure() {}
};

// A function run on the event thread, once at once or after a delay. A self-deleting event frees itself after it
// ran; any other is freed by its owner, which cancels it if it is still pending.
class HTTPEvent
{
public:
    HTTPEvent(struct event_base* base, bool deleteWhenTriggered, const std::function<void()>& handler);
    ~HTTPEvent();
    HTTPEvent(const HTTPEvent&) = delete;
    HTTPEvent& operator=(const HTTPEvent&) = delete;

    // Without a delay the event becomes active at once; with one it fires once after that many microseconds.
    void trigger(const int64_t* pnDelayMicros = nullptr);

    bool deleteWhenTriggered;
    std::function<void()> handler;

private:
    struct event* ev;
};

#endif // CORVANE_RPC_HTTPSERVER_H
