/*
 * Drives both directions of a CNode's message traffic by calling, from the test, the steps that
 * the socket and message threads take. Incoming bytes go through ReceiveMsgBytes into vRecvWire;
 * TakeCompleteMessages moves the finished messages to vRecvQueue, and PopReceived drops the
 * handled ones and lowers the backlog. Outgoing messages are framed by PushMessage into vSendQueue
 * and written by SocketSendData. A node without a socket keeps its output queued for inspection,
 * while one on a CSocketPair really writes. Each queue is used under its own lock, and
 * cs_recvQueue is taken before cs_recvWire where both are held.
 */
#include "net/node.h"

#include "crypto/common.h"
#include "net/blockdecode.h"
#include "net/net.h"
#include "net/nodesignals.h"
#include "netnode_test_util.h"
#include "test/args_test_util.h"
#include "test/net_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using NodeFramingTest = NetNodeFixture;

std::vector<unsigned char> Bytes(size_t n, unsigned char c = 0xab) { return std::vector<unsigned char>(n, c); }

CAddress PeerAddr(const std::string& str = "1.2.3.4:1000") { return CAddress(ParseService(str), NODE_NONE); }

} // namespace

TEST_F(NodeFramingTest, BytesAreCutIntoMessagesInAnyChunking)
{
    // Two whole messages, one of a command not in the table, and the first 10 bytes of a third.
    std::vector<char> vchStream = Frame("ping", Bytes(8));
    const std::vector<char> vchOther = Frame("nosuchcmd", Bytes(3));
    const std::vector<char> vchThird = Frame("pong", Bytes(8));
    vchStream.insert(vchStream.end(), vchOther.begin(), vchOther.end());
    vchStream.insert(vchStream.end(), vchThird.begin(), vchThird.begin() + 10);

    // One byte at a time, a size that cuts across headers and payloads, exactly one header, and
    // everything at once.
    for (size_t nChunk : {size_t(1), size_t(7), size_t(24), vchStream.size()}) {
        CNode node(INVALID_SOCKET, PeerAddr(), "", true);
        LOCK(node.cs_recvWire);
        for (size_t nPos = 0; nPos < vchStream.size(); nPos += nChunk)
            ASSERT_TRUE(node.ReceiveMsgBytes(&vchStream[nPos], std::min(nChunk, vchStream.size() - nPos)));
        ASSERT_EQ(node.vRecvWire.size(), 3u) << "chunks of " << nChunk;
        EXPECT_TRUE(node.vRecvWire[0].complete());
        // An unknown command is no framing error: the message is completed and queued like any
        // other, and only the statistics below file it under *other*.
        EXPECT_TRUE(node.vRecvWire[1].complete());
        EXPECT_FALSE(node.vRecvWire[2].complete());
        EXPECT_GT(node.vRecvWire[1].nReceiveTime, 0);
        // The receive time is set when a message completes, so 0 marks one still being assembled.
        EXPECT_EQ(node.vRecvWire[2].nReceiveTime, 0);
        EXPECT_EQ(node.vRecvWire[0].header.GetCommand(), "ping");
        EXPECT_EQ(node.vRecvWire[1].vPayload.size(), 3u);
        // The checksum's hash is taken as the bytes arrive, whatever their chunks.
        const std::vector<unsigned char> vchPing = Bytes(8);
        EXPECT_EQ(node.vRecvWire[0].hashPayload, Hash(vchPing.begin(), vchPing.end()));

        CNodeStats stats;
        node.copyStats(stats);
        // The first 27 is the number of entries in the table. The second is a byte count, a
        // 24-byte header and 3 bytes of payload; the ping has 24 + 8 = 32.
        EXPECT_EQ(stats.mapRecvBytesPerMsgCmd.size(), 27u) << "every command and *other*, from the start";
        EXPECT_EQ(stats.mapRecvBytesPerMsgCmd["ping"], 32u);
        EXPECT_EQ(stats.mapRecvBytesPerMsgCmd["*other*"], 27u);
        EXPECT_EQ(stats.mapRecvBytesPerMsgCmd["pong"], 0u) << "not complete yet";
    }
}

