#include "net/blockdecode.h"

#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/blockstorage.h"
#include "primitives/block.h"
#include "util/logging.h"
#include "util/threadutil.h"

#include <exception>

CBlockDecodeJob::CBlockDecodeJob(const CDataStream& payload)
    : nType(payload.GetType()), nVersion(payload.GetVersion()), nPayloadSize(payload.size()),
      pssPayload(new CDataStream(payload.begin(), payload.end(), payload.GetType(), payload.GetVersion()))
{
}

std::shared_ptr<const CBlock> CBlockDecodeJob::Take(const CDataStream& vRecv,
                                                    std::shared_ptr<const CDataStream>* ppssRecord)
{
    if (ppssRecord != nullptr) ppssRecord->reset();
    if (vRecv.GetType() != nType || vRecv.GetVersion() != nVersion || vRecv.size() != nPayloadSize) return nullptr;
    std::unique_ptr<CDataStream> pssUnused;
    std::shared_ptr<const CBlock> pblockTaken;
    std::shared_ptr<const CDataStream> pssRecordTaken;
    {
        CWaitLock lock(cs_job);
        while (state == State::RUNNING)
            cvDone.wait(lock);
        if (state == State::DONE) {
            pblockTaken.swap(pblock);
            // The job keeps its share of the record: it goes with the message, not where it is written.
            pssRecordTaken = pssRecord;
        }
        state = State::TAKEN;
        pssUnused.swap(pssPayload);
    }
    // The unused copy of a cancelled job is freed here, outside the lock.
    if (ppssRecord != nullptr) *ppssRecord = std::move(pssRecordTaken);
    return pblockTaken;
}

void CBlockDecodeJob::Run(const CChainParams& chainparams)
{
    std::unique_ptr<CDataStream> pssData;
    {
        LOCK(cs_job);
        if (state != State::QUEUED) return;
        state = State::RUNNING;
        pssData.swap(pssPayload);
    }
    std::shared_ptr<CBlock> pblockDecoded = std::make_shared<CBlock>();
    std::shared_ptr<const CDataStream> pssRecordMade;
    try {
        *pssData >> *pblockDecoded;
        pssData.reset();
        // A block failing a check is still the payload decoded; message processing checks it again and reports. Only
        // a block that passed may be stored, and only such a block's record is worth making.
        if (CheckBlockWithoutChain(*pblockDecoded, chainparams.GetConsensus())) {
            pssRecordMade =
                std::make_shared<const CDataStream>(SerializeBlockRecord(*pblockDecoded, chainparams.MessageStart()));
        }
    } catch (const std::exception&) {
        // Message processing decodes the payload again and reports what is wrong with it.
        pblockDecoded.reset();
        pssRecordMade.reset();
    }
    pssData.reset();
    {
        LOCK(cs_job);
        pblock = std::move(pblockDecoded);
        pssRecord = std::move(pssRecordMade);
        state = State::DONE;
    }
    cvDone.notify_all();
}

CBlockDecodePool::~CBlockDecodePool() { Stop(); }

void CBlockDecodePool::Start(const CChainParams& chainparams, unsigned int nThreads)
{
    {
        LOCK(cs_pool);
        if (fRunning) return;
        fRunning = true;
        pchainparams = &chainparams;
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
        const CChainParams* pchainparamsRun = nullptr;
        {
            CWaitLock lock(cs_pool);
            while (fRunning && vQueue.empty())
                cvQueue.wait(lock);
            if (!fRunning) return;
            pjob = vQueue.front().lock();
            vQueue.pop_front();
            pchainparamsRun = pchainparams;
        }
        // A job whose message is gone has nobody to take it.
        if (pjob) pjob->Run(*pchainparamsRun);
    }
}

CBlockDecodePool& BlockDecodePool()
{
    static CBlockDecodePool pool;
    return pool;
}
