// Moving a coin view across one block: ConnectBlock checks a block against the coins of its parent with every
// rule that needs them and applies it, writing its undo data and transaction positions; DisconnectBlock reverses
// it from that undo data. Both run under cs_main on a temporary cache over the tip's coins, which the caller writes
// through only when they succeed; after a failure the cache may hold partial changes and is thrown away. A
// connection can also be made in two halves (StartConnectBlock, FinishConnectBlock), so that the next block's
// transactions are applied while the script checks of this one still run.
#ifndef CORVANE_NODE_BLOCKCONNECT_H
#define CORVANE_NODE_BLOCKCONNECT_H

#include "consensus/params.h"
#include "primitives/amount.h"
#include "primitives/transaction.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBlock;
class CBlockIndex;
class CChainParams;
class CCoinsViewCache;
class CTxInUndo;
class CTxUndo;
class CValidationState;
struct CStakeInputLookup;

extern CCriticalSection cs_main;

// Script verification flags of every input of a block with time nBlockTime: strict encodings and pay-to-script-
// hash; from protocol V3 also the empty multisig dummy and the lock-time opcode; from V4 also the sequence opcode.
unsigned int GetBlockScriptFlags(int64_t nBlockTime, const Consensus::Params& params);
// Lock-time flags of the relative-lock check of a block's transactions: sequence locks from protocol V4 on.
int GetBlockLockTimeFlags(int64_t nBlockTime, const Consensus::Params& params);

// Checks block, whose entry is pindex, against view, whose best block must be the parent's, and applies it; sets
// the entry's stake modifier. Unless fJustCheck: also writes the undo data and the transaction index, raises the
// entry to BLOCK_VALID_SIGNATURES, moves view's best block and fires the block's signals. False with the verdict in
// state; a failed disk write also aborts the node.
bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                  const CChainParams& chainparams, bool fJustCheck = false) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// A block between the two halves of its connection: its transactions applied to the view, its script checks handed
// to the check queue, their verdict still to come. Belongs to the thread that started it, under cs_main for both
// halves; the block and the view must outlive it. Destroyed unfinished, it waits for its checks and nothing of it
// takes effect but what the view holds.
class CBlockConnection
{
public:
    CBlockConnection();
    ~CBlockConnection();
    CBlockConnection(const CBlockConnection&) = delete;
    CBlockConnection& operator=(const CBlockConnection&) = delete;

    struct CParts;

private:
    friend bool StartConnectBlock(const CBlock&, CValidationState&, CBlockIndex*, CCoinsViewCache&, const CChainParams&,
                                  bool, CBlockConnection&);
    friend bool FinishConnectBlock(CBlockConnection&, CValidationState&, const CChainParams&);
    friend bool UndoStartedBlock(const CBlockConnection&, CCoinsViewCache&);
    std::unique_ptr<CParts> pParts;
};

// The first half of ConnectBlock: every check but the scripts' verdict, with the transactions applied to view and,
// unless fJustCheck, view's best block moved to the block. False with the verdict in state, and then the connection
// must not be finished. The second half waits for the scripts and, unless fJustCheck, writes the undo data and the
// transaction index and fires the block's signals; false with the verdict in state.
bool StartConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                       const CChainParams& chainparams, bool fJustCheck, CBlockConnection& connection)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
bool FinishConnectBlock(CBlockConnection& connection, CValidationState& state, const CChainParams& chainparams)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Takes what a block's first half applied back out of view with the undo data it gathered: exact, as a
// disconnection is. After a first half that passed, the block must be view's best block; after one that failed
// part-way, its parent must be, and the transactions applied before the failure are taken out. False when view did
// not hold what the block left.
bool UndoStartedBlock(const CBlockConnection& connection, CCoinsViewCache& view) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Reverses block (entry pindex; view's best block must be the block itself) from its undo data and moves view's
// best block to the parent. A missing or unreadable undo record, or one that does not fit the block, fails before
// view is touched. Coins that do not match what the undo data expects are still restored but make the result
// unclean: false without pfClean; with it true, and *pfClean false.
bool DisconnectBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindex, CCoinsViewCache& view,
                     bool* pfClean = nullptr);

// Puts back the output that undo records as spent by out; false (after restoring it anyway) when view did not
// hold what the undo data expects.
bool ApplyTxInUndo(const CTxInUndo& undo, CCoinsViewCache& view, const COutPoint& out);

// Spends the inputs of tx in view, recording each spent output in txundo (with the metadata of its transaction when
// the spend leaves nothing of it), and adds the outputs of tx at nHeight. The inputs must be available.
void UpdateCoins(const CTransaction& tx, CCoinsViewCache& view, CTxUndo& txundo, int nHeight);
void UpdateCoins(const CTransaction& tx, CCoinsViewCache& view, int nHeight);

// Where the stake check of ConnectBlock finds staked outputs: the node's transaction search (slow path allowed)
// and the block map. Tests may install tables; null restores the node's lookup.
const CStakeInputLookup& NodeStakeInputLookup();
void SetStakeInputLookup(const CStakeInputLookup* pLookup);

#endif // CORVANE_NODE_BLOCKCONNECT_H