TEST_F(NodeFramingTest, AnnouncedSizeLimits)
{
    const struct {
        uint32_t nSize;
        bool fAccepted;
        bool fLogged;
    } cases[] = {
        {MAX_NET_MESSAGE_PAYLOAD, true, false},
        {MAX_NET_MESSAGE_PAYLOAD + 1, false, true},
        {MAX_SIZE, false, true},
        {MAX_SIZE + 1, false, false}, // refused by the header reader itself
    };
    for (const auto& test : cases) {
        CNode node(INVALID_SOCKET, PeerAddr(), "", true);
        // Only a header is sent, with its size field overridden, so the verdict must come from the
        // announced size before any payload arrives.
        const std::vector<char> vchHeader = Frame("block", {}, test.nSize);
        bool fAccepted = false;
        // The lock is taken inside the function because that runs in another thread. The thread is
        // joined before the call returns, so fAccepted can be read afterwards.
        const std::string strLog = LoggedInFreshThread([&] {
            LOCK(node.cs_recvWire);
            fAccepted = node.ReceiveMsgBytes(vchHeader.data(), vchHeader.size());
        });
        EXPECT_EQ(fAccepted, test.fAccepted) << test.nSize;
        const std::string strLine = strprintf("Oversized message from peer=%i, disconnecting\n", node.GetId());
        EXPECT_EQ(strLog.find(strLine) != std::string::npos, test.fLogged) << test.nSize << ": " << strLog;
    }
}

TEST_F(NodeFramingTest, PayloadBufferGrowsWithTheData)
{
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    const std::vector<char> vchHeader = Frame("block", {}, MAX_NET_MESSAGE_PAYLOAD);
    const std::vector<char> vchChunk(1000, 'x');
    LOCK(node.cs_recvWire);
    ASSERT_TRUE(node.ReceiveMsgBytes(vchHeader.data(), vchHeader.size()));
    ASSERT_TRUE(node.ReceiveMsgBytes(vchChunk.data(), vchChunk.size()));
    EXPECT_EQ(node.vRecvWire[0].vPayload.size(), 1000u);
    EXPECT_EQ(node.vRecvWire[0].vPayload.capacity(), 1000u + 256 * 1024) << "256 KiB ahead of the data, no more";
    // Further on, room at most doubles what arrived, and never passes what was announced.
    for (size_t nHave = 2000; nHave < MAX_NET_MESSAGE_PAYLOAD; nHave += vchChunk.size()) {
        ASSERT_TRUE(node.ReceiveMsgBytes(vchChunk.data(), vchChunk.size()));
        ASSERT_EQ(node.vRecvWire[0].vPayload.size(), nHave);
        ASSERT_LE(node.vRecvWire[0].vPayload.capacity(), std::max<size_t>(2 * nHave, nHave + 256 * 1024));
        ASSERT_LE(node.vRecvWire[0].vPayload.capacity(), MAX_NET_MESSAGE_PAYLOAD);
    }
}

TEST_F(NodeFramingTest, SentMessagesAreFramed)
{
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    node.PushMessage(NetMsgType::VERACK);
    node.PushMessage(NetMsgType::PING, uint64_t(0x0102030405060708));
    LOCK(node.cs_sendQueue);
    ASSERT_EQ(node.vSendQueue.size(), 2u) << "no socket: both stay queued";
    const CSerializedMessage& empty = node.vSendQueue[0];
    ASSERT_EQ(empty.size(), 24u);
    // A header is 4 bytes of network magic, here those of regtest, then 12 of command, 4 of
    // payload size and 4 of checksum. The payload starts at offset 24.
    EXPECT_EQ(HexStr(empty.begin(), empty.begin() + 4), "70352206");
    // The explicit length keeps the zero padding, at which a plain C string would end.
    EXPECT_EQ(std::string(empty.begin() + 4, empty.begin() + 16), std::string("verack\0\0\0\0\0\0", 12));
    EXPECT_EQ(HexStr(empty.begin() + 16, empty.end()), "00000000"
                                                       "5df6e0e2")
        << "size 0, checksum of nothing";

    const CSerializedMessage& ping = node.vSendQueue[1];
    ASSERT_EQ(ping.size(), 32u);
    EXPECT_EQ(ReadLE32(&ping[16]), 8u);
    const uint256 hash = Hash(ping.begin() + 24, ping.end());
    EXPECT_TRUE(std::equal(hash.begin(), hash.begin() + 4, ping.begin() + 20));
    // Integers are sent with their lowest byte first.
    EXPECT_EQ(HexStr(ping.begin() + 24, ping.end()), "0807060504030201");
    // Headers count too: 24 + 32. The stream in which messages are built must be empty again after
    // each one, or the next would start with old bytes.
    EXPECT_EQ(node.nSendSize, 56u);
    EXPECT_TRUE(node.ssSend.empty());

    CNodeStats stats;
    node.copyStats(stats);
    EXPECT_EQ(stats.mapBytesSentPerCommand["verack"], 24u);
    EXPECT_EQ(stats.mapBytesSentPerCommand["ping"], 32u);
}

