/*
 * Judges a transaction at several depths: its shape alone, its absolute and relative lock times,
 * its signature operations, and its value and fee against the coins it spends. Failed shape and
 * coin checks go through Reject, which looks the verdict up in one table and records it in the
 * CValidationState; the lock-time functions only answer true or false. Relative locks take two
 * steps, a calculation that yields a height and time pair and an evaluation of that pair against a
 * block, so CheckSequenceLocks can store the pair in LockPoints and later repeat only the second
 * step. The code keeps no mutable state; beyond its arguments it reads the adjusted clock and, in
 * the short GetMinFee forms, the selected chain parameters.
 */
#include "node/txverify.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/validationstate.h"
#include "primitives/coins.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "primitives/utilmoneystr.h"
#include "script/interpreter.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/version.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <set>
#include <stdexcept>

namespace {

// Every verdict of this file, defined once: peers receive the code and reason, and are charged the score.
enum TxRejection {
    // The values count up from 0 and serve as row numbers of TX_REJECT_RULES, so a new verdict
    // must take the same position in both lists: REJ_OVERSIZE is 2 and picks the third row.
    REJ_VIN_EMPTY,
    REJ_VOUT_EMPTY,
    REJ_OVERSIZE,
    REJ_VOUT_NEGATIVE,
    REJ_TXOUT_EMPTY,
    REJ_INPUTS_DUPLICATE,
    REJ_CB_LENGTH,
    REJ_PREVOUT_NULL,
    REJ_INPUTS_UNAVAILABLE,
    REJ_PREMATURE_SPEND,
    REJ_TIME_EARLIER,
    REJ_INPUTVALUES_OUTOFRANGE,
    REJ_TXOUTTOTAL_TOOLARGE,
    REJ_IN_BELOWOUT,
    REJ_FEE_NOT_ENOUGH,
};

struct CTxRejectRule {
    int nScore;
    unsigned int nCode;
    const char* pszReason;
    const char* pszDebugText;
};

// Indexed by TxRejection.
const CTxRejectRule TX_REJECT_RULES[] = {
    {10, REJECT_CONSENSUS_INVALID, "bad-txns-vin-empty", ""},
    {10, REJECT_CONSENSUS_INVALID, "bad-txns-vout-empty", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-oversize", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-vout-negative", ""},
    // An empty output outside coinbase and coinstake sends no reject message of its own.
    {100, 0, "", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-inputs-duplicate", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-cb-length", ""},
    {10, REJECT_CONSENSUS_INVALID, "bad-txns-prevout-null", ""},
    // Not a fault of the transaction: the caller may know the inputs later.
    {0, 0, "", "Inputs unavailable"},
    // Also for a coinstake's outputs; unpunished, as the spend becomes valid with depth.
    {0, REJECT_CONSENSUS_INVALID, "bad-txns-premature-spend-of-coinbase", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-time-earlier-than-input", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-inputvalues-outofrange", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-txouttotal-toolarge", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-in-belowout", ""},
    {100, REJECT_CONSENSUS_INVALID, "bad-txns-fee-not-enough", ""},
};

// Callers return this result directly as their own failure, so a check stops at its first verdict
// and the state receives just that one.
bool Reject(CValidationState& state, TxRejection rejection)
{
    const CTxRejectRule& rule = TX_REJECT_RULES[rejection];
    return state.Reject(rule.nScore, false, rule.nCode, rule.pszReason, false, rule.pszDebugText);
}

// Unsigned, so that a size beyond 4 GiB is compared by its low 32 bits, as the rule has always been.
unsigned int NetworkSize(const CTransaction& tx)
{
    return static_cast<unsigned int>(GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION));
}

bool CheckOutputs(const CTransaction& tx, CValidationState& state)
{
    // Only these two kinds may carry empty outputs; the test for negative values still applies to
    // them.
    const bool fMayHaveEmpty = tx.IsCoinBase() || tx.IsCoinStake();
    for (const CTxOut& txout : tx.vout) {
        if (txout.nValue < 0) return Reject(state, REJ_VOUT_NEGATIVE);
        if (txout.IsEmpty() && !fMayHaveEmpty) {
            error("CheckTransaction(): txout empty for user transaction");
            return Reject(state, REJ_TXOUT_EMPTY);
        }
    }
    return true;
}

