/*
 * Decides whether headers and blocks meet the consensus rules, first on their own and then against
 * their predecessor and the active chain. CheckBlock and CheckBlockWithoutChain run the same
 * ordered tests in CheckBlockAlone and pass results on through the marks fCheckedAlone and
 * fChecked in the block, so work done ahead on another thread is not repeated. Rules with a fixed
 * text fail through one table, whose row gives the score, the reason and whether the data may have
 * been damaged on its way; AcceptBlock uses that last flag to decide whether to mark the entry
 * failed. The version of a new block is computed here too, from the deployment states.
 */
#include "node/blockcheck.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/checkpoints.h"
#include "node/kernel.h"
#include "node/pow.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/merkle.h"
#include "primitives/pubkey.h"
#include "primitives/serialize.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/version.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

// The fixed-text rejections of the block rules; each is a broken consensus rule (code 16).
enum BlockRule {
    // Each value is a row number in blockRejections, so a new rule goes to the same place in both
    // lists.
    RULE_HIGH_HASH,
    RULE_MERKLE_ROOT,
    RULE_DUPLICATE_TX,
    RULE_LENGTH,
    RULE_CB_MISSING,
    RULE_CB_MULTIPLE,
    RULE_CB_TIME,
    RULE_CS_TIME,
    RULE_CB_NOT_EMPTY,
    RULE_CS_MISSING,
    RULE_CS_MULTIPLE,
    RULE_SIGNATURE,
    RULE_TX_TIME,
    RULE_SIGOPS,
    RULE_NONFINAL,
    RULE_CB_HEIGHT,
};

struct CBlockRejection {
    // The penalty score handed to the state, from 10 to 100 in this table.
    int nDoS;
    const char* pszReason;
    // The block hash is not marked bad for good where the fault may lie outside what the hash commits to: a Merkle
    // failure may come from transactions damaged in transit, and anyone can relay a fresh block with its signature
    // replaced, which would otherwise keep the correctly signed block out.
    bool fCorruptionPossible;
    const char* pszDebugText;
};

// Indexed by BlockRule.
const CBlockRejection blockRejections[] = {
    {50, "high-hash", false, "proof of work failed"},
    {100, "bad-txnmrklroot", true, "hashMerkleRoot mismatch"},
    {100, "bad-txns-duplicate", true, "duplicate transaction"},
    {100, "bad-corv-length", false, "size limits failed"},
    {100, "bad-cb-missing", false, "first tx is not coinbase"},
    {100, "bad-cb-multiple", false, "more than one coinbase"},
    {50, "bad-cb-time", false, "coinbase timestamp is too early"},
    {50, "bad-cs-time", false, "coinstake timestamp violation"},
    {100, "bad-cb-not-empty", false, "coinbase output not empty for proof-of-stake block"},
    {100, "bad-cs-missing", false, "second tx is not coinstake"},
    {100, "bad-cs-multiple", false, "more than one coinstake"},
    {100, "bad-block-signature", true, "bad proof-of-stake block signature"},
    {100, "bad-tx-time", false, "block timestamp earlier than transaction timestamp"},
    {100, "bad-corv-sigops", false, "out-of-bounds SigOpCount"},
    {10, "bad-txns-nonfinal", false, "non-final transaction"},
    {100, "bad-cb-height", false, "block height mismatch in coinbase"},
};
// Compares the number of rows with the last rule: RULE_CB_HEIGHT is 15, so 16 rows are needed. A
// rule added after it has to take its place here. The order of the rows is not covered and must be
// kept by hand.
static_assert(sizeof(blockRejections) / sizeof(blockRejections[0]) == RULE_CB_HEIGHT + 1, "one entry per rule");

// Fills the state from the rule's row, so that a check can record its reason and fail in a single
// return statement.
bool Reject(CValidationState& state, BlockRule rule)
{
    const CBlockRejection& r = blockRejections[rule];
    return state.Reject(r.nDoS, false, REJECT_CONSENSUS_INVALID, r.pszReason, r.fCorruptionPossible, r.pszDebugText);
}

