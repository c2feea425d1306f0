// Announcements and transactions: "inv" decides what to ask a peer for, "mempool" asks for our whole pool as
// inventory, and "tx" brings a transaction into the memory pool, where it may free orphans that waited for it.
#include "net/msghandlers.h"

#include "consensus/chainparams.h"
#include "net/net.h"
#include "net/nodestate.h"
#include "net/orphans.h"
#include "net/traffic.h"
#include "node/chainstate.h"
#include "node/flush.h"
#include "node/mempoolaccept.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"

#include <boost/thread/thread.hpp>

#include <deque>
#include <set>

namespace {

// Items of one "inv" message at most.

// Transactions are unwanted in blocks-only mode, except from whitelisted peers when they may relay.
bool WantsTransactions(const CNode* pfrom)
{
    // With fRelayTxes off, a peer needs both the whitelisting and the -whitelistrelay option.
    // ProcessInv and ProcessTx both ask here, so what is requested and what is accepted follow one
    // rule.
    return fRelayTxes || (pfrom->fWhitelistedPeer && GetBoolArg("-whitelistrelay"));
}

// The orphans that waited for tx are tried again, breadth first over the outputs that became available.
void ResolveOrphans(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Each entry is an output that has just become available. If A has two outputs, A:0 and A:1
    // are queued; an orphan B that spends A:1 is accepted and queues its own outputs, so an orphan
    // C that spends B:0 is found in the same call.
    std::deque<COutPoint> vWorkQueue;
    for (unsigned int i = 0; i < tx.vout.size(); i++)
        vWorkQueue.emplace_back(tx.GetHash(), i);
    // Once a peer's orphan has earned a penalty, its other orphans are skipped for the rest of
    // this call. They are not erased by that and stay in the orphan map.
    std::set<NodeId> setMisbehaving;
    // Erasing waits until the queue is empty, because vSpenders holds iterators into the orphan
    // map and orphanTx is a reference into it.
    std::vector<uint256> vEraseQueue;
    while (!vWorkQueue.empty()) {
        const auto itByPrev = mapOrphanTransactionsByPrev.find(vWorkQueue.front());
        vWorkQueue.pop_front();
        if (itByPrev == mapOrphanTransactionsByPrev.end()) continue;
        // Copied: accepting an orphan never touches this set, but an erase below would.
        const std::vector<OrphanIter> vSpenders(itByPrev->second.begin(), itByPrev->second.end());
        for (const OrphanIter& mi : vSpenders) {
            const CTransaction& orphanTx = mi->second.txOrphan;
            const uint256 orphanHash = orphanTx.GetHash();
            const NodeId fromPeer = mi->second.nFromPeer;
            if (setMisbehaving.count(fromPeer)) continue;
            // If this comes back true, the orphan still lacks another parent. Neither branch below
            // applies then, and it stays in the map for a later call.
            bool fMissingInputs2 = false;
            // The orphan's verdict is its own; it never changes the state of the transaction that freed it.
            CValidationState stateDummy;
            if (AcceptToMemoryPool(mempool, stateDummy, orphanTx, true, &fMissingInputs2)) {
                LogPrint("mempool", "   accepted orphan tx %s\n", orphanHash.ToString());
                RelayTransaction(orphanTx);
                for (unsigned int i = 0; i < orphanTx.vout.size(); i++)
                    vWorkQueue.emplace_back(orphanHash, i);
                vEraseQueue.push_back(orphanHash);
            } else if (!fMissingInputs2) {
                int nDos = 0;
                // The penalty goes to the peer that sent the orphan, not to the one whose
                // transaction freed it. A refusal with a score of 0 removes the orphan without a
                // penalty.
                if (stateDummy.IsRejected(nDos) && nDos > 0) {
                    Misbehaving(fromPeer, nDos);
                    setMisbehaving.insert(fromPeer);
                    LogPrint("mempool", "   invalid orphan tx %s\n", orphanHash.ToString());
                }
                LogPrint("mempool", "   removed orphan tx %s\n", orphanHash.ToString());
                vEraseQueue.push_back(orphanHash);
                // When the copy may have been corrupted, the hash is not remembered, since a good
                // copy with the same hash could still arrive.
                if (!stateDummy.IsCorruptionPossible()) recentRejects->insert(orphanHash);
            }
            mempool.check(pcoinsTip.get());
        }
    }
    for (const uint256& hash : vEraseQueue)
        EraseOrphanTx(hash);
}

} // namespace

MapRelay mapRelay;
// The stored iterators stay valid while other entries of mapRelay come and go, but not once their
// own entry is erased, so the two containers must be trimmed together.
std::deque<std::pair<int64_t, MapRelay::iterator>> vRelayExpiration;