bool CheckInputShapes(const CTransaction& tx, CValidationState& state)
{
    // The coin check adds up values input by input, so an outpoint listed twice would count its
    // coin twice. This is where such a pair is caught: the second insert reports that the key is
    // already present.
    std::set<COutPoint> setOutPoints;
    for (const CTxIn& txin : tx.vin) {
        if (!setOutPoints.insert(txin.prevout).second) return Reject(state, REJ_INPUTS_DUPLICATE);
    }
    if (tx.IsCoinBase()) {
        // Indexing the first input relies on CheckTransaction having turned away an empty input
        // list. Both length bounds are inclusive.
        const size_t nSize = tx.vin[0].scriptSig.size();
        if (nSize < MIN_COINBASE_SCRIPT_SIZE || nSize > MAX_COINBASE_SCRIPT_SIZE) return Reject(state, REJ_CB_LENGTH);
        return true;
    }
    // A null outpoint is left to coinbases, which returned above; elsewhere it names no coin to
    // spend.
    for (const CTxIn& txin : tx.vin) {
        if (txin.prevout.IsNull()) return Reject(state, REJ_PREVOUT_NULL);
    }
    return true;
}

} // namespace

// Uses nothing but the transaction itself, so it can run before any coins are looked up. The order
// matters: the emptiness tests protect later indexing, and the first failure decides the reason
// and score.
bool CheckTransaction(const CTransaction& tx, CValidationState& state)
{
    if (tx.vin.empty()) return Reject(state, REJ_VIN_EMPTY);
    if (tx.vout.empty()) return Reject(state, REJ_VOUT_EMPTY);
    if (NetworkSize(tx) > MAX_BLOCK_BYTES) return Reject(state, REJ_OVERSIZE);
    // The sum of the outputs is left to where it is taken (GetValueOut), which reports its overflow itself.
    return CheckOutputs(tx, state) && CheckInputShapes(tx, state);
}

// The lock time names the last height or time at which the transaction is still locked, as the
// comparison is strict: a lock of 100 fails at height 100 and passes at 101.
bool IsFinalTx(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime)
{
    if (tx.nLockTime == 0) return true;
    const int64_t nLockTime = tx.nLockTime;
    // One field carries both kinds of lock: values below the threshold are compared with the
    // height, the rest with the block time.
    const int64_t nBound = nLockTime < LOCKTIME_THRESHOLD ? int64_t(nBlockHeight) : nBlockTime;
    if (nLockTime < nBound) return true;
    // An unexpired lock is waived when all inputs carry the final sequence number; a single other
    // value keeps it in force.
    for (const CTxIn& txin : tx.vin) {
        if (txin.nSequence != TXIN_SEQUENCE_FINAL) return false;
    }
    return true;
}

bool CheckFinalTx(const CChain& chain, const CTransaction& tx, int flags)
{
    assert(chain.Tip() != nullptr);
    // A negative value would have its high bits set and switch on flags nobody asked for, so it is
    // treated as no flags, which selects the adjusted clock below.
    flags = std::max(flags, 0);
    const int nBlockHeight = chain.Height() + 1;
    const int64_t nBlockTime = (flags & LOCKTIME_FLAG_PAST_LIMIT) ? chain.Tip()->GetPastTimeLimit() : GetAdjustedTime();
    return IsFinalTx(tx, nBlockHeight, nBlockTime);
}