// A time of 0 in a transaction (version 2 carries none) stands for the block time.
int64_t TxTimeOrBlockTime(const CTransaction& tx, const CBlock& block) { return tx.nTime ? tx.nTime : block.nTime; }

// The key of a coinstake output that is not pay-to-key but recognised: OP_RETURN followed by a push of a key.
bool ExtractReturnKey(const CScript& script, std::vector<unsigned char>& vchKey)
{
    CScript::const_iterator pc = script.begin();
    opcodetype opcode;
    // GetOp moves pc forward, so the second call reads the element right after OP_RETURN. A script
    // that ends there yields no key.
    if (!script.GetOp(pc, opcode) || opcode != OP_RETURN) return false;
    return script.GetOp(pc, opcode, vchKey) && IsCompressedOrUncompressedPubKey(vchKey);
}

bool CheckMerkleRoot(const CBlock& block, CValidationState& state)
{
    bool fMutated = false;
    if (BlockMerkleRoot(block, &fMutated) != block.hashMerkleRoot) return Reject(state, RULE_MERKLE_ROOT);
    // Looked at only when the root matches, because repeated transactions can leave it unchanged:
    // a level with an odd count pairs its last hash with itself, so the lists a, b, c and a, b, c,
    // c have the same root.
    if (fMutated) return Reject(state, RULE_DUPLICATE_TX);
    return true;
}

bool CheckSizeAndCoinbase(const CBlock& block, CValidationState& state)
{
    const uint32_t nSize = static_cast<uint32_t>(GetSerializeSize(block, SERIALIZE_NETWORK, PROTOCOL_VERSION));
    // Refusing an empty block here is what makes vtx[0] valid just below and in the later steps of
    // CheckBlockAlone.
    if (block.vtx.empty() || block.vtx.size() > MAX_BLOCK_BYTES || nSize > MAX_BLOCK_BYTES) {
        return Reject(state, RULE_LENGTH);
    }
    if (!block.vtx[0].IsCoinBase()) return Reject(state, RULE_CB_MISSING);
    for (size_t i = 1; i < block.vtx.size(); i++) {
        if (block.vtx[i].IsCoinBase()) return Reject(state, RULE_CB_MULTIPLE);
    }
    return true;
}

// For staked blocks only: vtx[1] is read at once, so the caller must have found the block to be
// proof of stake and CheckSizeAndCoinbase must have passed.
bool CheckStakeLayout(const CBlock& block, CValidationState& state, bool fCheckSig, const Consensus::Params& params)
{
    // A coinstake with time 0 is measured by the block's own time: with a block time of 1600, both
    // arguments are 1600.
    if (!CheckCoinStakeTimestamp(block.nTime, TxTimeOrBlockTime(block.vtx[1], block), params)) {
        return Reject(state, RULE_CS_TIME);
    }
    const CTransaction& coinbase = block.vtx[0];
    // A single empty output means that the coinbase of a staked block pays out nothing.
    if (coinbase.vout.size() != 1 || !coinbase.vout[0].IsEmpty()) return Reject(state, RULE_CB_NOT_EMPTY);
    if (!block.vtx[1].IsCoinStake()) return Reject(state, RULE_CS_MISSING);
    for (size_t i = 2; i < block.vtx.size(); i++) {
        if (block.vtx[i].IsCoinStake()) return Reject(state, RULE_CS_MULTIPLE);
    }
    // The signature costs the most to verify, so it comes after the layout tests.
    if (fCheckSig && !CheckBlockSignature(block)) return Reject(state, RULE_SIGNATURE);
    return true;
}

bool CheckTransactions(const CBlock& block, CValidationState& state)
{
    for (const CTransaction& tx : block.vtx) {
        if (!CheckTransaction(tx, state)) {
            // Reports the failure again with the transaction's hash in the text. The code and
            // reason are those CheckTransaction left in the state, and this call brings a score of
            // 0 of its own.
            return state.Reject(
                0, false, state.GetRejectCode(), state.GetReason(), false,
                strprintf("Transaction check failed (tx hash %s) %s", tx.GetHash().ToString(), state.GetDebugText()));
        }
        // With a block time of 1000, transaction times from 0 to 1000 pass and 1001 is refused. A
        // transaction without a time passes by itself.
        if (block.nTime < tx.nTime) return Reject(state, RULE_TX_TIME);
    }
    // Counted in a second pass, so a broken transaction anywhere in the block is reported ahead of
    // the total. Exactly MAX_BLOCK_SIGOP_COUNT operations still pass; one more fails.
    unsigned int nSigOps = 0;
    for (const CTransaction& tx : block.vtx)
        nSigOps += GetSigOpCountWithoutP2SH(tx);
    if (nSigOps > MAX_BLOCK_SIGOP_COUNT) return Reject(state, RULE_SIGOPS);
    return true;
}

} // namespace

