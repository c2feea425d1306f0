/*
 * Keeps an onion service for this node registered through Tor's control port, on one libevent loop
 * run by a thread of its own. StartTorControl makes the loop, InterruptTorControl ends it, and
 * StopTorControl joins the thread before freeing the loop. The connection half cuts input into
 * replies and hands each to the oldest waiting handler. The controller half is a chain of such
 * handlers: PROTOCOLINFO, authentication, ADD_ONION, then advertising the address. A lost
 * connection withdraws the address and arms a timer that starts the chain again, with the cached
 * key keeping the same onion name.
 */
#include "net/torcontrol.h"

#include "crypto/hmac_sha256.h"
#include "net/localaddress.h"
#include "net/net.h"
#include "net/netbase.h"
#include "primitives/random.h"
#include "util/atomicfile.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <boost/thread/thread.hpp>

#include <netinet/in.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace {

// The fixed HMAC keys of SAFECOOKIE authentication, one for each direction.
const std::string TOR_SAFE_SERVERKEY = "Tor safe cookie authentication server-to-controller hash";
const std::string TOR_SAFE_CLIENTKEY = "Tor safe cookie authentication controller-to-server hash";
// What ADD_ONION is asked for when no key is cached yet.
const std::string ONION_NEW_KEY_REQUEST = "NEW:RSA1024";

} // namespace

/****** Connection ********/

TorControlConnection::TorControlConnection(struct event_base* base) : event_loop(base), buffered_conn(nullptr) {}

// Frees the socket without calling on_disconnected, so the owner must withdraw whatever it
// advertised itself.
TorControlConnection::~TorControlConnection()
{
    if (buffered_conn) bufferevent_free(buffered_conn);
}

// Drops the half-collected reply together with the waiting handlers. The two belong to one
// connection, and keeping either would shift the pairing of commands and replies on the next one.
void TorControlConnection::ClearReplies()
{
    current_reply.Clear();
    handler_queue.clear();
}

// Runs on the event loop whenever bytes arrive. Lines gather in current_reply until one with a
// space after the status code ends the reply. "250-AUTH METHODS=NULL" adds the data "AUTH
// METHODS=NULL" under code 250 and waits for more; "250 OK" adds "OK" and completes it.
void TorControlConnection::ReadLines()
{
    struct evbuffer* input = bufferevent_get_input(buffered_conn);
    size_t n_read_out = 0;
    char* line;
    // Returns null while no full line is buffered, leaving the partial line in the input for the
    // next call. Each line returned is malloc'ed and ours to free.
    while ((line = evbuffer_readln(input, &n_read_out, EVBUFFER_EOL_CRLF)) != nullptr) {
        std::string s(line, n_read_out);
        free(line);
        // Three status digits and a separator are the least a line can hold; this also keeps s[3]
        // and substr(4) below within range.
        if (s.size() < 4) continue;
        // <status>(-|+| )<data>
        current_reply.code = atoi(s.substr(0, 3).c_str());
        current_reply.lines.push_back(s.substr(4));
        if (s[3] != ' ') continue;
        if (current_reply.code >= 600) {
            // Asynchronous events: the node subscribes to none, so they are dropped.
        } else if (!handler_queue.empty()) {
            // The handler is taken off the queue first: it may send the next command, or close the connection.
            ReplyHandlerCB handler = std::move(handler_queue.front());
            handler_queue.pop_front();
            // A copy, because the handler may close the connection, which clears current_reply.
            // Clearing it before the call also means the next reply starts empty whatever the
            // handler does.
            const TorControlReply reply = current_reply;
            current_reply.Clear();
            handler(*this, reply);
            // Once a handler has disconnected, input points into a freed bufferevent, so neither
            // the loop nor the length test below may touch it.
            if (!buffered_conn) return;
            continue;
        } else {
            LogPrint("tor", "tor: Received unexpected sync reply %i\n", current_reply.code);
        }
        current_reply.Clear();
    }
    // Complete lines have been taken out by now, so what remains is one unfinished line. The limit
    // stops a peer that sends no line end from growing the buffer without bound.
    if (evbuffer_get_length(input) > MAX_LINE_LENGTH) {
        LogPrintf("tor: Disconnecting because MAX_LINE_LENGTH exceeded\n");
        Disconnect();
        // As at the end of the stream: the controller withdraws its address and tries again later.
        if (on_disconnected) on_disconnected(*this);
    }
}