// Returns the last height and the last time at which the transaction is still locked, each the
// maximum over its inputs. prevHeights holds the height of each input's coin in input order, and
// entries of inputs without a lock are overwritten. The version is compared unsigned, so a
// negative one counts as large and has its locks applied.
std::pair<int, int64_t> CalculateSequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights,
                                               const CBlockIndex& block)
{
    assert(prevHeights.size() == tx.vin.size());
    // Minus one lies below any real height or time, so a kind of lock that no input uses is met
    // everywhere.
    int nMinHeight = -1;
    int64_t nMinTime = -1;
    // Version 1 predates relative locks: its sequences keep their old meaning.
    if (static_cast<uint32_t>(tx.nVersion) < 2 || !(flags & LOCKTIME_FLAG_SEQUENCE))
        return std::make_pair(nMinHeight, nMinTime);

    for (size_t i = 0; i < tx.vin.size(); i++) {
        const uint32_t nSequence = tx.vin[i].nSequence;
        if (nSequence & TXIN_SEQUENCE_DISABLE_FLAG) {
            // Zero keeps this input from raising the maximum input height that CheckSequenceLocks
            // derives from the same vector afterwards.
            prevHeights[i] = 0;
            continue;
        }
        const int nCoinHeight = prevHeights[i];
        const int64_t nValue = nSequence & TXIN_SEQUENCE_MASK;
        if (nSequence & TXIN_SEQUENCE_TYPE_FLAG) {
            // Counted from the past-time limit of the block before the one holding the output.
            const int64_t nCoinTime = block.GetAncestor(std::max(nCoinHeight - 1, 0))->GetPastTimeLimit();
            // The shift turns lock units into seconds. The minus one suits the strict comparison
            // later: coin time 1000 plus 512 seconds gives 1511, first met at a past-time limit of
            // 1512.
            nMinTime = std::max(nMinTime, nCoinTime + (nValue << SEQUENCE_LOCKTIME_GRANULARITY) - 1);
        } else {
            // A coin at height 100 with a lock of 10 gives 109, so block 110 is the first that may
            // hold the spend.
            nMinHeight = std::max(nMinHeight, nCoinHeight + static_cast<int>(nValue) - 1);
        }
    }
    return std::make_pair(nMinHeight, nMinTime);
}

// Both locks must be passed strictly. Time is read from the predecessor, so the answer does not
// depend on the block's own timestamp, and a block without a predecessor cannot be judged.
bool EvaluateSequenceLocks(const CBlockIndex& block, std::pair<int, int64_t> lockPair)
{
    assert(block.pprev != nullptr);
    const int64_t nBlockTime = block.pprev->GetPastTimeLimit();
    return lockPair.first < block.nHeight && lockPair.second < nBlockTime;
}

bool SequenceLocks(const CTransaction& tx, int flags, std::vector<int>& prevHeights, const CBlockIndex& block)
{
    return EvaluateSequenceLocks(block, CalculateSequenceLocks(tx, flags, prevHeights, block));
}

// Tests the locks for the block after the tip. With fUseExisting the stored pair is evaluated
// without reading any coins, which is only meaningful while TestLockPointValidity holds for it;
// otherwise the pair is computed from viewPool and, if lp is given, stored there even when the
// locks turn out unmet.
bool CheckSequenceLocks(const CChain& chain, const CCoinsView& viewPool, const CTransaction& tx, int flags,
                        LockPoints* lp, bool fUseExisting)
{
    CBlockIndex* pindexTip = chain.Tip();
    assert(pindexTip != nullptr);
    // The block after the tip: only its height and predecessor matter to the locks.
    CBlockIndex indexNext;
    indexNext.pprev = pindexTip;
    indexNext.nHeight = pindexTip->nHeight + 1;

    std::pair<int, int64_t> lockPair;
    if (fUseExisting) {
        assert(lp != nullptr);
        lockPair = std::make_pair(lp->nMinHeight, lp->nMinTime);
        return EvaluateSequenceLocks(indexNext, lockPair);
    }

    std::vector<int> prevHeights(tx.vin.size());
    for (size_t i = 0; i < tx.vin.size(); i++) {
        CCoins coins;
        // Returns before lp is written, so a missing input leaves the cached points as they were.
        if (!viewPool.GetCoins(tx.vin[i].prevout.hash, coins)) return error("%s: Missing input", "CheckSequenceLocks");
        // Unconfirmed outputs could at best be confirmed in the next block.
        prevHeights[i] = coins.nHeight == POOL_COINS_HEIGHT ? indexNext.nHeight : coins.nHeight;
    }
    lockPair = CalculateSequenceLocks(tx, flags, prevHeights, indexNext);
    if (lp != nullptr) {
        lp->nMinHeight = lockPair.first;
        lp->nMinTime = lockPair.second;
        // Finds the highest block the result rests on. With the tip at 200 and inputs at 150, 180
        // and in the pool, the heights are 150, 180 and 201; 201 is skipped because no such block
        // exists yet, and block 180 is remembered. If nothing counts, the height stays 0.
        int nMaxInputHeight = 0;
        for (int nHeight : prevHeights) {
            if (nHeight != indexNext.nHeight) nMaxInputHeight = std::max(nMaxInputHeight, nHeight);
        }
        lp->pMaxInputBlock = pindexTip->GetAncestor(nMaxInputHeight);
    }
    return EvaluateSequenceLocks(indexNext, lockPair);
}

