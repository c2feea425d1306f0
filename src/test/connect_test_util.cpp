/*
 * Builds a chain for tests that connect blocks: genesis goes in as the tip, coins are seeded
 * without a block behind them, blocks are assembled on a given parent and then stored with an
 * index entry. One key receives the stake and coinbase payments and signs both spends and staked
 * blocks, so Spend works only on outputs that key can unlock. A parent must be stored before its
 * child, because Store looks it up by hash and derives height, chain work and transaction totals
 * from it. Store leaves the tip and the coins alone; connecting the block is the caller's step.
 */
#include "test/connect_test_util.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockstorage.h"
#include "node/kernel.h"
#include "node/pow.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/merkle.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/clientversion.h"

#include <cassert>
#include <stdexcept>

CTestChainBuilder::CTestChainBuilder()
{
    key.MakeNewKey(true);
    // Spend signs through the keystore and Finish with key itself, so both must hold the same key.
    keystore.AddKey(key);
    scriptPubKey = GetScriptForRawPubKey(key.GetPubKey());
    scriptKeyHash = GetScriptForDestination(key.GetPubKey().GetID());
}

CBlockIndex* CTestChainBuilder::StartChain()
{
    const CBlock& genesis = Params().GenesisBlock();
    CBlockIndex* pindex = Store(genesis);
    // Genesis does not pass through ConnectBlock here, so the coins' best block is set by hand to
    // name the same block as the active tip.
    pcoinsTip->SetBestBlock(pindex->GetBlockHash());
    chainActive.SetTip(pindex);
    return pindex;
}

CTransaction CTestChainBuilder::SeedCoins(const std::vector<CAmount>& vValues, const CScript& script, int nHeight,
                                          bool fCoinStake, uint32_t nTime)
{
    CMutableTransaction mtx;
    mtx.nTime = nTime;
    // Never spent for real; the nonce only makes each seed's txid unique.
    mtx.vin.emplace_back(COutPoint(uint256S("5eed"), nSeedNonce++), CScript());
    // The empty first output marks a coinstake and shifts the values by one: a single seeded value
    // then sits at output 1, not 0.
    if (fCoinStake) mtx.vout.emplace_back(0, CScript());
    for (const CAmount nValue : vValues) {
        mtx.vout.emplace_back(nValue, script);
    }
    const CTransaction tx(mtx);
    // ModifyNewCoins is meant for a txid the coins do not hold yet, which the nonce provides.
    CCoinsModifier coins = pcoinsTip->ModifyNewCoins(tx.GetHash(), false);
    CCoins(tx, nHeight).swap(*coins);
    return tx;
}

CMutableTransaction CTestChainBuilder::Spend(const std::vector<std::pair<CTransaction, unsigned int>>& vIn,
                                             const std::vector<CTxOut>& vOut, uint32_t nTime)
{
    CMutableTransaction mtx;
    mtx.nTime = nTime;
    for (const auto& in : vIn) {
        mtx.vin.emplace_back(COutPoint(in.first.GetHash(), in.second), CScript());
    }
    // All inputs and outputs must be in place before the first signature, since each signature
    // covers them. Filling in one input's script afterwards does not disturb the others.
    mtx.vout = vOut;
    for (unsigned int i = 0; i < vIn.size(); i++) {
        if (!SignSignature(keystore, vIn[i].first, mtx, i)) throw std::runtime_error("test spend: signing failed");
    }
    return mtx;
}

namespace {

CMutableTransaction MakeCoinbase(int nHeight, uint32_t nTime, CAmount nValue, const CScript& script)
{
    CMutableTransaction coinbase;
    coinbase.nTime = nTime;
    // The height keeps coinbases of different heights apart. OP_0 brings the script to the
    // two-byte minimum for low heights: height 1 alone is the single byte 51, with OP_0 it is 51
    // 00.
    coinbase.vin.emplace_back(COutPoint(), CScript() << nHeight << OP_0);
    coinbase.vout.emplace_back(nValue, script);
    return coinbase;
}

CBlock MakeBlock(const CBlockIndex* pprev, uint32_t nTime)
{
    CBlock block;
    block.nVersion = 7;
    block.hashPrevBlock = pprev->GetBlockHash();
    block.nTime = nTime;
    return block;
}

} // namespace

CBlock CTestChainBuilder::StakeBlock(const CBlockIndex* pprev, uint32_t nTime, const CTransaction& txStake,
                                     unsigned int nStake, CAmount nReward, const std::vector<CTransaction>& vtx,
                                     const std::vector<CTxOut>& vExtraOut)
{
    CBlock block = MakeBlock(pprev, nTime);
    block.vtx.emplace_back(MakeCoinbase(pprev->nHeight + 1, nTime, 0, CScript()));
    // The empty output marks the coinstake. A stake of 1000 with a reward of 5 gives 1005 in
    // output 1; the reward is not checked here, so a test may ask for too much.
    std::vector<CTxOut> vOut{CTxOut(0, CScript()), CTxOut(txStake.vout[nStake].nValue + nReward, scriptPubKey)};
    vOut.insert(vOut.end(), vExtraOut.begin(), vExtraOut.end());
    block.vtx.emplace_back(Spend({{txStake, nStake}}, vOut, nTime));
    block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
    // The target is part of the header hash, so it must be set before Finish signs the block.
    block.nBits = GetNextTargetRequired(pprev, &block, Params().GetConsensus(), true);
    Finish(block);
    return block;
}

