// The Tor control client's pieces: reply parsing, quoting, the key file, the reconnection back-off, and one
// connection against a scripted control port on 127.0.0.1.
#include "net/torcontrol.h"

#include "test/file_test_util.h"

#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <event2/event.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

typedef std::map<std::string, std::string> Mapping;

} // namespace

TEST(TorControlTest, SplitReplyLine)
{
    const struct {
        std::string strLine, strType, strArgs;
    } cases[] = {
        {"PROTOCOLINFO PIVERSION", "PROTOCOLINFO", "PIVERSION"},
        {"AUTH METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"/a b\"", "AUTH", "METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"/a b\""},
        {"AUTH", "AUTH", ""},
        {"AUTH ", "AUTH", ""},
        {" METHODS=NULL", "", "METHODS=NULL"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitTorReplyLine(c.strLine), std::make_pair(c.strType, c.strArgs)) << c.strLine;
    }
}

TEST(TorControlTest, ParseReplyMapping)
{
    const struct {
        std::string strLine;
        Mapping mapExpected;
    } cases[] = {
        {"METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"/home/x/control auth cookie\" EMPTY=",
         {{"METHODS", "COOKIE,SAFECOOKIE"}, {"COOKIEFILE", "/home/x/control auth cookie"}, {"EMPTY", ""}}},
        {"Tor=\"0.4.8.9\"", {{"Tor", "0.4.8.9"}}},
        // Escapes stay as written, and an escaped quote does not end the value.
        {"K=\"a\\\"b c\\\\\" L=1", {{"K", "a\\\"b c\\\\"}, {"L", "1"}}},
        // An unquoted value runs to the next space and may hold "=".
        {"ServiceID=abc PrivateKey=RSA1024:ab+/==", {{"ServiceID", "abc"}, {"PrivateKey", "RSA1024:ab+/=="}}},
        // A later key replaces an earlier one.
        {"K=1 K=2", {{"K", "2"}}},
        // Malformed: no "=", an unterminated quote, an escape at the very end.
        {"METHODS", {}},
        {"A=1 B", {}},
        {"K=\"abc", {}},
        {"K=\"abc\\\"", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTorReplyMapping(c.strLine), c.mapExpected) << c.strLine;
    }
}