bool TestLockPointValidity(const CChain& chain, const LockPoints* lp)
{
    assert(lp != nullptr);
    // The stored pair depends on the chain up to this block, so it holds as long as the block is
    // still on the chain. A null pointer records no dependency and passes.
    return lp->pMaxInputBlock == nullptr || chain.Contains(lp->pMaxInputBlock);
}

// Counts the scripts as written in the inputs and outputs, without looking up spent coins; scripts
// hidden behind a script hash are added by GetP2SHSigOpCount.
unsigned int GetSigOpCountWithoutP2SH(const CTransaction& tx)
{
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin)
        nSigOps += txin.scriptSig.GetSigOpCount(false);
    for (const CTxOut& txout : tx.vout)
        nSigOps += txout.scriptPubKey.GetSigOpCount(false);
    return nSigOps;
}

unsigned int GetP2SHSigOpCount(const CTransaction& tx, const CCoinsViewCache& inputs)
{
    // A coinbase spends no earlier output, so there is nothing to look up in the view.
    if (tx.IsCoinBase()) return 0;
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin) {
        const CTxOut& prevout = inputs.GetOutputFor(txin);
        // The output holds only a hash, so the count has to be taken from the script that the
        // spending input supplies in its scriptSig.
        if (prevout.scriptPubKey.IsPayToScriptHash()) nSigOps += prevout.scriptPubKey.GetSigOpCount(txin.scriptSig);
    }
    return nSigOps;
}

int64_t GetTransactionSigOpCount(const CTransaction& tx, const CCoinsViewCache& inputs, unsigned int flags)
{
    int64_t nSigOps = GetSigOpCountWithoutP2SH(tx);
    if (!tx.IsCoinBase() && (flags & SCRIPT_VERIFY_P2SH)) nSigOps += GetP2SHSigOpCount(tx, inputs);
    return nSigOps;
}

namespace {

// Checks one spent coin and adds its value to nValueIn, which must start at zero and be carried
// from input to input.
bool CheckInputCoins(const CCoins& coins, const CTxOut& spent, int nSpendHeight, int64_t nTime,
                     const Consensus::Params& params, CAmount& nValueIn, CValidationState& state)
{
    if (coins.IsCoinBase() || coins.IsCoinStake()) {
        const int nDepth = nSpendHeight - coins.nHeight;
        // Before protocol V4 the minimum is 0, so only a coin from above the spending height
        // fails. Afterwards, a coin made at height 100 and spent at 150 has depth 50, which must
        // reach nCoinMaturity.
        const int nMinDepth = params.IsProtocolV4(nTime) ? params.nCoinMaturity : 0;
        if (nDepth < nMinDepth) {
            error("CheckInputs(): tried to spend %s at depth %d", coins.IsCoinBase() ? "coinbase" : "coinstake",
                  nDepth);
            return Reject(state, REJ_PREMATURE_SPEND);
        }
    }
    // Equal timestamps pass; only a spend dated before its coin is refused.
    if (int64_t(coins.nTime) > nTime) {
        error("CheckInputs() : transaction timestamp earlier than input transaction");
        return Reject(state, REJ_TIME_EARLIER);
    }
    // The running sum may not leave the non-negative range; checked before adding, so it never overflows.
    if (spent.nValue < 0 || spent.nValue > std::numeric_limits<CAmount>::max() - nValueIn)
        return Reject(state, REJ_INPUTVALUES_OUTOFRANGE);
    nValueIn += spent.nValue;
    return true;
}

} // namespace

