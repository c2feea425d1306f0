#include "rpc/httpserver.h"

#include "compat/memory.h"
#include "net/netaddress.h"
#include "net/netbase.h"
#include "support/cleanse.h"
#include "util/chainparamsbase.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/threadutil.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// One accepted request waiting for, or being served by, a worker.
class HTTPWorkItem : public HTTPClosure
{
public:
    HTTPWorkItem(std::unique_ptr<HTTPRequest> reqIn, const std::string& pathIn, const HTTPRequestHandler& funcIn)
        : req(std::move(reqIn)), path(pathIn), func(funcIn)
    {
    }
    void operator()() override { func(req.get(), path); }

    std::unique_ptr<HTTPRequest> req;

private:
    std::string path;
    HTTPRequestHandler func;
};

// The queues' mutex, with a plain condition variable beside it. Boost's condition variable keeps a mutex of its own
// for thread interruption, which every wait and every notify takes: under load the workers and the event thread
// queued on it and woke each other through it, futex calls that served no purpose (the HTTP threads are never
// interrupted).
typedef AnnotatedMixin<std::mutex> CQueueMutex;

// A scope guard over the queues' mutex, like CWaitLock, that tries the mutex for a moment before it sleeps on it. The
// queues' mutexes are held for a few instructions at a time, by the event thread and the workers for every request;
// a thread that sleeps on one costs the holder a futex wake-up on its way out, and itself a trip through the
// scheduler.
class SCOPED_LOCKABLE CQueueLock : public std::unique_lock<std::mutex>
{
public:
    explicit CQueueLock(CQueueMutex& mutexIn) EXCLUSIVE_LOCK_FUNCTION(mutexIn)
        : std::unique_lock<std::mutex>(mutexIn, std::defer_lock)
    {
        lock();
    }
    ~CQueueLock() UNLOCK_FUNCTION() {}
    CQueueLock(const CQueueLock&) = delete;
    CQueueLock& operator=(const CQueueLock&) = delete;

    void lock() EXCLUSIVE_LOCK_FUNCTION()
    {
        for (int i = 0; i < TRIES; i++) {
            if (std::unique_lock<std::mutex>::try_lock()) return;
            __builtin_ia32_pause();
        }
        std::unique_lock<std::mutex>::lock();
    }
    void unlock() UNLOCK_FUNCTION() { std::unique_lock<std::mutex>::unlock(); }

private:
    static constexpr int TRIES = 200;
};