// A backslash or quote in the password must reach Tor as itself, and a line end must never reach it at all: it would
// end the AUTHENTICATE command and start one of the sender's choosing.
TEST(TorControlTest, PasswordQuotingAndRefusal)
{
    const struct {
        std::string strPassword, strQuoted;
    } cases[] = {
        {"secret", "\"secret\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\", "\"a\\\\\""},
        {"a\\\" SIGNAL HALT", "\"a\\\\\\\" SIGNAL HALT\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteTorControlString(c.strPassword), c.strQuoted) << c.strPassword;
        EXPECT_TRUE(IsSafeTorControlString(c.strPassword)) << c.strPassword;
    }
    for (const std::string& strBad :
         {std::string("a\r\nSIGNAL HALT"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(IsSafeTorControlString(strBad)) << HexStr(strBad);
    }
}

// Independent values from python3's hmac module for the cookie 00..1f, the client nonce aa * 32 and the server nonce
// 20..3f.
TEST(TorControlTest, SafeCookieResponses)
{
    std::vector<unsigned char> vCookie, vClientNonce(32, 0xaa), vServerNonce;
    for (int i = 0; i < 32; ++i) {
        vCookie.push_back(i);
        vServerNonce.push_back(32 + i);
    }
    EXPECT_EQ(HexStr(ComputeResponse("Tor safe cookie authentication server-to-controller hash", vCookie, vClientNonce,
                                     vServerNonce)),
              "26c3a0be4f3b8df4fd81d6c4a3f6392a3151e6d2c513c10523b399d2f1c40525");
    EXPECT_EQ(HexStr(ComputeResponse("Tor safe cookie authentication controller-to-server hash", vCookie, vClientNonce,
                                     vServerNonce)),
              "fba81e6d29915bd210f3549b8c7a948e075a5f4564bbc6a1465de3379f38d0d6");
}

TEST(TorControlTest, ReadBinaryFileStopsPastTheLimit)
{
    const CTestScratchDir scratch("corvane-tor");
    const boost::filesystem::path& dir = scratch.path;
    WriteFileText(dir / "cookie32", std::string(32, 'c'));
    WriteFileText(dir / "big", std::string(100000, 'b'));
    EXPECT_EQ(ReadBinaryFile(dir / "cookie32", 32), std::make_pair(true, std::string(32, 'c')));
    const std::pair<bool, std::string> big = ReadBinaryFile(dir / "big", 32);
    EXPECT_TRUE(big.first);
    EXPECT_EQ(big.second.size(), 128u); // the first chunk already passes the limit
    EXPECT_EQ(ReadBinaryFile(dir / "missing", 32), std::make_pair(false, std::string()));
}

// Only "type:base64" with a blob of at most 4 KiB is a service key: anything else would be sent back to Tor inside
// the ADD_ONION command line.
TEST(TorControlTest, OnionServiceKeyForm)
{
    const std::string strBlob4K(MAX_ONION_KEY_BLOB, 'A');
    const struct {
        std::string strKey;
        bool fValid;
    } cases[] = {
        {"RSA1024:MIICXAIBAAKBgQC+/w==", true},
        {"ED25519-V3:aGVsbG8gd29ybGQh", true},
        {"RSA1024:" + strBlob4K, true},
        {"RSA1024:" + strBlob4K + "AAAA", false},
        {std::string(MAX_ONION_KEY_TYPE, 'T') + ":AAAA", true},
        {std::string(MAX_ONION_KEY_TYPE + 1, 'T') + ":AAAA", false},
        {"", false},
        {"RSA1024", false},
        {"RSA1024:", false},
        {":AAAA", false},
        {"RSA 1024:AAAA", false},
        {"RSA1024:AAA", false},
        {"RSA1024:AA=A", false},
        {"RSA1024:A===", false},
        {"RSA1024:AAAA\n", false},
        {"RSA1024:AAAA\r\nDEL_ONION x", false},
        {"RSA1024:AAAA Port=1,10.0.0.1:1", false},
        {std::string("RSA1024:AA\0A", 11), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidOnionServiceKey(c.strKey), c.fValid) << c.strKey.substr(0, 80);
    }
}

TEST(TorControlTest, ReadOnionServiceKeyRefusesAnythingElse)
{
    const CTestScratchDir scratch("corvane-tor");
    const boost::filesystem::path& dir = scratch.path;
    const struct {
        std::string strContents;
        std::string strKey;
    } cases[] = {
        {"RSA1024:MIICXAIBAAKBgQC+/w==", "RSA1024:MIICXAIBAAKBgQC+/w=="},
        {"", ""},
        {"RSA1024:MIICXAIBAAKBgQC+/w==\n", ""},
        {"RSA1024:AAAA\r\nSIGNAL HALT", ""},
        {"RSA1024:" + std::string(1 << 20, 'A'), ""},
    };
    for (const auto& c : cases) {
        WriteFileText(dir / ONION_KEY_FILENAME, c.strContents);
        bool fFound = false;
        EXPECT_EQ(ReadOnionServiceKey(dir / ONION_KEY_FILENAME, fFound), c.strKey) << c.strContents.substr(0, 40);
        EXPECT_TRUE(fFound);
    }
    bool fFound = true;
    EXPECT_EQ(ReadOnionServiceKey(dir / "missing", fFound), "");
    EXPECT_FALSE(fFound);
}

// The key is a secret: its file is the owner's alone even under a permissive file mask, also where a temporary file
// of an earlier, interrupted write was left with a wider mode; and it replaces the old key whole.
TEST(TorControlTest, WriteOnionServiceKeyOwnerOnly)
{
    const CTestScratchDir scratch("corvane-tor");
    const boost::filesystem::path& dir = scratch.path;
    const boost::filesystem::path path = dir / ONION_KEY_FILENAME;
    const mode_t old_mask = umask(0);
    WriteFileText(path, "RSA1024:" + std::string(800, 'B'));
    chmod(path.string().c_str(), 0644);
    WriteFileText(path.string() + ".new", "leftover");
    chmod((path.string() + ".new").c_str(), 0666);

    std::string strError;
    EXPECT_TRUE(WriteOnionServiceKey(path, "RSA1024:AAAA", strError)) << strError;
    umask(old_mask);
    EXPECT_EQ(ReadFileText(path), "RSA1024:AAAA");
    struct stat st;
    ASSERT_EQ(stat(path.string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(boost::filesystem::exists(path.string() + ".new"));

    EXPECT_FALSE(WriteOnionServiceKey(dir / "no" / "such" / "dir", "RSA1024:AAAA", strError));
    EXPECT_NE(strError.find("no/such"), std::string::npos) << strError;
}

// 1, 1.5, 2.25 ... seconds, then ten minutes for as long as Tor stays away: never a delay that overflows the
// millisecond timer.
TEST(TorControlTest, ReconnectDelayGrowsAndIsCapped)
{
    double delay = TOR_RECONNECT_DELAY_INITIAL;
    std::vector<double> vFirst;
    for (int i = 0; i < 4; ++i) {
        vFirst.push_back(delay);
        delay = NextReconnectDelay(delay);
    }
    EXPECT_EQ(vFirst, (std::vector<double>{1.0, 1.5, 2.25, 3.375}));
    for (int i = 0; i < 5000; ++i) {
        delay = NextReconnectDelay(delay);
        ASSERT_LE(delay, 600.0);
    }
    EXPECT_EQ(delay, 600.0);
    EXPECT_EQ(static_cast<int64_t>(delay * 1000.0), 600000);
    EXPECT_EQ(NextReconnectDelay(599.0), 600.0);
}

TEST(TorControlTest, LoopbackControlTargets)
{
    const struct {
        std::string strTarget;
        bool fLoopback;
    } cases[] = {
        {"127.0.0.1:9051", true},    {"127.8.9.10:9051", true},     {"[::1]:9051", true},    {"10.0.0.5:9051", false},
        {"192.168.1.2:9051", false}, {"[2001:db8::1]:9051", false}, {"0.0.0.0:9051", false}, {"not an address", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLoopbackTorControl(c.strTarget), c.fLoopback) << c.strTarget;
    }
}

namespace {

// A control port on 127.0.0.1 whose side of each connection is a script run in a thread of its own, with blocking
// reads and writes.
class CScriptedControlPort
{
public:
    typedef std::function<void(CScriptedControlPort&, int)> Script;

    explicit CScriptedControlPort(std::vector<Script> vScripts) : m_vScripts(std::move(vScripts))
    {
        m_fdListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (bind(m_fdListen, (sockaddr*)&addr, sizeof(addr)) != 0 || listen(m_fdListen, 4) != 0 ||
            getsockname(m_fdListen, (sockaddr*)&addr, &len) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        m_nPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            for (Script& script : m_vScripts) {
                pollfd pfd{m_fdListen, POLLIN, 0};
                if (poll(&pfd, 1, 10000) != 1) return;
                const int fd = accept(m_fdListen, nullptr, nullptr);
                if (fd < 0) return;
                script(*this, fd);
                close(fd);
            }
        });
    }
    ~CScriptedControlPort()
    {
        Join();
        close(m_fdListen);
    }
    // Waits until every script has run (or given up).
    void Join()
    {
        if (m_thread.joinable()) m_thread.join();
    }

    std::string Target() const { return "127.0.0.1:" + std::to_string(m_nPort); }

    // The next line the client sent, without its CR LF; empty at the end of the stream or after 10 s.
    std::string ReadLine(int fd)
    {
        std::string strLine;
        char ch;
        pollfd pfd{fd, POLLIN, 0};
        while (poll(&pfd, 1, 10000) == 1 && read(fd, &ch, 1) == 1) {
            if (ch == '\n') {
                if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
                m_vReceived.push_back(strLine);
                return strLine;
            }
            strLine += ch;
        }
        return "";
    }
    void Send(int fd, const std::string& str) { ASSERT_EQ(write(fd, str.data(), str.size()), (ssize_t)str.size()); }
    // Waits until the client closes its side.
    void WaitForClose(int fd)
    {
        char ch;
        pollfd pfd{fd, POLLIN, 0};
        while (poll(&pfd, 1, 10000) == 1 && read(fd, &ch, 1) == 1) {
        }
    }

    // Every line received, in order, across the connections; read after the object is done.
    std::vector<std::string> m_vReceived;

private:
    std::vector<Script> m_vScripts;
    int m_fdListen = -1;
    unsigned short m_nPort = 0;
    std::thread m_thread;
};

// Runs the loop until the condition holds or 10 s pass.
bool RunLoopUntil(struct event_base* base, const std::function<bool()>& fDone)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        struct timeval tv = {0, 10000};
        event_base_loopexit(base, &tv);
        event_base_dispatch(base);
    }
    return true;
}

struct EventBase {
    struct event_base* base = event_base_new();
    ~EventBase() { event_base_free(base); }
};

} // namespace

// Replies are assembled line by line and given to the handlers in the order of their commands: too short lines are
// skipped, and an asynchronous event in between goes to no handler.
TEST(TorControlTest, RepliesReachHandlersInOrder)
{
    CScriptedControlPort port({[](CScriptedControlPort& p, int fd) {
        p.ReadLine(fd);
        p.ReadLine(fd);
        p.Send(fd, "250-AUTH METHODS=NULL\r\n25\r\n250-VERSION Tor=\"0.4.8.9\"\r\n250 OK\r\n"
                   "650 STATUS_CLIENT NOTICE CIRCUIT_ESTABLISHED\r\n552 Unrecognized key\n");
        p.WaitForClose(fd);
    }});
    EventBase ev;
    TorControlConnection conn(ev.base);
    std::vector<TorControlReply> vReplies;
    bool fConnected = false;
    ASSERT_TRUE(conn.Connect(
        port.Target(), [&](TorControlConnection&) { fConnected = true; }, [](TorControlConnection&) {}));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return fConnected; }));
    const auto handler = [&](TorControlConnection&, const TorControlReply& reply) { vReplies.push_back(reply); };
    ASSERT_TRUE(conn.Command("PROTOCOLINFO 1", handler));
    ASSERT_TRUE(conn.Command("GETINFO x", handler));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return vReplies.size() == 2; }));
    EXPECT_EQ(vReplies[0].code, 250);
    EXPECT_EQ(vReplies[0].lines, (std::vector<std::string>{"AUTH METHODS=NULL", "VERSION Tor=\"0.4.8.9\"", "OK"}));
    EXPECT_EQ(vReplies[1].code, 552);
    EXPECT_EQ(vReplies[1].lines, (std::vector<std::string>{"Unrecognized key"}));
    conn.Disconnect();
}

