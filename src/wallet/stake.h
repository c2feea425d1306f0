// Proof-of-stake block production by the wallet: the staking thread asks block assembly for a stake template,
// SignBlock looks for a kernel among the wallet's mature coins at the masked time, builds the coinstake and signs
// the block, and CheckStake verifies the proof of stake and hands the block to validation. The settings below are
// written by start-up, the staking thread and the wallet commands, and read by the information commands: all are
// atomic, so a reader sees a whole old or new value.
#ifndef CORVANE_WALLET_STAKE_H
#define CORVANE_WALLET_STAKE_H

#include "primitives/amount.h"
#include "wallet/staker.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CBlock;
class CChainParams;
class CWallet;
struct CBlockTemplate;

// Balance kept out of staking.
extern std::atomic<CAmount> nReserveBalance;
// Percentage of the stake subsidy paid to the development fund, 0 to 95.
extern std::atomic<unsigned int> nDonationPercentage;
// Pause between staking attempts, in milliseconds.
extern std::atomic<int> nMinerSleep;
// Length of the last unsuccessful search window in seconds; 0 while the staking thread waits.
extern std::atomic<int64_t> nLastCoinStakeSearchInterval;

static const unsigned int DEFAULT_DONATION_PERCENTAGE = 20;
static const unsigned int MAX_DONATION_PERCENTAGE = 95;
static const int DEFAULT_MINER_SLEEP = 500;
static const int FIXED_TARGET_MINER_SLEEP = 30000;

// Reads -reservebalance and -donatetodevfund into the settings above; false after an InitError for a value that
// does not parse or a donation outside 0..95.
bool InitStakingOptions();

// Where the last unsuccessful search of one staking thread ended. The first search starts at the masked adjusted
// time of the first call, so a fresh window searches nothing until the next masked time value.
struct CStakeSearchWindow {
    int64_t nLastSearchTime = 0;
    bool fStarted = false;
};

// Turns the stake template into a signed proof-of-stake block when a kernel is found at the current masked time:
// the coinstake follows the coinbase, transactions later than the coinstake (and their spenders) leave the block
// and their fees leave the reward, and the block hash is signed with the kernel's key. True also for a block that
// already is proof of stake. A masked time already searched is not searched again.
bool SignBlock(CBlockTemplate& tmpl, CWallet& wallet, CStakeSearchWindow& window);

// Checks the proof of stake of a signed block and submits it as if a peer had sent it; false when it is no
// stake block, fails the check, is stale, or is refused by validation.
bool CheckStake(const CBlock& block, CWallet& wallet, const CChainParams& chainparams);

// Builds the stake template with makeTemplate (which sets the template's fees), signs it when a kernel is found
// and submits it. A missing template (null or an exception) is logged and the attempt ends: the thread tries
// again later. True when a block was found and accepted.
typedef std::function<std::unique_ptr<CBlockTemplate>(CAmount& nFees)> StakeTemplateMaker;
bool StakeAttempt(CWallet& wallet, const CChainParams& chainparams, CStakeSearchWindow& window,
                  const StakeTemplateMaker& makeTemplate);

// The staking thread's body; runs until the thread group is interrupted.
void ThreadStakeMiner(CWallet* pwallet, const CChainParams& chainparams);

// Starts the staking thread in the group when -staking is set and a wallet is loaded; logs otherwise.
void StartStaking(boost::thread_group& threadGroup, CWallet* pwallet, const CChainParams& chainparams);

#endif // CORVANE_WALLET_STAKE_H