// The bounded FIFO between the event thread and the workers. One mutex guards the whole object; the condition
// variable wakes the workers (new item, interruption) and WaitForExit (a worker leaving). Nothing else is locked
// while the mutex is held, and never while an item runs.
//
// A futex wake-up of a sleeping worker costs the event thread about as much as serving a cheap request costs the
// worker, so the event thread does not wake one for each item: it wakes one sleeper after a round of its loop
// (WakeIfNeeded), when items wait, and a worker that takes an item and leaves more behind wakes the next. Under
// load a worker finishing a request mostly finds the next waiting and sleeps not at all. Idle workers sleep rather
// than spin: on a busy machine a spinning worker takes the processor from the event thread, and measured so it
// cost more than the wake-ups it saved.
template <typename WorkItem> class WorkQueue
{
public:
    explicit WorkQueue(size_t maxDepthIn) : running(true), maxDepth(maxDepthIn), numThreads(0), nSleeping(0) {}
    // Items still queued are destroyed unrun; each answers its request 500 "Unhandled request".
    ~WorkQueue() {}
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // False when the queue is full; the caller keeps the item. Wakes no one: see WakeIfNeeded.
    bool Enqueue(std::unique_ptr<WorkItem>& item)
    {
        {
            CQueueLock lock(cs);
            if (queue.size() >= maxDepth) return false;
            queue.emplace_back(std::move(item));
        }
        nQueued.fetch_add(1, std::memory_order_relaxed);
        nInFlight.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    // Items queued or being run.
    int InFlight() const { return nInFlight.load(std::memory_order_relaxed); }

    // Wakes a sleeping worker when items wait. The event thread calls it after each round of its loop, so a round
    // that queued several requests costs one wake-up, and one that queued none costs an atomic load.
    void WakeIfNeeded()
    {
        if (nQueued.load(std::memory_order_relaxed) <= 0) return;
        bool fWake = false;
        {
            CQueueLock lock(cs);
            fWake = !queue.empty() && nSleeping > 0;
        }
        if (fWake) cond.notify_one();
    }

    void Run()
    {
        CQueueLock lock(cs);
        ++numThreads;
        while (true) {
            if (running && queue.empty()) {
                ++nSleeping;
                while (running && queue.empty())
                    cond.wait(lock);
                --nSleeping;
            }
            if (!running) break;
            std::unique_ptr<WorkItem> item = std::move(queue.front());
            queue.pop_front();
            nQueued.fetch_sub(1, std::memory_order_relaxed);
            const bool fWake = !queue.empty() && nSleeping > 0;
            lock.unlock();
            if (fWake) cond.notify_one();
            (*item)();
            item.reset();
            nInFlight.fetch_sub(1, std::memory_order_relaxed);
            lock.lock();
        }
        --numThreads;
        cond.notify_all();
    }

    void Interrupt()
    {
        CQueueLock lock(cs);
        running = false;
        cond.notify_all();
    }

    // Destroys the items still queued (outside the mutex: each answers its request).
    void Discard()
    {
        std::deque<std::unique_ptr<WorkItem>> discarded;
        {
            CQueueLock lock(cs);
            discarded.swap(queue);
        }
        nQueued.fetch_sub(static_cast<int>(discarded.size()), std::memory_order_relaxed);
        nInFlight.fetch_sub(static_cast<int>(discarded.size()), std::memory_order_relaxed);
    }

    void WaitForExit()
    {
        CQueueLock lock(cs);
        while (numThreads > 0)
            cond.wait(lock);
    }

private:
    CQueueMutex cs;
    std::condition_variable cond;
    std::deque<std::unique_ptr<WorkItem>> queue GUARDED_BY(cs);
    bool running GUARDED_BY(cs);
    const size_t maxDepth;
    int numThreads GUARDED_BY(cs);
    // Workers asleep on the condition variable.
    size_t nSleeping GUARDED_BY(cs);
    // The queue's length for the event thread's look without the mutex; the mutex decides.
    std::atomic<int> nQueued{0};
    std::atomic<int> nInFlight{0};
};

// Replies written by the workers wait here for the event thread, which sends them. The event loop runs in rounds
// (see RunEventLoop) and takes the waiting replies between rounds, so while it is busy a reply costs the worker no
// libevent call at all: the base's lock, which the loop holds for most of a round, and its wake-up pipe stay out of
// the worker's way. Only a loop that is about to block is woken, once, through the queue's event.
class ReplyQueue
{
public:
    explicit ReplyQueue(struct event_base* base) : fLoopAsleep(false)
    {
        ev = event_new(base, -1, 0, &ReplyQueue::OnWake, this);
        assert(ev);
    }
    ~ReplyQueue() { event_free(ev); }
    ReplyQueue(const ReplyQueue&) = delete;
    ReplyQueue& operator=(const ReplyQueue&) = delete;

    // Any thread.
    void Push(struct evhttp_request* req, int nStatus)
    {
        bool fWake = false;
        {
            CQueueLock lock(cs);
            vPending.emplace_back(req, nStatus);
            fWake = fLoopAsleep;
            fLoopAsleep = false;
        }
        if (fWake) event_active(ev, 0, 0);
    }

    // Event thread: sends every waiting reply; false when there was none.
    bool SendAll()
    {
        {
            CQueueLock lock(cs);
            if (vPending.empty()) return false;
            vSending.swap(vPending);
        }
        for (const auto& reply : vSending)
            evhttp_send_reply(reply.first, reply.second, nullptr, nullptr);
        vSending.clear();
        return true;
    }

    // Event thread, before a round that may block: false when a reply is waiting (send it first). After true, the
    // next Push wakes the loop.
    bool PrepareToSleep()
    {
        CQueueLock lock(cs);
        if (!vPending.empty()) return false;
        fLoopAsleep = true;
        return true;
    }

    // Event thread, after a round that may have blocked.
    void Awake()
    {
        CQueueLock lock(cs);
        fLoopAsleep = false;
    }

    // Any thread: ends a round of the loop that may be blocked.
    void Wake() { event_active(ev, 0, 0); }

private:
    static void OnWake(evutil_socket_t, short, void* arg) { static_cast<ReplyQueue*>(arg)->SendAll(); }

    CQueueMutex cs;
    std::vector<std::pair<struct evhttp_request*, int>> vPending GUARDED_BY(cs);
    // Set while the event loop may block without looking at vPending.
    bool fLoopAsleep GUARDED_BY(cs);
    // Event thread only; kept to reuse its memory.
    std::vector<std::pair<struct evhttp_request*, int>> vSending;
    struct event* ev;
};

struct HTTPPathHandler {
    std::string prefix;
    bool exactMatch;
    HTTPRequestHandler handler;
};

// The server's state. The lifecycle functions run on the start-up thread only. vAllowSubnets and vPathHandlers
// carry no lock: they change only while the event loop does not dispatch to http_request_cb (before the start, or
// after the interruption has installed the reject callback), and the thread start and join order those writes
// before and after the event thread's reads.
struct event_base* eventBase = nullptr;
struct evhttp* eventHTTP = nullptr;
std::unique_ptr<WorkQueue<HTTPClosure>> workQueue;
std::unique_ptr<ReplyQueue> replyQueue;
std::vector<CSubNet> vAllowSubnets;
std::vector<HTTPPathHandler> vPathHandlers;
std::vector<struct evhttp_bound_socket*> vBoundSockets;
std::thread threadHTTP;
std::future<bool> threadResult;
std::vector<std::thread> vWorkerThreads;
// Set by StopHTTPServer to break the event loop off.
std::atomic<bool> fLoopBreak{false};
// Set by InterruptHTTPServer: the loop ends as soon as every request it took has its reply written.
std::atomic<bool> fInterrupted{false};
// Requests taken whose replies are not yet written out, by connection; event thread only. A request leaves when
// libevent reports its reply written, or with its connection when that closes first (a client that went away).
// Only connections with such requests are listed.
std::unordered_map<struct evhttp_connection*, int> mapUnfinished;
// Requests that reached http_request_cb; event thread only.
uint64_t nRequestsSeen = 0;

} // namespace

