#include "net/net.h"

#include "consensus/chainparams.h"
#include "net/eviction.h"
#include "net/nodesignals.h"
#include "net/traffic.h"
#include "primitives/transaction.h"
#include "util/logging.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/wakepipe.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <set>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>

CCriticalSection cs_vNodes;
std::vector<CNode*> vNodes;
std::list<CNode*> vNodesDisconnected;
std::vector<ListenSocket> vhListenSocket;
CSemaphore* semOutbound = nullptr;
CNode* pnodeLocalHost = nullptr;
std::atomic<bool> fAddressesInitialized{false};

int nMaxConnections = DEFAULT_MAX_PEER_CONNECTIONS;
bool fListen = true;
bool fDiscover = true;
ServiceFlags nLocalServices = NODE_NETWORK;
ServiceFlags nRelevantServices = NODE_NETWORK;
bool fRelayTxes = true;
std::string strSubVersion;
std::atomic<uint64_t> nLocalHostNonce{0};

CCriticalSection cs_vOneShots;
std::deque<std::string> vOneShots;
CCriticalSection cs_vAddedNodes;
std::vector<std::string> vAddedNodes;

CCriticalSection cs_nLastNodeId;
NodeId nLastNodeId = 0;

CAddrMan addrman;
limitedmap<uint256, int64_t> mapAlreadyAskedFor(MAX_ALREADY_ASKED_FOR);

namespace {

// A copy of vNodes whose every node holds one reference for the life of the copy, so that the
// socket-handler thread cannot delete one while it is used outside cs_vNodes. The references go
// back however the user leaves (an interruption included).
class CNodesInUse
{
public:
    CNodesInUse()
    {
        LOCK(cs_vNodes);
        vNodesCopy = vNodes;
        for (CNode* pnode : vNodesCopy)
            pnode->AddRef();
    }
    ~CNodesInUse()
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodesCopy)
            pnode->Release();
    }
    CNodesInUse(const CNodesInUse&) = delete;
    CNodesInUse& operator=(const CNodesInUse&) = delete;

    const std::vector<CNode*>& Nodes() const { return vNodesCopy; }

private:
    std::vector<CNode*> vNodesCopy;
};

bool IsTransientSocketError(int nErr)
{
    return nErr == EWOULDBLOCK || nErr == EAGAIN || nErr == EMSGSIZE || nErr == EINTR || nErr == EINPROGRESS;
}

SOCKET SocketOf(CNode* pnode)
{
    LOCK(pnode->cs_hSocket);
    return pnode->hPeerSocket;
}

// Idle: nobody holds it, nothing is queued either way. Locks that are busy mean it is not.
bool IsIdle(CNode* pnode)
{
    if (pnode->GetRefCount() > 0 || pnode->nSendSize != 0) return false;
    TRY_LOCK(pnode->cs_recvQueue, lockRecv);
    if (!lockRecv || !pnode->vRecvQueue.empty()) return false;
    TRY_LOCK(pnode->cs_recvWire, lockWire);
    if (!lockWire || !pnode->vRecvWire.empty()) return false;
    TRY_LOCK(pnode->cs_sendQueue, lockSend);
    return lockSend && pnode->ssSend.empty();
}

// Deleted only when no other thread is inside one of its locks.
bool TryDeleteNode(CNode* pnode)
{
    bool fDelete = false;
    {
        TRY_LOCK(pnode->cs_recvQueue, lockRecv);
        if (lockRecv) {
            TRY_LOCK(pnode->cs_sendQueue, lockSend);
            if (lockSend) {
                TRY_LOCK(pnode->cs_invQueues, lockInv);
                TRY_LOCK(pnode->cs_recvWire, lockWire);
                if (lockInv && lockWire) fDelete = true;
            }
        }
    }
    if (fDelete) delete pnode;
    return fDelete;
}

const CWakePipe wakeSocketHandler;

// The message handler's longest sleep: the timed work of SendMessages (pings, trickled
// announcements) needs no finer steps; everything else wakes it.
const int MESSAGE_HANDLER_TIMEOUT_MS = 100;

