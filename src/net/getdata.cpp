// Data requests: "getdata" queues the requested items, ProcessGetData answers them in order as far as the send
// buffer allows: blocks (whole or filtered), and transactions from the relay memory or the memory pool.
#include "net/msghandlers.h"

#include "consensus/chainparams.h"
#include "net/blockencodings.h"
#include "net/merkleblock.h"
#include "net/nodestate.h"
#include "net/traffic.h"
#include "node/blockstorage.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/validationinterface.h"

#include <boost/thread/thread.hpp>

namespace {

// Items of one "getdata" message at most.
// A block more than a week older than the best header counts as historical for the upload target.
const int64_t HISTORICAL_BLOCK_AGE = 7 * 24 * 60 * 60;
// A block deeper than this below the tip is sent whole when asked for as a compact block.
const int MAX_CMPCTBLOCK_DEPTH = 10;

// Whether the block may be served: on the active chain, or fully validated and not deeper than a reorganisation
// may reach.
bool MayServeBlock(const CBlockIndex* pindex, const Consensus::Params& consensusParams)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (chainActive.Contains(pindex)) return true;
    return pindex->IsValid(BLOCK_VALID_SIGNATURES) && pindexBestHeader != nullptr &&
           chainActive.Height() - pindex->nHeight < consensusParams.nMaxReorgDepth;
}

// After the last block of a cut getblocks answer, the peer is told to ask on from our tip.
void ContinueInv(CNode* pfrom, const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (inv.hashItem != pfrom->hashInvContinue) return;
    std::vector<CInv> vInv{CInv(INV_BLOCK, chainActive.Tip()->GetBlockHash())};
    pfrom->PushMessage(NetMsgType::INV, vInv);
    pfrom->hashInvContinue.SetNull();
}

// False when the stored block failed its reading: nothing was sent, and the node may be stopping.
bool ServeBlock(CNode* pfrom, const CInv& inv, const CBlockIndex* pindex, const Consensus::Params& consensusParams)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!MayServeBlock(pindex, consensusParams)) {
        LogPrintf("%s: ignoring request from peer=%i for old block that isn't in the main chain\n", "ProcessGetData",
                  pfrom->GetId());
        return true;
    }
    if (NetTraffic().OutboundTargetReached(true) &&
        ((pindexBestHeader->GetBlockTime() - pindex->GetBlockTime() > HISTORICAL_BLOCK_AGE) ||
         inv.nInvType == INV_FILTERED_BLOCK) &&
        !pfrom->fWhitelistedPeer) {
        LogPrint("net", "historical block serving limit reached, disconnect peer=%d\n", pfrom->GetId());
        pfrom->fDisconnectRequested = true;
        return true;
    }
    // A pruned block is not served.
    if (!(pindex->nStatus & BLOCK_HAVE_DATA)) return true;
    // Whole blocks go out in their stored bytes, filtered and compact ones are built from the block those bytes
    // decode to: one reading, checked, for all.
    std::vector<char> vchBlock;
    CBlock block;
    if (!ReadBlockForPeer(vchBlock, block, pindex)) return false;
    // Compact blocks only pay for recent blocks, whose transactions the peer may still have in its pool.
    const bool fCompact = inv.nInvType == INV_COMPACT_BLOCK && CanDirectFetch(consensusParams) &&
                          pindex->nHeight >= chainActive.Height() - MAX_CMPCTBLOCK_DEPTH;
    if (inv.nInvType == INV_FILTERED_BLOCK) {
        LOCK(pfrom->cs_bloomFilter);
        if (pfrom->pBloomFilter) {
            CMerkleBlock merkleBlock(block, *pfrom->pBloomFilter);
            pfrom->PushMessage(NetMsgType::MERKLEBLOCK, merkleBlock);
            // The matched transactions follow in block order; the peer may know some of them, but cannot tell us.
            for (const auto& pair : merkleBlock.vMatchedTxs)
                pfrom->PushMessage(NetMsgType::TX, block.vtx[pair.first]);
        }
    } else if (fCompact) {
        pfrom->PushMessage(NetMsgType::CMPCTBLOCK, CBlockHeaderAndShortTxIDs(block));
    } else {
        pfrom->PushMessage(NetMsgType::BLOCK, CFlatData(vchBlock));
    }
    ContinueInv(pfrom, inv);
    return true;
}

} // namespace

bool ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams)
{
    std::vector<CInv> vInv;
    if (!ReadInvMessage(pfrom, vRecv, NetMsgType::GETDATA, vInv)) return false;
    if (vInv.size() == 1) {
        LogPrint("net", "received getdata for: %s peer=%d\n", vInv[0].ToString(), pfrom->GetId());
    } else {
        LogPrint("net", "received getdata (%u invsz) peer=%d\n", vInv.size(), pfrom->GetId());
    }
    pfrom->vGetDataQueue.insert(pfrom->vGetDataQueue.end(), vInv.begin(), vInv.end());
    ProcessGetData(pfrom, consensusParams);
    return true;
}

void ProcessGetData(CNode* pfrom, const Consensus::Params& consensusParams)
{
    LOCK(cs_main);
    auto it = pfrom->vGetDataQueue.begin();
    std::vector<CInv> vNotFound;
    while (it != pfrom->vGetDataQueue.end()) {
        if (pfrom->nSendSize >= CNode::SendBufferSize()) break;
        boost::this_thread::interruption_point();
        const CInv& inv = *it;
        ++it;
        const bool fBlockKind =
            inv.nInvType == INV_BLOCK || inv.nInvType == INV_FILTERED_BLOCK || inv.nInvType == INV_COMPACT_BLOCK;
        if (fBlockKind) {
            const CBlockIndex* pindex = LookupBlockIndex(inv.hashItem);
            // The node stops after a block it could not read: the peer's later requests are dropped unanswered
            // rather than read on in a damaged file.
            if (pindex != nullptr && !ServeBlock(pfrom, inv, pindex, consensusParams) && ShutdownRequested())
                it = pfrom->vGetDataQueue.end();
        } else if (inv.nInvType == INV_TX) {
            // What we announced lately, else what the peer could have seen in our answer to its mempool request;
            // nothing else, so that a peer cannot probe the pool for transactions nobody was told of.
            CTransaction tx;
            const int64_t nMempoolReqTime = pfrom->nLastMempoolReqTime;
            const auto itRelay = mapRelay.find(inv.hashItem);
            if (itRelay != mapRelay.end()) {
                pfrom->PushMessage(NetMsgType::TX, *itRelay->second);
            } else if (nMempoolReqTime != 0 && mempool.lookup(inv.hashItem, tx) &&
                       mempool.info(inv.hashItem).nTime <= nMempoolReqTime) {
                pfrom->PushMessage(NetMsgType::TX, tx);
            } else {
                vNotFound.push_back(inv);
            }
        }
        GetMainSignals().Inventory(inv.hashItem);
        // One block per call, so that a peer cannot fill our memory with queued blocks.
        if (fBlockKind) break;
    }
    pfrom->vGetDataQueue.erase(pfrom->vGetDataQueue.begin(), it);
    if (!vNotFound.empty()) pfrom->PushMessage(NetMsgType::NOTFOUND, vNotFound);
}
