/*
 * Carries messages between a peer's socket and the code that handles them, and keeps the per-peer
 * state around that. Incoming bytes become CNetMessage objects in vRecvWire, TakeCompleteMessages
 * moves the finished ones to vRecvQueue, and PopReceived discards them once handled and lifts a
 * receive pause. An outgoing message is built in ssSend between BeginMessage and EndMessage, then
 * waits in vSendQueue until SocketSendData has written it. The byte counters nRecvBacklog and
 * nSendSize follow the two queues and decide when a paused side is woken. Inventory, address and
 * request queues, statistics and timing helpers complete the node.
 */
#include "net/node.h"

#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "net/blockdecode.h"
#include "net/net.h"
#include "net/nodesignals.h"
#include "net/traffic.h"
#include "node/validation.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "util/bgdelete.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/socket.h>

namespace {

// Reading and raising the counter under one lock gives nodes created at the same time different
// ids.
NodeId TakeNodeId()
{
    LOCK(cs_nLastNodeId);
    return nLastNodeId++;
}

// Errors of a non-blocking socket call that only mean "not now".
bool IsTransientSocketError(int nErr)
{
    return nErr == EWOULDBLOCK || nErr == EAGAIN || nErr == EMSGSIZE || nErr == EINTR || nErr == EINPROGRESS;
}

// The payload buffer grows by doubling, at most twice the data received or this far ahead of it, and
// never beyond the announced size: an announced size costs memory only as the bytes arrive.
const uint32_t PAYLOAD_GROWTH_STEP = 256 * 1024;

} // namespace

CNetMessage::CNetMessage(const MessageStartChars& pchMessageStartIn, int nTypeIn, int nVersionIn)
    : fHeaderComplete(false), hdrBuffer(nTypeIn, nVersionIn), header(pchMessageStartIn), nHeaderPos(0),
      vPayload(nTypeIn, nVersionIn), nPayloadPos(0), nReceiveTime(0)
{
    // Sized in full at once, because readHeader copies each fragment straight to its place at
    // nHeaderPos.
    hdrBuffer.resize(CMessageHeader::HEADER_SIZE);
}

// Changes how both buffers are decoded from now on; the bytes already received stay as they are.
void CNetMessage::SetVersion(int nVersionIn)
{
    hdrBuffer.SetVersion(nVersionIn);
    vPayload.SetVersion(nVersionIn);
}

// Returns the bytes consumed, or -1 for a header that cannot be used. It never takes more than the
// header lacks: with 10 header bytes held and 1000 arriving, it consumes HEADER_SIZE - 10 and
// leaves the rest to the caller as payload.
int CNetMessage::readHeader(const char* pch, unsigned int nBytes)
{
    const unsigned int nRemaining = CMessageHeader::HEADER_SIZE - nHeaderPos;
    const unsigned int nCopy = std::min(nRemaining, nBytes);
    memcpy(&hdrBuffer[nHeaderPos], pch, nCopy);
    nHeaderPos += nCopy;
    // A partial header is no error; the next call continues at nHeaderPos.
    if (nHeaderPos < CMessageHeader::HEADER_SIZE) return nCopy;

    try {
        hdrBuffer >> header;
    } catch (const std::exception&) {
        return -1;
    }
    // Checked before the header counts as complete, so readData never works with an announced size
    // above MAX_SIZE.
    if (header.nMessageSize > MAX_SIZE) return -1;
    fHeaderComplete = true;
    return nCopy;
}

