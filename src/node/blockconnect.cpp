#include "node/blockconnect.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/abort.h"
#include "node/benchlog.h"
#include "node/blockcheck.h"
#include "node/blockstorage.h"
#include "node/checkpoints.h"
#include "node/kernel.h"
#include "node/peerinterface.h"
#include "node/pow.h"
#include "node/scriptcheck.h"
#include "node/txlookup.h"
#include "node/txverify.h"
#include "node/undo.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "script/interpreter.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"

#include <cassert>
#include <utility>

namespace {

// The coinbase of the block connected before; the wallet hears of it once the next block is connected.
uint256 hashPrevBestCoinBase GUARDED_BY(cs_main);

const CStakeInputLookup* pStakeLookupOverride = nullptr;

void ClearUnspendable(CCoins& coins)
{
    for (CTxOut& out : coins.vout) {
        if (IsNeverSpendable(out)) out.SetNull();
    }
    coins.Cleanup();
}

CDiskBlockPos UndoPos(const CBlockIndex& index)
{
    if (!(index.nStatus & BLOCK_HAVE_UNDO_DATA)) return CDiskBlockPos();
    return CDiskBlockPos(index.nFile, index.nUndoDataPos);
}

CDiskBlockPos DataPos(const CBlockIndex& index)
{
    if (!(index.nStatus & BLOCK_HAVE_DATA)) return CDiskBlockPos();
    return CDiskBlockPos(index.nFile, index.nBlockDataPos);
}

uint256 ParentHash(const CBlockIndex& index) { return index.pprev ? index.pprev->GetBlockHash() : uint256(); }

// Blocks at or below the last checkpoint the block tree knows are trusted to have valid scripts.
bool ScriptChecksWanted(const CBlockIndex* pindex, const CChainParams& chainparams) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!fCheckpointsEnabled) return true;
    const CBlockIndex* pindexCheckpoint = Checkpoints::GetLastCheckpoint(chainparams.Checkpoints(), LookupBlockIndex);
    return pindexCheckpoint == nullptr || pindexCheckpoint->GetAncestor(pindex->nHeight) != pindex;
}

// A transaction may not reuse the txid of one whose outputs are still unspent.
bool CheckNoOverwrite(const CBlock& block, const CBlockIndex* pindex, const CCoinsViewCache& view,
                      const Consensus::Params& params, CValidationState& state)
{
    const CBlockIndex* pindexBip34 = pindex->pprev ? pindex->pprev->GetAncestor(params.nBip34Height) : nullptr;
    if (pindexBip34 != nullptr && pindexBip34->GetBlockHash() == params.hashBip34Block) return true;
    for (const CTransaction& tx : block.vtx) {
        const CCoins* coins = view.AccessCoins(tx.GetHash());
        if (coins != nullptr && !coins->IsPruned()) {
            return state.Reject(100, error("ConnectBlock(): tried to overwrite transaction"), REJECT_CONSENSUS_INVALID,
                                "bad-txns-BIP30");
        }
    }
    return true;
}

// What connecting the transactions of a block gathers for the checks after them.
struct CBlockConnectTally {
    CAmount nFees = 0;
    CAmount nStakeReward = 0;
    unsigned int nInputs = 0;
    int64_t nSigOps = 0;
    CBlockUndo blockundo;
    std::vector<std::pair<uint256, CDiskTxPos>> vPos;
};

// The spend-time rules of one non-coinbase transaction: inputs present, relative locks met.
// prevheights is the caller's, reused from one transaction to the next.
bool CheckSpends(const CTransaction& tx, const CCoinsViewCache& view, const CBlockIndex* pindex, int nLockTimeFlags,
                 std::vector<int>& prevheights, CValidationState& state)
{
    if (!view.HaveInputs(tx)) {
        return state.Reject(100, error("ConnectBlock(): inputs missing/spent"), REJECT_CONSENSUS_INVALID,
                            "bad-txns-inputs-missingorspent");
    }
    prevheights.resize(tx.vin.size());
    for (size_t j = 0; j < tx.vin.size(); j++) {
        prevheights[j] = view.AccessCoins(tx.vin[j].prevout.hash)->nHeight;
    }
    if (!SequenceLocks(tx, nLockTimeFlags, prevheights, *pindex)) {
        return state.Reject(100, error("%s: contains a non-BIP68-final transaction", "ConnectBlock"),
                            REJECT_CONSENSUS_INVALID, "bad-txns-nonfinal");
    }
    return true;
}

