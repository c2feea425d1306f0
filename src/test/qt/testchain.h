// A small regtest chain in the node's block index, grown on the genesis block, on which a real wallet gets
// confirmed coins; the active chain is emptied again when it goes (its index entries stay, each with a hash of its
// own, so chains of later tests never meet them). GUI thread of a test.
#ifndef CORVANE_TEST_QT_TESTCHAIN_H
#define CORVANE_TEST_QT_TESTCHAIN_H

#include "consensus/chainparams.h"
#include "node/blockaccept.h"
#include "node/validation.h"
#include "primitives/block.h"
#include "primitives/hash.h"
#include "primitives/key.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qttest {

class CTestChain
{
public:
    CTestChain()
    {
        LOCK(cs_main);
        if (!chainActive.Tip()) chainActive.SetTip(AddToBlockIndex(Params().GenesisBlock()));
    }
    ~CTestChain()
    {
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
    }
    CTestChain(const CTestChain&) = delete;
    CTestChain& operator=(const CTestChain&) = delete;

    // A confirmed payment from outside to the wallet, one output per amount, each to a new key of the wallet; ten
    // blocks bury it.
    CTransaction Fund(CWallet& wallet, const std::vector<CAmount>& vAmounts)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.emplace_back(COutPoint(Salt(0xaa), 0), CScript() << OP_1);
        for (CAmount nAmount : vAmounts) {
            CKey key;
            key.MakeNewKey(true);
            wallet.AddKeyPubKey(key, key.GetPubKey());
            mtx.vout.emplace_back(nAmount, GetScriptForDestination(key.GetPubKey().GetID()));
        }
        const CTransaction tx(mtx);
        Connect({tx}, wallet);
        for (int i = 0; i < 10; i++)
            Connect({}, wallet);
        return tx;
    }

    // The block becomes the new tip, its header filled in over the current one; its transactions are left as they
    // are and reach no wallet, so that a test can hand them over when it chooses.
    CBlockIndex* Extend(CBlock& block)
    {
        LOCK(cs_main);
        return ExtendLocked(block);
    }

private:
    // A hash no block or outpoint of this process had yet: every chain built here stays apart.
    static uint256 Salt(unsigned char nKind)
    {
        static std::atomic<uint32_t> nCounter{0};
        const uint32_t n = ++nCounter;
        const unsigned char vch[5] = {nKind, static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                      static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        return Hash(vch, vch + sizeof(vch));
    }

    CBlockIndex* ExtendLocked(CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        CBlockIndex* pprev = chainActive.Tip();
        block.nVersion = 7;
        block.hashPrevBlock = pprev->GetBlockHash();
        block.hashMerkleRoot = Salt(0xbb);
        block.nTime = pprev->nTime + 60;
        block.nBits = pprev->nBits;
        CBlockIndex* pindex = AddToBlockIndex(block);
        chainActive.SetTip(pindex);
        return pindex;
    }

    // A block of these transactions on the tip, handed to the wallet as validation hands a connected block.
    void Connect(const std::vector<CTransaction>& vtx, CWallet& wallet)
    {
        LOCK(cs_main);
        CBlock block;
        block.vtx = vtx;
        CBlockIndex* pindex = ExtendLocked(block);
        for (const CTransaction& tx : vtx)
            wallet.SyncTransaction(tx, pindex, &block);
    }
};

} // namespace qttest

#endif // CORVANE_TEST_QT_TESTCHAIN_H