bool HTTPClientAllowed(const CNetAddr& netaddr)
{
    if (!netaddr.IsValid()) return false;
    for (const CSubNet& subnet : vAllowSubnets)
        if (subnet.Match(netaddr)) return true;
    return false;
}

bool InitHTTPAllowList()
{
    vAllowSubnets.clear();
    CNetAddr localv4;
    CNetAddr localv6;
    LookupHost("127.0.0.1", localv4, false);
    LookupHost("::1", localv6, false);
    vAllowSubnets.push_back(CSubNet(localv4, 8));
    vAllowSubnets.push_back(CSubNet(localv6));
    for (const std::string& strAllow : GetArgs("-rpcallowip")) {
        CSubNet subnet;
        LookupSubNet(strAllow.c_str(), subnet);
        if (!subnet.IsValid()) {
            uiInterface.ThreadSafeMessageBox(
                strprintf("Invalid -rpcallowip subnet specification: %s. Valid are a single IP (e.g. 1.2.3.4), a "
                          "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24).",
                          strAllow),
                "", CClientUIInterface::MSG_ERROR);
            return false;
        }
        vAllowSubnets.push_back(subnet);
    }
    std::string strAllowed;
    for (const CSubNet& subnet : vAllowSubnets)
        strAllowed += subnet.ToString() + " ";
    LogPrint("http", "Allowing HTTP connections from: %s\n", strAllowed);
    return true;
}