TEST_F(NodeFramingTest, AThrowWhileSerializingQueuesNothing)
{
    // It is pushed after an integer, so a part of the message has already been serialized when the
    // exception comes. That part must be thrown away, or it would end up in front of the next
    // message.
    struct CThrows {
        void Serialize(CDataStream&, int, int) const { throw std::runtime_error("no"); }
    };
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    EXPECT_THROW(node.PushMessage(NetMsgType::PING, uint64_t(1), CThrows()), std::runtime_error);
    LOCK(node.cs_sendQueue);
    EXPECT_TRUE(node.vSendQueue.empty());
    EXPECT_TRUE(node.ssSend.empty());
    EXPECT_EQ(node.nSendSize, 0u);
}

TEST_F(NodeFramingTest, DropMessagesTestDropsEveryMessage)
{
    CEmptyArgsScope args;
    ForceSetArg("-debug", "net");
    ForceSetArg("-dropmessagestest", "1");
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    const std::string strLog = LoggedInFreshThread([&] {
        node.PushMessage(NetMsgType::VERACK);
        node.PushMessage(NetMsgType::PING, uint64_t(1));
    });
    // Each message logs its opening words before the decision to drop it, and the abort then
    // finishes the line.
    EXPECT_EQ(strLog, "sending: verack dropmessages DROPPING SEND MESSAGE\n(aborted)\n"
                      "sending: ping dropmessages DROPPING SEND MESSAGE\n(aborted)\n");
    LOCK(node.cs_sendQueue);
    EXPECT_TRUE(node.vSendQueue.empty());
}

TEST_F(NodeFramingTest, FuzzedMessagesStillCarryTheirOwnSizeAndChecksum)
{
    CEmptyArgsScope args;
    ForceSetArg("-fuzzmessagestest", "1");
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    node.PushMessage(NetMsgType::PING, uint64_t(1));
    {
        LOCK(node.cs_sendQueue);
        ASSERT_EQ(node.vSendQueue.size(), 1u);
        EXPECT_EQ(node.vSendQueue[0].size(), 32u) << "nothing is damaged before the handshake";
    }
    // Damage is applied only once this flag is set, so a connection can still be established with
    // the option on.
    node.fHandshakeDone = true;
    const std::vector<unsigned char> vchPayload(40, 0x11);
    for (int n = 0; n < 200; n++)
        node.PushMessage(NetMsgType::PING, vchPayload);
    LOCK(node.cs_sendQueue);
    int nDamaged = 0;
    // Starts at 1 to pass over the ping pushed before the handshake. The queue may hold fewer than
    // 201 messages, since those cut too short are left out.
    for (size_t n = 1; n < node.vSendQueue.size(); n++) {
        const CSerializedMessage& msg = node.vSendQueue[n];
        ASSERT_GE(msg.size(), 24u) << "a message cut below its header is not queued";
        // Size and checksum are computed after the damage. The frame therefore stays valid, and a
        // receiver gets past these checks to the damaged payload itself.
        EXPECT_EQ(ReadLE32(&msg[16]), msg.size() - 24);
        const uint256 hash = Hash(msg.begin() + 24, msg.end());
        EXPECT_TRUE(std::equal(hash.begin(), hash.begin() + 4, msg.begin() + 20));
        // An undamaged message has a 24-byte header, one byte for the vector's length and 40 bytes
        // of data, so the data starts at 25. The size is compared first, so that std::equal never
        // reads beyond vchPayload. Damage to the length byte alone is not counted, which is one
        // reason why the bound below is well under 200.
        nDamaged += msg.size() != 24 + 41 || !std::equal(msg.begin() + 25, msg.end(), vchPayload.begin());
    }
    EXPECT_GT(nDamaged, 100) << "with odds 1 every message is damaged at least once";
}