// A command that holds a line end or NUL is refused before anything is sent: it would be two commands on the wire.
TEST(TorControlTest, CommandWithLineEndIsRefused)
{
    CScriptedControlPort port({[](CScriptedControlPort& p, int fd) {
        p.ReadLine(fd);
        p.Send(fd, "250 OK\r\n");
        p.WaitForClose(fd);
    }});
    EventBase ev;
    TorControlConnection conn(ev.base);
    bool fConnected = false;
    int nReplies = 0;
    ASSERT_TRUE(conn.Connect(
        port.Target(), [&](TorControlConnection&) { fConnected = true; }, [](TorControlConnection&) {}));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return fConnected; }));
    const auto handler = [&](TorControlConnection&, const TorControlReply&) { ++nReplies; };
    EXPECT_FALSE(conn.Command("AUTHENTICATE \"x\"\r\nSIGNAL HALT", handler));
    EXPECT_FALSE(conn.Command("AUTHENTICATE \"x\nSIGNAL HALT\"", handler));
    EXPECT_FALSE(conn.Command(std::string("AUTHENTICATE \"x\0\"", 17), handler));
    EXPECT_TRUE(conn.Command("AUTHENTICATE \"x\"", handler));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return nReplies == 1; }));
    conn.Disconnect();
    // The socket is closed once the loop has run the freed connection's finalizers.
    event_base_loop(ev.base, EVLOOP_NONBLOCK);
    port.Join();
    EXPECT_EQ(port.m_vReceived, std::vector<std::string>{"AUTHENTICATE \"x\""});
}