// Takes at most what the announced size still lacks, so bytes of a following message are left to
// the caller. Needs a complete header, because the size comes from it.
int CNetMessage::readData(const char* pch, unsigned int nBytes)
{
    const unsigned int nRemaining = header.nMessageSize - nPayloadPos;
    const unsigned int nCopy = std::min(nRemaining, nBytes);
    // Room is made without zeroing it: the bytes are copied in right after.
    if (vPayload.capacity() < nPayloadPos + nCopy) {
        // For an announced 1,000,000 bytes arriving in pieces of 1,000, the first piece reserves
        // 1,000 + 262,144 = 263,144. Outgrowing that doubles the room to 526,288, and the next
        // doubling, to 1,052,576, is cut to 1,000,000.
        const size_t nRoom = std::max<size_t>(2 * vPayload.capacity(), nPayloadPos + nCopy + PAYLOAD_GROWTH_STEP);
        vPayload.reserve(std::min<size_t>(header.nMessageSize, nRoom));
    }
    vPayload.write(pch, nCopy);
    // Hashing piece by piece spares a second pass over the payload when the message is complete.
    hasherPayload.Write(reinterpret_cast<const unsigned char*>(pch), nCopy);
    nPayloadPos += nCopy;
    return nCopy;
}

// An empty name is replaced by the peer's address and port. The members are filled before
// PushVersion and InitializeNode, since both already use the node while the constructor is still
// running.
CNode::CNode(SOCKET hSocketIn, const CAddress& addrIn, const std::string& strPeerNameIn, bool fInboundIn)
    : ssSend(SERIALIZE_NETWORK, INITIAL_STREAM_VERSION), nConnectTime(GetTime()), addrPeer(addrIn),
      fInbound(fInboundIn), nNodeId(TakeNodeId()), nNetGroupKey(CalculateKeyedNetGroup(addrIn)),
      filterAddrKnown(5000, 0.001), filterInvKnown(50000, 0.000001)
{
    {
        LOCK(cs_hSocket);
        hPeerSocket = hSocketIn;
    }
    {
        LOCK(cs_bloomFilter);
        pBloomFilter.reset(new CBloomFilter());
    }
    {
        LOCK(cs_peerInfo);
        strPeerName = strPeerNameIn.empty() ? addrPeer.ToStringIPPort() : strPeerNameIn;
    }
    {
        LOCK(cs_invQueues);
        filterInvKnown.reset();
    }
    {
        LOCK(cs_msgStats);
        // The map gets its full set of keys here and ReceiveMsgBytes only looks keys up, so a peer
        // inventing command names cannot make it grow. The entry for other commands must exist, as
        // an assert there relies on it.
        for (const std::string& strCommand : getAllNetMessageTypes())
            mapRecvBytesPerMsgCmd[strCommand] = 0;
        mapRecvBytesPerMsgCmd[NET_MESSAGE_COMMAND_OTHER] = 0;
    }

    if (fLogIPs) {
        LogPrint("net", "Added connection to %s peer=%d\n", GetPeerName(), nNodeId);
    } else {
        LogPrint("net", "Added connection peer=%d\n", nNodeId);
    }

    // The side that opened the connection speaks first; an inbound node sends nothing from here.
    if (!fInbound && HasSocket()) PushVersion();
    GetNodeSignals().InitializeNode(GetId(), this);
}

// Received but unprocessed bytes summed over the nodes. ReceiveMsgBytes adds to it, while
// PopReceived and the destructor subtract.
std::atomic<int64_t> CNode::nRecvBacklogAll{0};

namespace {
// Payloads from this size on are freed apart: clearing and giving back their buffers (and those of their decoded
// block's record) would cost the handler more than handing them over.
const unsigned int FREE_APART_SIZE = 64 * 1000;
// Set and reset only while no message handler runs, so its thread reads it without a lock.
std::unique_ptr<CBackgroundDeleter> pMessageFreer;
} // namespace

// A second call keeps the running deleter.
void StartMessageFreer()
{
    if (!pMessageFreer) pMessageFreer = std::make_unique<CBackgroundDeleter>("corvane-freemsg");
}

// With the pointer null, PopReceived frees large messages itself, so a stop changes only where the
// work is done.
void StopMessageFreer() { pMessageFreer.reset(); }

CNode::~CNode()
{
    // Whatever was never processed leaves the sum with the node.
    nRecvBacklogAll -= static_cast<int64_t>(nRecvBacklog.exchange(0));
    {
        LOCK(cs_hSocket);
        CloseSocket(hPeerSocket);
    }
    {
        LOCK(cs_bloomFilter);
        pBloomFilter.reset();
    }
    // Ends what InitializeNode began in the constructor. Only the id is passed, as the node itself
    // is going away.
    GetNodeSignals().FinalizeNode(GetId());
}