// Here ctx is the connection object that Connect registered, so the object must stay at its
// address while the bufferevent exists.
void TorControlConnection::readcb(struct bufferevent* bev, void* ctx)
{
    static_cast<TorControlConnection*>(ctx)->ReadLines();
}

// Reports how a connection attempt ended and, later, the loss of an established one. An error and
// an end of stream take the same path, so the controller has a single place for cleaning up and
// retrying.
void TorControlConnection::eventcb(struct bufferevent* bev, short what, void* ctx)
{
    TorControlConnection* self = static_cast<TorControlConnection*>(ctx);
    if (what & BEV_EVENT_CONNECTED) {
        LogPrint("tor", "tor: Successfully connected!\n");
        assert(self->on_connected);
        self->on_connected(*self);
    } else if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) {
        if (what & BEV_EVENT_ERROR) {
            LogPrint("tor", "tor: Error connecting to Tor control socket\n");
        } else {
            LogPrint("tor", "tor: End of stream\n");
        }
        // Closed before the callback runs, so on_disconnected finds no live connection and no
        // handlers left over.
        self->Disconnect();
        assert(self->on_disconnected);
        self->on_disconnected(*self);
    }
}

// Starts a connection to a numeric address and port; no name is looked up. True means only that
// the attempt is under way: the outcome arrives later through eventcb. After false there is no
// connection, and a previous one has been closed too.
bool TorControlConnection::Connect(const std::string& target, const ConnectionCB& connected,
                                   const ConnectionCB& disconnected)
{
    if (buffered_conn) Disconnect();
    // Replies still owed by the old connection never come: a handler left waiting would take the first reply
    // of the new one.
    ClearReplies();

    // Large enough for an IPv4 or an IPv6 address; the parser sets the length to the one it found.
    struct sockaddr_storage connect_to_addr;
    int connect_to_addrlen = sizeof(connect_to_addr);
    if (evutil_parse_sockaddr_port(target.c_str(), (struct sockaddr*)&connect_to_addr, &connect_to_addrlen) < 0) {
        LogPrintf("tor: Error parsing socket address %s\n", target);
        return false;
    }

    // The -1 lets libevent create the socket when connecting, and BEV_OPT_CLOSE_ON_FREE makes
    // bufferevent_free close it. Freeing the bufferevent is therefore the whole of a disconnect.
    buffered_conn = bufferevent_socket_new(event_loop, -1, BEV_OPT_CLOSE_ON_FREE);
    if (!buffered_conn) return false;
    bufferevent_setcb(buffered_conn, TorControlConnection::readcb, nullptr, TorControlConnection::eventcb, this);
    bufferevent_enable(buffered_conn, EV_READ | EV_WRITE);
    // Stored before the attempt starts, because eventcb asserts that they are set.
    on_connected = connected;
    on_disconnected = disconnected;

    if (bufferevent_socket_connect(buffered_conn, (struct sockaddr*)&connect_to_addr, connect_to_addrlen) < 0) {
        LogPrintf("tor: Error connecting to address %s\n", target);
        // libevent may already have freed the socket's buffered event's file descriptor; the event itself is ours.
        bufferevent_free(buffered_conn);
        buffered_conn = nullptr;
        return false;
    }
    return true;
}

// May be called when already disconnected. It does not call on_disconnected; callers that need the
// controller to react do so themselves.
void TorControlConnection::Disconnect()
{
    if (buffered_conn) bufferevent_free(buffered_conn);
    buffered_conn = nullptr;
    ClearReplies();
}

// Queues one command line and the handler of its reply. Tor answers in the order of the commands,
// so the queue needs no identifiers, but each command must push exactly one handler. True means
// the line is in the output buffer, not that it was sent.
bool TorControlConnection::Command(const std::string& cmd, const ReplyHandlerCB& reply_handler)
{
    if (!buffered_conn) return false;
    // A line break inside cmd would make Tor see two commands while only one handler is queued,
    // and every later reply would go to the wrong handler.
    if (!IsSafeTorControlString(cmd)) return false;
    struct evbuffer* buf = bufferevent_get_output(buffered_conn);
    if (!buf) return false;
    evbuffer_add(buf, cmd.data(), cmd.size());
    evbuffer_add(buf, "\r\n", 2);
    handler_queue.push_back(reply_handler);
    return true;
}

/****** General parsing utilities ********/

