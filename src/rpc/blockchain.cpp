#include "rpc/blockchain.h"

#include "consensus/chainparams.h"
#include "node/checkpoints.h"
#include "node/txmempool.h"
#include "primitives/block.h"
#include "primitives/chain.h"
#include "primitives/serialize.h"
#include "rpc/rawtransaction.h"
#include "rpc/util.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <set>
#include <stdexcept>

namespace {

int ConfirmationsOf(const CBlockIndex* blockindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    return chainActive.Contains(blockindex) ? chainActive.Height() - blockindex->nHeight + 1 : -1;
}

// "previousblockhash" and "nextblockhash", when there are such blocks.
void PushNeighbours(UniValue& result, const CBlockIndex* blockindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (blockindex->pprev) result.pushKV("previousblockhash", blockindex->pprev->GetBlockHash().GetHex());
    const CBlockIndex* pnext = chainActive.Next(blockindex);
    if (pnext) result.pushKV("nextblockhash", pnext->GetBlockHash().GetHex());
}

UniValue DifficultyObject() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("proof-of-work", GetDifficulty());
    obj.pushKV("proof-of-stake", GetDifficulty(GetLastBlockIndex(chainActive.Tip(), true)));
    return obj;
}

} // namespace

double GetDifficulty(const CBlockIndex* blockindex)
{
    if (blockindex == nullptr) {
        if (chainActive.Tip() == nullptr) return 1.0;
        blockindex = GetLastBlockIndex(chainActive.Tip(), false);
    }
    int nShift = (blockindex->nBits >> 24) & 0xff;
    double dDiff = double(0x0000ffff) / double(blockindex->nBits & 0x00ffffff);
    while (nShift < 29) {
        dDiff *= 256.0;
        nShift++;
    }
    while (nShift > 29) {
        dDiff /= 256.0;
        nShift--;
    }
    return dDiff;
}

UniValue blockheaderToJSON(const CBlockIndex* blockindex)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", blockindex->GetBlockHash().GetHex());
    result.pushKV("confirmations", ConfirmationsOf(blockindex));
    result.pushKV("height", blockindex->nHeight);
    result.pushKV("version", blockindex->nVersion);
    result.pushKV("versionHex", strprintf("%08x", static_cast<uint32_t>(blockindex->nVersion)));
    result.pushKV("merkleroot", blockindex->hashMerkleRoot.GetHex());
    result.pushKV("time", int64_t(blockindex->nTime));
    result.pushKV("mediantime", blockindex->GetPastTimeLimit());
    result.pushKV("nonce", uint64_t(blockindex->nNonce));
    result.pushKV("bits", strprintf("%08x", blockindex->nBits));
    result.pushKV("difficulty", GetDifficulty(blockindex));
    result.pushKV("chainwork", blockindex->nChainWork.GetHex());
    result.pushKV("modifier", blockindex->nStakeModifier.GetHex());
    PushNeighbours(result, blockindex);
    return result;
}

UniValue blockToJSON(const CBlock& block, const CBlockIndex* blockindex, bool txDetails)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", blockindex->GetBlockHash().GetHex());
    result.pushKV("confirmations", ConfirmationsOf(blockindex));
    result.pushKV("size", int64_t(GetSerializeSize(block, SERIALIZE_NETWORK, PROTOCOL_VERSION)));
    result.pushKV("height", blockindex->nHeight);
    result.pushKV("version", block.nVersion);
    result.pushKV("versionHex", strprintf("%08x", static_cast<uint32_t>(block.nVersion)));
    result.pushKV("merkleroot", block.hashMerkleRoot.GetHex());
    UniValue txs(UniValue::VARR);
    for (const CTransaction& tx : block.vtx) {
        if (txDetails) {
            UniValue objTx(UniValue::VOBJ);
            TxToJSON(tx, uint256(), objTx);
            txs.push_back(objTx);
        } else {
            txs.push_back(tx.GetHash().GetHex());
        }
    }
    result.pushKV("tx", txs);
    result.pushKV("time", int64_t(block.nTime));
    result.pushKV("mediantime", blockindex->GetPastTimeLimit());
    result.pushKV("nonce", uint64_t(block.nNonce));
    result.pushKV("bits", strprintf("%08x", block.nBits));
    result.pushKV("difficulty", GetDifficulty(blockindex));
    result.pushKV("chainwork", blockindex->nChainWork.GetHex());
    PushNeighbours(result, blockindex);
    result.pushKV("flags", blockindex->IsProofOfStake() ? "proof-of-stake" : "proof-of-work");
    result.pushKV("modifier", blockindex->nStakeModifier.GetHex());
    if (block.IsProofOfStake()) result.pushKV("signature", HexStr(block.vchBlockSig.begin(), block.vchBlockSig.end()));
    return result;
}