// A negative count means more calls of Release than of AddRef, which the assert turns into a stop.
int CNode::GetRefCount() const
{
    const int nCount = nRefCount.load();
    assert(nCount >= 0);
    return nCount;
}

CNode* CNode::AddRef()
{
    nRefCount++;
    return this;
}

// Only lowers the count: reaching zero deletes nothing here.
void CNode::Release() { nRefCount--; }

std::string CNode::GetPeerName() const
{
    LOCK(cs_peerInfo);
    return strPeerName;
}

// Test and assignment share one lock, so of two callers the first name stays.
void CNode::SetPeerNameIfEmpty(const std::string& strName)
{
    LOCK(cs_peerInfo);
    if (strPeerName.empty()) strPeerName = strName;
}

CService CNode::GetAddrLocalSeen() const
{
    LOCK(cs_peerInfo);
    return addrLocalSeen;
}

void CNode::SetAddrLocalSeen(const CService& addr)
{
    LOCK(cs_peerInfo);
    addrLocalSeen = addr;
}

std::string CNode::GetPeerSubVer() const
{
    LOCK(cs_peerInfo);
    return strPeerSubVer;
}

// Both forms change under one lock. GetPeerSubVer returns the string as received, while copyStats
// hands out the cleaned one.
void CNode::SetPeerSubVer(const std::string& strSubVer, const std::string& strSubVerClean)
{
    LOCK(cs_peerInfo);
    strPeerSubVer = strSubVer;
    strPeerSubVerClean = strSubVerClean;
}

// The answer holds only for the moment of the call, because the socket may be closed as soon as
// the lock is released. SocketSendData therefore tests the socket again under its own lock.
bool CNode::HasSocket() const
{
    LOCK(cs_hSocket);
    return hPeerSocket != INVALID_SOCKET;
}

// Both options count in units of 1000 bytes, so a value of 5000 means 5,000,000 bytes.
unsigned int CNode::ReceiveFloodSize() { return 1000 * GetIntArg("-maxreceivebuffer"); }
unsigned int CNode::SendBufferSize() { return 1000 * GetIntArg("-maxsendbuffer"); }

// Cuts a run of bytes into messages; one call may finish several and leave the last one partial.
// It takes no lock for vRecvWire, so the caller must hold cs_recvWire, under which the other
// methods touch that list. False means the stream cannot be followed further: after a bad header
// nobody knows where the next message begins.
bool CNode::ReceiveMsgBytes(const char* pch, unsigned int nBytes)
{
    while (nBytes > 0) {
        // Only the last message in the list can be incomplete. A new one starts with the stream
        // version known now, and SetRecvStreamVersion corrects it later if need be.
        if (vRecvWire.empty() || vRecvWire.back().complete())
            vRecvWire.emplace_back(Params().MessageStart(), SERIALIZE_NETWORK, nRecvStreamVersion.load());
        CNetMessage& msg = vRecvWire.back();

        const int nHandled = msg.fHeaderComplete ? msg.readData(pch, nBytes) : msg.readHeader(pch, nBytes);
        if (nHandled < 0) return false;

        // A tighter limit for network messages than the one in readHeader. It is tested as soon as
        // the header is complete, before payload bytes are stored.
        if (msg.fHeaderComplete && msg.header.nMessageSize > MAX_NET_MESSAGE_PAYLOAD) {
            LogPrint("net", "Oversized message from peer=%i, disconnecting\n", GetId());
            return false;
        }

        pch += nHandled;
        nBytes -= nHandled;

        if (msg.complete()) {
            const std::string strCommand = msg.header.GetCommand();
            {
                LOCK(cs_msgStats);
                auto it = mapRecvBytesPerMsgCmd.find(strCommand);
                // A command without an entry of its own is counted under the shared one.
                if (it == mapRecvBytesPerMsgCmd.end()) it = mapRecvBytesPerMsgCmd.find(NET_MESSAGE_COMMAND_OTHER);
                assert(it != mapRecvBytesPerMsgCmd.end());
                it->second += msg.header.nMessageSize + CMessageHeader::HEADER_SIZE;
            }
            // The hash is only finished and stored here; a wrong checksum does not make this
            // method fail.
            msg.hasherPayload.Finalize(msg.hashPayload.begin());
            msg.nReceiveTime = GetTimeMicros();
            // Blocks wait unprocessed while importing; a peer still shaking hands may yet change the stream version.
            if (fHandshakeDone && fRecvVersionFixed && !fImporting && !fReindex && strCommand == NetMsgType::BLOCK) {
                msg.pDecodeJob = BlockDecodePool().Submit(msg.vPayload);
            }
            // PopReceived subtracts the same sum, header plus announced size, so a message leaves
            // the counters exactly as it entered them.
            nRecvBacklog += msg.header.nMessageSize + CMessageHeader::HEADER_SIZE;
            nRecvBacklogAll += msg.header.nMessageSize + CMessageHeader::HEADER_SIZE;
            MessageHandlerWake().Notify();
        }
    }
    return true;
}