std::pair<std::string, std::string> SplitTorReplyLine(const std::string& s)
{
    // Splits at the first space: "AUTH METHODS=NULL" gives "AUTH" and "METHODS=NULL". Without a
    // space the whole line is the type and the rest is empty, since substr at the very end is
    // allowed.
    size_t ptr = 0;
    std::string type;
    while (ptr < s.size() && s[ptr] != ' ') {
        type.push_back(s[ptr]);
        ++ptr;
    }
    if (ptr < s.size()) ++ptr; // skip the space
    return make_pair(type, s.substr(ptr));
}

// Reads KEY=VALUE pairs separated by single spaces, where a quoted value may contain spaces:
// METHODS=NULL COOKIEFILE="/a b" gives NULL and /a b. A malformed line gives an empty map rather
// than the pairs read so far, so callers need only look keys up.
std::map<std::string, std::string> ParseTorReplyMapping(const std::string& s)
{
    std::map<std::string, std::string> mapping;
    size_t ptr = 0;
    while (ptr < s.size()) {
        std::string key, value;
        while (ptr < s.size() && s[ptr] != '=') {
            key.push_back(s[ptr]);
            ++ptr;
        }
        // A word without '=' ends here. The closing "OK" of a successful reply is such a line and
        // simply yields no pairs.
        if (ptr == s.size()) return std::map<std::string, std::string>();
        ++ptr; // skip '='
        if (ptr < s.size() && s[ptr] == '"') {
            ++ptr; // skip the opening quote
            bool escape_next = false;
            while (ptr < s.size() && (escape_next || s[ptr] != '"')) {
                escape_next = (s[ptr] == '\\' && !escape_next);
                value.push_back(s[ptr]);
                ++ptr;
            }
            if (ptr == s.size()) return std::map<std::string, std::string>();
            ++ptr; // skip the closing quote
        } else {
            while (ptr < s.size() && s[ptr] != ' ') {
                value.push_back(s[ptr]);
                ++ptr;
            }
        }
        if (ptr < s.size() && s[ptr] == ' ') ++ptr;
        // When a key occurs twice the later value wins.
        mapping[key] = value;
    }
    return mapping;
}

// The flag tells whether the file could be opened; an empty file gives true and an empty string.
// Callers must compare the size with maxsize themselves, because an oversized file is returned cut
// rather than refused.
std::pair<bool, std::string> ReadBinaryFile(const boost::filesystem::path& filename, size_t maxsize)
{
    FILE* f = fopen(filename.string().c_str(), "rb");
    if (f == nullptr) return std::make_pair(false, "");
    std::string retval;
    char buffer[128];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
        retval.append(buffer, buffer + n);
        // Tested after appending, so the result can exceed maxsize by up to one buffer, which is
        // how a caller recognises a file that is too long. With maxsize 100 a 300-byte file comes
        // back as 128 bytes.
        if (retval.size() > maxsize) break;
    }
    fclose(f);
    return std::make_pair(true, retval);
}

// HMAC-SHA256, keyed with the direction's string, over cookie, client nonce and server nonce in
// that order. Tor hashes the same sequence, so the order must not change. The callers fix the
// length of all three parts, so the joined bytes can be divided in only one way.
std::vector<unsigned char> ComputeResponse(const std::string& key, const std::vector<unsigned char>& cookie,
                                           const std::vector<unsigned char>& clientNonce,
                                           const std::vector<unsigned char>& serverNonce)
{
    CHMAC_SHA256 computeHash((const uint8_t*)key.data(), key.size());
    std::vector<unsigned char> computedHash(CHMAC_SHA256::OUTPUT_SIZE, 0);
    computeHash.Write(cookie.data(), cookie.size());
    computeHash.Write(clientNonce.data(), clientNonce.size());
    computeHash.Write(serverNonce.data(), serverNonce.size());
    computeHash.Finalize(computedHash.data());
    return computedHash;
}

