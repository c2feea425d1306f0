// Questions other parts ask of the chain state: whether the node is still catching up, at which height a
// transaction checked against a coin view would be mined, and where a block locator meets the block tree. Each
// function says which lock it needs; IsInitialBlockDownload may be called from any thread, with or without cs_main.
#ifndef CORVANE_NODE_CHAINSTATE_H
#define CORVANE_NODE_CHAINSTATE_H

#include "util/sync.h"

class CBlockIndex;
class CChain;
class CCoinsViewCache;
class CTransaction;
struct LockPoints;
struct CBlockLocator;

extern CCriticalSection cs_main;

// Whether the node is still catching up: importing, reindexing, without a chain, short of the network's minimum
// chain work, or with a tip older than nMaxTipAge. Once false it stays false for the life of the process.
bool IsInitialBlockDownload();
// The height of the block that would hold a transaction spending from inputs: one above the view's best block,
// which must be in the block index. Takes cs_main.
int GetSpendHeight(const CCoinsViewCache& inputs);
// Where a peer's locator meets chain: walking the locator newest first, the first known block that chain contains,
// or chain's tip when that block descends from it; known blocks on other branches and unknown hashes are passed
// over. Chain's genesis when nothing matches (null for an empty chain).
CBlockIndex* FindForkInGlobalIndex(const CChain& chain, const CBlockLocator& locator) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Whether tx may enter the block after the active tip; negative flags count as none.
bool CheckFinalTx(const CTransaction& tx, int flags = -1) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Whether the verdict in *lp (never null) still holds on the active chain.
bool TestLockPointValidity(const LockPoints* lp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // CORVANE_NODE_CHAINSTATE_H