bool CheckBlockHeader(const CBlockHeader& block, CValidationState& state, const Consensus::Params& params,
                      bool fCheckPOW)
{
    // Whether the newer protocol applies is read from the header's own time, so the test needs no
    // chain.
    if (block.nVersion <= 6 && params.IsProtocolV2(block.nTime)) {
        return state.Reject(100, false, REJECT_OBSOLETE, "bad-version", false,
                            strprintf("rejected nVersion=%d block", block.nVersion));
    }
    // The hash is taken only for a failing header: the regression-test genesis block misses its own target.
    if (fCheckPOW && !CheckBlockProofOfWork(block, params) && block.GetHash() != params.hashGenesisBlock) {
        return Reject(state, RULE_HIGH_HASH);
    }
    return true;
}

bool CheckBlockSignature(const CBlock& block)
{
    if (block.IsProofOfWork()) return block.vchBlockSig.empty();
    if (block.vchBlockSig.empty()) return false;

    // Relies on a staked block having a second transaction with at least two outputs; the second
    // output names the signing key.
    const CScript& script = block.vtx[1].vout[1].scriptPubKey;
    txnouttype whichType;
    std::vector<std::vector<unsigned char>> vSolutions;
    if (!Solver(script, whichType, vSolutions)) return false;

    std::vector<unsigned char> vchKey;
    // For a bare key script the first solution is the key itself. Other scripts that Solver
    // recognises get a second chance as OP_RETURN and a key.
    if (whichType == TX_TYPE_PUBKEY) {
        vchKey = vSolutions[0];
    } else if (!ExtractReturnKey(script, vchKey)) {
        return false;
    }
    return CPubKey(vchKey).Verify(block.GetHash(), block.vchBlockSig);
}

bool HasPeerBlockSignatureEncoding(const CBlock& block, bool fLowS)
{
    if (!block.IsProofOfStake()) return block.vchBlockSig.empty();
    if (!IsDERSignature(block.vchBlockSig, nullptr, false)) return false;
    // Reached only with a strict DER signature, so once the call without fLowS has passed, a
    // failure of the call with it is down to S.
    return !fLowS || IsLowDERSignature(block.vchBlockSig, nullptr, false);
}

namespace {

// The tests of CheckBlock in its order, the coinbase's future drift only with fWithDrift: that test alone reads the
// active chain, and needs cs_main then (which the analysis cannot tell from the flag).
bool CheckBlockAlone(const CBlock& block, CValidationState& state, const Consensus::Params& params, bool fCheckPOW,
                     bool fCheckMerkleRoot, bool fCheckSig, bool fWithDrift) NO_THREAD_SAFETY_ANALYSIS
{
    // A stake block proves itself by its kernel, which block connection checks; its scrypt hash means nothing.
    if (!CheckBlockHeader(block, state, params, fCheckPOW && block.IsProofOfWork())) return false;
    // Comes before the tests of the transactions, because until the root matches they are not tied
    // to the block hash. A body cut short on its way would otherwise fail a rule not flagged as
    // possible corruption, and AcceptBlock would mark a good hash as failed.
    if (fCheckMerkleRoot && !CheckMerkleRoot(block, state)) return false;
    if (!CheckSizeAndCoinbase(block, state)) return false;

    // The drift test keeps its place in the order, which decides the reason a block that breaks two rules is
    // rejected for.
    if (fWithDrift) {
        // Measured from the coinbase's time, not from the clock. If FutureDrift allows 15 seconds
        // at this height, a coinbase time of 1000 admits block times up to 1015.
        if (block.nTime > FutureDrift(TxTimeOrBlockTime(block.vtx[0], block), chainActive.Height(), params)) {
            return Reject(state, RULE_CB_TIME);
        }
    }
    if (block.IsProofOfStake()) {
        if (!CheckStakeLayout(block, state, fCheckSig, params)) return false;
    } else if (fCheckSig && !CheckBlockSignature(block)) {
        return Reject(state, RULE_SIGNATURE);
    }
    return CheckTransactions(block, state);
}

} // namespace