namespace {

const char* RequestMethodString(HTTPRequest::RequestMethod m)
{
    switch (m) {
    case HTTPRequest::GET:
        return "GET";
    case HTTPRequest::POST:
        return "POST";
    case HTTPRequest::HEAD:
        return "HEAD";
    case HTTPRequest::PUT:
        return "PUT";
    case HTTPRequest::UNKNOWN:
        break;
    }
    return "unknown";
}

// The connection's peer as an address, straight from its socket address: the same address GetPeer parses from
// libevent's text form, without a parse for every request.
CNetAddr PeerAddress(struct evhttp_request* req)
{
    CService peer;
    struct evhttp_connection* con = evhttp_request_get_connection(req);
    const struct sockaddr* paddr = con ? evhttp_connection_get_addr(con) : nullptr;
    if (paddr) peer.SetSockAddr(paddr);
    return peer;
}

void http_connection_closed_cb(struct evhttp_connection* con, void*) { mapUnfinished.erase(con); }

void http_request_done_cb(struct evhttp_request*, void* arg)
{
    auto it = mapUnfinished.find(static_cast<struct evhttp_connection*>(arg));
    if (it != mapUnfinished.end() && --it->second <= 0) mapUnfinished.erase(it);
}

// Counts the request as unfinished until its reply is written out or its connection closes. The stop reply, for
// one, is a request like any other: the loop does not end before it has left.
void TrackRequest(struct evhttp_request* req)
{
    struct evhttp_connection* con = evhttp_request_get_connection(req);
    if (!con) return;
    auto inserted = mapUnfinished.emplace(con, 0);
    if (inserted.second) evhttp_connection_set_closecb(con, http_connection_closed_cb, nullptr);
    ++inserted.first->second;
    evhttp_request_set_on_complete_cb(req, http_request_done_cb, con);
}

// The general callback, on the event thread, for every complete request. Every request passes here on the one event
// thread, so it does no more than the dispatch needs.
void http_request_cb(struct evhttp_request* req, void* arg)
{
    ++nRequestsSeen;
    TrackRequest(req);
    std::unique_ptr<HTTPRequest> hreq(new HTTPRequest(req));
    if (LogAcceptCategory("http"))
        LogPrint("http", "Received a %s request for %s from %s\n", RequestMethodString(hreq->GetRequestMethod()),
                 hreq->GetURI(), hreq->GetPeer().ToString());

    if (!HTTPClientAllowed(PeerAddress(req))) {
        hreq->WriteReply(HTTP_STATUS_FORBIDDEN);
        return;
    }
    if (hreq->GetRequestMethod() == HTTPRequest::UNKNOWN) {
        hreq->WriteReply(HTTP_STATUS_BAD_METHOD);
        return;
    }

    const char* pszURI = evhttp_request_get_uri(req);
    const size_t nURILength = strlen(pszURI);
    auto i = vPathHandlers.begin();
    for (; i != vPathHandlers.end(); ++i) {
        const size_t nPrefix = i->prefix.size();
        const bool match = i->exactMatch ? nURILength == nPrefix && i->prefix.compare(pszURI) == 0
                                         : nURILength >= nPrefix && i->prefix.compare(0, nPrefix, pszURI, nPrefix) == 0;
        if (match) break;
    }
    if (i == vPathHandlers.end()) {
        hreq->WriteReply(HTTP_STATUS_NOT_FOUND);
        return;
    }

    std::unique_ptr<HTTPClosure> item(
        new HTTPWorkItem(std::move(hreq), std::string(pszURI + i->prefix.size()), i->handler));
    assert(workQueue);
    if (!workQueue->Enqueue(item)) {
        LogPrintf("WARNING: request rejected because http work queue depth exceeded, it can be increased with the "
                  "-rpcworkqueue= setting\n");
        static_cast<HTTPWorkItem*>(item.get())
            ->req->WriteReply(HTTP_STATUS_INTERNAL_SERVER_ERROR, "Work queue depth exceeded");
    }
}

// The general callback once the server is interrupted.
void http_reject_request_cb(struct evhttp_request* req, void*)
{
    LogPrint("http", "Rejecting request while shutting down\n");
    evhttp_send_error(req, HTTP_STATUS_SERVICE_UNAVAILABLE, nullptr);
}

// Runs the event loop until it ends: true when it ended by itself (nothing left to wait for) or by the timed exit,
// false when it was broken off. The loop runs in rounds. Between rounds the waiting replies are sent; a round after
// one that did work only polls, and only a round after an idle one may block, once ReplyQueue knows to wake it.
// Under load, then, replies and requests pass between the threads without a wake-up on either side. The polling
// stops POLL_MICROS after the last request or reply, so an idle node sleeps. The base may run out of events while
// replies are still to come: once interrupted, with its listeners gone and the connections being served not read,
// it has none, and libevent would end the loop at once; so only the tests below end it.
constexpr int POLL_MICROS = 100;
bool RunEventLoop(struct event_base* base)
{
    uint64_t nSeenBefore = nRequestsSeen;
    auto tLastWork = std::chrono::steady_clock::now();
    bool fBusy = true;
    while (!fLoopBreak.load()) {
        int nResult = 0;
        const bool fSent = replyQueue->SendAll();
        const auto tNow = std::chrono::steady_clock::now();
        if (fSent || fBusy) tLastWork = tNow;
        if (fSent || fBusy ||
            (workQueue->InFlight() > 0 && tNow - tLastWork < std::chrono::microseconds(POLL_MICROS))) {
            nResult = event_base_loop(base, EVLOOP_NONBLOCK | EVLOOP_NO_EXIT_ON_EMPTY);
        } else if (replyQueue->PrepareToSleep()) {
            nResult = event_base_loop(base, EVLOOP_ONCE | EVLOOP_NO_EXIT_ON_EMPTY);
            replyQueue->Awake();
        }
        workQueue->WakeIfNeeded();
        fBusy = nRequestsSeen != nSeenBefore;
        nSeenBefore = nRequestsSeen;
        if (nResult != 0 || event_base_got_exit(base) || event_base_got_break(base)) break;
        // Once interrupted nothing new is taken, so when every reply is out the loop has nothing left to do, even
        // with idle keep-alive connections, RPC timers and the interruption's own timed exit still pending.
        // Connections still open are closed when the server is freed.
        if (fInterrupted.load() && mapUnfinished.empty() && !replyQueue->SendAll()) break;
    }
    return !fLoopBreak.load() && event_base_got_break(base) == 0;
}

bool ThreadHTTP(struct event_base* base)
{
    RenameThread("corvane-http");
    LogPrint("http", "Entering http event loop\n");
    const bool fResult = RunEventLoop(base);
    LogPrint("http", "Exited http event loop\n");
    return fResult;
}

void HTTPWorkQueueRun(WorkQueue<HTTPClosure>* queue)
{
    RenameThread("corvane-httpworker");
    queue->Run();
}

void libevent_log_cb(int severity, const char* msg)
{
    if (severity >= EVENT_LOG_WARN)
        LogPrintf("libevent: %s\n", msg);
    else
        LogPrint("libevent", "libevent: %s\n", msg);
}

// Binds every endpoint the options name; false when none could be bound. A non-loopback endpoint draws a
// start-up warning: Basic credentials and every reply cross the network in clear text.
bool HTTPBindAddresses(struct evhttp* http)
{
    const int nDefaultPort = GetIntArg("-rpcport", BaseParams().DefaultRpcPort());
    std::vector<std::pair<std::string, uint16_t>> vEndpoints;

    if (!IsArgSet("-rpcallowip")) {
        vEndpoints.push_back(std::make_pair("::1", nDefaultPort));
        vEndpoints.push_back(std::make_pair("127.0.0.1", nDefaultPort));
        if (IsArgSet("-rpcbind"))
            LogPrintf("WARNING: option -rpcbind was ignored because -rpcallowip was not specified, refusing to allow "
                      "everyone to connect\n");
    } else if (IsArgSet("-rpcbind")) {
        for (const std::string& strBind : GetArgs("-rpcbind")) {
            int nPort = nDefaultPort;
            std::string strHost;
            SplitHostPort(strBind, nPort, strHost);
            vEndpoints.push_back(std::make_pair(strHost, nPort));
        }
    } else {
        vEndpoints.push_back(std::make_pair("::", nDefaultPort));
        vEndpoints.push_back(std::make_pair("0.0.0.0", nDefaultPort));
    }

    std::vector<std::string> vExposed;
    std::vector<std::string> vFailed;
    // Failures worth a word even when another endpoint binds: every one the user named, and of the two loopback
    // defaults one in use by another program (clients that reach the other address would find that program), but
    // not one whose address this machine lacks (no IPv6). Of "::" and "0.0.0.0" the second finds its port taken
    // by the first wherever IPv6 sockets take IPv4 too, so those stay unsaid.
    const bool fNamedEndpoints = IsArgSet("-rpcbind") && IsArgSet("-rpcallowip");
    const bool fLoopbackDefaults = !IsArgSet("-rpcallowip");
    std::vector<std::string> vFailedToSay;
    for (const auto& endpoint : vEndpoints) {
        LogPrint("http", "Binding RPC on address %s port %i\n", endpoint.first, endpoint.second);
        struct evhttp_bound_socket* bind_handle = evhttp_bind_socket_with_handle(
            http, endpoint.first.empty() ? nullptr : endpoint.first.c_str(), endpoint.second);
        if (bind_handle) {
            // A reply that leaves in more than one piece (the headers and the body are written apart, and a large
            // body takes several segments) would have its last piece held back by Nagle's algorithm until the
            // client acknowledges the first; a client that delays its acknowledgements, as most do for up to
            // 40 ms, would wait that long for every such reply. The accepted connections inherit the option.
            const int nNoDelay = 1;
            if (setsockopt(evhttp_bound_socket_get_fd(bind_handle), IPPROTO_TCP, TCP_NODELAY, &nNoDelay,
                           sizeof(nNoDelay)) != 0)
                LogPrintf("Setting TCP_NODELAY on the RPC socket for %s port %i failed: %s\n", endpoint.first,
                          endpoint.second, evutil_socket_error_to_string(EVUTIL_SOCKET_ERROR()));
            vBoundSockets.push_back(bind_handle);
            if (!IsLoopbackHost(endpoint.first))
                vExposed.push_back(
                    strprintf("%s port %i", endpoint.first.empty() ? "*" : endpoint.first, endpoint.second));
        } else {
            const int nError = EVUTIL_SOCKET_ERROR();
            const std::string strReason = evutil_socket_error_to_string(nError);
            LogPrintf("Binding RPC on address %s port %i failed: %s\n", endpoint.first, endpoint.second, strReason);
            vFailed.push_back(strprintf("%s port %i (%s)", endpoint.first.empty() ? "*" : endpoint.first,
                                        endpoint.second, strReason));
            const bool fAddressMissing = nError == EADDRNOTAVAIL || nError == EAFNOSUPPORT;
            if (fNamedEndpoints || (fLoopbackDefaults && !fAddressMissing)) vFailedToSay.push_back(vFailed.back());
        }
    }
    // The user sees why: a port in use is the common case.
    const auto join = [](const std::vector<std::string>& vParts) {
        std::string strJoined;
        for (const std::string& str : vParts)
            strJoined += (strJoined.empty() ? "" : ", ") + str;
        return strJoined;
    };
    if (vBoundSockets.empty() && !vFailed.empty()) {
        InitError(strprintf(_("Unable to bind the RPC server to %s"), join(vFailed)));
    } else if (!vFailedToSay.empty()) {
        InitWarning(strprintf(_("The RPC server could not bind %s"), join(vFailedToSay)));
    }
    if (!vExposed.empty()) {
        std::string strList;
        for (const std::string& str : vExposed)
            strList += (strList.empty() ? "" : ", ") + str;
        InitWarning(strprintf(_("The RPC server listens beyond this machine (%s): passwords and replies cross the "
                                "network unencrypted. Bind it to a loopback address, or reach it through an "
                                "encrypted tunnel."),
                              strList));
    }
    return !vBoundSockets.empty();
}

} // namespace

