// Block trees of the global block index for the block-acceptance, chain-selection and index-check tests: the
// regtest genesis block as the active tip, and headers of version 7 (hashed with SHA-256d, so they cost nothing
// to make) added through header acceptance's index step, with or without their transactions. The consistency
// check is on for every test of this fixture.
#ifndef CORVANE_TEST_BLOCKINDEX_TEST_UTIL_H
#define CORVANE_TEST_BLOCKINDEX_TEST_UTIL_H

#include "consensus/chainparams.h"
#include "node/blockaccept.h"
#include "node/chainselect.h"
#include "node/checkblockindex.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "storage_test_util.h"

#include <vector>

// Tip steps that only move chainActive, for selection over blocks that could not really be connected.
inline bool IndexOnlyConnectTip(CValidationState&, const CChainParams&, CBlockIndex* pindexNew, const CBlock*)
{
    chainActive.SetTip(pindexNew);
    return true;
}
inline bool IndexOnlyDisconnectTip(CValidationState&, const CChainParams&, bool)
{
    chainActive.SetTip(chainActive.Tip()->pprev);
    return true;
}
static const CTipSteps indexOnlyTipSteps = {IndexOnlyConnectTip, IndexOnlyDisconnectTip};

// The node's memory pool stays empty in these tests, so its chain rules are never really asked.
class EmptyPoolChainRules : public CMemPoolChainRules
{
public:
    bool CheckFinalTx(const CTransaction&, int) const override { return true; }
    bool CheckSequenceLocks(const CTransaction&, int, LockPoints*, bool) const override { return true; }
    bool TestLockPointValidity(const LockPoints*) const override { return true; }
    bool CheckInputs(const CTransaction&, const CCoinsViewCache&) const override { return true; }
    void UpdateCoins(const CTransaction&, CCoinsViewCache&, int) const override {}
};

class BlockIndexFixture : public ChainStateFixture
{
protected:
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        fCheckBlockIndex = true;
        mempool.SetChainRules(&m_poolRules);
        {
            LOCK(cs_nBlockSequenceId);
            nBlockSequenceId = 1;
        }
        LOCK(cs_main);
        m_pgenesis = AddToBlockIndex(Params().GenesisBlock());
        ReceiveData(m_pgenesis);
        chainActive.SetTip(m_pgenesis);
    }
    void TearDown() override
    {
        fCheckBlockIndex = false;
        mempool.SetChainRules(nullptr);
        ChainStateFixture::TearDown();
    }

    static CBlockHeader MakeHeader(const CBlockIndex* pprev, uint32_t nSalt)
    {
        CBlockHeader header;
        header.nVersion = 7;
        header.hashPrevBlock = pprev->GetBlockHash();
        header.hashMerkleRoot = ArithToUint256(arith_uint256(nSalt) + 1);
        header.nTime = pprev->nTime + 60;
        header.nBits = pprev->nBits;
        return header;
    }

    // A block of the transactions after pprev, nSpacing seconds later; nSalt tells siblings apart.
    static CBlock MakeBlock(const CBlockIndex* pprev, const std::vector<CTransaction>& vtx, uint32_t nSalt,
                            uint32_t nSpacing = 60)
    {
        CBlock block(MakeHeader(pprev, nSalt));
        block.nTime = pprev->nTime + nSpacing;
        block.vtx = vtx;
        return block;
    }

    // A header after pprev in the index, its transactions not yet known; nSalt tells siblings apart.
    static CBlockIndex* AddHeader(CBlockIndex* pprev, uint32_t nSalt = 0) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        return AddToBlockIndex(MakeHeader(pprev, nSalt));
    }
    // n headers in a row after pprev, with their transactions unless fData is false; returns them in order.
    static std::vector<CBlockIndex*> AddChain(CBlockIndex* pprev, int n, uint32_t nSalt = 0, bool fData = true)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        std::vector<CBlockIndex*> vChain;
        for (int i = 0; i < n; i++) {
            pprev = AddHeader(pprev, nSalt);
            if (fData) ReceiveData(pprev);
            vChain.push_back(pprev);
        }
        return vChain;
    }
    // The block's transactions arrive (a block of nTx plain transactions, stored nowhere in particular).
    static void ReceiveData(CBlockIndex* pindex, int nTx = 1) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        CBlock block(pindex->GetBlockHeader());
        block.vtx.resize(nTx);
        CValidationState state;
        ReceivedBlockTransactions(block, state, pindex, CDiskBlockPos(0, 8));
    }

    static CBlockIndex* Tip()
    {
        LOCK(cs_main);
        return chainActive.Tip();
    }

    CBlockIndex* m_pgenesis = nullptr;
    EmptyPoolChainRules m_poolRules;
};

#endif // CORVANE_TEST_BLOCKINDEX_TEST_UTIL_H
