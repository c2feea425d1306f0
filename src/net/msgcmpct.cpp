// Compact-block relay: a peer's wish to serve and receive compact blocks ("sendcmpct"), a block announced as its
// header and short transaction ids and rebuilt from the memory pool ("cmpctblock"), a peer's request for some
// transactions of one of our blocks ("getblocktxn") and the answer to our own request ("blocktxn"); and the choice
// of the few peers asked to push new blocks to us as compact blocks.
//
// The handlers work on the block index, the requests in flight and the partial blocks under cs_main. Validation
// (ProcessNewBlock) and the handlers of a message made here in memory take cs_main themselves, so they run after
// it was released; the partial block they need lives on in its request, and a rebuilt block is a copy of ours.
#include "net/msghandlers.h"

#include "consensus/chainparams.h"
#include "net/blockencodings.h"
#include "net/net.h"
#include "net/net_processing.h"
#include "net/nodestate.h"
#include "node/blockaccept.h"
#include "node/blockcheck.h"
#include "node/blockstorage.h"
#include "node/checkblockindex.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/version.h"

#include <algorithm>
#include <memory>

namespace {

// The only compact-block version understood.
const uint64_t CMPCTBLOCK_VERSION = 1;
// Peers asked to push new blocks to us as compact blocks, at most.
const size_t MAX_CMPCT_ANNOUNCERS = 3;
// A getblocktxn for a block deeper than this below the tip is answered with the whole block: a peer that far behind
// downloads whole blocks.
const int MAX_BLOCKTXN_DEPTH = 10;
// A compact block further above our tip than this is taken as a mere header announcement.
const int MAX_CMPCT_BLOCKS_AHEAD = 2;

void PushGetBlock(CNode* pfrom, const uint256& hash)
{
    const std::vector<CInv> vInv{CInv(INV_BLOCK, hash)};
    pfrom->PushMessage(NetMsgType::GETDATA, vInv);
}

// What a compact block leaves to do once cs_main is released: a message to handle as if the peer had sent it, or a
// block rebuilt without a round trip to hand to validation.
struct CCmpctFollowUp {
    std::string strCommand;
    CDataStream ssMessage{SERIALIZE_NETWORK, PROTOCOL_VERSION};
    std::unique_ptr<CBlock> pblock;
};

// The block is ours to fetch from this peer: start its partial block from the compact one and ask the peer for the
// transactions our pool lacks.
void RequestMissingTransactions(CNode* pfrom, const CBlockHeaderAndShortTxIDs& cmpctblock, const CBlockIndex* pindex,
                                bool fAlreadyInFlight, const Consensus::Params& consensus, CCmpctFollowUp& next)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const NodeId nodeid = pfrom->GetId();
    const uint256 hash = pindex->GetBlockHash();
    const CNodeState* nodestate = GetNodeState(nodeid);
    QueuedBlockIter itQueued;
    if (!MarkBlockAsInFlight(nodeid, hash, consensus, pindex, &itQueued)) {
        if (itQueued->pPartialBlock) {
            LogPrint("net", "Peer sent us compact block we were already syncing!\n");
            return;
        }
        itQueued->pPartialBlock.reset(new PartiallyDownloadedBlock(&mempool));
    }
    PartiallyDownloadedBlock& partialBlock = *itQueued->pPartialBlock;
    const ReadStatus status = partialBlock.InitData(cmpctblock);
    if (status == READ_INVALID) {
        MarkBlockAsReceived(hash);
        Misbehaving(nodeid, 100);
        LogPrintf("Peer %d sent us invalid compact block\n", nodeid);
        return;
    }
    if (status == READ_FAILED) {
        PushGetBlock(pfrom, hash);
        return;
    }

    // A peer that brought us a new block first is asked to push the next ones at once.
    if (!fAlreadyInFlight && mapBlocksInFlight.size() == 1 && pindex->pprev->IsValid(BLOCK_VALID_SPENDS) &&
        nodestate->fSendsCmpct) {
        MaybeSetPeerAsAnnouncingHeaderAndIDs(pfrom);
    }

    BlockTransactionsRequest req;
    req.hashBlock = hash;
    for (size_t i = 0; i < cmpctblock.BlockTxCount(); i++) {
        if (!partialBlock.IsTxAvailable(i)) req.vIndexes.push_back(static_cast<uint16_t>(i));
    }
    if (req.vIndexes.empty()) {
        // Everything was in our pool: finish as if the peer had sent no transactions.
        BlockTransactions txn;
        txn.hashBlock = hash;
        next.strCommand = NetMsgType::BLOCKTXN;
        next.ssMessage << txn;
        return;
    }
    pfrom->PushMessage(NetMsgType::GETBLOCKTXN, req);
}