bool CheckBlock(const CBlock& block, CValidationState& state, const Consensus::Params& params, bool fCheckPOW,
                bool fCheckMerkleRoot, bool fCheckSig)
{
    // A fully checked block also satisfies a call that asks for fewer tests, so the flags need no
    // look here.
    if (block.fChecked) return true;

    // This mark is set only after CheckSizeAndCoinbase has passed, so vtx[0] exists.
    if (block.fCheckedAlone) {
        // Only the test that needs the chain is left.
        if (block.nTime > FutureDrift(TxTimeOrBlockTime(block.vtx[0], block), chainActive.Height(), params)) {
            return Reject(state, RULE_CB_TIME);
        }
    } else {
        if (!CheckBlockAlone(block, state, params, fCheckPOW, fCheckMerkleRoot, fCheckSig, true)) return false;
    }

    // A pass with any test left out must not spare a later full check that test.
    if ((fCheckPOW && fCheckMerkleRoot && fCheckSig) || block.fCheckedAlone) block.fChecked = true;
    return true;
}

bool CheckBlockWithoutChain(const CBlock& block, const Consensus::Params& params)
{
    if (block.fChecked || block.fCheckedAlone) return true;
    CValidationState state;
    // All three tests are on, which CheckBlock counts on when it finds the mark. The drift test is
    // off because it reads chainActive, and the reason in the local state is dropped.
    if (!CheckBlockAlone(block, state, params, true, true, true, false)) return false;
    block.fCheckedAlone = true;
    return true;
}

bool ContextualCheckBlockHeader(const CBlockHeader& block, CValidationState& state, const Consensus::Params& params,
                                const CBlockIndex* pindexPrev)
{
    if (block.GetHash() == params.hashGenesisBlock) return true;

    assert(pindexPrev != nullptr);
    const int nHeight = pindexPrev->nHeight + 1;
    const int nActiveHeight = chainActive.Height();

    // With the active chain at height 10000 and nMaxReorgDepth at 500, a new header at height 9500
    // is refused and one at 9501 passes.
    if (nActiveHeight - nHeight >= params.nMaxReorgDepth) {
        error("%s: forked chain older than max reorganization depth (height %d)", __func__, nHeight);
        return state.Reject(100, false, 0, "");
    }
    // Both heights must lie above nLastPowHeight: if that is 1000, a header at 1001 is held to the
    // computed target once the active chain itself has reached 1001. The timestamp test after it
    // looks at the header's height alone.
    if (params.nLastPowHeight < nActiveHeight && params.nLastPowHeight < nHeight &&
        block.nBits != GetNextTargetRequired(pindexPrev, &block, params, true)) {
        error("%s: incorrect difficulty", __func__);
        return state.Reject(100, false, REJECT_CONSENSUS_INVALID, "bad-diffbits");
    }
    if (params.nLastPowHeight < nHeight && !CheckStakeBlockTimestamp(block.nTime, params)) {
        error("%s: incorrect pos block timestamp", __func__);
        return state.Reject(50, false, REJECT_CONSENSUS_INVALID, "bad-pos-time");
    }
    // Here the limit runs from the node's adjusted clock, unlike the coinbase drift in CheckBlock.
    // AcceptBlockHeader makes no entry for a refused header, so the same one can pass later when
    // the clock has caught up.
    if (block.nTime > FutureDrift(GetAdjustedTime(), nActiveHeight, params)) {
        error("%s: block timestamp too far in the future", __func__);
        return state.Reject(50, false, REJECT_CONSENSUS_INVALID, "time-too-new");
    }
    // The limit itself is already too early: with a limit of 1000 the earliest time allowed is
    // 1001. The score is 0, so this refusal carries no penalty.
    if (block.nTime <= pindexPrev->GetPastTimeLimit(params)) {
        error("%s: block's timestamp is too early", __func__);
        return state.Reject(0, false, REJECT_CONSENSUS_INVALID, "time-too-old");
    }
    return true;
}