// Takes messages from the front and stops at the first incomplete one, which keeps their order.
// The lock is held only while they are moved, so receiving can go on while they are processed. The
// backlog does not change, as the messages still wait to be handled.
void CNode::TakeCompleteMessages()
{
    LOCK(cs_recvWire);
    while (!vRecvWire.empty() && vRecvWire.front().complete()) {
        vRecvQueue.push_back(std::move(vRecvWire.front()));
        vRecvWire.pop_front();
    }
}

// Discards the first nCount messages of vRecvQueue; nCount must not exceed its length, as the
// index is not checked.
void CNode::PopReceived(size_t nCount)
{
    size_t nBytes = 0;
    std::shared_ptr<std::vector<CNetMessage>> pvFreeApart;
    for (size_t i = 0; i < nCount; i++) {
        CNetMessage& msg = vRecvQueue[i];
        nBytes += msg.header.nMessageSize + CMessageHeader::HEADER_SIZE; // the payload is read away
        // A message of 64,000 bytes goes to the deleter, while one of 63,999 is freed by the erase
        // below. Its size was added up before, because the message is moved out here.
        if (pMessageFreer && msg.header.nMessageSize >= FREE_APART_SIZE) {
            if (!pvFreeApart) pvFreeApart = std::make_shared<std::vector<CNetMessage>>();
            pvFreeApart->push_back(std::move(msg));
        }
    }
    vRecvQueue.erase(vRecvQueue.begin(), vRecvQueue.begin() + nCount);
    if (pvFreeApart) pMessageFreer->Delete(std::move(pvFreeApart));
    // The backlog falls before the flag is read, and the socket thread raises the flag before it
    // reads the backlog: one of the two always sees the other's change.
    nRecvBacklog -= nBytes;
    nRecvBacklogAll -= static_cast<int64_t>(nBytes);
    // The exchange tests and clears the flag in one step, so a pause causes a single wake. Being
    // exactly at the limit already counts as room.
    if (nRecvBacklog <= ReceiveFloodSize() && fRecvPaused.exchange(false)) WakeSocketHandler();
}

// The new version is stored before the lists are walked. A message that starts meanwhile either
// reads the new version or is found in vRecvWire and corrected.
void CNode::SetRecvStreamVersion(int nVersion)
{
    nRecvStreamVersion = nVersion;
    for (CNetMessage& msg : vRecvQueue)
        msg.SetVersion(nVersion);
    LOCK(cs_recvWire);
    for (CNetMessage& msg : vRecvWire)
        msg.SetVersion(nVersion);
    // Set last and under cs_recvWire, so ReceiveMsgBytes hands no block to the decode pool before
    // the waiting messages have their final version.
    fRecvVersionFixed = true;
}

