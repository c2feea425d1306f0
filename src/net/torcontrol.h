// The node's onion service. A client of the local Tor daemon's control port authenticates, asks Tor for an
// ephemeral onion service whose virtual port forwards to our listening port on 127.0.0.1, and advertises the
// onion address as one of our local addresses; the service key Tor hands out is cached in onion_private_key so
// that the address survives restarts. Everything runs in the "torcontrol" thread around a libevent loop,
// outside the node's thread group, one callback at a time; start-up and shutdown call the three entry points
// from one thread. The control protocol's text forms and the key-file rules are declared here for the tests.
#ifndef CORVANE_NET_TORCONTROL_H
#define CORVANE_NET_TORCONTROL_H

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CScheduler;
namespace boost {
class thread_group;
} // namespace boost
struct bufferevent;
struct event_base;

// Default of -listenonion.
static const bool DEFAULT_LISTEN_ONION = true;
// Default of -torcontrol.
static const char DEFAULT_TOR_CONTROL[] = "127.0.0.1:9051";
// SAFECOOKIE: the size of the cookie file and of each side's nonce.
static const size_t TOR_COOKIE_SIZE = 32;
static const size_t TOR_NONCE_SIZE = 32;
// The most an unfinished reply line may hold before the connection is dropped.
static const size_t MAX_LINE_LENGTH = 100000;
// Reconnection waits 1 s after the first failure and 1.5 times longer after each further one, up to ten
// minutes: a Tor that is down for days is still retried, but without a busy loop or an overflowing delay.
static const double TOR_RECONNECT_DELAY_INITIAL = 1.0;
static const double TOR_RECONNECT_DELAY_FACTOR = 1.5;
static const double TOR_RECONNECT_DELAY_MAX = 600.0;
// A service key in Tor's form, "<type>:<base64 blob>": the blob is at most 4 KiB of text, the type a short
// name, so the key file never holds more than MAX_ONION_KEY_FILE_SIZE bytes.
static const size_t MAX_ONION_KEY_BLOB = 4096;
static const size_t MAX_ONION_KEY_TYPE = 64;
static const size_t MAX_ONION_KEY_FILE_SIZE = MAX_ONION_KEY_TYPE + 1 + MAX_ONION_KEY_BLOB;
// The name of the key file in the network's data directory.
static const char ONION_KEY_FILENAME[] = "onion_private_key";

// Makes the event base and starts the "torcontrol" thread on it, which connects to -torcontrol. The thread
// group and scheduler are not used: the thread is the module's own. A second start is a programming error.
void StartTorControl(boost::thread_group& threadGroup, CScheduler& scheduler);
// Makes the event loop end, from any thread; also when the loop has not begun yet.
void InterruptTorControl();
// Joins the thread and frees the event base; after InterruptTorControl.
void StopTorControl();

// One reply of the control port: the status code of its last line and the text of each line after the code
// and separator.
struct TorControlReply {
    int code = 0;
    std::vector<std::string> lines;

    void Clear()
    {
        code = 0;
        lines.clear();
    }
};

// One connection to a control port, on an event base that it does not own. Commands are matched to replies
// purely by order, so every reply handler waits in one queue; a new connection starts with an empty queue,
// and a lost one drops the handlers that can no longer get their reply. Replies with a status of 600 and
// above are asynchronous events, which the node does not ask for: they are read and dropped. Used only in
// the thread of its event loop.
class TorControlConnection
{
public:
    typedef std::function<void(TorControlConnection&)> ConnectionCB;
    typedef std::function<void(TorControlConnection&, const TorControlReply&)> ReplyHandlerCB;

    explicit TorControlConnection(struct event_base* base);
    ~TorControlConnection();
    TorControlConnection(const TorControlConnection&) = delete;
    TorControlConnection& operator=(const TorControlConnection&) = delete;

    // Starts a connection to a numeric "ip:port" ("[ip6]:port"), closing any open one first. True when the
    // attempt is under way: connected or disconnected is then called once it succeeds or fails.
    // disconnected is also called when an open connection ends, by Tor or by an over-long line.
    bool Connect(const std::string& target, const ConnectionCB& connected, const ConnectionCB& disconnected);
    // Closes the connection without calling any handler.
    void Disconnect();
    // Queues the command with its line end and the handler of its reply. False when not connected, or when
    // the command holds a CR, LF or NUL, which would end it early and start another command.
    bool Command(const std::string& cmd, const ReplyHandlerCB& reply_handler);

private:
    struct event_base* event_loop;            // not owned
    struct bufferevent* buffered_conn;        // owned; null when not connected
    TorControlReply current_reply;            // the reply being assembled
    std::deque<ReplyHandlerCB> handler_queue; // one per command not yet answered
    ConnectionCB on_connected;
    ConnectionCB on_disconnected;

    void ClearReplies();
    void ReadLines();
    static void readcb(struct bufferevent* bev, void* ctx);
    static void eventcb(struct bufferevent* bev, short what, void* ctx);
};

// The type of a reply line and the rest: "AUTH METHODS=NULL" gives ("AUTH", "METHODS=NULL").
std::pair<std::string, std::string> SplitTorReplyLine(const std::string& s);
// The key=value pairs of a reply line. A quoted value keeps its escapes as written; a value ends at a space
// unless quoted. A malformed line (no "=", or an unterminated quote) gives an empty map.
std::map<std::string, std::string> ParseTorReplyMapping(const std::string& s);
// The contents of a file read in 128-byte chunks, stopping once more than maxsize bytes were read (so at most
// maxsize + 127 come back); false when the file cannot be opened.
std::pair<bool, std::string> ReadBinaryFile(const boost::filesystem::path& filename, size_t maxsize);
// SAFECOOKIE: HMAC-SHA256 keyed with the key text over the cookie, the client nonce and the server nonce.
std::vector<unsigned char> ComputeResponse(const std::string& key, const std::vector<unsigned char>& cookie,
                                           const std::vector<unsigned char>& clientNonce,
                                           const std::vector<unsigned char>& serverNonce);

// Whether the text can travel inside one command line: it has no CR, LF or NUL.
bool IsSafeTorControlString(const std::string& str);
// The text as a quoted string of the control protocol: within double quotes, with a backslash before every
// backslash and double quote.
std::string QuoteTorControlString(const std::string& str);

// Whether the text is a service key in Tor's form: a type of letters, digits and dashes (at most
// MAX_ONION_KEY_TYPE), a colon, and a padded base64 blob of at most MAX_ONION_KEY_BLOB characters. Nothing
// else is cached or sent back to Tor, for the key goes into the ADD_ONION command line.
bool IsValidOnionServiceKey(const std::string& strKey);
// The key cached in the key file, or empty when there is none (fFound false when the file could not be opened)
// or the file holds anything but one valid key. An over-large file is not read whole.
std::string ReadOnionServiceKey(const boost::filesystem::path& path, bool& fFound);
// Replaces the key file with the key, readable by the owner only whatever the file mask: written to a
// temporary file, forced to disk and renamed over the old one. False (with the reason in strError) when that
// fails; the old file is then left as it was.
bool WriteOnionServiceKey(const boost::filesystem::path& path, const std::string& strKey, std::string& strError);

// The delay before the next reconnection when the last one waited delay seconds.
double NextReconnectDelay(double delay);

// Whether a -torcontrol target is a loopback address (an unparsable one counts as such: it fails on its own).
// Anything else gets a start-up warning, for the credentials and the service key then cross a network in clear.
bool IsLoopbackTorControl(const std::string& target);

#endif // CORVANE_NET_TORCONTROL_H
