#include "wallet/stake.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "key/dstencode.h"
#include "net/net.h"
#include "node/blockaccept.h"
#include "node/blockconnect.h"
#include "node/chainstate.h"
#include "node/kernel.h"
#include "node/miner.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/key.h"
#include "primitives/merkle.h"
#include "primitives/serialize.h"
#include "primitives/utilmoneystr.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <set>

std::atomic<CAmount> nReserveBalance{0};
std::atomic<unsigned int> nDonationPercentage{DEFAULT_DONATION_PERCENTAGE};
std::atomic<int> nMinerSleep{DEFAULT_MINER_SLEEP};
std::atomic<int64_t> nLastCoinStakeSearchInterval{0};

namespace {

typedef std::set<std::pair<const CWalletTx*, unsigned int>> StakeCoinSet;

// Scheduling priorities (nice values) of the staking thread: lowest while it searches, above normal while it
// checks and submits a block it found.
const int STAKING_PRIORITY_IDLE = 20;
const int STAKING_PRIORITY_SUBMIT = -2;

// The peers the node is connected to, read under the peer-list lock.
size_t CountPeers()
{
    LOCK(cs_vNodes);
    return vNodes.size();
}

} // namespace

bool InitStakingOptions()
{
    if (IsArgSet("-reservebalance")) {
        const std::string strValue = GetArg("-reservebalance");
        CAmount nAmount = 0;
        if (!ParseMoney(strValue, nAmount))
            return InitError(strprintf(_("Invalid amount for -reservebalance=<amount>: '%s'"), strValue));
        nReserveBalance = nAmount;
    }
    if (IsArgSet("-regtestdevfund")) {
        const std::string strAddress = GetArg("-regtestdevfund");
        if (!Params().MineOnDemand())
            return InitError(_("The development-fund address may only be set on the regression-test network."));
        if (!IsValidDestination(DecodeDestination(strAddress)))
            return InitError(strprintf(_("Invalid address for -regtestdevfund: '%s'"), strAddress));
        UpdateRegtestDevFundAddress(strAddress);
    }
    if (IsArgSet("-donatetodevfund")) {
        // Checked as a signed number: a negative percentage must not wrap into a large one.
        const std::string strValue = GetArg("-donatetodevfund");
        int64_t nPercent = 0;
        if (!ParseInt64(strValue, &nPercent) || nPercent < 0 || nPercent > MAX_DONATION_PERCENTAGE)
            return InitError(
                strprintf(_("Invalid value for -donatetodevfund=%s: a whole percentage from 0 to %u is required"),
                          strValue, MAX_DONATION_PERCENTAGE));
        nDonationPercentage = static_cast<unsigned int>(nPercent);
    }
    return true;
}

unsigned int CWallet::GetDonationPercentage() { return nDonationPercentage; }

// The coins that may stake: confirmed at least the coin-maturity depth, matured, owned, unspent, unlocked and of
// positive value, in txid order.
void CWallet::AvailableCoinsForStaking(std::vector<COutput>& vCoins) const
{
    vCoins.clear();
    LOCK2(cs_main, cs_walletData);
    const int nMaturity = Params().GetConsensus().nCoinMaturity;
    ForEachUnspentCandidate([&](const uint256& wtxid, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        const CWalletTx* pcoin = &wtx;
        const int nDepth = pcoin->GetDepthInMainChain();
        if (nDepth < 1 || nDepth < nMaturity) return;
        if (pcoin->GetBlocksToMaturity() > 0) return;
        for (unsigned int i = 0; i < pcoin->vout.size(); i++) {
            const ownershiptype mine = IsMine(pcoin->vout[i]);
            if (mine == MINE_NONE || IsSpent(wtxid, i) || IsLockedCoin(wtxid, i)) continue;
            if (pcoin->vout[i].nValue <= 0) continue;
            // Watch-only coins are listed too; they fail later at the key lookup.
            const bool fUsable = (mine & (MINE_SPENDABLE | MINE_WATCH_SOLVABLE)) != 0;
            vCoins.emplace_back(pcoin, i, nDepth, fUsable, fUsable);
        }
    });
}

bool CWallet::HaveAvailableCoinsForStaking() const
{
    std::vector<COutput> vCoins;
    AvailableCoinsForStaking(vCoins);
    return !vCoins.empty();
}