TEST_F(NodeFramingTest, PartialWritesResumeWhereTheyStopped)
{
    CSocketPair sockets;
    const int nSmall = 4096;
    // With a small send buffer and nobody reading yet, the socket cannot take the million bytes in
    // one go.
    setsockopt(sockets.hNodeEnd, SOL_SOCKET, SO_SNDBUF, &nSmall, sizeof(nSmall));
    CNode node(sockets.hNodeEnd, PeerAddr(), "", true);
    const std::vector<unsigned char> vchPayload(1000000, 0x5a);
    node.PushMessage("block", vchPayload);
    // A length of 1,000,000 needs a marker byte and four bytes of number. The data therefore
    // starts at 24 + 5 = 29, the offset used further down.
    const size_t nFramed = 24 + 5 + vchPayload.size(); // header, CompactSize, bytes
    {
        LOCK(node.cs_sendQueue);
        ASSERT_EQ(node.vSendQueue.size(), 1u);
        EXPECT_GT(node.nSendOffset, 0u) << "the optimistic write sent a part";
        EXPECT_LT(node.nSendOffset, nFramed);
        // A message counts with its full size until its last byte is out. Progress within the one
        // at the front shows only in nSendOffset.
        EXPECT_EQ(node.nSendSize, nFramed);
        EXPECT_EQ(node.nBytesSent, node.nSendOffset);
    }
    std::vector<unsigned char> vchReceived;
    // Each round empties the peer's end to make room and then writes again with cs_sendQueue held.
    // The number of rounds is bounded, so a write that stalls fails the test and does not hang it.
    for (int nRound = 0; nRound < 10000; nRound++) {
        const std::vector<unsigned char> vch = sockets.ReadAvailable(10);
        vchReceived.insert(vchReceived.end(), vch.begin(), vch.end());
        LOCK(node.cs_sendQueue);
        if (node.vSendQueue.empty()) break;
        SocketSendData(&node);
    }
    const std::vector<unsigned char> vchRest = sockets.ReadAvailable(10);
    vchReceived.insert(vchReceived.end(), vchRest.begin(), vchRest.end());
    ASSERT_EQ(vchReceived.size(), nFramed);
    // A resume at a wrong offset would repeat or skip bytes, so the total length is checked as
    // well as the content.
    EXPECT_EQ(std::vector<unsigned char>(vchReceived.begin() + 29, vchReceived.end()), vchPayload);
    LOCK(node.cs_sendQueue);
    EXPECT_EQ(node.nSendOffset, 0u);
    EXPECT_EQ(node.nSendSize, 0u);
    EXPECT_EQ(node.nBytesSent, nFramed);
}

TEST_F(NodeFramingTest, ClosingTwiceLogsOnce)
{
    CSocketPair sockets;
    CNode node(sockets.hNodeEnd, PeerAddr(), "", true);
    // The second call finds the socket already gone and must neither close nor log anything.
    const std::string strLog = LoggedInFreshThread([&] {
        node.CloseSocketDisconnect();
        node.CloseSocketDisconnect();
    });
    EXPECT_EQ(strLog, strprintf("disconnecting peer=%d\n", node.GetId()));
    EXPECT_TRUE(node.fDisconnectRequested);
    EXPECT_FALSE(node.HasSocket());
}

