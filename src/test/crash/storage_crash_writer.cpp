// A node's storage under load, for the crash tests: opens the chain state in a data directory, resumes from the
// best block of the coin database, and then connects staked blocks forever, writing blocks and undo data and
// flushing in random modes, until it is killed. After each complete flush it prints "durable <height>".
//
// usage: storage_crash_writer DATADIR SEED
// Exit codes other than death by signal: 2 the block index does not load, 3 the coin database names a block the
// index lacks, 4 a write or flush failed.
#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/flush.h"
#include "node/validation.h"
#include "primitives/random.h"
#include "test/storage_test_util.h"
#include "util/chainparamsbase.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/util.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

std::mt19937_64 rng;
int64_t nClock = 0;
int64_t WriterClock() { return nClock; }

[[noreturn]] void Fail(int nCode, const char* pszWhat)
{
    fprintf(stderr, "storage_crash_writer: %s\n", pszWhat);
    _exit(nCode);
}

// Spends the previous coinstake's second output (when the coin set has it) and adds every output of the block,
// recording the spend in the undo data.
CBlockUndo ApplyBlock(const CBlock& block, int nHeight) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CBlockUndo blockundo;
    blockundo.vTxUndo.resize(block.vtx.size() - 1);
    const COutPoint& prevout = block.vtx[1].vin[0].prevout;
    if (pcoinsTip->AccessCoins(prevout.hash) != nullptr) {
        CCoinsModifier coins = pcoinsTip->ModifyCoins(prevout.hash);
        CTxInUndo undo(coins->vout[prevout.n]);
        coins->Spend(prevout.n);
        if (coins->vout.empty()) {
            undo = CTxInUndo(undo.out, coins->fIsCoinBase, coins->fIsCoinStake, coins->nHeight, coins->nVersion,
                             coins->nTime);
        }
        blockundo.vTxUndo[0].vSpent.push_back(undo);
    }
    for (const CTransaction& tx : block.vtx) {
        CCoinsModifier coins = pcoinsTip->ModifyNewCoins(tx.GetHash(), tx.IsCoinBase());
        *coins = CCoins(tx, nHeight);
    }
    return blockundo;
}

void ConnectNextBlock() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CBlockIndex* pindexPrev = chainActive.Tip();
    const int nHeight = pindexPrev ? pindexPrev->nHeight + 1 : 0;
    CBlock block = Params().GenesisBlock();
    if (pindexPrev) {
        CBlock blockPrev;
        if (!ReadBlockFromDisk(blockPrev, pindexPrev, Params().GetConsensus())) Fail(4, "tip does not read back");
        const COutPoint prevout(blockPrev.vtx[blockPrev.vtx.size() > 1 ? 1 : 0].GetHash(), 1);
        block = MakeStakeBlock(pindexPrev->GetBlockHash(), 1600000000 + nHeight, prevout, rng() % 40, rng());
    }
    CValidationState state;
    CDiskBlockPos pos;
    const unsigned int nSize = GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
    if (!FindBlockPos(state, pos, nSize + BLOCK_RECORD_OVERHEAD, nHeight, block.nTime)) Fail(4, "FindBlockPos");
    if (!WriteBlockToDisk(block, pos, Params().MessageStart())) Fail(4, "WriteBlockToDisk");
    CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
    pindex->pprev = pindexPrev;
    pindex->nHeight = nHeight;
    pindex->nTime = block.nTime;
    pindex->nTx = block.vtx.size();
    pindex->nFile = pos.nFile;
    pindex->nBlockDataPos = pos.nPos;
    pindex->nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
    if (pindexPrev) {
        const CBlockUndo blockundo = ApplyBlock(block, nHeight);
        CDiskBlockPos posUndo;
        const unsigned int nUndo = GetSerializeSize(blockundo, SERIALIZE_DISK, CLIENT_VERSION);
        if (!FindUndoPos(state, pos.nFile, posUndo, nUndo + UNDO_RECORD_OVERHEAD)) Fail(4, "FindUndoPos");
        if (!UndoWriteToDisk(blockundo, posUndo, pindexPrev->GetBlockHash(), Params().MessageStart()))
            Fail(4, "UndoWriteToDisk");
        pindex->nUndoDataPos = posUndo.nPos;
        pindex->nStatus |= BLOCK_HAVE_UNDO_DATA;
    }
    pindex->RaiseValidity(BLOCK_VALID_SIGNATURES);
    setDirtyBlockIndex.insert(pindex);
    chainActive.SetTip(pindex);
    pcoinsTip->SetBestBlock(pindex->GetBlockHash());
}

void FlushInRandomMode(int nHeight) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    nClock += 7 * 60 * 1000000LL;
    const unsigned int nChoice = rng() % 100;
    const FlushStateMode mode = nChoice < 4 ? FLUSH_ALWAYS : nChoice < 30 ? FLUSH_PERIODIC : FLUSH_IF_NEEDED;
    nCoinCacheUsage = 20000 + rng() % 200000;
    CValidationState state;
    if (!FlushStateToDisk(state, mode)) Fail(4, "FlushStateToDisk");
    if (mode == FLUSH_ALWAYS) {
        printf("durable %d\n", nHeight);
        fflush(stdout);
    }
}

// Where the block index and the coins left off; only the coins say which block is the tip.
void Resume() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (!pblocktree->LoadBlockIndexGuts(InsertBlockIndex)) Fail(2, "block index does not load");
    LoadBlockFileInfo(*pblocktree);
    const uint256 hashBest = pcoinsTip->GetBestBlock();
    if (hashBest.IsNull()) {
        // A first start: begin near the end of a block file, so that runs also cross into the next file.
        LOCK(cs_LastBlockFile);
        if (mapBlockIndex.empty()) vinfoBlockFile[0].nSize = MAX_BLOCKFILE_SIZE - 256 * 1024;
        return;
    }
    CBlockIndex* pindexBest = LookupBlockIndex(hashBest);
    if (pindexBest == nullptr) Fail(3, "coin database ahead of the block index");
    chainActive.SetTip(pindexBest);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) Fail(1, "usage: storage_crash_writer DATADIR SEED");
    rng.seed(strtoull(argv[2], nullptr, 10));
    fPrintToDebugLog = false;
    ForceSetArg("-datadir", argv[1]);
    SelectParams(CBaseChainParams::REGTEST);
    nClock = 1600000000 * 1000000LL;
    SetFlushClock(WriterClock);
    CCoinsViewDB coinsdb(1 << 23);
    LOCK(cs_main);
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 23);
    pcoinsTip = std::make_unique<CCoinsViewCache>(&coinsdb);
    Resume();
    while (true) {
        ConnectNextBlock();
        FlushInRandomMode(chainActive.Height());
    }
}