// No earlier rule bounds the outputs' sum, so its overflow surfaces here, where it is taken.
bool CheckValueOut(const CTransaction& tx, CValidationState& state, CAmount& nValueOut)
{
    try {
        nValueOut = tx.GetValueOut();
    } catch (const std::runtime_error&) {
        error("%s: %s output total out of range", __func__, tx.GetHash().ToString());
        return Reject(state, REJ_TXOUTTOTAL_TOOLARGE);
    }
    return true;
}

bool Consensus::CheckTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs,
                              int nSpendHeight, const Params& params)
{
    // Must come first: the loop below asserts that each coin record exists and indexes its outputs
    // directly.
    if (!inputs.HaveInputs(tx)) return Reject(state, REJ_INPUTS_UNAVAILABLE);

    // A transaction without a time of its own is judged at the present.
    const int64_t nTime = (tx.nTime == 0 && tx.nVersion > 1) ? GetAdjustedTime() : int64_t(tx.nTime);
    CAmount nValueIn = 0;
    for (const CTxIn& txin : tx.vin) {
        const CCoins* coins = inputs.AccessCoins(txin.prevout.hash);
        assert(coins != nullptr);
        if (!CheckInputCoins(*coins, coins->vout[txin.prevout.n], nSpendHeight, nTime, params, nValueIn, state))
            return false;
    }
    // A coinstake may pay out more than it takes in, so the balance and fee rules below are not
    // applied to it; its coins have been checked like any others.
    if (tx.IsCoinStake()) return true;

    CAmount nValueOut = 0;
    if (!CheckValueOut(tx, state, nValueOut)) return false;
    if (nValueIn < nValueOut) {
        error("CheckInputs(): %s value in (%s) < value out (%s)", tx.GetHash().ToString(), FormatMoney(nValueIn),
              FormatMoney(nValueOut));
        return Reject(state, REJ_IN_BELOWOUT);
    }
    if (params.IsProtocolV4(nTime)) {
        // Cannot be negative, since a shortfall was rejected above. Before V4 no minimum applies
        // here, and a fee of zero passes.
        const CAmount nFees = nValueIn - nValueOut;
        if (nFees < GetMinFee(NetworkSize(tx), static_cast<uint32_t>(nTime), params)) {
            error("CheckInputs(): nFees below minimum");
            return Reject(state, REJ_FEE_NOT_ENOUGH);
        }
    }
    return true;
}

// The minimum depends on size and on the protocol in force at nTime. A size whose product with the
// rate would exceed CAmount yields the largest amount instead of overflowing, a minimum that
// practically no fee can meet.
CAmount GetMinFee(uint64_t nBytes, uint32_t nTime, const Consensus::Params& params)
{
    if (!params.IsProtocolV4(nTime)) {
        if (nBytes > uint64_t(std::numeric_limits<CAmount>::max() / MIN_FEE_PER_KB_V1))
            return std::numeric_limits<CAmount>::max();
        return CFeeRate(MIN_FEE_PER_KB_V1).GetFee(nBytes);
    }
    // Under V4, small transactions pay one flat amount whatever their exact size; beyond the limit
    // the rate applies to all bytes, not just to the excess.
    if (nBytes <= MIN_FEE_FLAT_BYTES) return MIN_FEE_FLAT_V4;
    if (nBytes > uint64_t(std::numeric_limits<CAmount>::max() / MIN_FEE_PER_KB_V4))
        return std::numeric_limits<CAmount>::max();
    return CFeeRate(MIN_FEE_PER_KB_V4).GetFee(nBytes);
}

CAmount GetMinFee(uint64_t nBytes, uint32_t nTime) { return GetMinFee(nBytes, nTime, Params().GetConsensus()); }

CAmount GetMinFee(const CTransaction& tx, uint32_t nTime) { return GetMinFee(NetworkSize(tx), nTime); }

// Both subsidies are constants: they take no height or time, so a schedule would need a new
// parameter and changes at the callers.
CAmount GetProofOfWorkSubsidy() { return 5420 * ONE_COIN; }

CAmount GetProofOfStakeSubsidy() { return 2 * ONE_COIN; }