struct CSelectSets {
    fd_set fdsetRecv;
    fd_set fdsetSend;
    fd_set fdsetError;
    SOCKET hSocketMax = 0;
    bool fHaveFds = false;

    CSelectSets()
    {
        FD_ZERO(&fdsetRecv);
        FD_ZERO(&fdsetSend);
        FD_ZERO(&fdsetError);
    }
    void Add(SOCKET hSocket, fd_set& set)
    {
        FD_SET(hSocket, &set);
        hSocketMax = std::max(hSocketMax, hSocket);
        fHaveFds = true;
    }
};

// Every listening socket and the wake pipe for reading; every peer for errors, for writing while
// it has output queued, and for reading while its backlog of complete messages is within the flood
// limit (the message being assembled is not weighed: it is bounded by the largest message). A
// peer whose send lock is busy is left out for writing; its sender wakes the thread.
void BuildSelectSets(CSelectSets& sets)
{
    if (wakeSocketHandler.ReadFd() >= 0) sets.Add(wakeSocketHandler.ReadFd(), sets.fdsetRecv);
    for (const ListenSocket& hListenSocket : vhListenSocket)
        sets.Add(hListenSocket.hListenSocket, sets.fdsetRecv);

    const size_t nFloodSize = CNode::ReceiveFloodSize();
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        const SOCKET hSocket = SocketOf(pnode);
        if (hSocket == INVALID_SOCKET) continue;
        sets.Add(hSocket, sets.fdsetError);
        {
            TRY_LOCK(pnode->cs_sendQueue, lockSend);
            if (lockSend && !pnode->vSendQueue.empty()) sets.Add(hSocket, sets.fdsetSend);
        }
        // The flag goes up before the backlog is read, see CNode::PopReceived.
        pnode->fRecvPaused = true;
        if (pnode->nRecvBacklog <= nFloodSize) {
            pnode->fRecvPaused = false;
            sets.Add(hSocket, sets.fdsetRecv);
        }
    }
}

void ReceiveFromPeer(CNode* pnode)
{
    char pchBuf[0x10000];
    ssize_t nBytes = 0;
    int nErr = 0;
    {
        LOCK(pnode->cs_hSocket);
        if (pnode->hPeerSocket == INVALID_SOCKET) return;
        nBytes = recv(pnode->hPeerSocket, pchBuf, sizeof(pchBuf), MSG_DONTWAIT);
        nErr = errno;
    }
    if (nBytes > 0) {
        // Counted before the messages they complete are, so that the per-command counts never run ahead of the
        // total (see CNode::copyStats).
        pnode->nBytesRecv += nBytes;
        NetTraffic().RecordBytesRecv(nBytes);
        bool fOk = false;
        {
            LOCK(pnode->cs_recvWire);
            fOk = pnode->ReceiveMsgBytes(pchBuf, nBytes);
        }
        if (!fOk) pnode->CloseSocketDisconnect();
        pnode->nLastRecvTime = GetTime();
    } else if (nBytes == 0) {
        // An orderly close by the peer.
        if (!pnode->fDisconnectRequested) LogPrint("net", "socket closed\n");
        pnode->CloseSocketDisconnect();
    } else if (!IsTransientSocketError(nErr)) {
        if (!pnode->fDisconnectRequested) LogPrintf("socket recv error %s\n", NetworkErrorString(nErr));
        pnode->CloseSocketDisconnect();
    }
}

void ServicePeer(CNode* pnode, CSelectSets& sets)
{
    SOCKET hSocket = SocketOf(pnode);
    if (hSocket == INVALID_SOCKET) return;
    if (FD_ISSET(hSocket, &sets.fdsetRecv) || FD_ISSET(hSocket, &sets.fdsetError)) ReceiveFromPeer(pnode);

    hSocket = SocketOf(pnode);
    if (hSocket == INVALID_SOCKET) return;
    if (FD_ISSET(hSocket, &sets.fdsetSend)) {
        TRY_LOCK(pnode->cs_sendQueue, lockSend);
        if (lockSend) SocketSendData(pnode);
    }
    CheckInactivity(pnode);
}

} // namespace