bool ContextualCheckBlock(const CBlock& block, CValidationState& state, const Consensus::Params& params,
                          const CBlockIndex* pindexPrev)
{
    const int nHeight = pindexPrev ? pindexPrev->nHeight + 1 : 0;
    // Once protocol V4 applies, lock times are compared with a limit set by the preceding blocks
    // rather than with the time this block states for itself. Before that, and for the genesis
    // block, the block's time counts.
    const int64_t nLockTimeCutoff =
        pindexPrev && params.IsProtocolV4(block.nTime) ? pindexPrev->GetPastTimeLimit(params) : block.nTime;
    for (const CTransaction& tx : block.vtx) {
        if (!IsFinalTx(tx, nHeight, nLockTimeCutoff)) return Reject(state, RULE_NONFINAL);
    }

    // Checked here too, so that a block that never went through CheckBlock cannot index past its ends.
    if (block.vtx.empty() || block.vtx[0].vin.empty()) return Reject(state, RULE_CB_HEIGHT);
    // The script must begin with the push of the height and may go on freely. Height 300 is
    // expected as the bytes 02 2c 01: a length of two, then the number with its low byte first.
    // The size is compared first so that std::equal stays inside scriptSig.
    const CScript expect = CScript() << nHeight;
    const CScript& scriptSig = block.vtx[0].vin[0].scriptSig;
    if (scriptSig.size() < expect.size() || !std::equal(expect.begin(), expect.end(), scriptSig.begin())) {
        return Reject(state, RULE_CB_HEIGHT);
    }
    return true;
}

bool CheckIndexAgainstCheckpoint(const CBlockIndex* pindexPrev, CValidationState& state,
                                 const CChainParams& chainparams)
{
    if (pindexPrev->GetBlockHash() == chainparams.GetConsensus().hashGenesisBlock) return true;

    const int nHeight = pindexPrev->nHeight + 1;
    // The lookup function is passed along so that only a checkpoint whose block is in the block
    // map counts; with none there, the result is null and nothing is refused.
    const CBlockIndex* pcheckpoint = Checkpoints::GetLastCheckpoint(chainparams.Checkpoints(), LookupBlockIndex);
    // With the checkpoint at height 5000, a new header at 4999 is refused and one at 5000 passes.
    // Headers already known do not get this far, since AcceptBlockHeader returns for them earlier.
    if (pcheckpoint && nHeight < pcheckpoint->nHeight) {
        error("%s: forked chain older than last checkpoint (height %d)", __func__, nHeight);
        return state.Reject(100, false, 0, "");
    }
    return true;
}

int32_t ComputeBlockVersion(const CBlockIndex* pindexPrev, const Consensus::Params& params)
{
    // Held for the whole loop, as each step works on the block index and the shared
    // versionbitscache.
    LOCK(cs_main);
    int32_t nVersion = VERSIONBITS_TOP_BITS;
    for (int i = 0; i < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; i++) {
        const auto pos = static_cast<Consensus::DeploymentPos>(i);
        const ThresholdState state = VersionBitsState(pindexPrev, params, pos, versionbitscache);
        // A deployment in another state leaves its bit clear. If only one with the mask 0x2 is
        // started, that single bit is added to the top bits.
        if (state == THRESHOLD_LOCKED_IN || state == THRESHOLD_STARTED) nVersion |= VersionBitsMask(params, pos);
    }
    return nVersion;
}

ThresholdState VersionBitsTipState(const Consensus::Params& params, Consensus::DeploymentPos pos)
{
    LOCK(cs_main);
    // The tip is passed as the predecessor, so the answer holds for the block that would follow
    // it. The lock keeps the tip and the cache steady during the call.
    return VersionBitsState(chainActive.Tip(), params, pos, versionbitscache);
}