// Walks the staking coins in order, taking coins until the total reaches the target. Always true.
bool CWallet::SelectCoinsForStaking(CAmount nTargetValue, StakeCoinSet& setCoinsRet, CAmount& nValueRet) const
{
    std::vector<COutput> vCoins;
    AvailableCoinsForStaking(vCoins);
    setCoinsRet.clear();
    nValueRet = 0;
    if (vCoins.empty() || nTargetValue < 1) return true;

    for (const COutput& output : vCoins) {
        if (nValueRet >= nTargetValue) break;
        const CAmount n = output.Value();
        if (n >= nTargetValue) {
            setCoinsRet.insert(std::make_pair(output.pWalletTx, output.nOutIndex));
            nValueRet += n;
            break;
        }
        if (n < nTargetValue + MIN_CHANGE_MARGIN) {
            setCoinsRet.insert(std::make_pair(output.pWalletTx, output.nOutIndex));
            nValueRet += n;
        }
    }
    return true;
}

// The value of the selected staking coins that are mature: 0 when the balance does not exceed the reserve.
uint64_t CWallet::GetStakeWeight() const
{
    const CAmount nBalance = GetBalance();
    if (nBalance <= nReserveBalance) return 0;

    StakeCoinSet setCoins;
    CAmount nValueIn = 0;
    if (!SelectCoinsForStaking(nBalance - nReserveBalance, setCoins, nValueIn) || setCoins.empty()) return 0;

    LOCK2(cs_main, cs_walletData);
    const int nMaturity = Params().GetConsensus().nCoinMaturity;
    uint64_t nWeight = 0;
    for (const auto& coin : setCoins) {
        if (coin.first->GetDepthInMainChain() >= nMaturity) nWeight += coin.first->vout[coin.second].nValue;
    }
    return nWeight;
}

CAmount CWalletTx::GetImmatureStakeCredit(bool fUseCache) const
{
    if (!IsCoinStake() || GetBlocksToMaturity() <= 0 || GetDepthInMainChain() <= 0) return 0;
    if (fUseCache && fCacheImmatureStakeCredit) return nCacheImmatureStakeCredit;
    nCacheImmatureStakeCredit = pwallet->GetCredit(*this, MINE_SPENDABLE);
    fCacheImmatureStakeCredit = true;
    return nCacheImmatureStakeCredit;
}

namespace {

CAmount SumImmatureStake(const CWallet& wallet, const isminefilter& filter)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData)
{
    CAmount nTotal = 0;
    wallet.ForEachUnspentCandidate([&](const uint256&, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        if (wtx.IsCoinStake() && wtx.GetBlocksToMaturity() > 0 && wtx.GetDepthInMainChain() > 0)
            nTotal += wallet.GetCredit(wtx, filter);
    });
    return nTotal;
}

} // namespace

// The credit of coinstakes that still mature: spendable, and watch-only.
CAmount CWallet::GetStake() const
{
    LOCK2(cs_main, cs_walletData);
    return SumImmatureStake(*this, MINE_SPENDABLE);
}

CAmount CWallet::GetWatchOnlyStake() const
{
    LOCK2(cs_main, cs_walletData);
    return SumImmatureStake(*this, MINE_WATCH_ANY);
}

// The signed coinstake of a kernel among the selected coins (CWalletStaker::CreateCoinStake says how it is built);
// key receives the kernel's key, which signs the block.
bool CWallet::CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval, CAmount nFees,
                              CMutableTransaction& txNewInOut, CKey& key, const CChainParams& chainparams)
{
    // The wallet's part: the tip, the balance above the reserve and the coins that may stake; the staker builds
    // the coinstake from them.
    CStakeCandidates candidates;
    {
        LOCK(cs_main);
        candidates.pindexPrev = chainActive.Tip();
    }
    if (candidates.pindexPrev == nullptr) return false;

    const CAmount nBalance = GetBalance();
    const CAmount nReserve = nReserveBalance;
    if (nBalance <= nReserve) return false;
    candidates.nStakeLimit = nBalance - nReserve;

    CAmount nValueIn = 0;
    if (!SelectCoinsForStaking(candidates.nStakeLimit, candidates.setCoins, nValueIn) || candidates.setCoins.empty())
        return false;
    candidates.nDonationPercentage = nDonationPercentage;
    return pstaker->CreateCoinStake(keystore, nBits, nSearchInterval, nFees, candidates, txNewInOut, key, chainparams);
}

