// Scaffolding of the peer and network-thread tests: regtest parameters with the "net" log category on and
// the log on standard output, framed messages built by hand, and socket pairs whose one end a CNode owns.
#ifndef CORVANE_TEST_NETNODE_TEST_UTIL_H
#define CORVANE_TEST_NETNODE_TEST_UTIL_H

#include "consensus/chainparams.h"
#include "log_capture.h"
#include "net/node.h"
#include "primitives/hash.h"
#include "primitives/streams.h"
#include "util/util.h"
#include "util/version.h"

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class NetNodeFixture : public ConsoleLogFixture
{
protected:
    void SetUp() override
    {
        ConsoleLogFixture::SetUp();
        SelectParams("regtest");
        ForceSetArg("-debug", "net");
        fDebug = true;
    }
    void TearDown() override
    {
        fDebug = false;
        ConsoleLogFixture::TearDown();
    }
};

// What f logs, run in a thread of its own: each thread reads the enabled log categories once, so a fresh thread
// sees the categories the test set, whatever ran in this thread before.
template <typename F> std::string LoggedInFreshThread(F f)
{
    testing::internal::CaptureStdout();
    boost::thread(f).join();
    return testing::internal::GetCapturedStdout();
}

// One whole message as a peer sends it: header (magic, command, size, checksum) and payload.
inline std::vector<char> Frame(const std::string& strCommand, const std::vector<unsigned char>& vchPayload,
                               uint32_t nSizeField = UINT32_MAX)
{
    CDataStream ss(SERIALIZE_NETWORK, INITIAL_STREAM_VERSION);
    ss << CMessageHeader(Params().MessageStart(), strCommand.c_str(),
                         nSizeField == UINT32_MAX ? vchPayload.size() : nSizeField);
    const uint256 hash = Hash(vchPayload.begin(), vchPayload.end());
    std::memcpy(&ss[CMessageHeader::CHECKSUM_OFFSET], hash.begin(), 4);
    std::vector<char> vch(ss.begin(), ss.end());
    vch.insert(vch.end(), vchPayload.begin(), vchPayload.end());
    return vch;
}

// A connected pair of stream sockets; the first end goes to a node, which closes it, the second stays here.
class CSocketPair
{
public:
    CSocketPair()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        hNodeEnd = fds[0];
        fdPeer = fds[1];
    }
    ~CSocketPair() { close(fdPeer); }
    CSocketPair(const CSocketPair&) = delete;
    CSocketPair& operator=(const CSocketPair&) = delete;

    // Every byte that arrives within the wait.
    std::vector<unsigned char> ReadAvailable(int nWaitMillis = 200)
    {
        std::vector<unsigned char> vch;
        struct pollfd pfd = {fdPeer, POLLIN, 0};
        while (poll(&pfd, 1, vch.empty() ? nWaitMillis : 0) > 0) {
            unsigned char buf[65536];
            const ssize_t n = recv(fdPeer, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0) break;
            vch.insert(vch.end(), buf, buf + n);
        }
        return vch;
    }

    SOCKET hNodeEnd;
    int fdPeer;
};

#endif // CORVANE_TEST_NETNODE_TEST_UTIL_H