// Steps through the block's transactions in order, checking each against the coins left by those before it and
// applying it. Script checks go to control when it has a queue.
bool ConnectTransactions(const CBlock& block, const CBlockIndex* pindex, CCoinsViewCache& view, bool fScriptChecks,
                         bool fJustCheck, unsigned int flags, int nLockTimeFlags,
                         CCheckQueueControl<CScriptCheck>& control, CBlockConnectTally& tally, CValidationState& state)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CDiskTxPos pos(DataPos(*pindex), GetSizeOfCompactSize(block.vtx.size()));
    tally.blockundo.vTxUndo.reserve(block.vtx.size() - 1);
    tally.vPos.reserve(block.vtx.size());
    if (fScriptChecks && nScriptCheckThreads) {
        size_t nInputs = 0;
        for (size_t i = 1; i < block.vtx.size(); i++)
            nInputs += block.vtx[i].vin.size();
        control.Reserve(nInputs);
    }
    // Checks go to the queue a handful of transactions at a time: one lock and wake-up per transaction would cost
    // the connecting thread more than the workers gain from starting early.
    std::vector<CScriptCheck> vChecks;
    vChecks.reserve(2 * SCRIPTCHECK_HANDOFF_SIZE);
    std::vector<int> prevheights;
    for (size_t i = 0; i < block.vtx.size(); i++) {
        const CTransaction& tx = block.vtx[i];
        tally.nInputs += tx.vin.size();
        if (!tx.IsCoinBase() && !CheckSpends(tx, view, pindex, nLockTimeFlags, prevheights, state)) return false;

        tally.nSigOps += GetTransactionSigOpCount(tx, view, flags);
        if (tally.nSigOps > MAX_BLOCK_SIGOP_COUNT) {
            return state.Reject(100, error("ConnectBlock(): too many sigops"), REJECT_CONSENSUS_INVALID,
                                "bad-corv-sigops");
        }

        if (!tx.IsCoinBase()) {
            CAmount nValueOut = 0;
            if (!CheckValueOut(tx, state, nValueOut)) return false;
            if (tx.IsCoinStake()) {
                tally.nStakeReward = nValueOut - view.GetValueIn(tx);
            } else {
                tally.nFees += view.GetValueIn(tx) - nValueOut;
            }
            if (!CheckInputs(tx, state, view, fScriptChecks, flags, fJustCheck,
                             nScriptCheckThreads ? &vChecks : nullptr)) {
                return error("ConnectBlock(): CheckInputs on %s failed with %s", tx.GetHash().ToString(),
                             FormatStateMessage(state));
            }
            if (vChecks.size() >= SCRIPTCHECK_HANDOFF_SIZE) {
                control.Add(vChecks);
                vChecks.clear();
            }
        }

        CTxUndo undoDummy;
        if (i > 0) tally.blockundo.vTxUndo.emplace_back();
        UpdateCoins(tx, view, i == 0 ? undoDummy : tally.blockundo.vTxUndo.back(), pindex->nHeight);

        tally.vPos.emplace_back(tx.GetHash(), pos);
        pos.nTxOffset += ::GetSerializeSize(tx, SERIALIZE_DISK, CLIENT_VERSION);
    }
    control.Add(vChecks);
    return true;
}

// The coinbase of a mined block, and the coinstake of a staked one once protocol V3 is active, may claim no more
// than the subsidy and the fees. Any development-fund share is part of the coinstake's outputs and so of its
// reward.
bool CheckRewards(const CBlock& block, const CBlockConnectTally& tally, const Consensus::Params& params,
                  CValidationState& state)
{
    if (block.IsProofOfWork()) {
        CAmount nCoinbaseOut = 0;
        if (!CheckValueOut(block.vtx[0], state, nCoinbaseOut)) return false;
        const CAmount nLimit = GetProofOfWorkSubsidy() + tally.nFees;
        if (nCoinbaseOut > nLimit) {
            return state.Reject(
                100, error("ConnectBlock(): coinbase pays too much (actual=%d vs limit=%d)", nCoinbaseOut, nLimit),
                REJECT_CONSENSUS_INVALID, "bad-cb-amount");
        }
    } else if (params.IsProtocolV3(static_cast<int64_t>(block.nTime))) {
        const CAmount nLimit = GetProofOfStakeSubsidy() + tally.nFees;
        if (tally.nStakeReward > nLimit) {
            return state.Reject(
                100,
                error("ConnectBlock(): coinstake pays too much (actual=%d vs limit=%d)", tally.nStakeReward, nLimit),
                REJECT_CONSENSUS_INVALID, "bad-cs-amount");
        }
    }
    return true;
}