TEST_F(NodeFramingTest, OutboundPeerGetsOurVersionAtOnce)
{
    // Services are 8 bytes, lowest first. An IPv4 address is sent in its IPv6-mapped form behind
    // ffff. The port has its high byte first: 35714 is 0x8b82.
    const struct {
        const char* pszPeer;
        const char* pszTheirAddressHex; // services, 16 address bytes, port
    } cases[] = {
        // Not routable: the blank address with the peer's services.
        {"10.0.0.1:35714", "0100000000000000"
                           "00000000000000000000000000000000"
                           "0000"},
        {"8.8.8.8:35714", "0100000000000000"
                          "00000000000000000000ffff08080808"
                          "8b82"},
    };
    for (const auto& test : cases) {
        CSocketPair sockets;
        // With the inbound flag false, the constructor itself queues and writes the version
        // message, so it is readable without any further call.
        CNode node(sockets.hNodeEnd, CAddress(ParseService(test.pszPeer), NODE_NETWORK), "", false);
        const std::vector<unsigned char> vch = sockets.ReadAvailable();
        // The fixed parts of the payload are 4 bytes of version, 8 of services, 8 of time, two
        // addresses of 26, 8 of nonce, 1 for the length of the user agent, 4 of height and 1 of
        // relay flag: 86 in all.
        ASSERT_GE(vch.size(), 24u + 86) << test.pszPeer;
        EXPECT_EQ(std::string(vch.begin() + 4, vch.begin() + 11), std::string("version", 7));
        const std::vector<unsigned char> vchPayload(vch.begin() + 24, vch.end());
        // The size field covers everything that was read, so no second message followed the
        // version. The time at offsets 12 to 19 is not compared, as it changes from run to run.
        EXPECT_EQ(ReadLE32(&vch[16]), vchPayload.size());
        EXPECT_EQ(ReadLE32(&vchPayload[0]), uint32_t(PROTOCOL_VERSION));
        EXPECT_EQ(ReadLE64(&vchPayload[4]), uint64_t(nLocalServices));
        EXPECT_EQ(HexStr(vchPayload.begin() + 20, vchPayload.begin() + 46), test.pszTheirAddressHex) << test.pszPeer;
        // Our address: always the blank one, with our services.
        EXPECT_EQ(ReadLE64(&vchPayload[46]), uint64_t(nLocalServices));
        // 16 address bytes and 2 port bytes, all zero, make 36 hex digits.
        EXPECT_EQ(HexStr(vchPayload.begin() + 54, vchPayload.begin() + 72), std::string(36, '0'));
        EXPECT_EQ(ReadLE64(&vchPayload[72]), nLocalHostNonce.load());
        // User agent, height (0 without a handler), relay flag.
        const size_t nAgent = vchPayload[80];
        EXPECT_EQ(std::string(vchPayload.begin() + 81, vchPayload.begin() + 81 + nAgent), strSubVersion);
        EXPECT_EQ(vchPayload.size(), 81 + nAgent + 5);
        EXPECT_EQ(ReadLE32(&vchPayload[81 + nAgent]), 0u);
        EXPECT_EQ(vchPayload.back(), 1);
    }
}

TEST_F(NodeFramingTest, InboundPeerWaitsForTheirVersion)
{
    CSocketPair sockets;
    CNode node(sockets.hNodeEnd, PeerAddr(), "", true);
    // Silence can only be seen by waiting, so this test takes the full 50 ms when it passes.
    EXPECT_TRUE(sockets.ReadAvailable(50).empty());
}

// Read by several threads without a lock, so they must not tear: the fields that the socket thread, the message
// thread and other threads share without a lock are atomic.
TEST(NodeSharedFieldsTest, UnlockedSharedFieldsAreAtomic)
{
    // The types are compared without building a node, so a field changed back to a plain type
    // fails here. The second pair of parentheses keeps the comma of the template arguments from
    // splitting the macro's argument.
    EXPECT_TRUE((std::is_same<decltype(CNode::nSendSize), std::atomic<size_t>>::value));
    EXPECT_TRUE((std::is_same<decltype(CNode::fDisconnectRequested), std::atomic<bool>>::value));
    EXPECT_TRUE((std::is_same<decltype(CNode::fHandshakeDone), std::atomic<bool>>::value));
    EXPECT_TRUE((std::is_same<decltype(CNode::fOutboundConn), std::atomic<bool>>::value));
    EXPECT_TRUE((std::is_same<decltype(CNode::nRefCount), std::atomic<int>>::value));
    EXPECT_TRUE((std::is_same<decltype(CNode::nLastSendTime), std::atomic<int64_t>>::value));
    EXPECT_TRUE((std::is_same<decltype(CNode::nLastRecvTime), std::atomic<int64_t>>::value));
    EXPECT_TRUE((std::is_same<decltype(CNode::nPeerVersion), std::atomic<int>>::value));
}