unsigned short GetListenPort() { return static_cast<unsigned short>(GetIntArg("-port", Params().DefaultP2pPort())); }

CNode* FindNode(const CNetAddr& ip)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (static_cast<const CNetAddr&>(pnode->addrPeer) == ip) return pnode;
    }
    return nullptr;
}

CNode* FindNode(const CService& addr)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (static_cast<const CService&>(pnode->addrPeer) == addr) return pnode;
    }
    return nullptr;
}

CNode* FindNode(const std::string& strName)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (pnode->GetPeerName() == strName) return pnode;
    }
    return nullptr;
}

CNode* FindNode(NodeId id)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (pnode->GetId() == id) return pnode;
    }
    return nullptr;
}

void RelayTransaction(const CTransaction& tx)
{
    const CInv inv(INV_TX, tx.GetHash());
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        pnode->PushInventory(inv);
}

void CheckInactivity(CNode* pnode)
{
    const int64_t nTime = GetTime();
    if (nTime - pnode->nConnectTime <= PEER_FIRST_MESSAGE_TIMEOUT) return;
    const int64_t nLastRecv = pnode->nLastRecvTime;
    const int64_t nLastSend = pnode->nLastSendTime;
    const int64_t nReceiveTimeout = pnode->nPeerVersion > 60000 ? PEER_INACTIVITY_TIMEOUT : PEER_OLD_RECEIVE_TIMEOUT;
    if (nLastRecv == 0 || nLastSend == 0) {
        LogPrint("net", "socket no message in first 60 seconds, %d %d from %d\n", nLastRecv != 0, nLastSend != 0,
                 pnode->GetId());
        pnode->fDisconnectRequested = true;
    } else if (nTime - nLastSend > PEER_INACTIVITY_TIMEOUT) {
        LogPrintf("socket sending timeout: %is\n", nTime - nLastSend);
        pnode->fDisconnectRequested = true;
    } else if (nTime - nLastRecv > nReceiveTimeout) {
        LogPrintf("socket receive timeout: %is\n", nTime - nLastRecv);
        pnode->fDisconnectRequested = true;
    } else if (pnode->nPingNonce != 0 &&
               pnode->nPingStartMicros + PEER_INACTIVITY_TIMEOUT * 1000000 < GetTimeMicros()) {
        LogPrintf("ping timeout: %fs\n", 0.000001 * (GetTimeMicros() - pnode->nPingStartMicros));
        pnode->fDisconnectRequested = true;
    }
}

void RetireAndDeletePeers()
{
    {
        LOCK(cs_vNodes);
        const std::vector<CNode*> vNodesCopy = vNodes;
        for (CNode* pnode : vNodesCopy) {
            if (!pnode->fDisconnectRequested && !IsIdle(pnode)) continue;
            vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), pnode), vNodes.end());
            pnode->outboundGrant.Release();
            pnode->CloseSocketDisconnect();
            // The registration reference.
            if (pnode->fOutboundConn || pnode->fInbound) pnode->Release();
            vNodesDisconnected.push_back(pnode);
        }
    }

    const std::list<CNode*> vNodesDisconnectedCopy = vNodesDisconnected;
    for (CNode* pnode : vNodesDisconnectedCopy) {
        if (pnode->GetRefCount() > 0) continue;
        // Out of the list first: the node is gone once deleted.
        vNodesDisconnected.remove(pnode);
        if (!TryDeleteNode(pnode)) vNodesDisconnected.push_back(pnode);
    }
}

