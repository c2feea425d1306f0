#include "node/miner.h"

#include "consensus/chainparams.h"
#include "node/blockcheck.h"
#include "node/pow.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "node/verifydb.h"
#include "primitives/chain.h"
#include "primitives/merkle.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/version.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <stdexcept>

std::atomic<uint64_t> nLastBlockSize{0};
std::atomic<uint64_t> nLastBlockTx{0};

namespace {

// The parent the last extra nonce was counted for.
uint256 hashLastExtraNoncePrev GUARDED_BY(cs_main);

} // namespace

BlockAssembler::BlockAssembler(const CChainParams& params) : chainparams(params) {}

int64_t GetMaxTransactionTime(const CBlock& block)
{
    int64_t nMaxTime = 0;
    for (const CTransaction& tx : block.vtx)
        nMaxTime = std::max(nMaxTime, static_cast<int64_t>(tx.nTime));
    return nMaxTime;
}

int64_t UpdateTime(CBlock* pblock, const Consensus::Params& consensus, const CBlockIndex* pindexPrev)
{
    const int64_t nOldTime = pblock->nTime;
    const int64_t nNewTime = std::max(pindexPrev->GetPastTimeLimit() + 1, GetAdjustedTime());
    if (nOldTime < nNewTime) pblock->nTime = nNewTime;

    // A target that relaxes with the time between blocks moves with the new time.
    if (consensus.fAllowMinDifficulty) {
        const bool fProofOfStake = pblock->vtx.size() > 1 && pblock->vtx[1].IsCoinStake();
        pblock->nBits = GetNextTargetRequired(pindexPrev, pblock, consensus, fProofOfStake);
    }
    return nNewTime - nOldTime;
}

// Parents come before children in the pool's depth order, so one pass sees every parent before its children; a
// transaction is taken only when its in-pool parents were.
void BlockAssembler::AddTransactions(CBlockTemplate& tmpl, int nHeight, int64_t nTimeCutoff)
{
    LOCK(mempool.cs);
    std::set<uint256> setInBlock;
    for (CTxMemPool::txiter it : mempool.GetSortedDepthAndScore()) {
        const CTransaction& tx = it->GetTx();
        bool fParentsIn = true;
        for (CTxMemPool::txiter parent : mempool.GetMemPoolParents(it))
            fParentsIn = fParentsIn && setInBlock.count(parent->GetTx().GetHash()) != 0;
        if (!fParentsIn) continue;
        const uint64_t nTxSize = it->GetTxSize();
        const uint64_t nTxSigOps = it->GetSigOpCount();
        if (nBlockBytes + nTxSize >= DEFAULT_BLOCK_MAX_SIZE) continue;
        if (nBlockSigOps + nTxSigOps >= MAX_BLOCK_SIGOPS_SELECTED) continue;
        if (it->GetModifiedFee() < minRelayTxFee.GetFee(nTxSize)) continue;
        if (!IsFinalTx(tx, nHeight, nTimeCutoff)) continue;

        tmpl.block.vtx.push_back(tx);
        tmpl.vTxFees.push_back(it->GetFee());
        tmpl.vTxSigOps.push_back(nTxSigOps);
        nBlockBytes += nTxSize;
        nBlockSigOps += nTxSigOps;
        nBlockTx++;
        nBlockFees += it->GetFee();
        setInBlock.insert(tx.GetHash());
    }
}

std::unique_ptr<CBlockTemplate> BlockAssembler::CreateNewBlock(const CScript& scriptPubKeyIn, CAmount* pFees,
                                                               bool fProofOfStake)
{
    nBlockBytes = COINBASE_RESERVED_BYTES;
    nBlockSigOps = COINBASE_RESERVED_SIGOPS;
    nBlockTx = 0;
    nBlockFees = 0;

    std::unique_ptr<CBlockTemplate> pblocktemplate(new CBlockTemplate());
    CBlock& block = pblocktemplate->block;
    // The coinbase's place; it is filled in once the fees are known.
    block.vtx.emplace_back();
    pblocktemplate->vTxFees.push_back(-1);
    pblocktemplate->vTxSigOps.push_back(-1);

    LOCK(cs_main);
    CBlockIndex* pindexPrev = chainActive.Tip();
    const Consensus::Params& consensus = chainparams.GetConsensus();
    const int nHeight = pindexPrev->nHeight + 1;
    block.nVersion = ComputeBlockVersion(pindexPrev, consensus);
    const int64_t nTimeCutoff = pindexPrev->GetPastTimeLimit();

    AddTransactions(*pblocktemplate, nHeight, nTimeCutoff);
    nLastBlockTx = nBlockTx;
    nLastBlockSize = nBlockBytes;

    CMutableTransaction coinbase;
    coinbase.nVersion = 1;
    coinbase.nTime = GetAdjustedTime();
    coinbase.nLockTime = 0;
    coinbase.vin.resize(1);
    coinbase.vin[0].prevout.SetNull();
    coinbase.vin[0].scriptSig = CScript() << int64_t(nHeight) << OP_0;
    coinbase.vout.resize(1);
    if (fProofOfStake) {
        coinbase.vout[0].SetEmpty();
    } else {
        coinbase.vout[0].scriptPubKey = scriptPubKeyIn;
        coinbase.vout[0].nValue = nBlockFees + GetProofOfWorkSubsidy();
    }
    block.vtx[0] = CTransaction(coinbase);
    pblocktemplate->vTxFees[0] = -nBlockFees;
    if (pFees) *pFees = nBlockFees;

    block.hashPrevBlock = pindexPrev->GetBlockHash();
    block.nTime = std::max(pindexPrev->GetPastTimeLimit() + 1, GetMaxTransactionTime(block));
    if (!fProofOfStake) UpdateTime(&block, consensus, pindexPrev);
    block.nBits = GetNextTargetRequired(pindexPrev, &block, consensus, fProofOfStake);
    block.nNonce = 0;
    pblocktemplate->vTxSigOps[0] = GetSigOpCountWithoutP2SH(block.vtx[0]);

    if (!fProofOfStake) {
        CValidationState state;
        if (!TestBlockValidity(state, chainparams, block, pindexPrev, false, false))
            throw std::runtime_error(
                strprintf("%s: TestBlockValidity failed: %s", "CreateNewBlock", FormatStateMessage(state)));
    }
    return pblocktemplate;
}

void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
{
    if (hashLastExtraNoncePrev != pblock->hashPrevBlock) {
        nExtraNonce = 0;
        hashLastExtraNoncePrev = pblock->hashPrevBlock;
    }
    ++nExtraNonce;
    const int nHeight = pindexPrev->nHeight + 1;
    CMutableTransaction coinbase(pblock->vtx[0]);
    coinbase.vin[0].scriptSig = (CScript() << int64_t(nHeight) << CScriptNum::serialize(nExtraNonce)) + COINBASE_FLAGS;
    assert(coinbase.vin[0].scriptSig.size() <= 100);
    pblock->vtx[0] = CTransaction(coinbase);
    pblock->hashMerkleRoot = BlockMerkleRoot(*pblock);
}