bool SignBlock(CBlockTemplate& tmpl, CWallet& wallet, CStakeSearchWindow& window)
{
    CBlock& block = tmpl.block;
    if (!block.vtx[0].vout[0].IsEmpty()) {
        LogPrintf("something except proof-of-stake block\n");
        return false;
    }
    if (block.IsProofOfStake()) {
        LogPrintf("trying to sign a complete proof-of-stake block\n");
        return true;
    }

    const Consensus::Params& consensus = Params().GetConsensus();
    const int64_t nSearchTime =
        static_cast<uint32_t>(GetAdjustedTime() & ~static_cast<int64_t>(consensus.nStakeTimeMask));
    // The window starts at the masked time of the first call, which is not searched (it has begun already): every
    // interval is then a whole number of masked time values, and a time value searched already keeps the last one.
    if (!window.fStarted) {
        window.nLastSearchTime = nSearchTime;
        window.fStarted = true;
    }
    if (nSearchTime <= window.nLastSearchTime) return false;

    // With a search interval of 1 the kernel time is the search time: what is later than it leaves the block,
    // and so does what spends such a transaction. Their fees are not the staker's to claim.
    std::vector<bool> vKeep(block.vtx.size(), true);
    std::set<uint256> setDropped;
    CAmount nKeptFees = 0;
    for (size_t i = 1; i < block.vtx.size(); i++) {
        const CTransaction& tx = block.vtx[i];
        bool fDrop = static_cast<int64_t>(tx.nTime) > nSearchTime;
        for (const CTxIn& txin : tx.vin)
            fDrop = fDrop || setDropped.count(txin.prevout.hash) != 0;
        if (fDrop) {
            vKeep[i] = false;
            setDropped.insert(tx.GetHash());
        } else if (i < tmpl.vTxFees.size()) {
            nKeptFees += tmpl.vTxFees[i];
        }
    }

    CKey key;
    CMutableTransaction txCoinStake;
    txCoinStake.nVersion = 1;
    txCoinStake.nTime = static_cast<uint32_t>(nSearchTime);
    CMutableTransaction txCoinBase(block.vtx[0]);

    CBlockIndex* pindexBestHeaderNow = nullptr;
    {
        LOCK(cs_main);
        pindexBestHeaderNow = pindexBestHeader;
    }
    if (wallet.CreateCoinStake(wallet, block.nBits, 1, nKeptFees, txCoinStake, key) &&
        (pindexBestHeaderNow == nullptr ||
         static_cast<int64_t>(txCoinStake.nTime) > pindexBestHeaderNow->GetPastTimeLimit())) {
        block.nTime = txCoinStake.nTime;
        txCoinBase.nTime = txCoinStake.nTime;

        std::vector<CTransaction> vtx;
        std::vector<CAmount> vFees;
        std::vector<int64_t> vSigOps;
        vtx.push_back(CTransaction(txCoinBase));
        vtx.push_back(CTransaction(txCoinStake));
        vFees.push_back(-nKeptFees);
        vFees.push_back(0);
        vSigOps.push_back(tmpl.vTxSigOps.empty() ? 0 : tmpl.vTxSigOps[0]);
        vSigOps.push_back(GetSigOpCountWithoutP2SH(vtx[1]));
        for (size_t i = 1; i < block.vtx.size(); i++) {
            if (!vKeep[i]) continue;
            vtx.push_back(block.vtx[i]);
            vFees.push_back(i < tmpl.vTxFees.size() ? tmpl.vTxFees[i] : 0);
            vSigOps.push_back(i < tmpl.vTxSigOps.size() ? tmpl.vTxSigOps[i] : 0);
        }
        block.vtx.swap(vtx);
        tmpl.vTxFees.swap(vFees);
        tmpl.vTxSigOps.swap(vSigOps);
        block.hashMerkleRoot = BlockMerkleRoot(block);
        // A wallet that finds a kernel at every search stakes all the same: the window it searched is reported too,
        // or the staking information would say it does not stake.
        nLastCoinStakeSearchInterval = nSearchTime - window.nLastSearchTime;
        return key.Sign(block.GetHash(), block.vchBlockSig);
    }

    nLastCoinStakeSearchInterval = nSearchTime - window.nLastSearchTime;
    window.nLastSearchTime = nSearchTime;
    return false;
}