// Starts a message with size 0 in the header; EndMessage fills in the real size and the checksum.
// The assert demands that the message before was ended or aborted.
void CNode::BeginMessage(const char* pszCommand)
{
    assert(ssSend.size() == 0);
    ssSend << CMessageHeader(Params().MessageStart(), pszCommand, 0);
    LogPrint("net", "sending: %s ", SanitizeString(pszCommand));
}

void CNode::AbortMessage()
{
    // Leaves the stream empty, as the next BeginMessage requires.
    ssSend.clear();
    LogPrint("net", "(aborted)\n");
}

void CNode::EndMessage(const char* pszCommand)
{
    // With a value of 10, about one message in ten is dropped.
    if (IsArgSet("-dropmessagestest") && GetRand(GetIntArg("-dropmessagestest")) == 0) {
        LogPrint("net", "dropmessages DROPPING SEND MESSAGE\n");
        AbortMessage();
        return;
    }
    // Done before size and checksum are written, so a damaged payload still travels with matching
    // values and gets past the receiver's checksum test.
    if (IsArgSet("-fuzzmessagestest")) Fuzz(GetIntArg("-fuzzmessagestest"));

    // Nothing to send, or damage cut the header itself: nothing can be framed.
    if (ssSend.size() < CMessageHeader::HEADER_SIZE) {
        ssSend.clear();
        return;
    }

    const uint32_t nSize = ssSend.size() - CMessageHeader::HEADER_SIZE;
    WriteLE32(reinterpret_cast<unsigned char*>(&ssSend[CMessageHeader::MESSAGE_SIZE_OFFSET]), nSize);
    {
        LOCK(cs_msgStats);
        mapBytesSentPerCommand[pszCommand] += nSize + CMessageHeader::HEADER_SIZE;
    }

    // Covers the payload alone; its first CHECKSUM_SIZE bytes go into the header.
    const uint256 hash = Hash(ssSend.begin() + CMessageHeader::HEADER_SIZE, ssSend.end());
    assert(ssSend.size() >= CMessageHeader::CHECKSUM_OFFSET + CMessageHeader::CHECKSUM_SIZE);
    memcpy(&ssSend[CMessageHeader::CHECKSUM_OFFSET], hash.begin(), CMessageHeader::CHECKSUM_SIZE);

    LogPrint("net", "(%d bytes) peer=%d\n", nSize, nNodeId);

    // The queue gets the finished bytes, header included, so ssSend can be cleared for the next
    // message.
    vSendQueue.emplace_back(reinterpret_cast<const unsigned char*>(ssSend.data()),
                            reinterpret_cast<const unsigned char*>(ssSend.data()) + ssSend.size());
    ssSend.clear();
    nSendSize += vSendQueue.back().size();

    // Optimistic write: a message queued behind nothing goes out at once.
    if (vSendQueue.size() == 1) SocketSendData(this);
}

// For what the immediate write in EndMessage left behind: the socket thread is woken only if bytes
// are still queued.
void CNode::WakeSocketIfQueued() const
{
    if (nSendSize > 0) WakeSocketHandler();
}