// The undo record goes to the undo file of the block's own file number, once.
bool WriteUndo(CBlockIndex* pindex, const CBlockUndo& blockundo, const CChainParams& chainparams,
               CValidationState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!UndoPos(*pindex).IsNull() && pindex->IsValid(BLOCK_VALID_SIGNATURES)) return true;
    if (UndoPos(*pindex).IsNull()) {
        CDiskBlockPos pos;
        const CDataStream ssUndo = SerializeUndo(blockundo);
        const unsigned int nUndoSize = ssUndo.size();
        if (!FindUndoPos(state, pindex->nFile, pos, nUndoSize + UNDO_RECORD_OVERHEAD)) {
            return error("ConnectBlock(): FindUndoPos failed");
        }
        if (!UndoWriteToDisk(ssUndo, pos, ParentHash(*pindex), chainparams.MessageStart())) {
            return AbortNode(state, "Failed to write undo data");
        }
        pindex->nUndoDataPos = pos.nPos;
        pindex->nStatus |= BLOCK_HAVE_UNDO_DATA;
    }
    pindex->RaiseValidity(BLOCK_VALID_SIGNATURES);
    setDirtyBlockIndex.insert(pindex);
    return true;
}

// The orphans that spend what the block spends can never enter the pool. Looked up once the block is connected, so
// that orphans that came in while its scripts were verified are found too.
void EraseOrphans(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Peer message processing keeps the orphans; without it there are none.
    CPeerInterface* pPeers = GetPeerInterface();
    if (pPeers == nullptr) return;
    std::vector<uint256> vOrphanErase;
    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinBase()) continue;
        for (const CTxIn& txin : tx.vin)
            pPeers->CollectOrphanSpenders(txin.prevout, vOrphanErase);
    }
    if (vOrphanErase.empty()) return;
    int nErased = 0;
    for (const uint256& txid : vOrphanErase) {
        nErased += pPeers->EraseOrphanTx(txid);
    }
    LogPrint("mempool", "Erased %d orphan tx included or conflicted by block\n", nErased);
}

// The checks before any transaction is applied: the target, the stake kernel, and which scripts run.
bool CheckBlockContext(const CBlock& block, CBlockIndex* pindex, const CChainParams& chainparams,
                       CValidationState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const Consensus::Params& params = chainparams.GetConsensus();
    if (block.nBits != GetNextTargetRequired(pindex->pprev, &block, params, block.IsProofOfStake())) {
        return state.Reject(100, error("ConnectBlock(): incorrect difficulty"), REJECT_CONSENSUS_INVALID,
                            "bad-diffbits");
    }
    if (block.IsProofOfStake() && params.IsProtocolV3(static_cast<int64_t>(block.nTime))) {
        const CTransaction& coinstake = block.vtx[1];
        const uint32_t nTimeTx = coinstake.nTime != 0 ? coinstake.nTime : block.nTime;
        if (!CheckProofOfStake(pindex->pprev, coinstake, block.nBits, state, nTimeTx, params, NodeStakeInputLookup())) {
            LogPrintf("ConnectBlock(): WARNING: %s: check proof-of-stake failed for block %s\n", "ConnectBlock",
                      block.GetHash().ToString());
            return false;
        }
    }
    return true;
}

} // namespace

unsigned int GetBlockScriptFlags(int64_t nBlockTime, const Consensus::Params& params)
{
    unsigned int flags =
        SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICT_DER | SCRIPT_VERIFY_LOW_S_VALUE | SCRIPT_VERIFY_PUBKEYTYPE;
    if (params.IsProtocolV3(nBlockTime)) flags |= SCRIPT_VERIFY_EMPTY_DUMMY | SCRIPT_VERIFY_LOCKTIME_OPCODE;
    if (params.IsProtocolV4(nBlockTime)) flags |= SCRIPT_VERIFY_SEQUENCE_OPCODE;
    return flags;
}

int GetBlockLockTimeFlags(int64_t nBlockTime, const Consensus::Params& params)
{
    return params.IsProtocolV4(nBlockTime) ? LOCKTIME_FLAG_SEQUENCE : 0;
}

struct CBlockConnection::CParts {
    CParts(const CBlock& blockIn, CBlockIndex* pindexIn, CCoinsViewCache& viewIn, bool fJustCheckIn,
           CCheckQueue<CScriptCheck>* pQueue)
        : block(blockIn), pindex(pindexIn), view(viewIn), fJustCheck(fJustCheckIn), control(pQueue)
    {
    }