// A command left unanswered when the connection drops must not take the first reply of the next connection: the
// handler that waits for PROTOCOLINFO would otherwise read an AUTHENTICATE result as protocol info.
TEST(TorControlTest, ReconnectionDropsUnansweredHandlers)
{
    CScriptedControlPort port({
        [](CScriptedControlPort& p, int fd) {
            p.ReadLine(fd); // answered only by a half line, then the end of the stream
            p.Send(fd, "250-AUTH METHODS=NULL\r\n");
        },
        [](CScriptedControlPort& p, int fd) {
            p.ReadLine(fd);
            p.Send(fd, "250 second\r\n");
            p.WaitForClose(fd);
        },
    });
    EventBase ev;
    TorControlConnection conn(ev.base);
    int nConnected = 0, nDisconnected = 0;
    std::vector<std::string> vFirst, vSecond;
    const auto connected = [&](TorControlConnection&) { ++nConnected; };
    const auto disconnected = [&](TorControlConnection&) { ++nDisconnected; };
    ASSERT_TRUE(conn.Connect(port.Target(), connected, disconnected));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return nConnected == 1; }));
    ASSERT_TRUE(conn.Command("PROTOCOLINFO 1", [&](TorControlConnection&, const TorControlReply& r) {
        vFirst.insert(vFirst.end(), r.lines.begin(), r.lines.end());
    }));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return nDisconnected == 1; }));

    ASSERT_TRUE(conn.Connect(port.Target(), connected, disconnected));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return nConnected == 2; }));
    ASSERT_TRUE(conn.Command("AUTHENTICATE", [&](TorControlConnection&, const TorControlReply& r) {
        vSecond.insert(vSecond.end(), r.lines.begin(), r.lines.end());
    }));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return !vSecond.empty() || !vFirst.empty(); }));
    EXPECT_TRUE(vFirst.empty());
    EXPECT_EQ(vSecond, std::vector<std::string>{"second"});
    conn.Disconnect();
}

// An unfinished line longer than the limit closes the connection, and the owner hears of it as of any other end,
// so that it withdraws its address and tries again.
TEST(TorControlTest, OverlongLineDisconnects)
{
    CScriptedControlPort port({[](CScriptedControlPort& p, int fd) {
        p.Send(fd, std::string(MAX_LINE_LENGTH + 5000, 'x'));
        p.WaitForClose(fd);
    }});
    EventBase ev;
    TorControlConnection conn(ev.base);
    int nDisconnected = 0;
    ASSERT_TRUE(conn.Connect(
        port.Target(), [](TorControlConnection&) {}, [&](TorControlConnection&) { ++nDisconnected; }));
    ASSERT_TRUE(RunLoopUntil(ev.base, [&] { return nDisconnected == 1; }));
    EXPECT_FALSE(conn.Command("PROTOCOLINFO 1", [](TorControlConnection&, const TorControlReply&) {}));
}