// Writes queued messages until the queue is empty or the socket takes no more. nSendOffset counts
// the sent part of the front message, while nSendSize keeps counting that message whole. If 600 of
// 1000 bytes go out, the offset is 600 and nSendSize is unchanged; once the other 400 follow, the
// offset returns to 0 and nSendSize falls by 1000.
void SocketSendData(CNode* pnode)
{
    const size_t nSizeBefore = pnode->nSendSize;
    auto it = pnode->vSendQueue.begin();
    while (it != pnode->vSendQueue.end()) {
        const CSerializedMessage& data = *it;
        // Holds because a finished message is passed over at once and EndMessage queues none that
        // is empty.
        assert(data.size() > pnode->nSendOffset);
        ssize_t nBytes = -1;
        int nErr = 0;
        {
            LOCK(pnode->cs_hSocket);
            if (pnode->hPeerSocket == INVALID_SOCKET) break;
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which would end the process by default.
            nBytes = send(pnode->hPeerSocket, data.data() + pnode->nSendOffset, data.size() - pnode->nSendOffset,
                          MSG_NOSIGNAL | MSG_DONTWAIT);
            // Read before the lock is released, as unlocking may change errno.
            nErr = errno;
        }
        if (nBytes > 0) {
            pnode->nLastSendTime = GetTime();
            pnode->nBytesSent += nBytes;
            pnode->nSendOffset += nBytes;
            NetTraffic().RecordBytesSent(nBytes);
            if (pnode->nSendOffset != data.size()) break; // the socket is full for now
            pnode->nSendOffset = 0;
            pnode->nSendSize -= data.size();
            ++it;
        } else {
            if (nBytes < 0 && !IsTransientSocketError(nErr)) {
                LogPrintf("socket send error %s\n", NetworkErrorString(nErr));
                pnode->CloseSocketDisconnect();
            }
            break;
        }
    }

    // With nothing left to send, both counters must be back at zero; anything else means the
    // accounting went wrong.
    if (it == pnode->vSendQueue.end()) {
        assert(pnode->nSendOffset == 0);
        assert(pnode->nSendSize == 0);
    }
    // Removes the fully sent messages in one step; a partly sent one stays at the front.
    pnode->vSendQueue.erase(pnode->vSendQueue.begin(), it);
    // The message handler stops serving a peer whose send buffer is full; room again is work.
    const size_t nLimit = CNode::SendBufferSize();
    // Notifies only when this call took the size from at or above the limit to below it, not on
    // each write.
    if (nSizeBefore >= nLimit && pnode->nSendSize < nLimit) MessageHandlerWake().Notify();
}

// May be called again on a closed node. The locks of the receive queues are only tried, so a
// caller such as SocketSendData never waits for a thread working on them. Messages cleared here
// stay in nRecvBacklog until the destructor takes them from the overall sum.
void CNode::CloseSocketDisconnect()
{
    fDisconnectRequested = true;
    {
        LOCK(cs_hSocket);
        if (hPeerSocket != INVALID_SOCKET) {
            LogPrint("net", "disconnecting peer=%d\n", nNodeId);
            CloseSocket(hPeerSocket);
        }
    }
    // The messages go now when nobody is reading them, else with the node.
    {
        TRY_LOCK(cs_recvQueue, lockRecv);
        if (lockRecv) vRecvQueue.clear();
    }
    TRY_LOCK(cs_recvWire, lockWire);
    if (lockWire) vRecvWire.clear();
}

void CNode::PushVersion()
{
    // Height 0 is announced when the signal gives no answer.
    const int nBestHeight = GetNodeSignals().GetHeight().get_value_or(0);
    const int64_t nTime = fInbound ? GetAdjustedTime() : GetTime();
    // A peer that is not routable or is reached through a proxy gets a blank address with its
    // service bits kept, so the proxy's address is not sent as the peer's own.
    const CAddress addrYou =
        (addrPeer.IsRoutable() && !IsProxy(addrPeer)) ? addrPeer : CAddress(CService(), addrPeer.nServiceBits);
    const CAddress addrMe = CAddress(CService(), nLocalServices);
    uint64_t nonce = 0;
    GetRandBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    // Stored before the message is pushed, since a reply can come as soon as it is on the wire.
    nLocalHostNonce = nonce;
    if (fLogIPs) {
        LogPrint("net", "send version message: version %d, blocks=%d, us=%s, them=%s, peer=%d\n", PROTOCOL_VERSION,
                 nBestHeight, addrMe.ToString(), addrYou.ToString(), nNodeId);
    } else {
        LogPrint("net", "send version message: version %d, blocks=%d, us=%s, peer=%d\n", PROTOCOL_VERSION, nBestHeight,
                 addrMe.ToString(), nNodeId);
    }
    // The casts fix the width of each number on the wire, whatever type the variable has here.
    PushMessage(NetMsgType::VERSION, static_cast<int32_t>(PROTOCOL_VERSION), static_cast<uint64_t>(nLocalServices),
                nTime, addrYou, addrMe, nonce, strSubVersion, static_cast<int32_t>(nBestHeight), fRelayTxes);
}