bool CheckStake(const CBlock& block, CWallet& wallet, const CChainParams& chainparams)
{
    const uint256 hashBlock = block.GetHash();
    if (!block.IsProofOfStake()) return error("CheckStake() : %s is not a proof-of-stake block", hashBlock.GetHex());

    const CTransaction& coinstake = block.vtx[1];
    {
        LOCK(cs_main);
        CBlockIndex* pindexPrev = LookupBlockIndex(block.hashPrevBlock);
        CValidationState state;
        const uint32_t nTimeTx = coinstake.nTime != 0 ? coinstake.nTime : block.nTime;
        if (pindexPrev == nullptr || !CheckProofOfStake(pindexPrev, coinstake, block.nBits, state, nTimeTx,
                                                        chainparams.GetConsensus(), NodeStakeInputLookup()))
            return error("CheckStake() : proof-of-stake checking failed");
    }

    LogPrintf("%s\n", block.ToString());
    LogPrintf("out %s\n", FormatMoney(coinstake.GetValueOut()));

    {
        LOCK(cs_main);
        if (block.hashPrevBlock != chainActive.Tip()->GetBlockHash())
            return error("CheckStake() : generated block is stale");
        // Peers asking for the block from now on are counted.
        wallet.ResetRequestCount(hashBlock);
    }
    // Block processing takes cs_main itself; a tip that moved meanwhile only makes this a side-branch block.
    CValidationState state;
    if (!ProcessNewBlock(state, chainparams, nullptr, &block, true, nullptr, false))
        return error("CheckStake() : ProcessNewBlock, block not accepted");
    return true;
}

bool StakeAttempt(CWallet& wallet, const CChainParams& chainparams, CStakeSearchWindow& window,
                  const StakeTemplateMaker& makeTemplate)
{
    CAmount nFees = 0;
    std::unique_ptr<CBlockTemplate> pTemplate;
    try {
        pTemplate = makeTemplate(nFees);
    } catch (const std::runtime_error& e) {
        LogPrintf("ThreadStakeMiner: %s\n", e.what());
    }
    if (!pTemplate) {
        // A passing failure must not end staking for good: the next attempt builds a new template.
        LogPrintf("ThreadStakeMiner: no block template, trying again\n");
        return false;
    }
    if (!SignBlock(*pTemplate, wallet, window)) return false;
    SetThreadPriority(STAKING_PRIORITY_SUBMIT);
    const bool fAccepted = CheckStake(pTemplate->block, wallet, chainparams);
    SetThreadPriority(STAKING_PRIORITY_IDLE);
    MilliSleep(500);
    return fAccepted;
}

void ThreadStakeMiner(CWallet* pwallet, const CChainParams& chainparams)
{
    SetThreadPriority(STAKING_PRIORITY_IDLE);
    LogPrintf("Staking started\n");
    RenameThread("corvane-miner");

    // Supplies the empty coinbase script; never filled.
    CReserveKey reservekey(pwallet);
    const bool fFixedTarget = chainparams.GetConsensus().fPosFixedTarget;
    if (fFixedTarget) nMinerSleep = FIXED_TARGET_MINER_SLEEP;
    // Tests on a network that makes blocks on request may stake faster than that.
    if (chainparams.MineOnDemand() && IsArgSet("-minersleep"))
        nMinerSleep = static_cast<int>(std::max<int64_t>(1, GetIntArg("-minersleep")));

    CStakeSearchWindow window;
    bool fTryToSync = true;
    while (true) {
        if (pwallet->IsCrypted() && pwallet->IsLocked()) {
            nLastCoinStakeSearchInterval = 0;
            MilliSleep(10000);
            continue;
        }

        if (!fFixedTarget) {
            while (CountPeers() == 0 || IsInitialBlockDownload()) {
                nLastCoinStakeSearchInterval = 0;
                fTryToSync = true;
                MilliSleep(1000);
            }
            if (fTryToSync) {
                fTryToSync = false;
                int64_t nBestHeaderTime = 0;
                {
                    LOCK(cs_main);
                    if (pindexBestHeader) nBestHeaderTime = pindexBestHeader->GetBlockTime();
                }
                if (CountPeers() < 3 || nBestHeaderTime < GetTime() - 10 * 60) {
                    MilliSleep(60000);
                    continue;
                }
            }
        }

        if (pwallet->HaveAvailableCoinsForStaking()) {
            StakeAttempt(*pwallet, chainparams, window, [&](CAmount& nFees) {
                return BlockAssembler(chainparams).CreateNewBlock(reservekey.reserveScript, &nFees, true);
            });
        }
        MilliSleep(nMinerSleep);
    }
}

void StartStaking(boost::thread_group& threadGroup, CWallet* pwallet, const CChainParams& chainparams)
{
    if (!GetBoolArg("-staking") || pwallet == nullptr) {
        LogPrintf("Staking disabled\n");
        return;
    }
    // The thread runs on its own copy of the network parameters.
    const CChainParams params = chainparams;
    threadGroup.create_thread([pwallet, params] { TraceThread("miner", [&] { ThreadStakeMiner(pwallet, params); }); });
}
