// A chain that only the block index knows, for the GUI's tests over a real wallet: each block is made up around the
// transactions given, becomes the tip and is handed to the wallet as validation hands a connected block.
#ifndef CORVANE_TEST_QT_INDEXCHAIN_H
#define CORVANE_TEST_QT_INDEXCHAIN_H

#include "node/validation.h"
#include "primitives/block.h"
#include "util/arith_uint256.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <cstdint>
#include <vector>

namespace qttest {

// The first block's time; each next block comes a minute later.
const uint32_t INDEX_CHAIN_GENESIS_TIME = 1700000000;

inline CBlockIndex* ConnectIndexBlock(CWallet& wallet, const std::vector<CTransaction>& vtx)
{
    // Blocks of equal transactions still differ, so every one gets an index entry of its own.
    static uint32_t nSalt = 0;
    LOCK(cs_main);
    CBlockIndex* pprev = chainActive.Tip();
    CBlock block;
    block.nVersion = 7;
    block.hashPrevBlock = pprev ? pprev->GetBlockHash() : uint256();
    block.hashMerkleRoot = ArithToUint256(arith_uint256(++nSalt));
    block.nTime = INDEX_CHAIN_GENESIS_TIME + 60 * (pprev ? pprev->nHeight + 1 : 0);
    block.vtx = vtx;
    CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
    pindex->pprev = pprev;
    pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
    pindex->nTime = block.nTime;
    pindex->nVersion = block.nVersion;
    pindex->BuildSkip();
    chainActive.SetTip(pindex);
    for (const CTransaction& tx : vtx)
        wallet.SyncTransaction(tx, pindex, &block);
    return pindex;
}

} // namespace qttest

#endif // CORVANE_TEST_QT_INDEXCHAIN_H
