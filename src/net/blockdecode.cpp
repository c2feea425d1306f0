#include "net/blockdecode.h"

#include "node/blockcheck.h"
#include "primitives/block.h"
#include "util/logging.h"
#include "util/threadutil.h"

#include <exception>

CBlockDecodeJob::CBlockDecodeJob(const CDataStream& payload)
    : nType(payload.GetType()), nVersion(payload.GetVersion()), nPayloadSize(payload.size()),
      pssPayload(new CDataStream(payload.begin(), payload.end(), payload.GetType(), payload.GetVersion()))
{
}

std::shared_ptr<const CBlock> CBlockDecodeJob::Take(const CDataStream& vRecv)
{
    if (vRecv.GetType() != nType || vRecv.GetVersion() != nVersion || vRecv.size() != nPayloadSize) return nullptr;
    std::unique_ptr<CDataStream> pssUnused;
    std::shared_ptr<const CBlock> pblockTaken;
    {
        CWaitLock lock(cs_job);
        while (state == State::RUNNING)
            cvDone.wait(lock);
        if (state == State::DONE) pblockTaken.swap(pblock);
        state = State::TAKEN;
        pssUnused.swap(pssPayload);
    }
    // The unused copy of a cancelled job is freed here, outside the lock.
    return pblockTaken;
}

void CBlockDecodeJob::Run(const Consensus::Params& params)
{
    std::unique_ptr<CDataStream> pssData;
    {
        LOCK(cs_job);
        if (state != State::QUEUED) return;
        state = State::RUNNING;
        pssData.swap(pssPayload);
    }
    std::shared_ptr<CBlock> pblockDecoded = std::make_shared<CBlock>();
    try {
        *pssData >> *pblockDecoded;
        // A block failing a check is still the payload decoded; message processing checks it again and reports.
        CheckBlockWithoutChain(*pblockDecoded, params);
    } catch (const std::exception&) {
        // Message processing decodes the payload again and reports what is wrong with it.
        pblockDecoded.reset();
    }
    pssData.reset();
    {
        LOCK(cs_job);
        pblock = std::move(pblockDecoded);
        state = State::DONE;
    }
    cvDone.notify_all();
}

CBlockDecodePool::~CBlockDecodePool() { Stop(); }

void CBlockDecodePool::Start(const Consensus::Params& params, unsigned int nThreads)
{
    {
        LOCK(cs_pool);
        if (fRunning) return;
        fRunning = true;
        pparams = &params;
    }
    for (unsigned int i = 0; i < nThreads; i++)
        vThreads.emplace_back(&CBlockDecodePool::ThreadDecode, this);
}

void CBlockDecodePool::Stop()
{
    {
        LOCK(cs_pool);
        fRunning = false;
    }
    cvQueue.notify_all();
    for (std::thread& thread : vThreads)
        thread.join();
    vThreads.clear();
    LOCK(cs_pool);
    vQueue.clear();
}

std::shared_ptr<CBlockDecodeJob> CBlockDecodePool::Submit(const CDataStream& payload)
{
    {
        LOCK(cs_pool);
        if (!fRunning) return nullptr;
    }
    std::shared_ptr<CBlockDecodeJob> pjob = std::make_shared<CBlockDecodeJob>(payload);
    {
        LOCK(cs_pool);
        if (!fRunning) return nullptr;
        vQueue.push_back(pjob);
    }
    cvQueue.notify_one();
    return pjob;
}

void CBlockDecodePool::ThreadDecode()
{
    RenameThread("corvane-blkdec");
    while (true) {
        std::shared_ptr<CBlockDecodeJob> pjob;
        const Consensus::Params* pparamsRun = nullptr;
        {
            CWaitLock lock(cs_pool);
            while (fRunning && vQueue.empty())
                cvQueue.wait(lock);
            if (!fRunning) return;
            pjob = vQueue.front().lock();
            vQueue.pop_front();
            pparamsRun = pparams;
        }
        // A job whose message is gone has nobody to take it.
        if (pjob) pjob->Run(*pparamsRun);
    }
}

CBlockDecodePool& BlockDecodePool()
{
    static CBlockDecodePool pool;
    return pool;
}