bool IsSafeTorControlString(const std::string& str)
{
    // The explicit length 3 is needed: without it the string would end at the NUL, and NUL would
    // not be searched for.
    return str.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string QuoteTorControlString(const std::string& str)
{
    std::string quoted = "\"";
    for (char c : str) {
        if (c == '\\' || c == '"') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// Accepts <type>:<base64>, the form that ADD_ONION takes and returns. The request NEW:RSA1024
// itself is refused, because its 7-character blob is not a multiple of 4, so it cannot be mistaken
// for a cached key.
bool IsValidOnionServiceKey(const std::string& strKey)
{
    const size_t nColon = strKey.find(':');
    if (nColon == std::string::npos || nColon == 0 || nColon > MAX_ONION_KEY_TYPE) return false;
    for (size_t i = 0; i < nColon; ++i) {
        const char c = strKey[i];
        if (!(('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || ('0' <= c && c <= '9') || c == '-')) return false;
    }
    // The split is at the first colon; a second one would land in the blob and fail the alphabet
    // test.
    const std::string strBlob = strKey.substr(nColon + 1);
    if (strBlob.empty() || strBlob.size() > MAX_ONION_KEY_BLOB || strBlob.size() % 4 != 0) return false;
    // DecodeBase64 stops at the first character outside the alphabet, so the blob must decode whole.
    for (size_t i = 0; i < strBlob.size(); ++i) {
        const char c = strBlob[i];
        const bool fAlpha =
            ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || ('0' <= c && c <= '9') || c == '+' || c == '/';
        // Padding may be the last character, or the last two if both are '='. "AAA=" and "AA=="
        // pass; in "AA=A" the '=' at index 2 is followed by 'A' and fails.
        const bool fPad = c == '=' && i + 2 >= strBlob.size() && (i + 1 == strBlob.size() || strBlob[i + 1] == '=');
        if (!fAlpha && !fPad) return false;
    }
    bool fInvalid = false;
    DecodeBase64(strBlob.c_str(), &fInvalid);
    return !fInvalid;
}

// An empty result makes the controller ask Tor for a new key. fFound is also true for a file that
// was opened but refused, so it says nothing about whether the key is usable.
std::string ReadOnionServiceKey(const boost::filesystem::path& path, bool& fFound)
{
    const std::pair<bool, std::string> file = ReadBinaryFile(path, MAX_ONION_KEY_FILE_SIZE);
    fFound = file.first;
    if (!file.first || file.second.empty()) return "";
    // The size is tested again because ReadBinaryFile may return more than the limit. The file
    // must hold the key and nothing else: a trailing newline is outside the alphabet and gets it
    // refused.
    if (file.second.size() > MAX_ONION_KEY_FILE_SIZE || !IsValidOnionServiceKey(file.second)) {
        LogPrintf("tor: Ignoring %s: not a service private key\n", path.string());
        return "";
    }
    return file.second;
}

bool WriteOnionServiceKey(const boost::filesystem::path& path, const std::string& strKey, std::string& strError)
{
    // No line end is appended, as ReadOnionServiceKey would refuse the file with one.
    return ReplaceFileAtomic(path, strKey.data(), strKey.size(), &strError, true);
}

// Grows the wait by a constant factor and holds it at the maximum once reached.
double NextReconnectDelay(double delay)
{
    const double next = delay * TOR_RECONNECT_DELAY_FACTOR;
    return next < TOR_RECONNECT_DELAY_MAX ? next : TOR_RECONNECT_DELAY_MAX;
}

bool IsLoopbackTorControl(const std::string& target)
{
    struct sockaddr_storage addr;
    int addrlen = sizeof(addr);
    memset(&addr, 0, sizeof(addr));
    // An unparsable target is reported when the connection is tried; here only the address matters.
    if (evutil_parse_sockaddr_port(target.c_str(), (struct sockaddr*)&addr, &addrlen) < 0) return true;
    if (addr.ss_family == AF_INET) {
        const struct sockaddr_in* sin = (const struct sockaddr_in*)&addr;
        return (ntohl(sin->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr.ss_family == AF_INET6) {
        const struct sockaddr_in6* sin6 = (const struct sockaddr_in6*)&addr;
        return IN6_IS_ADDR_LOOPBACK(&sin6->sin6_addr);
    }
    return false;
}

/****** Controller ********/

namespace {

// The onion-service state machine: connects, authenticates, asks for the service and advertises it, and
// starts over whenever the connection is lost.
class TorController
{
public:
    TorController(struct event_base* base, const std::string& target);
    ~TorController();
    TorController(const TorController&) = delete;
    TorController& operator=(const TorController&) = delete;

    boost::filesystem::path GetPrivateKeyFile() const { return GetDataDir() / ONION_KEY_FILENAME; }
    void Reconnect();

private:
    struct event_base* base;
    std::string target;
    TorControlConnection conn;
    // Empty until a key is read from disk or received from Tor. It outlives a lost connection, so
    // a reconnect asks for the same service again.
    std::string private_key;
    std::string service_id;
    struct event* reconnect_ev;
    double reconnect_delay;
    // The address being advertised; invalid while there is none, which is what tells the cleanup
    // code whether to call RemoveLocal.
    CService service;
    // Cookie and client nonce are kept between two handlers: protocolinfo_cb fills them, and
    // authchallenge_cb needs the same bytes to check Tor's hash and compute ours.
    std::vector<unsigned char> cookie;
    std::vector<unsigned char> clientNonce;

    void add_onion_cb(TorControlConnection& conn, const TorControlReply& reply);
    void auth_cb(TorControlConnection& conn, const TorControlReply& reply);
    void authchallenge_cb(TorControlConnection& conn, const TorControlReply& reply);
    void protocolinfo_cb(TorControlConnection& conn, const TorControlReply& reply);
    void connected_cb(TorControlConnection& conn);
    void disconnected_cb(TorControlConnection& conn);
    static void reconnect_cb(evutil_socket_t fd, short what, void* arg);

    TorControlConnection::ReplyHandlerCB Handler(void (TorController::*method)(TorControlConnection&,
                                                                               const TorControlReply&))
    {
        // Captures a bare this. The handlers live in the queue of conn, a member of this object,
        // so they cannot outlive the controller.
        return [this, method](TorControlConnection& c, const TorControlReply& r) { (this->*method)(c, r); };
    }
};

TorController::TorController(struct event_base* baseIn, const std::string& targetIn)
    : base(baseIn), target(targetIn), conn(baseIn), reconnect_ev(nullptr), reconnect_delay(TOR_RECONNECT_DELAY_INITIAL)
{
    // No descriptor and no EV_PERSIST: it fires only when disconnected_cb arms it with a timeout,
    // once for each arming.
    reconnect_ev = event_new(base, -1, 0, reconnect_cb, this);
    if (!reconnect_ev) LogPrintf("tor: Failed to create event for reconnection: out of memory?\n");
    // Start the first connection attempt.
    if (!conn.Connect(
            target, [this](TorControlConnection& c) { connected_cb(c); },
            [this](TorControlConnection& c) { disconnected_cb(c); })) {
        LogPrintf("tor: Initiating connection to Tor control port %s failed\n", target);
    }
    // Read the service key cached by an earlier run, if any: the onion address stays the same.
    bool fFound = false;
    // Reading the key after starting the connection is early enough: the handlers that use it run
    // from the event loop, which TorControlThread enters once this constructor has returned.
    private_key = ReadOnionServiceKey(GetPrivateKeyFile(), fFound);
    if (fFound) LogPrint("tor", "tor: Reading cached private key from %s\n", GetPrivateKeyFile().string());
}

TorController::~TorController()
{
    // Freeing the event also cancels a pending timer, which would otherwise call back into a
    // destroyed controller.
    if (reconnect_ev) {
        event_free(reconnect_ev);
        reconnect_ev = nullptr;
    }
    if (service.IsValid()) RemoveLocal(service);
}

void TorController::add_onion_cb(TorControlConnection& _conn, const TorControlReply& reply)
{
    if (reply.code == 250) {
        LogPrint("tor", "tor: ADD_ONION successful\n");
        for (const std::string& s : reply.lines) {
            std::map<std::string, std::string> m = ParseTorReplyMapping(s);
            std::map<std::string, std::string>::iterator i;
            if ((i = m.find("ServiceID")) != m.end()) service_id = i->second;
            // Tor sends the key only when it generated one. For a service made from a cached key
            // the line is absent and private_key keeps its value.
            if ((i = m.find("PrivateKey")) != m.end()) {
                // The key goes back into the next ADD_ONION command line: nothing else may be cached.
                if (IsValidOnionServiceKey(i->second)) {
                    private_key = i->second;
                } else {
                    LogPrintf("tor: Ignoring malformed service private key from Tor\n");
                }
            }
        }
        service = LookupNumeric(std::string(service_id + ".onion").c_str(), GetListenPort());
        LogPrintf("tor: Got service ID %s, advertising service %s\n", service_id, service.ToString());
        std::string strError;
        // Runs after each successful ADD_ONION, so a key that came from the file is written back
        // to it as well.
        if (!private_key.empty() && WriteOnionServiceKey(GetPrivateKeyFile(), private_key, strError)) {
            LogPrint("tor", "tor: Cached service private key to %s\n", GetPrivateKeyFile().string());
        } else {
            LogPrintf("tor: Error writing service private key to %s\n", GetPrivateKeyFile().string());
        }
        AddLocal(service, LOCAL_SCORE_MANUAL);
        // The connection stays open: closing it would end the ephemeral service.
    } else if (reply.code == 510) { // 510 Unrecognized command
        LogPrintf("tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n");
    } else {
        LogPrintf("tor: Add onion failed; error code %d\n", reply.code);
    }
}

void TorController::auth_cb(TorControlConnection& _conn, const TorControlReply& reply)
{
    if (reply.code != 250) {
        LogPrintf("tor: Authentication failed\n");
        return;
    }
    LogPrint("tor", "tor: Authentication successful\n");

    // Without an onion proxy of its own the node reaches onion peers through this Tor's SOCKS port.
    if (GetArg("-onion").empty()) {
        // 9050 is Tor's usual SOCKS port. Clearing the limit afterwards lets the node use onion
        // addresses now that a proxy for them is set.
        CService resolved(LookupNumeric("127.0.0.1", 9050));
        proxyType addrOnion = proxyType(resolved, true);
        SetProxy(NET_ONION, addrOnion);
        SetLimited(NET_ONION, false);
    }

    const std::string strKey = private_key.empty() ? ONION_NEW_KEY_REQUEST : private_key;
    _conn.Command(strprintf("ADD_ONION %s Port=%i,127.0.0.1:%i", strKey, GetListenPort(), GetListenPort()),
                  Handler(&TorController::add_onion_cb));
}

// Second step of SAFECOOKIE. Tor must first prove with its hash that it knows the cookie; only
// then is our own hash sent. Each failed check returns without sending another command.
void TorController::authchallenge_cb(TorControlConnection& _conn, const TorControlReply& reply)
{
    if (reply.code != 250) {
        LogPrintf("tor: SAFECOOKIE authentication challenge failed\n");
        return;
    }
    LogPrint("tor", "tor: SAFECOOKIE authentication challenge successful\n");
    std::pair<std::string, std::string> l = SplitTorReplyLine(reply.lines.empty() ? "" : reply.lines[0]);
    if (l.first != "AUTHCHALLENGE") {
        LogPrintf("tor: Invalid reply to AUTHCHALLENGE\n");
        return;
    }
    std::map<std::string, std::string> m = ParseTorReplyMapping(l.second);
    // A missing field reads as an empty string and so as no bytes, which the nonce size test or
    // the hash comparison below then refuses.
    std::vector<unsigned char> serverHash = ParseHex(m["SERVERHASH"]);
    std::vector<unsigned char> serverNonce = ParseHex(m["SERVERNONCE"]);
    LogPrint("tor", "tor: AUTHCHALLENGE ServerHash %s ServerNonce %s\n", HexStr(serverHash), HexStr(serverNonce));
    if (serverNonce.size() != TOR_NONCE_SIZE) {
        LogPrintf("tor: ServerNonce is not 32 bytes, as the Tor control protocol requires\n");
        return;
    }
    std::vector<unsigned char> computedServerHash =
        ComputeResponse(TOR_SAFE_SERVERKEY, cookie, clientNonce, serverNonce);
    if (computedServerHash != serverHash) {
        LogPrintf("tor: ServerHash %s does not match expected ServerHash %s\n", HexStr(serverHash),
                  HexStr(computedServerHash));
        return;
    }
    // The same input under the other key gives a different hash, so the value Tor sent cannot
    // serve as our answer.
    std::vector<unsigned char> computedClientHash =
        ComputeResponse(TOR_SAFE_CLIENTKEY, cookie, clientNonce, serverNonce);
    _conn.Command("AUTHENTICATE " + HexStr(computedClientHash), Handler(&TorController::auth_cb));
}

// Collects the offered authentication methods and the cookie path from all reply lines before
// choosing one, since the order of the lines does not matter.
void TorController::protocolinfo_cb(TorControlConnection& _conn, const TorControlReply& reply)
{
    if (reply.code != 250) {
        LogPrintf("tor: Requesting protocol info failed\n");
        return;
    }
    std::set<std::string> methods;
    std::string cookiefile;
    // 250-AUTH METHODS=COOKIE,SAFECOOKIE COOKIEFILE="/home/x/.tor/control_auth_cookie"
    // 250-AUTH METHODS=NULL
    // 250-AUTH METHODS=HASHEDPASSWORD
    for (const std::string& s : reply.lines) {
        std::pair<std::string, std::string> l = SplitTorReplyLine(s);
        if (l.first == "AUTH") {
            std::map<std::string, std::string> m = ParseTorReplyMapping(l.second);
            std::map<std::string, std::string>::iterator i;
            if ((i = m.find("METHODS")) != m.end()) {
                std::string::size_type begin = 0;
                const std::string& v = i->second;
                // Splits the list at commas: for "COOKIE,SAFECOOKIE" the first pass finds the
                // comma at 6 and stores "COOKIE", the second starts at 7, finds none and stores
                // the rest.
                while (true) {
                    const std::string::size_type end = v.find(',', begin);
                    methods.insert(v.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
                    if (end == std::string::npos) break;
                    begin = end + 1;
                }
            }
            if ((i = m.find("COOKIEFILE")) != m.end()) cookiefile = i->second;
        } else if (l.first == "VERSION") {
            std::map<std::string, std::string> m = ParseTorReplyMapping(l.second);
            std::map<std::string, std::string>::iterator i;
            if ((i = m.find("Tor")) != m.end()) LogPrint("tor", "tor: Connected to Tor version %s\n", i->second);
        }
    }
    for (const std::string& s : methods)
        LogPrint("tor", "tor: Supported authentication method: %s\n", s);
    // Preferred order: HASHEDPASSWORD with a password given, NULL, SAFECOOKIE. The plain COOKIE method is never
    // used: SAFECOOKIE proves that the other end can read the cookie too, so a fake control port learns nothing.
    const std::string torpassword = GetArg("-torpassword");
    // A configured password is binding: if Tor does not offer HASHEDPASSWORD, the handshake stops
    // here instead of falling back to another method.
    if (!torpassword.empty()) {
        if (methods.count("HASHEDPASSWORD")) {
            LogPrint("tor", "tor: Using HASHEDPASSWORD authentication\n");
            // A line end in the password would end the command and start another one.
            if (!IsSafeTorControlString(torpassword)) {
                LogPrintf("tor: -torpassword holds a line break or NUL character, refusing to send it\n");
                return;
            }
            _conn.Command("AUTHENTICATE " + QuoteTorControlString(torpassword), Handler(&TorController::auth_cb));
        } else {
            LogPrintf("tor: Password provided with -torpassword, but HASHEDPASSWORD authentication is not "
                      "available\n");
        }
    } else if (methods.count("NULL")) {
        LogPrint("tor", "tor: Using NULL authentication\n");
        _conn.Command("AUTHENTICATE", Handler(&TorController::auth_cb));
    } else if (methods.count("SAFECOOKIE")) {
        // Cookie: hexdump -e '32/1 "%02x""\n"'  ~/.tor/control_auth_cookie
        LogPrint("tor", "tor: Using SAFECOOKIE authentication, reading cookie authentication from %s\n", cookiefile);
        std::pair<bool, std::string> status_cookie = ReadBinaryFile(cookiefile, TOR_COOKIE_SIZE);
        // The exact size matters because ReadBinaryFile returns more bytes for a longer file and
        // fewer for a short one; neither can be the cookie.
        if (status_cookie.first && status_cookie.second.size() == TOR_COOKIE_SIZE) {
            cookie = std::vector<unsigned char>(status_cookie.second.begin(), status_cookie.second.end());
            clientNonce = std::vector<unsigned char>(TOR_NONCE_SIZE, 0);
            // A new nonce for every attempt, so a server hash recorded from an earlier connection
            // does not match this one.
            GetRandBytes(clientNonce.data(), TOR_NONCE_SIZE);
            _conn.Command("AUTHCHALLENGE SAFECOOKIE " + HexStr(clientNonce), Handler(&TorController::authchallenge_cb));
        } else {
            if (status_cookie.first) {
                LogPrintf(
                    "tor: Authentication cookie %s is not exactly %i bytes, as the Tor control protocol requires\n",
                    cookiefile, TOR_COOKIE_SIZE);
            } else {
                LogPrintf("tor: Authentication cookie %s could not be opened (check permissions)\n", cookiefile);
            }
        }
    } else if (methods.count("HASHEDPASSWORD")) {
        LogPrintf("tor: The only supported authentication mechanism left is password, but no password provided "
                  "with -torpassword\n");
    } else {
        LogPrintf("tor: No supported authentication method\n");
    }
}

void TorController::connected_cb(TorControlConnection& _conn)
{
    // The backoff restarts as soon as the socket connects, before authentication has been tried.
    reconnect_delay = TOR_RECONNECT_DELAY_INITIAL;
    // First send a PROTOCOLINFO command to figure out what authentication is expected
    if (!_conn.Command("PROTOCOLINFO 1", Handler(&TorController::protocolinfo_cb)))
        LogPrintf("tor: Error sending initial protocolinfo command\n");
}

void TorController::disconnected_cb(TorControlConnection& _conn)
{
    // Stop advertising service when disconnected
    if (service.IsValid()) RemoveLocal(service);
    // Marks the address as withdrawn, so neither a second disconnect nor the destructor removes it
    // again.
    service = CService();

    LogPrint("tor", "tor: Not connected to Tor control port %s, trying to reconnect\n", target);

    // Single-shot timer for reconnect. Use exponential backoff, up to a limit.
    struct timeval time = MillisToTimeval(int64_t(reconnect_delay * 1000.0));
    // Without the event, because its creation failed, no further attempt is scheduled. The delay
    // grows only after it has been used, so the first wait after a successful connection is the
    // initial one.
    if (reconnect_ev) event_add(reconnect_ev, &time);
    reconnect_delay = NextReconnectDelay(reconnect_delay);
}

void TorController::Reconnect()
{
    /* Try to reconnect and reestablish if we get booted - for example, Tor
     * may be restarting.
     */
    if (!conn.Connect(
            target, [this](TorControlConnection& c) { connected_cb(c); },
            [this](TorControlConnection& c) { disconnected_cb(c); })) {
        LogPrintf("tor: Re-initiating connection to Tor control port %s failed\n", target);
    }
}

void TorController::reconnect_cb(evutil_socket_t fd, short what, void* arg)
{
    static_cast<TorController*>(arg)->Reconnect();
}

/****** Thread ********/

struct event_base* gBase = nullptr;
// Made with the base: activating it from another thread ends the loop, also before the loop has begun (a plain
// loop break is forgotten when the loop starts).
struct event* gStopEvent = nullptr;
boost::thread torControlThread;

// Runs on the loop's own thread once gStopEvent is activated, so the break always meets a running
// loop.
void StopLoopCB(evutil_socket_t, short, void* arg) { event_base_loopbreak(static_cast<struct event_base*>(arg)); }

void TorControlThread()
{
    // Local to the thread function, so the controller withdraws its address and frees its events
    // and socket before the thread ends, and thus before StopTorControl frees the base they belong
    // to.
    TorController ctrl(gBase, GetArg("-torcontrol"));
    event_base_dispatch(gBase);
}

} // namespace

void StartTorControl(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    // Starting again is allowed only after StopTorControl has reset gBase.
    assert(!gBase);
    // Must come before event_base_new: a base made earlier has no locks, and InterruptTorControl
    // activates an event on it from another thread.
    evthread_use_pthreads();
    gBase = event_base_new();
    if (!gBase) {
        LogPrintf("tor: Unable to create event_base\n");
        return;
    }
    gStopEvent = event_new(gBase, -1, 0, StopLoopCB, gBase);

    const std::string target = GetArg("-torcontrol");
    // A warning only; startup goes on with the configured target.
    if (!IsLoopbackTorControl(target)) {
        InitWarning(strprintf("The Tor control address %s is not on this machine: the control-port credentials "
                              "and the onion service key cross the network in clear.",
                              target));
    }

    torControlThread = boost::thread([] { TraceThread("torcontrol", TorControlThread); });
}

// Only asks the loop to end and returns at once; StopTorControl does the waiting. Does nothing if
// Tor control was never started.
void InterruptTorControl()
{
    if (gBase) {
        LogPrintf("tor: Thread interrupt\n");
        if (gStopEvent) {
            event_active(gStopEvent, 0, 0);
        } else {
            event_base_loopbreak(gBase);
        }
    }
}

// Call InterruptTorControl first, or the join waits for a loop that nobody has told to end.
void StopTorControl()
{
    if (gBase) {
        torControlThread.join();
        // Freed after the join, when the loop can no longer touch it, and before the base it is
        // attached to.
        if (gStopEvent) event_free(gStopEvent);
        gStopEvent = nullptr;
        event_base_free(gBase);
        // Makes further calls to stop or interrupt do nothing and lets StartTorControl run again.
        gBase = nullptr;
    }
}