// The two halves of the receive path: the socket thread's queue, which the handler empties of its
// complete messages, the backlog that the flood limit weighs, and the wake-ups each side gives.
TEST_F(NodeFramingTest, CompleteMessagesPassToTheHandlerAndWakeIt)
{
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    const std::vector<char> vchPing = Frame("ping", Bytes(8));
    const std::vector<char> vchPong = Frame("pong", Bytes(8));

    // The wake-up is shared by the whole process, and an earlier test may have left it set.
    MessageHandlerWake().Reset();
    {
        LOCK(node.cs_recvWire);
        // Ten bytes do not even fill the header.
        ASSERT_TRUE(node.ReceiveMsgBytes(vchPing.data(), 10));
    }
    EXPECT_FALSE(MessageHandlerWake().Wait(0)) << "no message is complete yet";
    {
        LOCK(node.cs_recvWire);
        ASSERT_TRUE(node.ReceiveMsgBytes(vchPing.data() + 10, vchPing.size() - 10));
        ASSERT_TRUE(node.ReceiveMsgBytes(vchPong.data(), 5));
    }
    EXPECT_TRUE(MessageHandlerWake().Wait(0)) << "a complete message wakes the handler";
    EXPECT_EQ(node.nRecvBacklog, vchPing.size()) << "the part of the second does not count";

    // Only the queue's lock is held for the move. The lock of the wire side is taken again below,
    // just to look at what was left there.
    LOCK(node.cs_recvQueue);
    node.TakeCompleteMessages();
    ASSERT_EQ(node.vRecvQueue.size(), 1u);
    EXPECT_EQ(node.vRecvQueue[0].header.GetCommand(), "ping");
    {
        LOCK(node.cs_recvWire);
        ASSERT_EQ(node.vRecvWire.size(), 1u) << "the message being assembled stays";
        EXPECT_FALSE(node.vRecvWire[0].complete());
    }

    // Handled, even with its payload read away: the backlog falls by what was counted.
    node.fRecvPaused = true;
    node.vRecvQueue[0].vPayload.clear();
    node.PopReceived(1);
    EXPECT_TRUE(node.vRecvQueue.empty());
    EXPECT_EQ(node.nRecvBacklog, 0u);
    EXPECT_FALSE(node.fRecvPaused) << "the socket thread is told to read again";
}

TEST_F(NodeFramingTest, ABacklogOverTheFloodLimitKeepsTheSocketThreadPaused)
{
    CEmptyArgsScope args;
    ForceSetArg("-maxreceivebuffer", "1"); // 1,000 bytes
    CNode node(INVALID_SOCKET, PeerAddr(), "", true);
    // A frame is 24 + 900 = 924 bytes, so one fits within the limit and two, at 1,848, do not.
    const std::vector<char> vchBig = Frame("block", Bytes(900));
    {
        LOCK(node.cs_recvWire);
        ASSERT_TRUE(node.ReceiveMsgBytes(vchBig.data(), vchBig.size()));
        ASSERT_TRUE(node.ReceiveMsgBytes(vchBig.data(), vchBig.size()));
    }
    LOCK(node.cs_recvQueue);
    node.TakeCompleteMessages();
    node.fRecvPaused = true;
    // Popping nothing still weighs the backlog against the limit anew, and must not lift the pause
    // while it is too large.
    node.PopReceived(0);
    EXPECT_TRUE(node.fRecvPaused) << "1,848 bytes are still over the limit";
    node.PopReceived(1);
    EXPECT_FALSE(node.fRecvPaused) << "924 bytes are within it";
}

TEST_F(NodeFramingTest, APeerSeesWhetherOthersHaveMessagesWaiting)
{
    const std::vector<char> vchPing = Frame("ping", Bytes(8));
    CNode nodeA(INVALID_SOCKET, PeerAddr(), "", true);
    CNode nodeB(INVALID_SOCKET, PeerAddr("5.6.7.8:1000"), "", true);
    // Returns nothing, as ASSERT_TRUE needs a function without a result. A failure ends only the
    // lambda and not the test.
    auto receive = [&](CNode& node) {
        LOCK(node.cs_recvWire);
        ASSERT_TRUE(node.ReceiveMsgBytes(vchPing.data(), vchPing.size()));
    };
    // The answer comes from a sum over all nodes less the node's own share, so this first check
    // also needs earlier tests to have left nothing behind.
    EXPECT_FALSE(nodeA.OthersHaveMessages());
    receive(nodeA);
    EXPECT_FALSE(nodeA.OthersHaveMessages()) << "its own messages do not count";
    EXPECT_TRUE(nodeB.OthersHaveMessages());
    {
        LOCK(nodeA.cs_recvQueue);
        nodeA.TakeCompleteMessages();
        nodeA.PopReceived(1);
    }
    EXPECT_FALSE(nodeB.OthersHaveMessages()) << "a handled message no longer waits";

    // A node that goes with messages never handled takes them out of the sum.
    {
        CNode nodeGone(INVALID_SOCKET, PeerAddr("9.9.9.9:1000"), "", true);
        receive(nodeGone);
        receive(nodeGone);
        EXPECT_TRUE(nodeB.OthersHaveMessages());
    }
    // The destructor has to subtract both pings. Otherwise every remaining node would go on seeing
    // messages that nobody can handle any more.
    EXPECT_FALSE(nodeB.OthersHaveMessages());
    EXPECT_FALSE(nodeA.OthersHaveMessages());
}

