// A regtest chain built in memory for the block-connection tests and benchmarks: staked blocks (nothing to mine)
// signed by one key, spending coins seeded straight into the tip's coin cache, stored in the block files and
// entered in the block index as block acceptance would. Callers hold cs_main and have opened the databases.
#ifndef CORVANE_TEST_CONNECT_TEST_UTIL_H
#define CORVANE_TEST_CONNECT_TEST_UTIL_H

#include "primitives/amount.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/key.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/keystore.h"

#include <map>
#include <vector>

class CBlockIndex;
class CCoinsView;

// 2015-01-01 00:00:00 UTC: regtest is past its second protocol switch and before its third, so a staked block is
// connected without a kernel check. Block times are multiples of 16, as the stake time mask asks.
static const uint32_t TEST_CHAIN_TIME = 1420070400;
// After the third switch (regtest's fourth lies in 2100).
static const uint32_t TEST_CHAIN_TIME_V3 = 1450000000;
static const uint32_t TEST_BLOCK_SPACING = 64;

class CTestChainBuilder
{
public:
    CKey key;
    CBasicKeyStore keystore;
    // Both pay key: the staker's output must be a bare key for the block signature.
    CScript scriptPubKey;
    CScript scriptKeyHash;

    // The signing context must be running.
    CTestChainBuilder();

    // The network's genesis block, stored, indexed and connected as the tip.
    CBlockIndex* StartChain();

    // A transaction that no block holds, its outputs put into pcoinsTip as if confirmed at nHeight.
    CTransaction SeedCoins(const std::vector<CAmount>& vValues, const CScript& script, int nHeight,
                           bool fCoinStake = false, uint32_t nTime = TEST_CHAIN_TIME - 3600);

    // Spends the given outputs into vOut, every input signed with the key.
    CMutableTransaction Spend(const std::vector<std::pair<CTransaction, unsigned int>>& vIn,
                              const std::vector<CTxOut>& vOut, uint32_t nTime = TEST_CHAIN_TIME);

    // A staked block after pprev: empty coinbase, a coinstake paying the staked value plus nReward to the key (and
    // vExtraOut after that), then vtx. Target bits as required, Merkle root set, signed.
    CBlock StakeBlock(const CBlockIndex* pprev, uint32_t nTime, const CTransaction& txStake, unsigned int nStake,
                      CAmount nReward, const std::vector<CTransaction>& vtx = {},
                      const std::vector<CTxOut>& vExtraOut = {});
    // A mined-kind block whose proof of work is not done: only fit for checking without the proof.
    CBlock WorkBlock(const CBlockIndex* pprev, uint32_t nTime, CAmount nCoinbaseValue,
                     const std::vector<CTransaction>& vtx = {});
    // Sets the Merkle root and, for a staked block, signs it again (after its transactions changed).
    void Finish(CBlock& block);

    // Writes the block to the block files and enters it in the index after its parent.
    CBlockIndex* Store(const CBlock& block);

    // Every unspent coins record of the coin database, after flushing pcoinsTip into it.
    static std::map<uint256, CCoins> Snapshot(CCoinsView& coinsdb);

private:
    uint32_t nSeedNonce = 0;
};

// The first time at or after nTime, on the stake time mask, at which the kernel of output nStake of txStake
// meets nBits after pprev.
uint32_t FindKernelTime(const CBlockIndex* pprev, unsigned int nBits, const CTransaction& txStake, unsigned int nStake,
                        uint32_t nTime);

#endif // CORVANE_TEST_CONNECT_TEST_UTIL_H
