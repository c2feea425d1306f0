// CNode: one connected peer, with its socket, the queue of messages being received, the stream
// and queue of messages being sent, its counters, and the per-peer state that message
// processing keeps on it. The peer object cuts the received bytes into messages and frames the
// outgoing ones; it never interprets a message.
//
// Threads: the socket-handler thread (net/net.h) reads from and writes to the socket, the
// message-handler thread hands complete messages to message processing, and any thread may
// send a message (PushMessage). A node taken from vNodes is used outside cs_vNodes only while
// the user holds a reference (nRefCount); only the socket-handler thread deletes nodes.
//
// Received messages pass through two queues: the socket thread assembles them in vRecvWire under
// cs_recvWire, and the message-handler thread moves the complete ones into vRecvQueue, which it
// works through under cs_recvQueue. The socket thread thus goes on reading while a message (a
// block being connected, say) is processed, and hands each complete "block" message to the block
// decoding pool (net/blockdecode.h) so that its block is decoded by the time it is processed.
//
// Per-peer lock order: cs_recvQueue before cs_recvWire and before cs_sendQueue; cs_sendQueue
// before the traffic counters' lock; cs_recvWire and cs_recvQueue before the block decoding
// pool's and its jobs' locks. cs_hSocket, cs_msgStats, cs_peerInfo and cs_bloomFilter are
// leaves. Fields that several threads read without a lock are atomic.
//
// Message on the wire: the 24-byte header of net/protocol.h, then the payload.
#ifndef CORVANE_NET_NODE_H
#define CORVANE_NET_NODE_H

#include "net/banentry.h"
#include "net/bloom.h"
#include "net/netbase.h"
#include "net/protocol.h"
#include "primitives/amount.h"
#include "primitives/hash.h"
#include "primitives/streams.h"
#include "util/sync.h"
#include "util/uint256.h"
#include "util/version.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CBlock;
class CBlockDecodeJob;
class CSubNet;

typedef int NodeId;

// The largest payload a peer may announce; a longer one disconnects it.
static const unsigned int MAX_NET_MESSAGE_PAYLOAD = 2 * 1024 * 1024;
// Defaults of -maxreceivebuffer and -maxsendbuffer, in units of 1,000 bytes.
static const size_t DEFAULT_MAXRECEIVEBUFFER = 5 * 1000;
static const size_t DEFAULT_MAXSENDBUFFER = 1 * 1000;

// One incoming message while it is assembled and until message processing takes it.
class CNetMessage
{
public:
    CNetMessage(const MessageStartChars& pchMessageStartIn, int nTypeIn, int nVersionIn);

    bool complete() const { return fHeaderComplete && nPayloadPos == header.nMessageSize; }
    void SetVersion(int nVersionIn);

    // Each returns the bytes it took, or -1 for a header that cannot be read or announces more
    // than MAX_SIZE.
    int readHeader(const char* pch, unsigned int nBytes);
    int readData(const char* pch, unsigned int nBytes);

    bool fHeaderComplete;
    CDataStream hdrBuffer;
    CMessageHeader header;
    uint32_t nHeaderPos;
    CDataStream vPayload;
    uint32_t nPayloadPos;
    int64_t nReceiveTime; // microseconds, set when the message becomes complete
    // The double SHA-256 of the payload, taken as the bytes arrive so that the socket thread, not
    // message processing, pays for it; valid once the message is complete.
    CHash256 hasherPayload;
    uint256 hashPayload;
    // For a complete "block" message of a peer past the handshake: the block being decoded ahead by the pool of
    // net/blockdecode.h, for message processing to take. Freed with the message.
    std::shared_ptr<CBlockDecodeJob> pDecodeJob;
};

// The snapshot of one peer for the peer lists of RPC and the graphical wallet.
class CNodeStats
{
public:
    NodeId nNodeId;
    uint64_t nPeerServices;
    bool fPeerRelaysTxes;
    int64_t nLastSendTime;
    int64_t nLastRecvTime;
    int64_t nConnectTime;
    int64_t nPeerTimeOffset;
    std::string strPeerName;
    int nPeerVersion;
    std::string strPeerSubVerClean;
    bool fInbound;
    int nPeerStartHeight;
    uint64_t nBytesSent;
    std::map<std::string, uint64_t> mapBytesSentPerCommand;
    uint64_t nBytesRecv;
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd;
    bool fWhitelistedPeer;
    double dPingSeconds;
    double dPingWaitSeconds;
    double dMinPingSeconds;
    std::string strLocalAddr;
    CAddress addrPeer;
};

