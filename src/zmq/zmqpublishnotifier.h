// The publishing notifiers: each sends its topic on a ZeroMQ publisher socket bound to its address; notifiers
// configured with the same address share one socket, which lives from the first bind on the address until the
// last notifier using it is shut down.
//
// Every message has three frames:
//   1. the topic in ASCII, without a terminating zero: "hashblock", "hashtx", "rawblock" or "rawtx";
//   2. the body: for "hashblock" and "hashtx" the 32 bytes of the block hash or transaction id in the order in
//      which the hash is shown in hexadecimal (the reverse of the stored order); for "rawblock" the block as read
//      from the block files, for "rawtx" the transaction, both in network serialisation at PROTOCOL_VERSION;
//   3. the sending notifier's message counter, uint32 little-endian: 0 for its first message, one more after
//      each message sent in full, unchanged after a failed send, wrapping to 0 after 4294967295.
// Two topics on one socket count independently.
#ifndef CORVANE_ZMQ_ZMQPUBLISHNOTIFIER_H
#define CORVANE_ZMQ_ZMQPUBLISHNOTIFIER_H

#include "util/sync.h"
#include "zmq/zmqabstractnotifier.h"

#include <cstddef>
#include <cstdint>

// Guards every publisher socket, the address table and the message counters: a ZeroMQ socket may be used by only
// one thread at a time, and notifications arrive from the thread that moved the tip and from the threads that
// accept transactions (the latter holding cs_main). Taken after cs_main; nothing is taken while it is held.
extern CCriticalSection cs_zmqPublish;

class CZMQAbstractPublishNotifier : public CZMQAbstractNotifier
{
public:
    ~CZMQAbstractPublishNotifier() override;

    bool Initialize(void* pcontext) override;
    void Shutdown() override;

    // Sends the three frames; false, with the counter unchanged, when the notifier holds no socket or a frame
    // cannot be sent (frames sent before the failure stay sent).
    bool SendMessage(const char* pszTopic, const void* pData, size_t nSize);

    // The counter the next message will carry.
    uint32_t GetMessageSequence() const;

private:
    void* psocket GUARDED_BY(cs_zmqPublish) = nullptr;
    uint32_t nMessageSequence GUARDED_BY(cs_zmqPublish) = 0;
};

class CZMQPublishHashBlockNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool NotifyBlock(const CBlockIndex* pindex) override;
};

class CZMQPublishHashTransactionNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool NotifyTransaction(const CTransaction& tx) override;
};

class CZMQPublishRawBlockNotifier : public CZMQAbstractPublishNotifier
{
public:
    // Reads the block from the block files; false when it cannot.
    bool NotifyBlock(const CBlockIndex* pindex) override;
};

class CZMQPublishRawTransactionNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool NotifyTransaction(const CTransaction& tx) override;
};

// Logs a failure of a ZeroMQ call with the library's text for the current error. Failures are logged whatever
// the debug categories: a publisher that cannot bind or send leaves its subscribers without notice otherwise.
void zmqError(const char* pszText);
// The text of the last failure zmqError logged, with the library's reason; empty before any.
std::string LastZMQError();

#endif // CORVANE_ZMQ_ZMQPUBLISHNOTIFIER_H