    const CBlock& block;
    CBlockIndex* const pindex;
    CCoinsViewCache& view;
    const bool fJustCheck;
    // Nothing is left for the second half (the genesis block).
    bool fComplete = false;
    // When the transactions began to be applied, for the verification timing.
    int64_t nTimeLoop = 0;
    CBlockConnectTally tally;
    // Last, so that its checks, which borrow the block, are gone before anything else of the connection.
    CCheckQueueControl<CScriptCheck> control;
};

CBlockConnection::CBlockConnection() = default;
CBlockConnection::~CBlockConnection() = default;

// The steps are one long sequence because the order of the checks is consensus: which rule a bad block breaks
// first decides the reject reason peers see.
bool StartConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                       const CChainParams& chainparams, bool fJustCheck, CBlockConnection& connection)
{
    assert(connection.pParts == nullptr);
    const Consensus::Params& params = chainparams.GetConsensus();
    const int64_t nTimeStart = GetTimeMicros();
    if (!CheckBlock(block, state, params, !fJustCheck, !fJustCheck, !fJustCheck)) {
        return error("%s: Consensus::CheckBlock: %s", "ConnectBlock", FormatStateMessage(state));
    }
    assert(ParentHash(*pindex) == view.GetBestBlock());

    // The genesis block's outputs are not spendable: it only becomes the view's best block.
    if (block.GetHash() == params.hashGenesisBlock) {
        if (!fJustCheck) view.SetBestBlock(pindex->GetBlockHash());
        connection.pParts = std::make_unique<CBlockConnection::CParts>(block, pindex, view, fJustCheck, nullptr);
        connection.pParts->fComplete = true;
        return true;
    }
    if (!CheckBlockContext(block, pindex, chainparams, state)) return false;
    const bool fScriptChecks = ScriptChecksWanted(pindex, chainparams);

    const int64_t nTime1 = GetTimeMicros();
    LogBenchStage("    - Sanity checks", nTime1 - nTimeStart, BenchStage::CHECK);

    if (!CheckNoOverwrite(block, pindex, view, params, state)) return false;
    const unsigned int flags = GetBlockScriptFlags(static_cast<int64_t>(block.nTime), params);
    const int nLockTimeFlags = GetBlockLockTimeFlags(static_cast<int64_t>(block.nTime), params);

    const int64_t nTime2 = GetTimeMicros();
    LogBenchStage("    - Fork checks", nTime2 - nTime1, BenchStage::FORKS);

    connection.pParts = std::make_unique<CBlockConnection::CParts>(
        block, pindex, view, fJustCheck, fScriptChecks && nScriptCheckThreads ? &scriptcheckqueue : nullptr);
    CBlockConnection::CParts& parts = *connection.pParts;
    parts.nTimeLoop = nTime2;
    CBlockConnectTally& tally = parts.tally;
    if (!ConnectTransactions(block, pindex, view, fScriptChecks, fJustCheck, flags, nLockTimeFlags, parts.control,
                             tally, state)) {
        return false;
    }
    const int64_t nTime3 = GetTimeMicros();
    const int64_t nTimeConnect = AddBenchTime(BenchStage::CONNECT, nTime3 - nTime2);
    LogPrint("bench", "      - Connect %u transactions: %.2fms (%.3fms/tx, %.3fms/txin) [%.2fs]\n",
             (unsigned)block.vtx.size(), Ms(nTime3 - nTime2), Ms(nTime3 - nTime2) / block.vtx.size(),
             tally.nInputs <= 1 ? 0 : Ms(nTime3 - nTime2) / (tally.nInputs - 1), Secs(nTimeConnect));

    if (!CheckRewards(block, tally, params, state)) return false;

    const uint256 hashKernel = block.IsProofOfStake() ? block.vtx[1].vin[0].prevout.hash : block.GetHash();
    pindex->nStakeModifier = ComputeStakeModifier(pindex->pprev, hashKernel);
    // The next block's spends are checked against this view before its scripts' verdict is in: they need its height.
    if (!fJustCheck) view.SetBestBlock(pindex->GetBlockHash());
    return true;
}