bool IsLoopbackHost(const std::string& strHost)
{
    CNetAddr addr;
    if (strHost.empty() || !LookupHost(strHost.c_str(), addr, false)) return false;
    if (addr.IsIPv4()) return addr.GetByte(3) == 127;
    CNetAddr loopback6;
    LookupHost("::1", loopback6, false);
    return addr == loopback6;
}

bool InitHTTPServer()
{
    if (!InitHTTPAllowList()) return false;

    if (GetBoolArg("-rpcssl")) {
        uiInterface.ThreadSafeMessageBox("SSL mode for RPC (-rpcssl) is no longer supported.", "",
                                         CClientUIInterface::MSG_ERROR);
        return false;
    }

    event_set_log_callback(&libevent_log_cb);
    event_enable_debug_logging(LogAcceptCategory("libevent") ? EVENT_DBG_ALL : EVENT_DBG_NONE);
    evthread_use_pthreads();

    // evhttp stops reading a connection while its request is served and reads it again with the reply, each a
    // separate epoll_ctl; batched until the loop next waits, the re-enable and the reply's write become one call.
    // The batching is unsafe only for descriptors cloned by dup(), and this base sees none: only evhttp's own
    // sockets and timers.
    struct event_config* cfg = event_config_new();
    if (cfg) event_config_set_flag(cfg, EVENT_BASE_FLAG_EPOLL_USE_CHANGELIST);
    struct event_base* base = cfg ? event_base_new_with_config(cfg) : nullptr;
    if (cfg) event_config_free(cfg);
    if (!base) {
        LogPrintf("Couldn't create an event_base: exiting\n");
        return false;
    }
    struct evhttp* http = evhttp_new(base);
    if (!http) {
        LogPrintf("couldn't create evhttp. Exiting.\n");
        event_base_free(base);
        return false;
    }

    evhttp_set_timeout(http, GetIntArg("-rpcservertimeout"));
    evhttp_set_max_headers_size(http, MAX_HEADERS_SIZE);
    evhttp_set_max_body_size(http, MAX_BODY_SIZE);
    evhttp_set_gencb(http, http_request_cb, nullptr);

    if (!HTTPBindAddresses(http)) {
        LogPrintf("Unable to bind any endpoint for RPC server\n");
        vBoundSockets.clear();
        evhttp_free(http);
        event_base_free(base);
        return false;
    }

    LogPrint("http", "Initialized HTTP server\n");
    const int workQueueDepth = std::max(GetIntArg("-rpcworkqueue"), int64_t{1});
    LogPrintf("HTTP: creating work queue of depth %d\n", workQueueDepth);
    workQueue.reset(new WorkQueue<HTTPClosure>(workQueueDepth));
    replyQueue.reset(new ReplyQueue(base));
    eventBase = base;
    eventHTTP = http;
    return true;
}