TEST_F(NodeFramingTest, HandledMessagesAreFreedWithOrWithoutTheFreer)
{
    const std::vector<char> vchBlock = Frame("block", Bytes(200 * 1000));
    const std::vector<char> vchPing = Frame("ping", Bytes(8));
    for (const bool fFreer : {false, true}) {
        if (fFreer) StartMessageFreer();
        CNode node(INVALID_SOCKET, PeerAddr(), "", true);
        {
            LOCK(node.cs_recvWire);
            ASSERT_TRUE(node.ReceiveMsgBytes(vchBlock.data(), vchBlock.size()));
            ASSERT_TRUE(node.ReceiveMsgBytes(vchPing.data(), vchPing.size()));
        }
        LOCK(node.cs_recvQueue);
        node.TakeCompleteMessages();
        ASSERT_EQ(node.vRecvQueue.size(), 2u);
        // What a message holds goes with it, wherever it is freed.
        node.vRecvQueue[0].pDecodeJob = std::make_shared<CBlockDecodeJob>(node.vRecvQueue[0].vPayload);
        // A weak pointer shows when the job is freed without keeping it alive itself.
        const std::weak_ptr<CBlockDecodeJob> pJob = node.vRecvQueue[0].pDecodeJob;
        node.PopReceived(2);
        EXPECT_TRUE(node.vRecvQueue.empty());
        EXPECT_EQ(node.nRecvBacklog, 0u) << "the backlog falls at once, whoever frees the payload";
        // The freer works in the background, so the job may outlive PopReceived for a while.
        // Stopping it first makes the check below certain, because what was handed over is freed
        // by the time the stop returns.
        if (fFreer) StopMessageFreer();
        EXPECT_TRUE(pJob.expired()) << (fFreer ? "the freer frees it by its stop" : "freed on the spot");
    }
}

TEST_F(NodeFramingTest, AFullSendBufferThatDrainsWakesTheHandler)
{
    CEmptyArgsScope args;
    ForceSetArg("-maxsendbuffer", "1"); // 1,000 bytes
    CSocketPair sockets;
    const int nSmall = 4096;
    setsockopt(sockets.hNodeEnd, SOL_SOCKET, SO_SNDBUF, &nSmall, sizeof(nSmall));
    CNode node(sockets.hNodeEnd, PeerAddr(), "", true);
    node.PushMessage("block", std::vector<unsigned char>(200000, 0x5a));
    // The message counts in full until it is completely sent. The size therefore stays at 200,029,
    // far above the limit, and falls to 0 in one step with the last write.
    ASSERT_GE(node.nSendSize, CNode::SendBufferSize()) << "the socket took only a part";

    // Reset after the push, so that a wake-up seen from here on comes from the draining.
    MessageHandlerWake().Reset();
    for (int nRound = 0; nRound < 10000 && node.nSendSize >= CNode::SendBufferSize(); nRound++) {
        // Checked before each write: a partial write that leaves the buffer over the limit must
        // not wake the handler, which still could not send.
        EXPECT_FALSE(MessageHandlerWake().Wait(0)) << "still full after " << nRound << " writes";
        sockets.ReadAvailable(10);
        LOCK(node.cs_sendQueue);
        SocketSendData(&node);
    }
    EXPECT_LT(node.nSendSize, CNode::SendBufferSize());
    EXPECT_TRUE(MessageHandlerWake().Wait(0));
}