bool ProcessInv(CNode* pfrom, CDataStream& vRecv, const Consensus::Params& consensusParams)
{
    std::vector<CInv> vInv;
    if (!ReadInvMessage(pfrom, vRecv, NetMsgType::INV, vInv)) return false;

    const bool fBlocksOnly = !WantsTransactions(pfrom);
    LOCK(cs_main);
    std::vector<CInv> vToFetch;
    for (const CInv& inv : vInv) {
        boost::this_thread::interruption_point();
        const bool fAlreadyHave = AlreadyHave(inv);
        LogPrint("net", "got inv: %s  %s peer=%d\n", inv.ToString(), fAlreadyHave ? "have" : "new", pfrom->GetId());

        if (inv.nInvType == INV_BLOCK) {
            // Done for blocks we already have too, since the announcement tells what this peer can
            // serve.
            UpdateBlockAvailability(pfrom->GetId(), inv.hashItem);
            if (!fAlreadyHave && !fImporting && !fReindex && !mapBlocksInFlight.count(inv.hashItem)) {
                // Headers first: the block is fetched once its header connects, or at once when we are close
                // enough to the tip.
                pfrom->PushMessage(NetMsgType::GETHEADERS, chainActive.GetLocator(pindexBestHeader), inv.hashItem);
                CNodeState* nodestate = GetNodeState(pfrom->GetId());
                // A direct fetch is an extra on top of the getheaders just sent, and only while
                // this peer has room under its limit of blocks in flight. Otherwise the block has
                // to wait for its header.
                if (CanDirectFetch(consensusParams) && nodestate != nullptr &&
                    nodestate->nBlocksInFlightCount < MAX_BLOCKS_IN_TRANSIT_PER_PEER) {
                    vToFetch.push_back(nodestate->fSendsCmpct ? CInv(INV_COMPACT_BLOCK, inv.hashItem) : inv);
                    // The block is booked to this peer while the loop still runs, although the
                    // getdata goes out only after it. cs_main is held throughout, so no other
                    // holder of that lock sees the state in between.
                    MarkBlockAsInFlight(pfrom->GetId(), inv.hashItem, consensusParams, nullptr);
                }
                LogPrint("net", "getheaders (%d) %s to peer=%d\n", pindexBestHeader->nHeight, inv.hashItem.ToString(),
                         pfrom->GetId());
            }
        } else {
            // This branch takes every type other than INV_BLOCK. The item is noted as known to the
            // peer even when we do not want it ourselves.
            pfrom->AddInventoryKnown(inv);
            if (fBlocksOnly) {
                LogPrint("net", "transaction (%s) inv sent in violation of protocol peer=%d\n", inv.hashItem.ToString(),
                         pfrom->GetId());
            } else if (!fAlreadyHave && !fImporting && !fReindex && !IsInitialBlockDownload()) {
                pfrom->AskFor(inv);
            }
        }

        GetMainSignals().Inventory(inv.hashItem);

        // Checked for each entry because every unknown block may add a getheaders to the send
        // buffer, so one long inv could otherwise make it grow without limit.
        if (pfrom->nSendSize > (CNode::SendBufferSize() * 2)) {
            Misbehaving(pfrom->GetId(), 50);
            return error("send buffer size() = %u", pfrom->nSendSize.load());
        }
    }
    // Blocks chosen in the loop are asked for in a single getdata, in the order they were
    // announced.
    if (!vToFetch.empty()) pfrom->PushMessage(NetMsgType::GETDATA, vToFetch);
    return true;
}

bool ProcessMempool(CNode* pfrom)
{
    // Whitelisted peers are exempt from this test and from the bandwidth test below. A refused
    // peer is marked for disconnection, yet the result is true because the message itself was not
    // bad.
    if (!(nLocalServices & NODE_BLOOM) && !pfrom->fWhitelistedPeer) {
        LogPrint("net", "mempool request with bloom filters disabled, disconnect peer=%d\n", pfrom->GetId());
        pfrom->fDisconnectRequested = true;
        return true;
    }
    if (NetTraffic().OutboundTargetReached(false) && !pfrom->fWhitelistedPeer) {
        LogPrint("net", "mempool request with bandwidth limit reached, disconnect peer=%d\n", pfrom->GetId());
        pfrom->fDisconnectRequested = true;
        return true;
    }
    LOCK(pfrom->cs_invQueues);
    // Only a flag is set here, under the lock of the inventory queues; no inventory is sent from
    // this handler.
    pfrom->fMempoolRequested = true;
    return true;
}