bool StartHTTPServer()
{
    LogPrint("http", "Starting HTTP server\n");
    const int rpcThreads = std::max(GetIntArg("-rpcthreads"), int64_t{1});
    LogPrintf("HTTP: starting %d worker threads\n", rpcThreads);
    std::packaged_task<bool(event_base*)> task(ThreadHTTP);
    threadResult = task.get_future();
    fLoopBreak = false;
    fInterrupted = false;
    threadHTTP = std::thread(std::move(task), eventBase);
    for (int i = 0; i < rpcThreads; i++)
        vWorkerThreads.emplace_back(HTTPWorkQueueRun, workQueue.get());
    return true;
}

void InterruptHTTPServer()
{
    LogPrint("http", "Interrupting HTTP server\n");
    if (eventHTTP) {
        for (struct evhttp_bound_socket* socket : vBoundSockets)
            evhttp_del_accept_socket(eventHTTP, socket);
        vBoundSockets.clear();
        evhttp_set_gencb(eventHTTP, http_reject_request_cb, nullptr);
    }
    if (eventBase) {
        // Lets the loop finish the replies already on their way before it ends.
        struct timeval tv = {10, 0};
        event_base_loopexit(eventBase, &tv);
    }
    if (workQueue) workQueue->Interrupt();
    fInterrupted = true;
    // A loop asleep with nothing unfinished would otherwise wait for the timed exit.
    if (replyQueue) replyQueue->Wake();
}