// In flight from another peer, or this peer is busy: rebuild the block if the pool holds everything, else wait for
// the block from where it was asked.
void RebuildFromPool(const CBlockHeaderAndShortTxIDs& cmpctblock, const CBlockIndex* pindex,
                     const Consensus::Params& consensus, CCmpctFollowUp& next) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    PartiallyDownloadedBlock tempBlock(&mempool);
    if (tempBlock.InitData(cmpctblock) != READ_OK) return;
    std::unique_ptr<CBlock> pblock(new CBlock());
    if (tempBlock.FillBlock(*pblock, std::vector<CTransaction>()) != READ_OK) return;
    CValidationState stateDummy;
    if (!ContextualCheckBlock(*pblock, stateDummy, consensus, pindex->pprev)) return;
    next.pblock = std::move(pblock);
}

void HandleCmpctBlock(CNode* pfrom, const CBlockHeaderAndShortTxIDs& cmpctblock, const CChainParams& chainparams,
                      CCmpctFollowUp& next) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const Consensus::Params& consensus = chainparams.GetConsensus();
    const NodeId nodeid = pfrom->GetId();

    if (LookupBlockIndex(cmpctblock.header.hashPrevBlock) == nullptr) {
        // Its chain is new to us: ask for the headers that lead to it.
        if (!IsInitialBlockDownload())
            pfrom->PushMessage(NetMsgType::GETHEADERS, chainActive.GetLocator(pindexBestHeader), uint256());
        return;
    }

    CBlockIndex* pindex = nullptr;
    CValidationState state;
    if (!AcceptBlockHeader(cmpctblock.header, state, chainparams, &pindex, true)) {
        int nDoS = 0;
        if (state.IsRejected(nDoS) && nDoS > 0) Misbehaving(nodeid, nDoS);
        LogPrintf("Peer %d sent us invalid header via cmpctblock\n", nodeid);
        return;
    }
    assert(pindex != nullptr);
    const uint256 hash = pindex->GetBlockHash();

    UpdateBlockAvailability(nodeid, hash);
    const auto itInFlight = mapBlocksInFlight.find(hash);
    const bool fAlreadyInFlight = itInFlight != mapBlocksInFlight.end();
    const bool fInFlightFromThis = fAlreadyInFlight && itInFlight->second.first == nodeid;

    if (pindex->nStatus & BLOCK_HAVE_DATA) return;

    // Not better than our tip, or its transactions were seen before: a compact block cannot help.
    if (pindex->nChainWork <= chainActive.Tip()->nChainWork || pindex->nTx != 0) {
        if (fAlreadyInFlight) PushGetBlock(pfrom, hash);
        return;
    }

    if (!fAlreadyInFlight && !CanDirectFetch(consensus)) return;

    if (pindex->nHeight > chainActive.Height() + MAX_CMPCT_BLOCKS_AHEAD) {
        if (fAlreadyInFlight) {
            PushGetBlock(pfrom, hash);
            return;
        }
        // Too far ahead to rebuild: the header alone, as if the peer had announced it so.
        next.strCommand = NetMsgType::HEADERS;
        next.ssMessage << std::vector<CBlock>{CBlock(cmpctblock.header)};
        return;
    }

    const CNodeState* nodestate = GetNodeState(nodeid);
    assert(nodestate != nullptr);
    if ((!fAlreadyInFlight && nodestate->nBlocksInFlightCount < MAX_BLOCKS_IN_TRANSIT_PER_PEER) || fInFlightFromThis) {
        RequestMissingTransactions(pfrom, cmpctblock, pindex, fAlreadyInFlight, consensus, next);
        return;
    }
    RebuildFromPool(cmpctblock, pindex, consensus, next);
}

} // namespace

void MaybeSetPeerAsAnnouncingHeaderAndIDs(CNode* pfrom)
{
    const NodeId nodeid = pfrom->GetId();
    const auto it = std::find(lNodesAnnouncingHeaderAndIDs.begin(), lNodesAnnouncingHeaderAndIDs.end(), nodeid);
    if (it != lNodesAnnouncingHeaderAndIDs.end()) {
        lNodesAnnouncingHeaderAndIDs.splice(lNodesAnnouncingHeaderAndIDs.end(), lNodesAnnouncingHeaderAndIDs, it);
        return;
    }
    if (lNodesAnnouncingHeaderAndIDs.size() >= MAX_CMPCT_ANNOUNCERS) {
        {
            // Held while the oldest is told, so that it cannot be freed in between.
            LOCK(cs_vNodes);
            CNode* pnodeOldest = FindNode(lNodesAnnouncingHeaderAndIDs.front());
            if (pnodeOldest != nullptr) pnodeOldest->PushMessage(NetMsgType::SENDCMPCT, false, CMPCTBLOCK_VERSION);
        }
        lNodesAnnouncingHeaderAndIDs.pop_front();
    }
    pfrom->PushMessage(NetMsgType::SENDCMPCT, true, CMPCTBLOCK_VERSION);
    lNodesAnnouncingHeaderAndIDs.push_back(nodeid);
}