bool ProcessTx(CNode* pfrom, CDataStream& vRecv)
{
    // Returns before the payload is deserialized, so an unwanted transaction costs no parsing and
    // does not touch cs_main.
    if (!WantsTransactions(pfrom)) {
        LogPrint("net", "transaction sent in violation of protocol peer=%d\n", pfrom->GetId());
        return true;
    }

    CTransaction tx;
    vRecv >> tx;
    const uint256 hashTx = tx.GetHash();
    const CInv inv(INV_TX, hashTx);
    // Comes before the verdict, because the sender plainly has the transaction whether or not we
    // accept it.
    pfrom->AddInventoryKnown(inv);

    LOCK(cs_main);
    bool fMissingInputs = false;
    CValidationState state;
    // The request counts as answered whatever the verdict, so both records go before the
    // transaction is judged.
    pfrom->setAskedFor.erase(hashTx);
    mapAlreadyAskedFor.erase(hashTx);

    // A transaction we already have skips AcceptToMemoryPool, so state and fMissingInputs keep
    // their initial values and control passes to the last branch, not to the orphan one.
    if (!AlreadyHave(inv) && AcceptToMemoryPool(mempool, state, tx, true, &fMissingInputs)) {
        mempool.check(pcoinsTip.get());
        RelayTransaction(tx);
        pfrom->nLastNewTxTime = GetTime();
        LogPrint("mempool", "AcceptToMemoryPool: peer=%d: accepted %s (poolsz %u txn, %u kB)\n", pfrom->GetId(),
                 hashTx.ToString(), mempool.size(), mempool.DynamicMemoryUsage() / 1000);
        // Runs after the transaction is in the pool, since the waiting orphans spend its outputs
        // and would otherwise still count as lacking inputs.
        ResolveOrphans(tx);
    } else if (fMissingInputs) {
        // One refused parent is enough: the child cannot become valid without it, so keeping the
        // child would only take up orphan space.
        bool fRejectedParents = false;
        for (const CTxIn& txin : tx.vin) {
            if (recentRejects->contains(txin.prevout.hash)) {
                fRejectedParents = true;
                break;
            }
        }
        if (fRejectedParents) {
            LogPrint("mempool", "not keeping orphan with rejected parents %s\n", hashTx.ToString());
        } else {
            // Missing parents are requested from the peer that sent the child, as it is the most
            // likely to have them.
            for (const CTxIn& txin : tx.vin) {
                const CInv invParent(INV_TX, txin.prevout.hash);
                pfrom->AddInventoryKnown(invParent);
                if (!AlreadyHave(invParent)) pfrom->AskFor(invParent);
            }
            // The peer's id is stored with the orphan so that ResolveOrphans can charge the right
            // peer if it later proves invalid.
            AddOrphanTx(tx, pfrom->GetId());
            // A negative limit keeps no orphans at all.
            const unsigned int nMaxOrphans = static_cast<unsigned int>(std::max<int64_t>(0, GetIntArg("-maxorphantx")));
            // Trimmed after the insertion, so the new orphan counts as well. Clamping comes before
            // the cast because -1 as an unsigned int would be 4294967295, in effect no limit; it
            // gives 0 instead.
            const unsigned int nEvicted = LimitOrphanTxSize(nMaxOrphans);
            if (nEvicted > 0) LogPrint("mempool", "mapOrphan overflow, removed %u tx\n", nEvicted);
        }
    } else {
        if (!state.IsCorruptionPossible()) recentRejects->insert(hashTx);
        if (pfrom->fWhitelistedPeer && GetBoolArg("-whitelistforcerelay")) {
            int nDoS = 0;
            // A whitelisted peer's transaction is relayed even if our pool refused it, as long as
            // the refusal carries no score, and also when we had it already. One with a score is
            // withheld, since passing it on could get us penalized by our own peers.
            if (!state.IsRejected(nDoS) || nDoS == 0) {
                LogPrintf("Force relaying tx %s from whitelisted peer=%d\n", hashTx.ToString(), pfrom->GetId());
                RelayTransaction(tx);
            } else {
                LogPrintf("Not relaying invalid transaction %s from whitelisted peer=%d (%s)\n", hashTx.ToString(),
                          pfrom->GetId(), FormatStateMessage(state));
            }
        }
    }

    int nDoS = 0;
    if (state.IsRejected(nDoS)) {
        LogPrint("mempoolrej", "%s from peer=%d was not accepted: %s\n", hashTx.ToString(), pfrom->GetId(),
                 FormatStateMessage(state));
        // Codes from REJECT_INTERNAL up are meant for this node alone and are not sent. The others
        // go out as a single byte, hence the cast.
        if (state.GetRejectCode() < REJECT_INTERNAL) {
            PushReject(pfrom, NetMsgType::TX, static_cast<unsigned char>(state.GetRejectCode()), state.GetReason(),
                       hashTx);
        }
        // The penalty follows the reject, so the reason is handed over before any consequence of
        // the score.
        if (nDoS > 0) Misbehaving(pfrom->GetId(), nDoS);
    }
    // Stays last because it is given the same state object, whose verdict on the transaction must
    // have been read by then.
    FlushStateToDisk(state, FLUSH_PERIODIC);
    return true;
}