CBlock CTestChainBuilder::WorkBlock(const CBlockIndex* pprev, uint32_t nTime, CAmount nCoinbaseValue,
                                    const std::vector<CTransaction>& vtx)
{
    CBlock block = MakeBlock(pprev, nTime);
    block.vtx.emplace_back(MakeCoinbase(pprev->nHeight + 1, nTime, nCoinbaseValue, scriptKeyHash));
    block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
    block.nBits = GetNextTargetRequired(pprev, &block, Params().GetConsensus(), false);
    Finish(block);
    return block;
}

void CTestChainBuilder::Finish(CBlock& block)
{
    // The root comes before the signature, because the signed block hash covers it. Clearing
    // fChecked keeps an earlier check result from standing for changed contents.
    block.hashMerkleRoot = BlockMerkleRoot(block);
    block.vchBlockSig.clear();
    block.fChecked = false;
    if (block.IsProofOfStake() && !key.Sign(block.GetHash(), block.vchBlockSig)) {
        throw std::runtime_error("test block: signing failed");
    }
}

CBlockIndex* CTestChainBuilder::Store(const CBlock& block)
{
    // Genesis has no parent in the index, so pprev is null and the height, work and totals start
    // from zero.
    CBlockIndex* pprev = LookupBlockIndex(block.hashPrevBlock);
    const unsigned int nHeight = pprev ? pprev->nHeight + 1 : 0;
    const unsigned int nSize = ::GetSerializeSize(block, SERIALIZE_DISK, CLIENT_VERSION);
    CValidationState state;
    CDiskBlockPos pos;
    if (!FindBlockPos(state, pos, nSize + BLOCK_RECORD_OVERHEAD, nHeight, block.nTime) ||
        !WriteBlockToDisk(block, pos, Params().MessageStart())) {
        throw std::runtime_error("test block: storing failed");
    }

    CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
    // The assignment below replaces the whole entry, including its pointer to the hash held by the
    // block map, so that pointer is saved and put back.
    const uint256* pHash = pindex->pBlockHash;
    *pindex = CBlockIndex(block);
    pindex->pBlockHash = pHash;
    pindex->pprev = pprev;
    pindex->nHeight = nHeight;
    // BuildSkip works from pprev and nHeight, so both must be set first.
    pindex->BuildSkip();
    pindex->nChainWork = (pprev ? pprev->nChainWork : arith_uint256()) + GetBlockProof(*pindex);
    pindex->nFile = pos.nFile;
    pindex->nBlockDataPos = pos.nPos;
    pindex->nTx = block.vtx.size();
    pindex->nChainTx = (pprev ? pprev->nChainTx : 0) + pindex->nTx;
    pindex->nStatus |= BLOCK_HAVE_DATA;
    if (block.IsProofOfStake()) pindex->nStatus |= BLOCK_IS_PROOF_OF_STAKE;
    pindex->RaiseValidity(BLOCK_VALID_TRANSACTIONS);
    return pindex;
}

std::map<uint256, CCoins> CTestChainBuilder::Snapshot(CCoinsView& coinsdb)
{
    // The cursor reads the database, not the cache, hence the flush. The call stays outside the
    // assert so that it runs even where asserts are compiled out.
    const bool fFlushed = pcoinsTip->Flush();
    assert(fFlushed);
    std::map<uint256, CCoins> mapCoins;
    for (std::unique_ptr<CCoinsViewCursor> cursor = coinsdb.Cursor(); cursor->Valid(); cursor->Next()) {
        uint256 txid;
        CCoins coins;
        if (cursor->GetKey(txid) && cursor->GetValue(coins)) mapCoins.emplace(txid, coins);
    }
    return mapCoins;
}

uint32_t FindKernelTime(const CBlockIndex* pprev, unsigned int nBits, const CTransaction& txStake, unsigned int nStake,
                        uint32_t nTime)
{
    const COutPoint prevout(txStake.GetHash(), nStake);
    // Steps of 16 keep the remainder of the starting time, so nTime must already be a multiple of
    // 16. The search covers 1,600,000 seconds, about 18 days, before giving up.
    for (int i = 0; i < 100000; i++, nTime += 16) {
        if (CheckStakeKernelHash(pprev, nBits, txStake.nTime, txStake.vout[nStake].nValue, prevout, nTime, false)) {
            return nTime;
        }
    }
    throw std::runtime_error("test block: no kernel found");
}