// A framed message waiting for the socket; its storage is wiped when freed.
typedef std::vector<unsigned char, zero_after_free_allocator<unsigned char>> CSerializedMessage;

class CNode
{
public:
    // Services from the peer's version message.
    std::atomic<ServiceFlags> nPeerServices{NODE_NONE};
    // Services required of an outbound peer; message processing drops a peer lacking one.
    std::atomic<ServiceFlags> nExpectedServices{NODE_NONE};

    // Lock order: leaf. Guards the handle so that a socket closed by one thread is never used
    // (or its number reused) under another.
    mutable CCriticalSection cs_hSocket;
    SOCKET hPeerSocket GUARDED_BY(cs_hSocket);

    // Send path. cs_sendQueue serializes whole messages.
    CCriticalSection cs_sendQueue;
    CDataStream ssSend GUARDED_BY(cs_sendQueue);
    // Bytes of all entries of vSendQueue; read without the lock by the message-handler thread.
    std::atomic<size_t> nSendSize{0};
    size_t nSendOffset GUARDED_BY(cs_sendQueue) = 0;
    std::atomic<uint64_t> nBytesSent{0};
    std::deque<CSerializedMessage> vSendQueue GUARDED_BY(cs_sendQueue);

    // Receive path, the socket thread's side. All but the last are complete.
    CCriticalSection cs_recvWire;
    std::deque<CNetMessage> vRecvWire GUARDED_BY(cs_recvWire);
    // Receive path, the message handler's side: complete messages only.
    CCriticalSection cs_recvQueue ACQUIRED_BEFORE(cs_sendQueue, cs_recvWire);
    std::deque<CInv> vGetDataQueue GUARDED_BY(cs_recvQueue);
    std::deque<CNetMessage> vRecvQueue GUARDED_BY(cs_recvQueue);
    // Bytes of the complete messages not yet processed, in either queue, each header counted as
    // 24 bytes: what the receive flood limit weighs.
    std::atomic<size_t> nRecvBacklog{0};
    // nRecvBacklog summed over every node that exists, so that one peer's handling can tell whether others wait.
    static std::atomic<int64_t> nRecvBacklogAll;
    // Set by the socket thread while it has stopped reading for the flood limit, so that the
    // handler wakes it when the backlog falls back under the limit.
    std::atomic<bool> fRecvPaused{false};
    std::atomic<uint64_t> nBytesRecv{0};
    // Given to each new incoming message; raised at the version exchange.
    std::atomic<int> nRecvStreamVersion{INITIAL_STREAM_VERSION};
    // Set under cs_recvWire once the version exchange has fixed the stream version of every message received: only
    // then may the socket thread hand a message's payload to the block decoding pool.
    std::atomic<bool> fRecvVersionFixed{false};

    std::atomic<int64_t> nLastSendTime{0};
    std::atomic<int64_t> nLastRecvTime{0};
    std::atomic<int64_t> nConnectTime;
    std::atomic<int64_t> nPeerTimeOffset{0};
    // Constant after construction.
    const CAddress addrPeer;
    std::atomic<int> nPeerVersion{0};

    std::atomic<bool> fWhitelistedPeer{false};
    std::atomic<bool> fFeelerConn{false};
    std::atomic<bool> fOneShotConn{false};
    std::atomic<bool> fLightClient{false};
    // Constant after construction.
    const bool fInbound;
    std::atomic<bool> fOutboundConn{false};
    std::atomic<bool> fHandshakeDone{false};
    // Set by any thread; the socket-handler thread retires the node at its next pass.
    std::atomic<bool> fDisconnectRequested{false};
    std::atomic<bool> fGetAddrAnswered{false};

    // A slot of the outbound semaphore, given back when the node is retired or destroyed.
    // Moved in and released under cs_vNodes.
    CSemaphoreGrant outboundGrant;

    // Lock order: leaf.
    CCriticalSection cs_bloomFilter;
    bool fPeerRelaysTxes GUARDED_BY(cs_bloomFilter) = false;
    std::unique_ptr<CBloomFilter> pBloomFilter GUARDED_BY(cs_bloomFilter);

    // References held by threads; changed under cs_vNodes once the node is registered.
    std::atomic<int> nRefCount{0};
    // Constant after construction.
    const NodeId nNodeId;
    const uint64_t nNetGroupKey;

    // Lock order: leaf. The byte counters per command, header included.
    CCriticalSection cs_msgStats;
    std::map<std::string, uint64_t> mapBytesSentPerCommand GUARDED_BY(cs_msgStats);
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd GUARDED_BY(cs_msgStats);