bool ProcessSendCmpct(CNode* pfrom, CDataStream& vRecv)
{
    bool fAnnounce = false;
    uint64_t nVersion = 0;
    vRecv >> fAnnounce >> nVersion;
    if (nVersion == CMPCTBLOCK_VERSION) {
        LOCK(cs_main);
        CNodeState* state = GetNodeState(pfrom->GetId());
        if (state != nullptr) {
            state->fSendsCmpct = true;
            state->fWantsCmpctAnnounce = fAnnounce;
        }
    }
    return true;
}

bool ProcessCmpctBlock(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived, const CChainParams& chainparams)
{
    CBlockHeaderAndShortTxIDs cmpctblock;
    vRecv >> cmpctblock;

    CCmpctFollowUp next;
    {
        LOCK(cs_main);
        HandleCmpctBlock(pfrom, cmpctblock, chainparams, next);
    }
    if (!next.strCommand.empty())
        return ProcessMessage(pfrom, next.strCommand, next.ssMessage, nTimeReceived, chainparams);
    if (next.pblock) {
        CValidationState state;
        ProcessBlockFromPeer(state, pfrom, chainparams, *next.pblock, true, false);
    }
    CheckBlockIndex(chainparams.GetConsensus());
    return true;
}

bool ProcessGetBlockTxn(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams)
{
    BlockTransactionsRequest req;
    vRecv >> req;

    CBlock block;
    bool fTooDeep = false;
    {
        LOCK(cs_main);
        const CBlockIndex* pindex = LookupBlockIndex(req.hashBlock);
        if (pindex == nullptr || !(pindex->nStatus & BLOCK_HAVE_DATA)) {
            LogPrintf("Peer %d sent us a getblocktxn for a block we don't have", pfrom->GetId());
            return true;
        }
        fTooDeep = pindex->nHeight < chainActive.Height() - MAX_BLOCKTXN_DEPTH;
        if (fTooDeep) {
            LogPrint("net", "Peer %d sent us a getblocktxn for a block > %i deep", pfrom->GetId(), MAX_BLOCKTXN_DEPTH);
        } else {
            // The transactions leave the node as the block they belong to does, checked alike; a block that fails
            // is answered with nothing, the node is stopping.
            std::vector<char> vchBlock;
            if (!ReadBlockForPeer(vchBlock, block, pindex)) return true;
        }
    }
    if (fTooDeep) {
        pfrom->vGetDataQueue.push_back(CInv(INV_BLOCK, req.hashBlock));
        ProcessGetData(pfrom, consensusParams);
        return true;
    }

    BlockTransactions resp(req);
    for (size_t i = 0; i < req.vIndexes.size(); i++) {
        if (req.vIndexes[i] >= block.vtx.size()) {
            LOCK(cs_main);
            Misbehaving(pfrom->GetId(), 100);
            LogPrintf("Peer %d sent us a getblocktxn with out-of-bounds tx indices", pfrom->GetId());
            return true;
        }
        resp.vTxn[i] = block.vtx[req.vIndexes[i]];
    }
    pfrom->PushMessage(NetMsgType::BLOCKTXN, resp);
    return true;
}

bool ProcessBlockTxn(CNode* pfrom, CDataStream& vRecv, const CChainParams& chainparams)
{
    BlockTransactions resp;
    vRecv >> resp;

    CBlock block;
    {
        LOCK(cs_main);
        const auto itInFlight = mapBlocksInFlight.find(resp.hashBlock);
        if (itInFlight == mapBlocksInFlight.end() || !itInFlight->second.second->pPartialBlock ||
            itInFlight->second.first != pfrom->GetId()) {
            LogPrint("net", "Peer %d sent us block transactions for block we weren't expecting\n", pfrom->GetId());
            return true;
        }
        const ReadStatus status = itInFlight->second.second->pPartialBlock->FillBlock(block, resp.vTxn);
        if (status == READ_INVALID) {
            MarkBlockAsReceived(resp.hashBlock);
            Misbehaving(pfrom->GetId(), 100);
            LogPrintf("Peer %d sent us invalid compact block/non-matching block transactions\n", pfrom->GetId());
            return true;
        }
        if (status == READ_FAILED) {
            // Maybe damaged on the way, maybe a collision of short ids: the whole block settles it.
            PushGetBlock(pfrom, resp.hashBlock);
            return true;
        }
    }

    CValidationState state;
    ProcessBlockFromPeer(state, pfrom, chainparams, block, false, false);
    PushBlockReject(pfrom, NetMsgType::BLOCKTXN, state, resp.hashBlock);
    return true;
}
