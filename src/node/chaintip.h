// Moving the active tip by one block: ConnectTip makes a child of the tip the new tip, DisconnectTip takes the tip
// away, both keeping the coin cache, the memory pool and the wallets in step; UpdateTip moves chainActive, computes
// the version warnings and logs the new tip. All run in the validating thread with cs_main held. ConnectTip can
// also run in two halves (StartConnectTip, FinishConnectTip), so that the next block of a row is applied while the
// script checks of the one before still run.
#ifndef CORVANE_NODE_CHAINTIP_H
#define CORVANE_NODE_CHAINTIP_H

#include "node/blockconnect.h"
#include "node/peerinterface.h"
#include "node/validationstate.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class CBlock;
class CBlockIndex;
class CChainParams;
class CCoinsViewCache;
class CTransaction;
class CValidationState;

extern CCriticalSection cs_main;

// Reject reasons sent to the peer that gave us an invalid block are cut to this length.
static const size_t MAX_BLOCK_REJECT_REASON_LENGTH = 111;
// Blocks of the last this many whose version has bits we do not expect are counted for the tip log line...
static const int UNEXPECTED_VERSION_WINDOW = 100;
// ...and more than this many of them set the miscellaneous warning.
static const int UNEXPECTED_VERSION_WARNING_COUNT = 50;
// Versions up to this one predate version bits and are never unexpected.
static const int32_t LAST_OLD_BLOCK_VERSION = 7;

// The active tip's hash as the tip changes publish it, for waiters on cvBlockChange (node/validation.h), which
// hold csBestBlock and may not take cs_main.
extern CWaitableCriticalSection csBestBlock;
extern uint256 hashTipForWaiters GUARDED_BY(csBestBlock);
// Publishes the tip's hash (null for none) under csBestBlock and wakes the waiters. Under cs_main.
void NotifyTipWaiters(const CBlockIndex* pindexTip) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Which peer sent a block still to be connected, and whether it may be punished if the block is invalid. Filled by
// block processing; an entry goes when its block is connected.
extern std::map<uint256, std::pair<NodeId, bool>> mapBlockSource GUARDED_BY(cs_main);

// What tip changes ask of memory-pool admission, installed at start-up: it takes back a transaction of a
// disconnected block (pool size limit overridden, no fee ceiling); until installed, such transactions leave the
// pool with their descendants. The sender of an invalid block hears of it through the peer interface
// (node/peerinterface.h).
struct CTipChangeHooks {
    std::function<bool(CValidationState& state, const CTransaction& tx)> reacceptToMemoryPool;
};
void SetTipChangeHooks(const CTipChangeHooks& hooks);

// Connects pindexNew, whose parent must be the tip, with pblock as its block (read from disk when null). False
// with the state invalid for a broken rule (the block is marked failed unless corruption is possible), in error
// after a local failure (the node aborts), or after a failed state flush (the node is shutting down).
bool ConnectTip(CValidationState& state, const CChainParams& chainparams, CBlockIndex* pindexNew, const CBlock* pblock)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

class CPendingTip;
// Takes an applied block that failed (or whose wait was cut short) back out of the tip's coins.
void TakeBackPendingTip(CPendingTip& pending) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// A block whose connection has started (its transactions applied and its script checks queued) while the block
// below it may still verify. Its changes wait in a cache of their own over the tip's coins; nothing of it is seen
// outside until it is finished, and destroyed unfinished it waits for its checks and leaves no trace. Belongs to the
// validating thread; its steps run under cs_main, and between them it may wait with cs_main released (the chain
// may then no longer be the one it was started on: the caller checks).
//
// The block below the one started next is applied to the tip's coins before its own checks are in (ApplyPendingTip),
// so that lookups of the next block go through one cache less; cs_main stays held until it is finished, and a
// failure takes it back out with the undo data it gathered, so no other thread ever sees its coins unverified.
// A block that will be finished before cs_main is next released can skip its own cache and be applied straight to
// the tip's coins when it is started: no copy of the coins it spends, no second write of its changes.
class CPendingTip
{
public:
    CPendingTip(CBlockIndex* pindexIn, std::shared_ptr<const CBlock> pblockIn);
    ~CPendingTip();
    CPendingTip(const CPendingTip&) = delete;
    CPendingTip& operator=(const CPendingTip&) = delete;