    // The rest is message processing's; the message-handler thread uses the unlocked fields.
    uint256 hashInvContinue;
    // Set while a block is handled that another queued block follows: it is only stored, and
    // fBlockActivationPending asks for the chain to be moved once the run of blocks ends.
    bool fDeferBlockActivation = false;
    bool fBlockActivationPending = false;
    // The blocks of the run stored so far (each passed the block checks, so it is the block stored under its hash),
    // by hash: the run's end connects them from memory instead of reading them back.
    std::map<uint256, std::shared_ptr<const CBlock>> mapBlocksAtHand;
    std::atomic<int> nPeerStartHeight{-1};
    std::vector<CAddress> vAddrQueue;
    CRollingBloomFilter filterAddrKnown;
    bool fGetAddrPending = false;
    int64_t nNextAddrSendTime = 0;
    int64_t nNextLocalAddrTime = 0;

    CCriticalSection cs_invQueues;
    CRollingBloomFilter filterInvKnown GUARDED_BY(cs_invQueues);
    std::set<uint256> setTxInvQueue GUARDED_BY(cs_invQueues);
    std::vector<uint256> vBlockInvQueue GUARDED_BY(cs_invQueues);
    std::vector<uint256> vBlockAnnounceQueue GUARDED_BY(cs_invQueues);
    bool fMempoolRequested GUARDED_BY(cs_invQueues) = false;

    std::set<uint256> setAskedFor;
    std::multimap<int64_t, CInv> mapAskForByTime;
    int64_t nNextInvSendTime = 0;

    std::atomic<int64_t> nLastMempoolReqTime{0};
    std::atomic<int64_t> nLastNewBlockTime{0};
    std::atomic<int64_t> nLastNewTxTime{0};

    std::atomic<uint64_t> nPingNonce{0};
    std::atomic<int64_t> nPingStartMicros{0};
    std::atomic<int64_t> nLastPingMicros{0};
    std::atomic<int64_t> nMinPingMicros{INT64_MAX};
    std::atomic<bool> fPingRequested{false};

    CCriticalSection cs_peerFeeFilter;
    CAmount nPeerFeeFilter GUARDED_BY(cs_peerFeeFilter) = 0;
    int64_t nSentFeeFilter = 0;
    int64_t nNextFeeFilterTime = 0;

    // The node takes the socket over; an outbound node with an open socket sends its version
    // message at once. strPeerNameIn empty: the address's "ip:port" names it.
    CNode(SOCKET hSocketIn, const CAddress& addrIn, const std::string& strPeerNameIn = "", bool fInboundIn = false);
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    NodeId GetId() const { return nNodeId; }
    int GetRefCount() const;
    // Only under cs_vNodes for a registered node.
    CNode* AddRef();
    void Release();

    // The name used in logs and statistics; a node reached by address may be given the name it
    // was asked for under (net/outbound.h).
    std::string GetPeerName() const;
    void SetPeerNameIfEmpty(const std::string& strName);
    // Our address as the peer reports it, and its user agent; set by message processing.
    CService GetAddrLocalSeen() const;
    void SetAddrLocalSeen(const CService& addr);
    std::string GetPeerSubVer() const;
    void SetPeerSubVer(const std::string& strSubVer, const std::string& strSubVerClean);

    bool HasSocket() const;

    // Feeds received bytes to the message being assembled; false: disconnect the peer.
    bool ReceiveMsgBytes(const char* pch, unsigned int nBytes) EXCLUSIVE_LOCKS_REQUIRED(cs_recvWire);
    // The message handler's half: moves the complete messages of vRecvWire to vRecvQueue.
    void TakeCompleteMessages() EXCLUSIVE_LOCKS_REQUIRED(cs_recvQueue) LOCKS_EXCLUDED(cs_recvWire);
    bool HasCompleteMessage() const EXCLUSIVE_LOCKS_REQUIRED(cs_recvQueue) { return !vRecvQueue.empty(); }
    // Whether another peer has a complete message waiting for the message handler.
    bool OthersHaveMessages() const { return nRecvBacklogAll.load() > static_cast<int64_t>(nRecvBacklog.load()); }
    // Drops the first nCount messages of vRecvQueue, handled; the socket thread is woken if it
    // waits for the backlog to shrink. Large ones are freed by the message freer while it runs.
    void PopReceived(size_t nCount) EXCLUSIVE_LOCKS_REQUIRED(cs_recvQueue);
    // The stream version of every message received from now on, and of those already queued.
    void SetRecvStreamVersion(int nVersion) EXCLUSIVE_LOCKS_REQUIRED(cs_recvQueue) LOCKS_EXCLUDED(cs_recvWire);