// Copies the fields in groups under their own locks, so the result is not one single moment:
// traffic may go on between two groups.
void CNode::copyStats(CNodeStats& stats)
{
    stats.nNodeId = GetId();
    stats.nPeerServices = nPeerServices.load();
    {
        LOCK(cs_bloomFilter);
        stats.fPeerRelaysTxes = fPeerRelaysTxes;
    }
    stats.nLastSendTime = nLastSendTime;
    stats.nLastRecvTime = nLastRecvTime;
    stats.nConnectTime = nConnectTime;
    stats.nPeerTimeOffset = nPeerTimeOffset;
    CService addrLocal;
    {
        LOCK(cs_peerInfo);
        stats.strPeerName = strPeerName;
        stats.strPeerSubVerClean = strPeerSubVerClean;
        addrLocal = addrLocalSeen;
    }
    stats.nPeerVersion = nPeerVersion;
    stats.fInbound = fInbound;
    stats.nPeerStartHeight = nPeerStartHeight;
    {
        LOCK(cs_msgStats);
        stats.mapBytesSentPerCommand = mapBytesSentPerCommand;
        stats.mapRecvBytesPerMsgCmd = mapRecvBytesPerMsgCmd;
    }
    // Read after the per-command counts, which are added to after the totals: the received commands then never sum
    // to more than the bytes received.
    stats.nBytesSent = nBytesSent;
    stats.nBytesRecv = nBytesRecv;
    stats.fWhitelistedPeer = fWhitelistedPeer;

    // The wait of a ping still outstanding, while one is.
    const uint64_t nNonce = nPingNonce;
    const int64_t nStartMicros = nPingStartMicros;
    const int64_t nPingUsecWait = (nNonce != 0 && nStartMicros != 0) ? GetTimeMicros() - nStartMicros : 0;
    stats.dPingSeconds = static_cast<double>(nLastPingMicros) / 1e6;
    stats.dMinPingSeconds = static_cast<double>(nMinPingMicros) / 1e6;
    stats.dPingWaitSeconds = static_cast<double>(nPingUsecWait) / 1e6;
    stats.strLocalAddr = addrLocal.IsValid() ? addrLocal.ToString() : "";
    stats.addrPeer = addrPeer;
}

// Damages the message in ssSend with a chance of one in nChance, and leaves messages before the
// end of the handshake alone, so the connection can come up. The closing call adds another damage
// half the time, so a message that is hit gets two on average (1 + 1/2 + 1/4 and so on).
void CNode::Fuzz(int nChance)
{
    if (!fHandshakeDone) return;
    if (GetRand(nChance) != 0) return;

    switch (GetRand(3)) {
    case 0:
        if (ssSend.size() > 0) {
            const uint64_t pos = GetRand(ssSend.size());
            // One value in 256 is zero, which leaves the byte as it was.
            ssSend[pos] ^= static_cast<unsigned char>(GetRand(256));
        }
        break;
    case 1:
        if (ssSend.size() > 0) {
            const uint64_t pos = GetRand(ssSend.size());
            // Deletes one byte: with 5 bytes and position 2, bytes 3 and 4 are kept aside, the
            // stream is cut to 2 and they are appended, giving 4.
            std::vector<char> vRest(ssSend.begin() + pos + 1, ssSend.end());
            ssSend.resize(pos);
            ssSend.write(vRest.data(), vRest.size());
        }
        break;
    case 2: {
        const uint64_t pos = GetRand(ssSend.size());
        const char ch = static_cast<char>(GetRand(256));
        // Inserts a byte in front of the chosen position, moving the rest back by one.
        std::vector<char> vRest(ssSend.begin() + pos, ssSend.end());
        ssSend.resize(pos);
        ssSend.write(&ch, 1);
        ssSend.write(vRest.data(), vRest.size());
        break;
    }
    }
    // One damage more, with even odds.
    Fuzz(2);
}

// From here on PushInventory skips this hash when it is offered as a transaction.
void CNode::AddInventoryKnown(const CInv& inv)
{
    LOCK(cs_invQueues);
    filterInvKnown.insert(inv.hashItem);
}