bool EvictInboundPeer()
{
    std::vector<NodeEvictionCandidate> vEvictionCandidates;
    {
        LOCK(cs_vNodes);
        for (CNode* node : vNodes) {
            if (node->fWhitelistedPeer || !node->fInbound || node->fDisconnectRequested) continue;
            NodeEvictionCandidate candidate;
            candidate.nNodeId = node->GetId();
            candidate.nConnectTime = node->nConnectTime;
            candidate.nMinPingMicros = node->nMinPingMicros;
            candidate.nLastNewBlockTime = node->nLastNewBlockTime;
            candidate.nLastNewTxTime = node->nLastNewTxTime;
            candidate.fHasRelevantServices = (node->nPeerServices & nRelevantServices) == nRelevantServices;
            {
                LOCK(node->cs_bloomFilter);
                candidate.fPeerRelaysTxes = node->fPeerRelaysTxes;
                candidate.fHasBloomFilter = node->pBloomFilter != nullptr;
            }
            candidate.addrPeer = node->addrPeer;
            candidate.nNetGroupKey = node->nNetGroupKey;
            vEvictionCandidates.push_back(candidate);
        }
    }

    NodeId evicted = -1;
    if (!SelectNodeToEvict(std::move(vEvictionCandidates), evicted)) return false;

    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (pnode->GetId() == evicted) {
            pnode->fDisconnectRequested = true;
            return true;
        }
    }
    return false;
}

void AcceptInboundConnection(const ListenSocket& hListenSocket)
{
    struct sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    SOCKET hSocket = accept(hListenSocket.hListenSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), &len);
    const int nAcceptErr = errno;
    CAddress addr;
    const int nMaxInbound = nMaxConnections - MAX_OUTBOUND_CONNECTIONS;

    if (hSocket != INVALID_SOCKET) {
        if (!addr.SetSockAddr(reinterpret_cast<const struct sockaddr*>(&sockaddr)))
            LogPrintf("Warning: Unknown socket family\n");
    }

    const bool fWhitelisted = hListenSocket.fWhitelistedSocket || CNode::IsWhitelistedRange(addr);
    int nInbound = 0;
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes) {
            if (pnode->fInbound) nInbound++;
        }
    }

    if (hSocket == INVALID_SOCKET) {
        if (nAcceptErr != EWOULDBLOCK && nAcceptErr != EAGAIN)
            LogPrintf("socket error accept failed: %s\n", NetworkErrorString(nAcceptErr));
        return;
    }

    if (hSocket >= MAX_SELECTABLE_SOCKET) {
        LogPrintf("connection from %s dropped: non-selectable socket\n", addr.ToString());
        CloseSocket(hSocket);
        return;
    }

    // Small messages go out at once rather than waiting to fill a packet.
    int nOne = 1;
    setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));

    if (CNode::IsBanned(addr) && !fWhitelisted) {
        LogPrintf("connection from %s dropped (banned)\n", addr.ToString());
        CloseSocket(hSocket);
        return;
    }

    // The outbound slots stay free: with the inbound ones full, a new peer takes an old one's place.
    if (nInbound >= nMaxInbound) {
        if (!EvictInboundPeer()) {
            LogPrint("net", "failed to find an eviction candidate - connection dropped (full)\n");
            CloseSocket(hSocket);
            return;
        }
    }

    CNode* pnode = new CNode(hSocket, addr, "", true);
    pnode->AddRef();
    pnode->fWhitelistedPeer = fWhitelisted;

    LogPrint("net", "connection from %s accepted\n", addr.ToString());
    LOCK(cs_vNodes);
    vNodes.push_back(pnode);
}

void WakeSocketHandler() { wakeSocketHandler.Wake(); }

void ThreadSocketHandler()
{
    size_t nPrevNodeCount = 0;
    while (true) {
        RetireAndDeletePeers();

        size_t nNodeCount = 0;
        {
            LOCK(cs_vNodes);
            nNodeCount = vNodes.size();
        }
        if (nNodeCount != nPrevNodeCount) {
            nPrevNodeCount = nNodeCount;
            uiInterface.NotifyNumConnectionsChanged(nNodeCount);
        }

        CSelectSets sets;
        BuildSelectSets(sets);
        struct timeval timeout;
        timeout.tv_sec = 0;
        timeout.tv_usec = 50000;
        const int nSelect = select(sets.fHaveFds ? sets.hSocketMax + 1 : 0, &sets.fdsetRecv, &sets.fdsetSend,
                                   &sets.fdsetError, &timeout);
        const int nSelectErr = errno;
        wakeSocketHandler.Drain();
        boost::this_thread::interruption_point();
        if (nSelect == SOCKET_ERROR) {
            if (sets.fHaveFds) {
                LogPrintf("socket select error %s\n", NetworkErrorString(nSelectErr));
                // Each handle is tried once by the receive step.
                for (unsigned int i = 0; i <= sets.hSocketMax; i++)
                    FD_SET(i, &sets.fdsetRecv);
            }
            FD_ZERO(&sets.fdsetSend);
            FD_ZERO(&sets.fdsetError);
            MilliSleep(50);
        }

        for (const ListenSocket& hListenSocket : vhListenSocket) {
            if (hListenSocket.hListenSocket != INVALID_SOCKET && FD_ISSET(hListenSocket.hListenSocket, &sets.fdsetRecv))
                AcceptInboundConnection(hListenSocket);
        }

        CNodesInUse nodes;
        for (CNode* pnode : nodes.Nodes()) {
            boost::this_thread::interruption_point();
            ServicePeer(pnode, sets);
        }
    }
}