    // Frames one message: the header, then every argument serialized in order, then the size
    // and checksum; queues it and writes at once when the queue was empty. Anything thrown while
    // serializing leaves nothing queued and reaches the caller.
    template <typename... Args> void PushMessage(const char* pszCommand, const Args&... args)
    {
        {
            LOCK(cs_sendQueue);
            BeginMessage(pszCommand);
            try {
                SerializeArgs(ssSend, args...);
                EndMessage(pszCommand);
            } catch (...) {
                AbortMessage();
                throw;
            }
        }
        WakeSocketIfQueued();
    }

    // What the optimistic write left queued waits for the socket thread, which must put the
    // socket in its write set now rather than after its select() times out. Called once the
    // send lock is given back: the thread leaves out a peer whose send lock is busy.
    void WakeSocketIfQueued() const;

    // The halves of PushMessage, for a caller that writes the payload into ssSend itself; both
    // run under cs_sendQueue, which the caller holds across the pair.
    void BeginMessage(const char* pszCommand) EXCLUSIVE_LOCKS_REQUIRED(cs_sendQueue);
    void EndMessage(const char* pszCommand) EXCLUSIVE_LOCKS_REQUIRED(cs_sendQueue);
    void AbortMessage() EXCLUSIVE_LOCKS_REQUIRED(cs_sendQueue);

    // Marks the node for removal and closes its socket; also drops the received messages when
    // the receive lock is free.
    void CloseSocketDisconnect();

    // Sends "version": our services, time, both addresses, a fresh nonce, the user agent and
    // our height.
    void PushVersion();

    void copyStats(CNodeStats& stats);

    // Announcements and requests (queued here, sent by message processing).
    void AddInventoryKnown(const CInv& inv);
    void PushInventory(const CInv& inv);
    void PushAddress(const CAddress& addr);
    void AskFor(const CInv& inv);

    // The test option -fuzzmessagestest: damages the message being built with odds 1/nChance.
    void Fuzz(int nChance) EXCLUSIVE_LOCKS_REQUIRED(cs_sendQueue);

    // Options read at every call.
    static unsigned int ReceiveFloodSize();
    static unsigned int SendBufferSize();

    // The ban list and the whitelisted ranges of the whole process (net/banlist.cpp).
    static void Ban(const CNetAddr& addr, BanReason reason, int64_t nBanTime = 0, bool fSinceUnixEpoch = false);
    static void Ban(const CSubNet& subNet, BanReason reason, int64_t nBanTime = 0, bool fSinceUnixEpoch = false);
    static bool Unban(const CNetAddr& addr);
    static bool Unban(const CSubNet& subNet);
    static void ClearBanned();
    static bool IsBanned(const CNetAddr& addr);
    static bool IsBanned(const CSubNet& subNet);
    static void GetBanned(banmap& banMap);
    static void SetBanned(const banmap& banMap);
    static void SweepBanned();
    static bool BannedSetIsDirty();
    static void SetBannedSetDirty(bool fDirty = true);
    static bool IsWhitelistedRange(const CNetAddr& addr);
    static void AddWhitelistedRange(const CSubNet& subNet);

private:
    // Lock order: leaf.
    mutable CCriticalSection cs_peerInfo;
    std::string strPeerName GUARDED_BY(cs_peerInfo);
    CService addrLocalSeen GUARDED_BY(cs_peerInfo);
    std::string strPeerSubVer GUARDED_BY(cs_peerInfo);
    std::string strPeerSubVerClean GUARDED_BY(cs_peerInfo);

    static void SerializeArgs(CDataStream&) {}
    template <typename T, typename... Rest>
    static void SerializeArgs(CDataStream& ss, const T& first, const Rest&... rest)
    {
        ss << first;
        SerializeArgs(ss, rest...);
    }
};

// Writes as much of the node's send queue as the socket takes now.
void SocketSendData(CNode* pnode) EXCLUSIVE_LOCKS_REQUIRED(pnode->cs_sendQueue);

// Keyed hash of the address's network group, fixed per process; eviction spreads by it.
uint64_t CalculateKeyedNetGroup(const CAddress& addr);

// An exponentially distributed time after nNow (microseconds) with the mean given in seconds.
int64_t PoissonNextSend(int64_t nNow, int nAverageIntervalSeconds);

// The thread that frees the handled messages with large payloads (blocks) for the message handler, which would
// otherwise give each block's buffers back to the system between two blocks it connects, while the script threads
// wait for the next block. Started before the message handler and stopped after it (net/netstart.cpp); while it is
// stopped, PopReceived frees every message itself.
void StartMessageFreer();
void StopMessageFreer();

#endif // CORVANE_NET_NODE_H