bool FinishConnectBlock(CBlockConnection& connection, CValidationState& state, const CChainParams& chainparams)
{
    assert(connection.pParts != nullptr);
    CBlockConnection::CParts& parts = *connection.pParts;
    if (parts.fComplete) return true;
    CBlockConnectTally& tally = parts.tally;

    const int64_t nTimeWait = GetTimeMicros();
    if (!parts.control.Wait()) return state.Reject(100, false, 0, "");
    const int64_t nTime4 = GetTimeMicros();
    LogPrint("bench", "    - Wait for scripts: %.2fms\n", Ms(nTime4 - nTimeWait));
    const int64_t nTimeVerify = AddBenchTime(BenchStage::VERIFY, nTime4 - parts.nTimeLoop);
    LogPrint("bench", "    - Verify %u txins: %.2fms (%.3fms/txin) [%.2fs]\n", tally.nInputs - 1,
             Ms(nTime4 - parts.nTimeLoop), tally.nInputs <= 1 ? 0 : Ms(nTime4 - parts.nTimeLoop) / (tally.nInputs - 1),
             Secs(nTimeVerify));

    if (parts.fJustCheck) return true;

    if (!WriteUndo(parts.pindex, tally.blockundo, chainparams, state)) return false;
    if (fTxIndex) {
        // Written behind connection; a failure of an earlier block's write surfaces here or at the next flush.
        if (pblocktree->TxIndexFailed()) return AbortNode(state, "Failed to write transaction index");
        pblocktree->WriteTxIndexLater(std::move(tally.vPos));
    }
    const int64_t nTime5 = GetTimeMicros();
    LogBenchStage("    - Index writing", nTime5 - nTime4, BenchStage::INDEX);

    GetMainSignals().UpdatedTransaction(hashPrevBestCoinBase);
    hashPrevBestCoinBase = parts.block.vtx[0].GetHash();
    EraseOrphans(parts.block);

    const int64_t nTime6 = GetTimeMicros();
    LogBenchStage("    - Callbacks", nTime6 - nTime5, BenchStage::CALLBACKS);
    return true;
}

bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                  const CChainParams& chainparams, bool fJustCheck)
{
    CBlockConnection connection;
    return StartConnectBlock(block, state, pindex, view, chainparams, fJustCheck, connection) &&
           FinishConnectBlock(connection, state, chainparams);
}

void UpdateCoins(const CTransaction& tx, CCoinsViewCache& view, CTxUndo& txundo, int nHeight)
{
    if (!tx.IsCoinBase()) {
        txundo.vSpent.reserve(tx.vin.size());
        for (const CTxIn& txin : tx.vin) {
            CCoinsModifier coins = view.ModifyCoins(txin.prevout.hash);
            const unsigned int nPos = txin.prevout.n;
            assert(coins->IsAvailable(nPos));
            txundo.vSpent.emplace_back(coins->vout[nPos]);
            coins->Spend(nPos);
            if (coins->vout.empty()) {
                // The last output is gone, and the coins record with it: the undo keeps what rebuilds it.
                CTxInUndo& undo = txundo.vSpent.back();
                undo.nHeight = coins->nHeight;
                undo.fIsCoinBase = coins->fIsCoinBase;
                undo.fIsCoinStake = coins->fIsCoinStake;
                undo.nVersion = coins->nVersion;
                undo.nTime = coins->nTime;
            }
        }
    }
    CCoinsModifier coins = view.ModifyNewCoins(tx.GetHash(), tx.IsCoinBase());
    CCoins(tx, nHeight).swap(*coins);
}

void UpdateCoins(const CTransaction& tx, CCoinsViewCache& view, int nHeight)
{
    CTxUndo txundo;
    UpdateCoins(tx, view, txundo, nHeight);
}

bool ApplyTxInUndo(const CTxInUndo& undo, CCoinsViewCache& view, const COutPoint& out)
{
    bool fClean = true;
    CCoinsModifier coins = view.ModifyCoins(out.hash);
    if (undo.nHeight != 0) {
        if (!coins->IsPruned()) fClean = error("%s: undo data overwriting existing transaction", "ApplyTxInUndo");
        coins->Clear();
        coins->fIsCoinBase = undo.fIsCoinBase;
        coins->fIsCoinStake = undo.fIsCoinStake;
        coins->nHeight = undo.nHeight;
        coins->nVersion = undo.nVersion;
        coins->nTime = undo.nTime;
    } else if (coins->IsPruned()) {
        fClean = error("%s: undo data adding output to missing transaction", "ApplyTxInUndo");
    }
    if (coins->IsAvailable(out.n) && fClean)
        fClean = error("%s: undo data overwriting existing output", "ApplyTxInUndo");
    if (coins->vout.size() < out.n + 1) coins->vout.resize(out.n + 1);
    coins->vout[out.n] = undo.out;
    return fClean;
}

