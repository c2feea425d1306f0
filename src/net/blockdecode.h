// Block decoding ahead of message processing: a small pool of threads that decodes the payload of a received "block"
// message as soon as the socket thread has all of it, with its transaction ids and Merkle root, runs the block checks
// that need no chain on it (CheckBlockWithoutChain) and, when they pass, makes the record that will store it (the
// payload itself, behind the record's head, when it is exactly the block's form), while the message-handler thread
// is still busy with the messages before it. Message processing then takes the block and its record ready instead
// of decoding and serializing it itself.
//
// The pool only caches success. A payload it cannot decode gives no block, and a block that fails a check comes
// without its fCheckedAlone mark: message processing decodes or checks it again itself, so the exception, the
// reject, the score and the log stay exactly what they are without the pool.
//
// A job belongs to one message (CNetMessage::pDecodeJob). It holds a copy of the payload until a thread claims it,
// then at most the decoded block until message processing takes it, and the record until the job goes with its
// message (the message's end frees it, not the write that used it). The pool keeps only weak
// references to the jobs it has not started: a message that goes unprocessed (its peer disconnected, shutdown) frees
// its job with it, and a thread that finishes an abandoned job frees the block at once.
//
// Lock order: CBlockDecodePool::cs_pool and CBlockDecodeJob::cs_job are leaves and never nested; the socket thread
// takes cs_pool under a peer's cs_recvWire (Submit), the message-handler thread cs_job under cs_recvQueue (Take).
// Neither is held while a block is decoded or checked.
#ifndef CORVANE_NET_BLOCKDECODE_H
#define CORVANE_NET_BLOCKDECODE_H

#include "primitives/streams.h"
#include "util/sync.h"
#include "util/threadsafety.h"

#include <boost/thread/condition_variable.hpp>

#include <deque>
#include <memory>
#include <thread>
#include <vector>

class CBlock;
class CChainParams;

// Threads of the process's pool: as many as the block read-ahead uses for the same work.
static const unsigned int BLOCK_DECODE_THREADS = 2;

// One payload being decoded. Made by CBlockDecodePool::Submit; taken at most once.
class CBlockDecodeJob
{
public:
    // Copies the payload, which must be unread, with the stream's type and version.
    explicit CBlockDecodeJob(const CDataStream& payload);
    CBlockDecodeJob(const CBlockDecodeJob&) = delete;
    CBlockDecodeJob& operator=(const CBlockDecodeJob&) = delete;

    // The decoded block of vRecv, the same payload still unread with the same type and version, or null. A job not
    // started yet is cancelled (the caller decodes the payload itself, which is quicker than queueing behind the
    // others); one being decoded is waited for. Null also when the payload did not decode, or vRecv is not the
    // payload the job was made of. The block is marked fCheckedAlone when it passed CheckBlockWithoutChain, and then
    // comes with its record (SerializeBlockRecord) in *ppssRecord, when asked for; else that is null.
    std::shared_ptr<const CBlock> Take(const CDataStream& vRecv,
                                       std::shared_ptr<const CDataStream>* ppssRecord = nullptr);

    // Decodes, checks and serializes unless the job was taken or claimed before. For the pool's threads.
    void Run(const CChainParams& chainparams);

private:
    enum class State { QUEUED, RUNNING, DONE, TAKEN };

    const int nType;
    const int nVersion;
    const size_t nPayloadSize;
    CWaitableCriticalSection cs_job;
    boost::condition_variable cvDone;
    State state GUARDED_BY(cs_job) = State::QUEUED;
    std::unique_ptr<CDataStream> pssPayload GUARDED_BY(cs_job);
    std::shared_ptr<const CBlock> pblock GUARDED_BY(cs_job);
    std::shared_ptr<const CDataStream> pssRecord GUARDED_BY(cs_job);
};

// The threads that run the jobs, in the order they were submitted.
class CBlockDecodePool
{
public:
    CBlockDecodePool() = default;
    // Stops the threads.
    ~CBlockDecodePool();
    CBlockDecodePool(const CBlockDecodePool&) = delete;
    CBlockDecodePool& operator=(const CBlockDecodePool&) = delete;

    // Starts nThreads threads checking blocks under chainparams, which must outlive the run; a pool already running
    // is left as it is. Tests start none to keep the jobs queued.
    void Start(const CChainParams& chainparams, unsigned int nThreads = BLOCK_DECODE_THREADS);
    // Lets every thread finish the job it runs and waits for them. Jobs not started stay so, for Take to cancel;
    // the pool forgets them.
    void Stop();

    // A job for the payload of a complete "block" message, queued for the threads; null when the pool is stopped.
    std::shared_ptr<CBlockDecodeJob> Submit(const CDataStream& payload);

private:
    void ThreadDecode();

    CWaitableCriticalSection cs_pool;
    boost::condition_variable cvQueue;
    const CChainParams* pchainparams GUARDED_BY(cs_pool) = nullptr;
    bool fRunning GUARDED_BY(cs_pool) = false;
    std::deque<std::weak_ptr<CBlockDecodeJob>> vQueue GUARDED_BY(cs_pool);
    // Changed only by Start and Stop, which the network's start and stop call from one thread.
    std::vector<std::thread> vThreads;
};

// The pool of the process; started and stopped with the network threads (net/netstart.h).
CBlockDecodePool& BlockDecodePool();

#endif // CORVANE_NET_BLOCKDECODE_H