    CBlockIndex* const pindex;
    // Whether its first half passed: only then may it be applied and a block be started on top of it.
    bool Started() const { return fStarted; }
    // Whether its changes are in the tip's coins while its verdict is not yet in.
    bool Applied() const { return fApplied; }

private:
    friend std::unique_ptr<CPendingTip> StartConnectTip(const CChainParams&, CBlockIndex*, const CBlock*,
                                                        std::shared_ptr<const CBlock>, bool);
    friend void ApplyPendingTip(CPendingTip&);
    friend bool FinishConnectTip(CValidationState&, const CChainParams&, CPendingTip&, CPendingTip*);
    friend void TakeBackPendingTip(CPendingTip&);

    // Declared in the order they must go in reverse: the connection's checks borrow the block's transactions.
    std::shared_ptr<const CBlock> pblock;   // null when it could not be read
    std::unique_ptr<CCoinsViewCache> pview; // null when applied straight to the tip's coins
    CBlockConnection connection;
    // The verdict of the first half when it failed, given out only when the block is finished.
    CValidationState stateStart;
    bool fStarted = false;
    // Its changes are in the tip's coins, its verdict not yet in.
    bool fApplied = false;
    int64_t nTimeStart = 0;
};

// The first half of ConnectTip for pindexNew, on top of the tip's coins, whose best block must be pindexNew's parent
// (the tip, or an applied block above it). The block is pblockShared, else pblock (not owned; it must outlive the
// pending block), else it is read from disk. Never fails: a failure waits in the pending block for FinishConnectTip.
// With fOnTip the block is applied straight to the tip's coins, and cs_main must stay held until it is finished;
// a first half that fails is taken back out at once.
std::unique_ptr<CPendingTip> StartConnectTip(const CChainParams& chainparams, CBlockIndex* pindexNew,
                                             const CBlock* pblock, std::shared_ptr<const CBlock> pblockShared,
                                             bool fOnTip = false) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Threads that read the coins a block spends from the coin database at once.
static const unsigned int COIN_FETCH_THREADS = 8;

// Fetches the coins that block spends into the tip's coins, reading those they lack from the coin database on
// COIN_FETCH_THREADS threads: connecting the block would read them one by one. Nothing is looked up when the first
// few are all there.
void FetchTipCoinsFor(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The coins a room check fetches at a time, checking the limit after each run.
static const size_t ROOM_CHECK_FETCH_RUN = 2048;
// Whether the tip's coins stay within their limit (nCoinCacheUsage) with block applied to them: its new outputs and
// the growth of the table are counted at their most, and unless those alone go over, the coins it spends are
// fetched into them first (as FetchTipCoinsFor does, in runs of ROOM_CHECK_FETCH_RUN, stopping at the first run
// that takes them over), so the answer holds however much the block reads.
bool TipCoinsHaveRoomFor(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Writes a started block's changes into the tip's coins ahead of its verdict; its parent must be the tip. cs_main
// must stay held until it is finished.
void ApplyPendingTip(CPendingTip& pending) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The second half: the block's parent must be the tip. With the same results as ConnectTip; an applied block that
// fails is taken back out of the tip's coins first (also when its wait is interrupted, or anything throws). pAbove is
// the block started on top of it, if any: when that one is applied, a failure takes it out first, and the chain state
// is not written to disk, as the tip's coins hold a block not yet verified.
bool FinishConnectTip(CValidationState& state, const CChainParams& chainparams, CPendingTip& pending,
                      CPendingTip* pAbove = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Disconnects the tip and, unless fBare, offers its transactions back to the memory pool. Undo data that does not
// fit the block means the databases are corrupt: the node aborts, asking for a reindex.
bool DisconnectTip(CValidationState& state, const CChainParams& chainparams, bool fBare = false)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Makes pindexNew the tip, wakes whoever waits for a new tip, updates the version warnings outside initial block
// download and logs the "UpdateTip: new best=..." line.
void UpdateTip(CBlockIndex* pindexNew, const CChainParams& chainParams) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// A block whose connection broke a rule: tells its source peer and, unless corruption is possible, marks it failed
// and drops it from the candidates.
void InvalidBlockFound(CBlockIndex* pindex, const CValidationState& state) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // CORVANE_NODE_CHAINTIP_H
