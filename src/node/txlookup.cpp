/*
 * Looks a transaction up by id in a fixed order: the registered memory-pool callback, the
 * transaction index, then a scan of one whole block. GetTransaction holds cs_main throughout and
 * stops at the first source that knows the id. A read that fails after an index hit ends the
 * search and does not fall through to the scan.
 */
#include "node/txlookup.h"

#include "node/blockstorage.h"
#include "node/validation.h"
#include "primitives/streams.h"
#include "util/clientversion.h"
#include "util/logging.h"

namespace {

MempoolTxLookup pfnMempoolTx = nullptr;

// The transaction at an index position: after the block's header, nTxOffset bytes on.
bool ReadIndexedTransaction(const CDiskTxPos& postx, CTransaction& txOut, uint256& hashBlock)
{
    CAutoFile file(OpenBlockFile(postx, true), SERIALIZE_DISK, CLIENT_VERSION);
    if (file.IsNull()) return error("%s: OpenBlockFile failed", "GetTransaction");
    CBlockHeader header;
    try {
        file >> header;
        if (fseek(file.Get(), postx.nTxOffset, SEEK_CUR) != 0) throw std::runtime_error("fseek failed");
        file >> txOut;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s", "GetTransaction", e.what());
    }
    hashBlock = header.GetHash();
    return true;
}

// The slow way: the block of the active chain at the height of the transaction's coins record.
bool FindInCoinsBlock(const uint256& hash, CTransaction& txOut, const Consensus::Params& consensusParams,
                      uint256& hashBlock) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // The coins record yields only a height, so the whole block is read and searched. Heights of
    // zero or less, or above the tip, are turned away before chainActive is indexed.
    const CCoins* coins = pcoinsTip->AccessCoins(hash);
    if (coins == nullptr || coins->nHeight <= 0 || coins->nHeight > chainActive.Height()) return false;
    const CBlockIndex* pindex = chainActive[coins->nHeight];
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, consensusParams)) return false;
    for (const CTransaction& tx : block.vtx) {
        if (tx.GetHash() != hash) continue;
        txOut = tx;
        hashBlock = pindex->GetBlockHash();
        return true;
    }
    return false;
}

} // namespace

void SetMempoolTxLookup(MempoolTxLookup lookup) { pfnMempoolTx = lookup; }

bool GetTransaction(const uint256& hash, CTransaction& txOut, const Consensus::Params& consensusParams,
                    uint256& hashBlock, bool fAllowSlow)
{
    LOCK(cs_main);
    if (pfnMempoolTx != nullptr) {
        const std::shared_ptr<const CTransaction> ptx = pfnMempoolTx(hash);
        if (ptx) {
            txOut = *ptx;
            return true;
        }
    }
    CDiskTxPos postx;
    if (fTxIndex && pblocktree->ReadTxIndex(hash, postx)) {
        if (!ReadIndexedTransaction(postx, txOut, hashBlock)) return false;
        // The index gives a position, not proof of what lies there, so the id is recomputed from
        // the bytes read. On a mismatch txOut and hashBlock have already been overwritten.
        if (txOut.GetHash() != hash) return error("%s: txid mismatch", "GetTransaction");
        return true;
    }
    return fAllowSlow && FindInCoinsBlock(hash, txOut, consensusParams, hashBlock);
}
