/*
 * Sends block and transaction events as three-frame messages on ZeroMQ publisher sockets.
 * Initialize binds a socket or joins the one already bound at the address; mapPublishNotifiers
 * records who uses it, and the last user's Shutdown closes it. The Notify methods build the body
 * first and then call SendMessage, which holds cs_zmqPublish while it sends and advances the
 * counter. Failures go through zmqError, which logs them and keeps the text for LastZMQError.
 */
#include "zmq/zmqpublishnotifier.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "rpc/server.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/version.h"

#include <zmq.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

CCriticalSection cs_zmqPublish;

namespace {

// Every publishing notifier that holds a socket, by address; the entries of one address share its socket.
std::multimap<std::string, CZMQAbstractPublishNotifier*> mapPublishNotifiers GUARDED_BY(cs_zmqPublish);

struct CFrame {
    const void* pData;
    size_t nSize;
};

// Sends the frames as one multipart message. -1 at the first frame that cannot be made or sent.
int zmq_send_multipart(void* sock, std::initializer_list<CFrame> frames)
{
    size_t nLeft = frames.size();
    for (const CFrame& frame : frames) {
        // Now the number of frames after this one: 2, 1, 0 for three frames, so the first two go
        // out with ZMQ_SNDMORE and the last ends the message.
        --nLeft;
        zmq_msg_t msg;
        if (zmq_msg_init_size(&msg, frame.nSize) != 0) {
            zmqError("Unable to initialize ZMQ msg");
            return -1;
        }
        if (frame.nSize > 0) memcpy(zmq_msg_data(&msg), frame.pData, frame.nSize);
        if (zmq_msg_send(&msg, sock, nLeft > 0 ? ZMQ_SNDMORE : 0) == -1) {
            zmqError("Unable to send ZMQ msg");
            // A failed send leaves the message with the caller. It is closed after zmqError so
            // that the close cannot change the errno being reported.
            zmq_msg_close(&msg);
            return -1;
        }
        zmq_msg_close(&msg);
    }
    return 0;
}

// The hash in the order in which it is shown in hexadecimal.
void ReversedHash(const uint256& hash, unsigned char (&out)[32])
{
    for (unsigned int i = 0; i < 32; i++)
        out[i] = hash.begin()[31 - i];
}

} // namespace

namespace {

CCriticalSection csLastError;
std::string strLastError GUARDED_BY(csLastError);

} // namespace

void zmqError(const char* pszText)
{
    const std::string strReason = zmq_strerror(errno);
    LogPrintf("zmq: Error: %s, errno=%s\n", pszText, strReason);
    LOCK(csLastError);
    strLastError = std::string(pszText) + ": " + strReason;
}

std::string LastZMQError()
{
    LOCK(csLastError);
    return strLastError;
}

CZMQAbstractPublishNotifier::~CZMQAbstractPublishNotifier()
{
    LOCK(cs_zmqPublish);
    // The address table holds plain pointers; destroying a notifier that still has a socket would
    // leave a dangling one there.
    assert(psocket == nullptr);
}

bool CZMQAbstractPublishNotifier::Initialize(void* pcontext)
{
    LOCK(cs_zmqPublish);
    assert(psocket == nullptr);

    const auto it = mapPublishNotifiers.find(GetAddress());
    if (it != mapPublishNotifiers.end()) {
        LogPrint("zmq", "zmq: Reusing socket for address %s\n", GetAddress());
        // pcontext plays no part here: the socket stays in the context of the notifier that bound
        // it, so notifiers sharing an address must share a context.
        psocket = it->second->psocket;
        mapPublishNotifiers.emplace(GetAddress(), this);
        return true;
    }

    void* sock = zmq_socket(pcontext, ZMQ_PUB);
    if (sock == nullptr) {
        zmqError("Failed to create socket");
        return false;
    }
    if (zmq_bind(sock, GetAddress().c_str()) != 0) {
        zmqError("Failed to bind address");
        zmq_close(sock);
        return false;
    }
    // Set only once the bind has worked, so a failed notifier holds nothing and its Shutdown
    // returns at once.
    psocket = sock;
    mapPublishNotifiers.emplace(GetAddress(), this);
    return true;
}