void ThreadMessageHandler()
{
    while (true) {
        // Work that arrives during the pass leaves a notice, which ends the wait below at once.
        MessageHandlerWake().Reset();
        bool fSleep = true;
        {
            CNodesInUse nodes;
            for (CNode* pnode : nodes.Nodes()) {
                if (pnode->fDisconnectRequested) continue;
                {
                    TRY_LOCK(pnode->cs_recvQueue, lockRecv);
                    if (lockRecv) {
                        if (!GetNodeSignals().ProcessMessages(pnode)) pnode->CloseSocketDisconnect();
                        // Work left that could be done now keeps the thread awake; a full send
                        // buffer does not (its draining notifies the thread).
                        if (pnode->nSendSize < CNode::SendBufferSize()) {
                            if (!pnode->vGetDataQueue.empty() || pnode->HasCompleteMessage()) fSleep = false;
                        }
                    } else {
                        // Only another pass can tell whether the peer has work.
                        fSleep = false;
                    }
                }
                boost::this_thread::interruption_point();
                {
                    TRY_LOCK(pnode->cs_sendQueue, lockSend);
                    if (lockSend) GetNodeSignals().SendMessages(pnode);
                }
                // SendMessages holds the send lock across its messages, so their wake-ups came
                // too early for the socket thread to take the lock.
                pnode->WakeSocketIfQueued();
                boost::this_thread::interruption_point();
            }
        }
        // The timeout serves the timed work of SendMessages (pings, trickled announcements).
        if (fSleep) MessageHandlerWake().Wait(MESSAGE_HANDLER_TIMEOUT_MS);
    }
}

void NetCleanup()
{
    std::vector<CNode*> vToDelete;
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            LOCK(pnode->cs_hSocket);
            if (pnode->hPeerSocket != INVALID_SOCKET) CloseSocket(pnode->hPeerSocket);
        }
        vToDelete = vNodes;
        vNodes.clear();
    }
    for (ListenSocket& hListenSocket : vhListenSocket) {
        if (hListenSocket.hListenSocket != INVALID_SOCKET && !CloseSocket(hListenSocket.hListenSocket))
            LogPrintf("CloseSocket(hListenSocket) failed with error %s\n", NetworkErrorString(errno));
    }
    vToDelete.insert(vToDelete.end(), vNodesDisconnected.begin(), vNodesDisconnected.end());
    vNodesDisconnected.clear();
    vhListenSocket.clear();

    // Each node once, and without cs_vNodes: a node's end reaches message processing.
    std::set<CNode*> setDeleted;
    for (CNode* pnode : vToDelete) {
        if (setDeleted.insert(pnode).second) delete pnode;
    }

    delete semOutbound;
    semOutbound = nullptr;
    delete pnodeLocalHost;
    pnodeLocalHost = nullptr;
}

namespace {

// Runs the exit clean-up when the program's static objects are destroyed.
class CNetCleanup
{
public:
    CNetCleanup()
    {
        // The node hub must outlive this object: the nodes deleted at exit fire its signals.
        GetNodeSignals();
    }
    ~CNetCleanup() { NetCleanup(); }
} instance_of_cnetcleanup;

} // namespace