// Transactions go into a set, so repeats collapse, and those the peer probably knows are left out;
// the filter may rarely err and skip an unknown one. Blocks keep their order and repeats and
// bypass the filter. Other types are ignored.
void CNode::PushInventory(const CInv& inv)
{
    LOCK(cs_invQueues);
    if (inv.nInvType == INV_TX) {
        if (!filterInvKnown.contains(inv.hashItem)) setTxInvQueue.insert(inv.hashItem);
    } else if (inv.nInvType == INV_BLOCK) {
        vBlockInvQueue.push_back(inv.hashItem);
    }
}

void CNode::PushAddress(const CAddress& addr)
{
    // A random earlier entry makes room, so a flood of addresses cannot choose what is kept.
    if (!addr.IsValid() || filterAddrKnown.contains(addr.GetKey())) return;
    // At 1000 entries an existing slot is overwritten, so the queue never grows beyond that.
    if (vAddrQueue.size() >= 1000) {
        vAddrQueue[insecure_rand() % vAddrQueue.size()] = addr;
    } else {
        vAddrQueue.push_back(addr);
    }
}

// Schedules a request for an item from this peer. Over either limit the item is dropped silently,
// without being recorded as asked for.
void CNode::AskFor(const CInv& inv)
{
    if (mapAskForByTime.size() > MAX_ALREADY_ASKED_FOR || setAskedFor.size() > 2 * MAX_ALREADY_ASKED_FOR) return;
    // One pending request per item and peer.
    if (!setAskedFor.insert(inv.hashItem).second) return;

    const auto it = mapAlreadyAskedFor.find(inv.hashItem);
    const int64_t nRequestTime = it != mapAlreadyAskedFor.end() ? it->second : 0;
    LogPrint("net", "askfor %s  %d (%s) peer=%d\n", inv.ToString(), nRequestTime,
             DateTimeStrFormat("%H:%M:%S", nRequestTime / 1000000), nNodeId);

    // Every request time lies after the one before, process-wide; a first request is due now.
    static int64_t nLastTime = 0;
    nLastTime = std::max(nLastTime + 1, GetTimeMicros() - 1000000);
    // An item asked of another peer is asked again only two minutes later.
    const int64_t nTime = std::max<int64_t>(nRequestTime + 2 * 60 * 1000000LL, nLastTime);
    if (it != mapAlreadyAskedFor.end()) {
        mapAlreadyAskedFor.update(it, nTime);
    } else {
        mapAlreadyAskedFor.insert(inv.hashItem, nTime);
    }
    // Keyed by due time, so the earliest request comes first.
    mapAskForByTime.insert(std::make_pair(nTime, inv));
}

// The two keys are drawn once per process. Addresses of one group share a value during a run, but
// outsiders cannot predict it and it differs after a restart.
uint64_t CalculateKeyedNetGroup(const CAddress& addr)
{
    static const uint64_t k0 = GetRand(std::numeric_limits<uint64_t>::max());
    static const uint64_t k1 = GetRand(std::numeric_limits<uint64_t>::max());
    const std::vector<unsigned char> vchNetGroup(addr.GetGroup());
    return CSipHasher(k0, k1).Write(vchNetGroup.data(), vchNetGroup.size()).Finalize();
}

// Returns nNow plus a random delay with an exponential distribution, so send times form a Poisson
// process. A draw of 2^47 gives log1p(-0.5) = -0.693, which for an average of 5 seconds means
// about 3.47 seconds. A draw of 0 gives nNow itself; the largest draw gives about 33 times the
// average, so the logarithm never becomes infinite. Adding 0.5 rounds to the nearest microsecond.
int64_t PoissonNextSend(int64_t nNow, int nAverageIntervalSeconds)
{
    // -1/2^48 to 11 digits: log1p of it is the log of a uniform draw from (0, 1].
    return nNow + static_cast<int64_t>(log1p(GetRand(1ULL << 48) * -0.0000000000000035527136788 /* -1/2^48 */) *
                                           nAverageIntervalSeconds * -1000000.0 +
                                       0.5);
}
