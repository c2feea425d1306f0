#include "net/blockdecode.h"

#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "node/blockcheck.h"
#include "node/blockstorage.h"
#include "primitives/block.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/threadutil.h"

#include <cstring>
#include <exception>

namespace {

// The payload copied behind room for a block record's head, so that a payload in the block's own form becomes its
// record where it lies.
std::unique_ptr<CDataStream> CopyBehindRecordHead(const CDataStream& payload)
{
    std::unique_ptr<CDataStream> pss(new CDataStream(SERIALIZE_DISK, CLIENT_VERSION));
    pss->reserve(BLOCK_RECORD_OVERHEAD + payload.size());
    pss->resize(BLOCK_RECORD_OVERHEAD);
    pss->write(payload.data(), payload.size());
    return pss;
}

} // namespace

CBlockDecodeJob::CBlockDecodeJob(const CDataStream& payload)
    : nType(payload.GetType()), nVersion(payload.GetVersion()), nPayloadSize(payload.size()),
      pssPayload(CopyBehindRecordHead(payload))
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
        CSpanReader reader(pssData->data() + BLOCK_RECORD_OVERHEAD, pssData->data() + pssData->size(), nType, nVersion);
        reader >> *pblockDecoded;
        // A block failing a check is still the payload decoded; message processing checks it again and reports. Only
        // a block that passed may be stored, and only such a block's record is worth making.
        if (CheckBlockWithoutChain(*pblockDecoded, chainparams.GetConsensus())) {
            if (reader.empty()) {
                // Read to its last byte, the payload is the block's own form (every size in it is in its shortest
                // form, or reading fails): with the head filled in, it is the record.
                std::memcpy(&(*pssData)[0], chainparams.MessageStart(), MESSAGE_START_SIZE);
                WriteLE32(reinterpret_cast<unsigned char*>(&(*pssData)[MESSAGE_START_SIZE]),
                          static_cast<uint32_t>(nPayloadSize));
                pssRecordMade = std::move(pssData);
            } else {
                // Bytes past the block are no part of it, nor of what is stored.
                pssRecordMade = std::make_shared<const CDataStream>(
                    SerializeBlockRecord(*pblockDecoded, chainparams.MessageStart()));
            }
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