void StopHTTPServer()
{
    LogPrint("http", "Stopping HTTP server\n");
    if (workQueue) {
        LogPrint("http", "Waiting for HTTP worker threads to exit\n");
        workQueue->WaitForExit();
        // The workers are joined rather than left detached: a detached worker may still be inside the queue's
        // mutex release when the queue is freed.
        for (std::thread& thread : vWorkerThreads)
            thread.join();
        vWorkerThreads.clear();
        // The event loop reads the queue until it ends, so only the items go now: each answers its request, and
        // the loop may still send those answers.
        workQueue->Discard();
    }
    if (eventBase) {
        LogPrint("http", "Waiting for HTTP event thread to exit\n");
        if (threadHTTP.joinable()) {
            if (threadResult.valid() &&
                threadResult.wait_for(std::chrono::milliseconds(2000)) == std::future_status::timeout) {
                LogPrintf("HTTP event loop did not exit within allotted time, sending loopbreak\n");
                // A round that starts after the break is woken by the queue's event and then sees the flag.
                fLoopBreak = true;
                event_base_loopbreak(eventBase);
                replyQueue->Wake();
            }
            threadHTTP.join();
        }
    }
    workQueue.reset();
    // Replies still waiting belong to requests that the server object frees.
    replyQueue.reset();
    if (eventHTTP) {
        evhttp_free(eventHTTP);
        eventHTTP = nullptr;
    }
    if (eventBase) {
        event_base_free(eventBase);
        eventBase = nullptr;
    }
    vBoundSockets.clear();
    // Freeing the server closed the connections left, each through its close callback.
    mapUnfinished.clear();
    LogPrint("http", "Stopped HTTP server\n");
}

struct event_base* EventBase() { return eventBase; }

