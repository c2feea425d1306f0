#include "net/blockencodings.h"

#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "crypto/sha256.h"
#include "node/blockcheck.h"
#include "node/txmempool.h"
#include "node/validationstate.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "primitives/streams.h"
#include "util/logging.h"
#include "util/version.h"

#include <limits>
#include <unordered_map>

namespace {

// Hashes a short id to its own low bits: the ids are already uniform under the block's keys, and a bucket is found
// by the id modulo the bucket count.
struct ShortIdHasher {
    size_t operator()(uint64_t nId) const { return static_cast<size_t>(nId); }
};

// A bucket holding more ids than this means someone made the ids collide on purpose; the block is fetched whole.
const size_t MAX_IDS_PER_BUCKET = 12;

} // namespace

CBlockHeaderAndShortTxIDs::CBlockHeaderAndShortTxIDs(const CBlock& block)
    : nSaltNonce(GetRand(std::numeric_limits<uint64_t>::max())),
      vShortTxIds(block.vtx.empty() ? 0 : block.vtx.size() - 1), header(block.GetBlockHeader()),
      vchBlockSig(block.vchBlockSig)
{
    FillShortTxIDSelector();
    if (block.vtx.empty()) return;
    vPrefilledTxn.push_back(PrefilledTransaction{0, block.vtx[0]});
    for (size_t i = 1; i < block.vtx.size(); i++)
        vShortTxIds[i - 1] = GetShortID(block.vtx[i].GetHash());
}

void CBlockHeaderAndShortTxIDs::FillShortTxIDSelector() const
{
    CDataStream stream(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    stream << header;
    ser_writedata64(stream, nSaltNonce);
    unsigned char digest[CSHA256::OUTPUT_SIZE];
    CSHA256().Write(reinterpret_cast<const unsigned char*>(stream.data()), stream.size()).Finalize(digest);
    nShortIdK0 = ReadLE64(digest);
    nShortIdK1 = ReadLE64(digest + 8);
}

uint64_t CBlockHeaderAndShortTxIDs::GetShortID(const uint256& txhash) const
{
    return SipHashUint256(nShortIdK0, nShortIdK1, txhash) & 0xffffffffffffULL;
}

ReadStatus PartiallyDownloadedBlock::InitData(const CBlockHeaderAndShortTxIDs& cmpctblock)
{
    if (cmpctblock.header.IsNull() || (cmpctblock.vShortTxIds.empty() && cmpctblock.vPrefilledTxn.empty()))
        return READ_INVALID;
    if (cmpctblock.BlockTxCount() > MAX_COMPACT_BLOCK_TXN) return READ_INVALID;

    assert(header.IsNull() && txn_available.empty());
    header = cmpctblock.header;
    vchBlockSig = cmpctblock.vchBlockSig;
    txn_available.resize(cmpctblock.BlockTxCount());

    int64_t nLast = -1;
    for (size_t i = 0; i < cmpctblock.vPrefilledTxn.size(); i++) {
        const CTransaction& tx = cmpctblock.vPrefilledTxn[i].txPrefilled;
        if (tx.vin.empty() && tx.vout.empty()) return READ_INVALID;
        nLast += cmpctblock.vPrefilledTxn[i].nIndex + 1;
        if (nLast > int64_t(MAX_COMPACT_INDEX)) return READ_INVALID;
        // A position beyond what the short ids and the prefilled transactions so far could reach.
        if (static_cast<uint64_t>(nLast) > cmpctblock.vShortTxIds.size() + i) return READ_INVALID;
        txn_available[nLast] = std::make_shared<const CTransaction>(tx);
    }
    nPrefilledCount = cmpctblock.vPrefilledTxn.size();

    // Short id -> slot. With as many buckets as ids, an honest block puts a handful of ids in a bucket at most.
    std::unordered_map<uint64_t, uint32_t, ShortIdHasher> mapShortIds(cmpctblock.vShortTxIds.size());
    size_t nOffset = 0;
    for (size_t i = 0; i < cmpctblock.vShortTxIds.size(); i++) {
        while (txn_available[i + nOffset])
            nOffset++;
        const uint64_t nId = cmpctblock.vShortTxIds[i];
        mapShortIds[nId] = static_cast<uint32_t>(i + nOffset);
        if (mapShortIds.bucket_size(mapShortIds.bucket(nId)) > MAX_IDS_PER_BUCKET) return READ_FAILED;
    }
    if (mapShortIds.size() != cmpctblock.vShortTxIds.size()) return READ_FAILED;

    std::vector<bool> vMatched(txn_available.size());
    {
        LOCK(pPool->cs);
        for (const auto& entry : pPool->vTxidEntries) {
            if (nMempoolCount == cmpctblock.vShortTxIds.size()) break;
            const auto it = mapShortIds.find(cmpctblock.GetShortID(entry.first));
            if (it == mapShortIds.end()) continue;
            if (!vMatched[it->second]) {
                txn_available[it->second] = entry.second->GetSharedTx();
                vMatched[it->second] = true;
                nMempoolCount++;
            } else if (txn_available[it->second]) {
                // Two pool transactions share this id: ask the peer rather than guess.
                txn_available[it->second].reset();
                nMempoolCount--;
            }
        }
    }

    LogPrint("cmpctblock", "Initialized PartiallyDownloadedBlock for block %s using a cmpctblock of size %lu\n",
             cmpctblock.header.GetHash().ToString(), GetSerializeSize(cmpctblock, SERIALIZE_NETWORK, PROTOCOL_VERSION));
    return READ_OK;
}

bool PartiallyDownloadedBlock::IsTxAvailable(size_t index) const
{
    assert(!header.IsNull());
    assert(index < txn_available.size());
    return txn_available[index] != nullptr;
}

ReadStatus PartiallyDownloadedBlock::FillBlock(CBlock& block, const std::vector<CTransaction>& vtx_missing) const
{
    assert(!header.IsNull());
    block = CBlock(header);
    block.vchBlockSig = vchBlockSig;
    block.vtx.reserve(txn_available.size());

    size_t nTxUsed = 0;
    for (const auto& pTx : txn_available) {
        if (pTx) {
            block.vtx.push_back(*pTx);
        } else {
            if (nTxUsed >= vtx_missing.size()) return READ_INVALID;
            block.vtx.push_back(vtx_missing[nTxUsed++]);
        }
    }
    if (nTxUsed != vtx_missing.size()) return READ_INVALID;

    CValidationState state;
    if (!CheckBlock(block, state, Params().GetConsensus())) {
        // A Merkle-root mismatch may come from a short-id collision rather than the peer; the block signature came
        // as the peer sent it.
        const bool fCollision = state.IsCorruptionPossible() && state.GetReason() != "bad-block-signature";
        return fCollision ? READ_FAILED : READ_CHECKBLOCK_FAILED;
    }

    LogPrint("cmpctblock",
             "Successfully reconstructed block %s with %lu txn prefilled, %lu txn from mempool and %lu txn requested\n",
             header.GetHash().ToString(), nPrefilledCount, nMempoolCount, vtx_missing.size());
    if (vtx_missing.size() < 5) {
        for (const CTransaction& tx : vtx_missing)
            LogPrint("cmpctblock", "Reconstructed block %s required tx %s\n", header.GetHash().ToString(),
                     tx.GetHash().ToString());
    }
    return READ_OK;
}