namespace {

// The coins record that tx left at nHeight, as it must read back before the block is taken away: mismatches
// mean the coin database and the block disagree.
bool RemoveCreatedCoins(const CTransaction& tx, int nHeight, CCoinsViewCache& view, bool fClean)
{
    CCoinsModifier outs = view.ModifyCoins(tx.GetHash());
    ClearUnspendable(*outs);
    const CCoins outsBlock(tx, nHeight);
    // Negative versions do not survive every path into the database unchanged; the block's own is the truth.
    if (outsBlock.nVersion < 0) outs->nVersion = outsBlock.nVersion;
    if (*outs != outsBlock && fClean)
        fClean = error("DisconnectBlock(): added transaction mismatch? database corrupted");
    outs->Clear();
    return fClean;
}

} // namespace

namespace {

// Takes the block's first nApplied transactions (all of them but for a connection that stopped part-way) away from
// view with its undo data, which must fit them (checked by the caller).
bool ApplyBlockUndo(const CBlock& block, const CBlockUndo& blockUndo, const CBlockIndex* pindex, CCoinsViewCache& view,
                    bool* pfClean, size_t nApplied)
{
    bool fClean = true;
    for (size_t i = nApplied; i-- > 0;) {
        const CTransaction& tx = block.vtx[i];
        fClean = RemoveCreatedCoins(tx, pindex->nHeight, view, fClean);
        if (i == 0) break;
        const CTxUndo& txundo = blockUndo.vTxUndo[i - 1];
        if (txundo.vSpent.size() != tx.vin.size()) {
            return error("DisconnectBlock(): transaction and undo data inconsistent");
        }
        for (size_t j = tx.vin.size(); j-- > 0;) {
            if (!ApplyTxInUndo(txundo.vSpent[j], view, tx.vin[j].prevout)) fClean = false;
        }
    }
    view.SetBestBlock(ParentHash(*pindex));

    if (pfClean) {
        *pfClean = fClean;
        return true;
    }
    return fClean;
}

} // namespace

bool DisconnectBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindex, CCoinsViewCache& view,
                     bool* pfClean)
{
    assert(pindex->GetBlockHash() == view.GetBestBlock());
    if (pfClean) *pfClean = false;

    const CDiskBlockPos pos = UndoPos(*pindex);
    if (pos.IsNull()) return error("DisconnectBlock(): no undo data available");
    CBlockUndo blockUndo;
    if (!UndoReadFromDisk(blockUndo, pos, ParentHash(*pindex))) {
        return error("DisconnectBlock(): failure reading undo data");
    }
    if (blockUndo.vTxUndo.size() + 1 != block.vtx.size()) {
        return error("DisconnectBlock(): block and undo data inconsistent");
    }
    return ApplyBlockUndo(block, blockUndo, pindex, view, pfClean, block.vtx.size());
}

bool UndoStartedBlock(const CBlockConnection& connection, CCoinsViewCache& view)
{
    // A first half that failed before its transactions changed nothing.
    if (connection.pParts == nullptr) return true;
    const CBlockConnection::CParts& parts = *connection.pParts;
    assert(!parts.fComplete);
    // A transaction counts as applied once its position is recorded, the last step of applying it; one that broke a
    // rule stopped before changing anything. Only a first half that passed moved the view's best block.
    const size_t nApplied = parts.tally.vPos.size();
    assert(nApplied == 0 || parts.tally.blockundo.vTxUndo.size() == nApplied - 1);
    assert(view.GetBestBlock() == parts.pindex->GetBlockHash() || view.GetBestBlock() == ParentHash(*parts.pindex));
    bool fClean = false;
    return ApplyBlockUndo(parts.block, parts.tally.blockundo, parts.pindex, view, &fClean, nApplied) && fClean;
}

const CStakeInputLookup& NodeStakeInputLookup()
{
    static const CStakeInputLookup nodeLookup{[](const uint256& txid, CTransaction& txOut, uint256& hashBlockOut) {
                                                  return GetTransaction(txid, txOut, Params().GetConsensus(),
                                                                        hashBlockOut, true);
                                              },
                                              [](const uint256& hashBlock) -> CBlockIndex* {
                                                  LOCK(cs_main);
                                                  return LookupBlockIndex(hashBlock);
                                              }};
    return pStakeLookupOverride != nullptr ? *pStakeLookupOverride : nodeLookup;
}

void SetStakeInputLookup(const CStakeInputLookup* pLookup) { pStakeLookupOverride = pLookup; }