void RegisterHTTPHandler(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler)
{
    LogPrint("http", "Registering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch ? 1 : 0);
    vPathHandlers.push_back(HTTPPathHandler{prefix, exactMatch, handler});
}

void UnregisterHTTPHandler(const std::string& prefix, bool exactMatch)
{
    auto i = std::find_if(vPathHandlers.begin(), vPathHandlers.end(),
                          [&](const HTTPPathHandler& h) { return h.prefix == prefix && h.exactMatch == exactMatch; });
    if (i != vPathHandlers.end()) {
        LogPrint("http", "Unregistering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch ? 1 : 0);
        vPathHandlers.erase(i);
    }
}

// The event's callback, on the event thread.
static void httpevent_callback_fn(evutil_socket_t, short, void* data)
{
    HTTPEvent* self = static_cast<HTTPEvent*>(data);
    self->handler();
    if (self->deleteWhenTriggered) delete self;
}

HTTPEvent::HTTPEvent(struct event_base* base, bool deleteWhenTriggeredIn, const std::function<void()>& handlerIn)
    : deleteWhenTriggered(deleteWhenTriggeredIn), handler(handlerIn)
{
    ev = event_new(base, -1, 0, httpevent_callback_fn, this);
    assert(ev);
}

HTTPEvent::~HTTPEvent() { event_free(ev); }

void HTTPEvent::trigger(const int64_t* pnDelayMicros)
{
    if (pnDelayMicros == nullptr) {
        event_active(ev, 0, 0);
    } else {
        struct timeval tv;
        tv.tv_sec = *pnDelayMicros / 1000000;
        tv.tv_usec = *pnDelayMicros % 1000000;
        evtimer_add(ev, &tv);
    }
}

namespace {

// A request or reply body from which on the memory the request used is given back to the system once the reply is
// out: below it the allocator's free lists serve the next requests well enough, and the walk over them would cost
// more than it saves.
constexpr size_t LARGE_REQUEST_SIZE = 1 << 20;

void ReleaseLargeReply(const void*, size_t, void* arg)
{
    std::unique_ptr<std::string> pReply(static_cast<std::string*>(arg));
    pReply.reset();
    ReleaseFreeMemory();
}

} // namespace

HTTPRequest::HTTPRequest(struct evhttp_request* reqIn) : req(reqIn), replySent(false), nBodySize(0) {}

HTTPRequest::~HTTPRequest()
{
    if (!replySent) {
        LogPrintf("%s: Unhandled request\n", "~HTTPRequest");
        WriteReply(HTTP_STATUS_INTERNAL_SERVER_ERROR, "Unhandled request");
    }
}

std::pair<bool, std::string> HTTPRequest::GetHeader(const std::string& hdr) const
{
    const struct evkeyvalq* headers = evhttp_request_get_input_headers(req);
    assert(headers);
    const char* val = evhttp_find_header(headers, hdr.c_str());
    if (val) return std::make_pair(true, std::string(val));
    return std::make_pair(false, std::string());
}

std::string HTTPRequest::ReadBody()
{
    struct evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (!buf) return "";
    const size_t size = evbuffer_get_length(buf);
    const int nChunks = evbuffer_peek(buf, -1, nullptr, nullptr, 0);
    std::vector<struct evbuffer_iovec> vChunks(nChunks > 0 ? nChunks : 0);
    if (nChunks > 0) evbuffer_peek(buf, -1, nullptr, vChunks.data(), nChunks);
    // One copy into a contiguous string (the body limit bounds it). A body may carry a wallet passphrase, so the
    // buffer's bytes are zeroed before they go back to libevent; draining makes a second call return "".
    std::string rv;
    rv.reserve(size);
    for (struct evbuffer_iovec& chunk : vChunks) {
        rv.append(static_cast<const char*>(chunk.iov_base), chunk.iov_len);
        memory_cleanse(chunk.iov_base, chunk.iov_len);
    }
    evbuffer_drain(buf, size);
    nBodySize = size;
    // The buffer's chains were allocated on the event thread, in its arena, where this worker's allocations never
    // reuse them: freed, they would stay resident beside the body for the whole request.
    if (nBodySize >= LARGE_REQUEST_SIZE) ReleaseFreeMemory();
    return rv;
}

void HTTPRequest::WriteHeader(const std::string& hdr, const std::string& value)
{
    struct evkeyvalq* headers = evhttp_request_get_output_headers(req);
    assert(headers);
    evhttp_add_header(headers, hdr.c_str(), value.c_str());
}

void HTTPRequest::WriteReply(int nStatus, std::string strReply)
{
    assert(!replySent && req);
    struct evbuffer* evb = evhttp_request_get_output_buffer(req);
    assert(evb);
    if (nBodySize < LARGE_REQUEST_SIZE && strReply.size() < LARGE_REQUEST_SIZE) {
        evbuffer_add(evb, strReply.data(), strReply.size());
    } else {
        // libevent sends from the string itself and frees it once the bytes have left (or the connection is gone),
        // on the event thread; that is also the moment when this request's memory is all free.
        std::unique_ptr<std::string> pReply(new std::string(std::move(strReply)));
        if (evbuffer_add_reference(evb, pReply->data(), pReply->size(), ReleaseLargeReply, pReply.get()) == 0)
            pReply.release();
        else
            evbuffer_add(evb, pReply->data(), pReply->size());
    }
    assert(replyQueue);
    replyQueue->Push(req, nStatus);
    replySent = true;
    req = nullptr;
}

CService HTTPRequest::GetPeer() const
{
    struct evhttp_connection* con = evhttp_request_get_connection(req);
    CService peer;
    if (con) {
        // evhttp keeps the connection's address as text
        const char* address = "";
        uint16_t port = 0;
        evhttp_connection_get_peer(con, const_cast<char**>(&address), &port);
        peer = LookupNumeric(address, port);
    }
    return peer;
}

std::string HTTPRequest::GetURI() const { return evhttp_request_get_uri(req); }

HTTPRequest::RequestMethod HTTPRequest::GetRequestMethod() const
{
    switch (evhttp_request_get_command(req)) {
    case EVHTTP_REQ_GET:
        return GET;
    case EVHTTP_REQ_POST:
        return POST;
    case EVHTTP_REQ_HEAD:
        return HEAD;
    case EVHTTP_REQ_PUT:
        return PUT;
    default:
        return UNKNOWN;
    }
}
