// The wallet's staker: turns the coins its wallet selected for staking into a signed coinstake when one of them
// is a stake kernel at the time asked, and keeps the kernel data of those coins between calls. Its wallet owns
// it and it signs with the wallet's keys; only the staking thread calls it (through CWallet::CreateCoinStake),
// so it has no lock of its own, and takes cs_main only around each look at the chain.
#ifndef CORVANE_WALLET_STAKER_H
#define CORVANE_WALLET_STAKER_H

#include "node/kernel.h"
#include "primitives/amount.h"
#include "primitives/script.h"
#include "primitives/transaction.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CBlockIndex;
class CChainParams;
class CKey;
class CKeyStore;
class CWalletTx;

// The coinstake's output is split in two when its value would exceed this.
static const CAmount STAKE_SPLIT_THRESHOLD = 99999999999;
// Coins this large are never merged into a coinstake.
static const CAmount STAKE_COMBINE_THRESHOLD = 50000000000;
static const unsigned int MAX_COINSTAKE_INPUTS = 10;
static const unsigned int MAX_COINSTAKE_SIZE = 100000;
// Kernel offsets tried per coin and call at most.
static const int64_t MAX_STAKE_SEARCH_OFFSETS = 60;

// What the wallet hands its staker for one coinstake.
struct CStakeCandidates {
    const CBlockIndex* pindexPrev = nullptr;                      // the tip the block extends
    std::set<std::pair<const CWalletTx*, unsigned int>> setCoins; // selected for staking; searched in set order
    CAmount nStakeLimit = 0;              // the balance above the reserve: the coinstake's inputs never exceed it
    unsigned int nDonationPercentage = 0; // of the subsidy, to the development fund
};

class CWalletStaker
{
public:
    explicit CWalletStaker(const CKeyStore& walletKeysIn) : walletKeys(walletKeysIn) {}
    CWalletStaker(const CWalletStaker&) = delete;
    CWalletStaker& operator=(const CWalletStaker&) = delete;

    // CWallet::CreateCoinStake (wallet.h) once the wallet has found its candidates: looks for a kernel among them at
    // txNewInOut's time and up to nSearchInterval - 1 (at most 59) seconds earlier, and builds the signed coinstake
    // into txNewInOut (which brings the version and the time to search from): the kernel, merged coins of the same
    // script, the reward (split in two above STAKE_SPLIT_THRESHOLD, with the development fund's share when the
    // network has a fund address and a donation is set). key receives the kernel's key, which signs the block.
    bool CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval, CAmount nFees,
                         const CStakeCandidates& candidates, CMutableTransaction& txNewInOut, CKey& key,
                         const CChainParams& chainparams);

private:
    // The coinstake while it is built, and the spent transactions its inputs are signed against.
    struct CCoinStakeDraft {
        CMutableTransaction txNew;
        CAmount nCredit = 0;
        CScript scriptPubKeyKernel;
        std::vector<const CWalletTx*> vwtxPrev;
    };

    // The stake cache: dropped once it outgrows the candidates it serves, then filled with them (-stakecache).
    void RefreshCache(const CStakeCandidates& candidates, const Consensus::Params& consensus,
                      const CStakeInputLookup& lookup);
    // The kernel search: the first candidate that is a kernel at one of the offsets and whose key the store
    // holds becomes input 0, paid back through output 1; without one the draft stays as it was.
    void FindKernel(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                    const CStakeCandidates& candidates, const Consensus::Params& consensus,
                    const CStakeInputLookup& lookup, CCoinStakeDraft& draft, CKey& key) const;
    // The offset below the draft's time at which prevout is a kernel; false when none is, or the best header
    // moves meanwhile.
    bool FindKernelOffset(unsigned int nBits, int64_t nMaxOffsets, const COutPoint& prevout,
                          const CBlockIndex* pindexPrev, uint32_t nTime, const Consensus::Params& consensus,
                          const CStakeInputLookup& lookup, int64_t& nOffset) const;
    // The script that pays a kernel output back: to the public key itself, so that the block signature can be
    // checked against output 1. False when the output's kind or key does not allow staking it.
    static bool KernelOutputScript(const CKeyStore& keystore, const CTxOut& txout, CKey& key, CScript& scriptOut);
    // Further candidates of the kernel's script join as inputs, within the limits of count and stake.
    static void MergeInputs(const CStakeCandidates& candidates, CCoinStakeDraft& draft);
    // The reward, the split of the credit in two and the development fund's output.
    static bool AddReward(CAmount nFees, const CStakeCandidates& candidates, const CChainParams& chainparams,
                          CCoinStakeDraft& draft);
    // Signing: every input in order, with the wallet's keys; then the size limit.
    bool SignCoinStake(CCoinStakeDraft& draft) const;

    StakeCacheMap mapStakeCacheEntries;
    const CKeyStore& walletKeys;
};

#endif // CORVANE_WALLET_STAKER_H