UniValue mempoolInfoToJSON()
{
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("size", int64_t(mempool.size()));
    ret.pushKV("bytes", int64_t(mempool.GetTotalTxSize()));
    ret.pushKV("usage", int64_t(mempool.DynamicMemoryUsage()));
    const size_t maxmempool = GetIntArg("-maxmempool") * 1000000;
    ret.pushKV("maxmempool", int64_t(maxmempool));
    ret.pushKV("mempoolminfee", ValueFromAmount(mempool.GetMinFee(maxmempool).GetFeePerK()));
    return ret;
}

void entryToJSON(UniValue& info, const CTxMemPoolEntry& e)
{
    info.pushKV("size", static_cast<int>(e.GetTxSize()));
    info.pushKV("fee", ValueFromAmount(e.GetFee()));
    info.pushKV("modifiedfee", ValueFromAmount(e.GetModifiedFee()));
    info.pushKV("time", e.GetTime());
    info.pushKV("height", static_cast<int>(e.GetHeight()));
    info.pushKV("startingpriority", e.GetPriority(e.GetHeight()));
    info.pushKV("currentpriority", e.GetPriority(chainActive.Height()));
    info.pushKV("descendantcount", e.GetCountWithDescendants());
    info.pushKV("descendantsize", e.GetSizeWithDescendants());
    info.pushKV("descendantfees", e.GetModFeesWithDescendants());
    info.pushKV("ancestorcount", e.GetCountWithAncestors());
    info.pushKV("ancestorsize", e.GetSizeWithAncestors());
    info.pushKV("ancestorfees", e.GetModFeesWithAncestors());

    std::set<std::string> setDepends;
    for (const CTxIn& txin : e.GetTx().vin)
        if (mempool.exists(txin.prevout.hash)) setDepends.insert(txin.prevout.hash.ToString());
    UniValue depends(UniValue::VARR);
    for (const std::string& dep : setDepends)
        depends.push_back(dep);
    info.pushKV("depends", depends);
}

UniValue mempoolToJSON(bool fVerbose)
{
    LOCK2(cs_main, mempool.cs);
    if (fVerbose) {
        UniValue o(UniValue::VOBJ);
        for (const CTxMemPoolEntry& e : mempool.mapTx) {
            UniValue info(UniValue::VOBJ);
            entryToJSON(info, e);
            o.pushKV(e.GetTxid().ToString(), info);
        }
        return o;
    }
    UniValue a(UniValue::VARR);
    for (CTxMemPool::txiter it : mempool.GetSortedDepthAndScore())
        a.push_back(it->GetTxid().ToString());
    return a;
}

UniValue getblockchaininfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getblockchaininfo\n"
                                 "Returns an object containing various state info regarding block chain processing.\n");
    LOCK(cs_main);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("chain", Params().NetworkId());
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("headers", pindexBestHeader ? pindexBestHeader->nHeight : -1);
    obj.pushKV("bestblockhash", chainActive.Tip()->GetBlockHash().GetHex());
    obj.pushKV("difficulty", DifficultyObject());
    obj.pushKV("mediantime", chainActive.Tip()->GetPastTimeLimit());
    obj.pushKV("verificationprogress",
               Checkpoints::GuessVerificationProgress(Params().Checkpoints(), chainActive.Tip(), true));
    obj.pushKV("chainwork", chainActive.Tip()->nChainWork.GetHex());
    obj.pushKV("pruned", fPruneMode);
    obj.pushKV("softforks", UniValue(UniValue::VARR));
    obj.pushKV("bip9_softforks", UniValue(UniValue::VOBJ));
    if (fPruneMode) {
        const CBlockIndex* block = chainActive.Tip();
        while (block && block->pprev && (block->pprev->nStatus & BLOCK_HAVE_DATA))
            block = block->pprev;
        obj.pushKV("pruneheight", block->nHeight);
    }
    return obj;
}