void CZMQAbstractPublishNotifier::Shutdown()
{
    LOCK(cs_zmqPublish);
    if (psocket == nullptr) return;

    const auto range = mapPublishNotifiers.equal_range(GetAddress());
    size_t nUsers = 0;
    auto itOwn = mapPublishNotifiers.end();
    for (auto it = range.first; it != range.second; ++it) {
        ++nUsers;
        if (it->second == this && itOwn == mapPublishNotifiers.end()) itOwn = it;
    }
    assert(itOwn != mapPublishNotifiers.end());
    mapPublishNotifiers.erase(itOwn);

    // The users were counted before the erase, so 1 means this was the last. With two notifiers at
    // one address the first Shutdown counts 2 and leaves the socket open; the second counts 1 and
    // closes it.
    if (nUsers == 1) {
        LogPrint("zmq", "Close socket at address %s\n", GetAddress());
        // Messages not yet taken by subscribers are dropped: shutdown must not wait for slow readers.
        const int nLinger = 0;
        zmq_setsockopt(psocket, ZMQ_LINGER, &nLinger, sizeof(nLinger));
        zmq_close(psocket);
    }
    psocket = nullptr;
}

bool CZMQAbstractPublishNotifier::SendMessage(const char* pszTopic, const void* pData, size_t nSize)
{
    // Held over all three frames, so that notifiers sharing a socket cannot mix their frames in
    // one message.
    LOCK(cs_zmqPublish);
    // A notifier dropped by one thread may still be in another thread's round of notifications.
    if (psocket == nullptr) return false;

    // Lowest byte first whatever the machine's byte order: 258 becomes 02 01 00 00.
    unsigned char msgseq[sizeof(uint32_t)];
    for (unsigned int i = 0; i < sizeof(msgseq); i++)
        msgseq[i] = static_cast<unsigned char>(nMessageSequence >> (8 * i));

    if (zmq_send_multipart(psocket, {{pszTopic, strlen(pszTopic)}, {pData, nSize}, {msgseq, sizeof(msgseq)}}) != 0)
        return false;
    // A publisher socket drops messages for a subscriber whose queue is full without failing the
    // send, so such a subscriber sees a gap in the counter.
    nMessageSequence++;
    return true;
}

uint32_t CZMQAbstractPublishNotifier::GetMessageSequence() const
{
    LOCK(cs_zmqPublish);
    return nMessageSequence;
}

bool CZMQPublishHashBlockNotifier::NotifyBlock(const CBlockIndex* pindex)
{
    const uint256 hash = pindex->GetBlockHash();
    LogPrint("zmq", "zmq: Publish hashblock %s\n", hash.GetHex());
    unsigned char data[32];
    ReversedHash(hash, data);
    return SendMessage("hashblock", data, sizeof(data));
}

bool CZMQPublishHashTransactionNotifier::NotifyTransaction(const CTransaction& tx)
{
    const uint256 hash = tx.GetHash();
    LogPrint("zmq", "zmq: Publish hashtx %s\n", hash.GetHex());
    unsigned char data[32];
    ReversedHash(hash, data);
    return SendMessage("hashtx", data, sizeof(data));
}

bool CZMQPublishRawBlockNotifier::NotifyBlock(const CBlockIndex* pindex)
{
    LogPrint("zmq", "zmq: Publish rawblock %s\n", pindex->GetBlockHash().GetHex());
    const Consensus::Params& consensusParams = Params().GetConsensus();
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION | RPCSerializationFlags());
    {
        // The block's place in the block files belongs to cs_main; the send needs it no longer.
        LOCK(cs_main);
        CBlock block;
        // Returning false makes the listener drop this notifier, so one unreadable block ends its
        // publishing until the listener is built again.
        if (!ReadBlockFromDisk(block, pindex, consensusParams)) {
            zmqError("Can't read block from disk");
            return false;
        }
        ss << block;
    }
    return SendMessage("rawblock", ss.data(), ss.size());
}

bool CZMQPublishRawTransactionNotifier::NotifyTransaction(const CTransaction& tx)
{
    LogPrint("zmq", "zmq: Publish rawtx %s\n", tx.GetHash().GetHex());
    // The transaction is serialised from memory, so unlike the raw block it takes no cs_main here.
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION | RPCSerializationFlags());
    ss << tx;
    return SendMessage("rawtx", ss.data(), ss.size());
}
