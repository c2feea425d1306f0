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

void CWallet::AvailableCoinsForStaking(std::vector<COutput>& vCoins) const
{
    vCoins.clear();
    LOCK2(cs_main, cs_walletData);
    const int nMaturity = Params().GetConsensus().nCoinMaturity;
    for (const auto& item : mapWallet) {
        const uint256& wtxid = item.first;
        const CWalletTx* pcoin = &item.second;
        const int nDepth = pcoin->GetDepthInMainChain();
        if (nDepth < 1 || nDepth < nMaturity) continue;
        if (pcoin->GetBlocksToMaturity() > 0) continue;
        for (unsigned int i = 0; i < pcoin->vout.size(); i++) {
            const ownershiptype mine = IsMine(pcoin->vout[i]);
            if (mine == MINE_NONE || IsSpent(wtxid, i) || IsLockedCoin(wtxid, i)) continue;
            if (pcoin->vout[i].nValue <= 0) continue;
            // Watch-only coins are listed too; they fail later at the key lookup.
            const bool fUsable = (mine & (MINE_SPENDABLE | MINE_WATCH_SOLVABLE)) != 0;
            vCoins.emplace_back(pcoin, i, nDepth, fUsable, fUsable);
        }
    }
}

bool CWallet::HaveAvailableCoinsForStaking() const
{
    std::vector<COutput> vCoins;
    AvailableCoinsForStaking(vCoins);
    return !vCoins.empty();
}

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

CAmount SumImmatureStake(const std::map<uint256, CWalletTx>& mapWallet, const CWallet& wallet,
                         const isminefilter& filter) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CAmount nTotal = 0;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (wtx.IsCoinStake() && wtx.GetBlocksToMaturity() > 0 && wtx.GetDepthInMainChain() > 0)
            nTotal += wallet.GetCredit(wtx, filter);
    }
    return nTotal;
}

} // namespace

CAmount CWallet::GetStake() const
{
    LOCK2(cs_main, cs_walletData);
    return SumImmatureStake(mapWallet, *this, MINE_SPENDABLE);
}

CAmount CWallet::GetWatchOnlyStake() const
{
    LOCK2(cs_main, cs_walletData);
    return SumImmatureStake(mapWallet, *this, MINE_WATCH_ANY);
}

bool CWallet::CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval, CAmount nFees,
                              CMutableTransaction& txNewInOut, CKey& key, const CChainParams& chainparams)
{
    const Consensus::Params& consensus = chainparams.GetConsensus();
    const CStakeInputLookup& lookup = NodeStakeInputLookup();
    CBlockIndex* pindexPrev = nullptr;
    {
        LOCK(cs_main);
        pindexPrev = chainActive.Tip();
    }
    if (pindexPrev == nullptr) return false;

    CMutableTransaction txNew;
    txNew.nVersion = txNewInOut.nVersion;
    txNew.nTime = txNewInOut.nTime;
    txNew.nLockTime = 0;
    txNew.vout.emplace_back();
    txNew.vout[0].SetEmpty();

    const CAmount nBalance = GetBalance();
    const CAmount nReserve = nReserveBalance;
    if (nBalance <= nReserve) return false;

    StakeCoinSet setCoins;
    CAmount nValueIn = 0;
    if (!SelectCoinsForStaking(nBalance - nReserve, setCoins, nValueIn) || setCoins.empty()) return false;

    // The stake cache belongs to this thread alone; it is dropped once it outgrows the coins it serves.
    if (mapStakeCacheEntries.size() > setCoins.size() + 100) mapStakeCacheEntries.clear();
    if (GetBoolArg("-stakecache")) {
        for (const auto& coin : setCoins) {
            boost::this_thread::interruption_point();
            LOCK(cs_main);
            CacheKernel(mapStakeCacheEntries, COutPoint(coin.first->GetHash(), coin.second), pindexPrev, consensus,
                        lookup);
        }
    }

    CAmount nCredit = 0;
    CScript scriptPubKeyKernel;
    std::vector<const CWalletTx*> vwtxPrev;
    const int64_t nMaxOffsets = std::min(nSearchInterval, MAX_STAKE_SEARCH_OFFSETS);
    for (const auto& coin : setCoins) {
        bool fKernelFound = false;
        const COutPoint prevout(coin.first->GetHash(), coin.second);
        for (int64_t n = 0; n < nMaxOffsets; n++) {
            boost::this_thread::interruption_point();
            bool fHit = false;
            {
                // The tip and the block tree are read under the lock; a new best header ends the search.
                LOCK(cs_main);
                if (pindexBestHeader != pindexPrev) break;
                fHit = CheckKernel(pindexPrev, nBits, static_cast<uint32_t>(txNew.nTime - n), prevout,
                                   mapStakeCacheEntries, consensus, lookup);
            }
            if (!fHit) continue;

            LogPrint("coinstake", "CreateCoinStake : kernel found\n");
            const CTxOut& txout = coin.first->vout[coin.second];
            std::vector<std::vector<unsigned char>> vSolutions;
            txnouttype whichType;
            if (!Solver(txout.scriptPubKey, whichType, vSolutions)) {
                LogPrint("coinstake", "CreateCoinStake : failed to parse kernel\n");
                break;
            }
            LogPrint("coinstake", "CreateCoinStake : parsed kernel type=%d\n", whichType);
            if (whichType != TX_TYPE_PUBKEY && whichType != TX_TYPE_PUBKEYHASH) {
                LogPrint("coinstake", "CreateCoinStake : no support for kernel type=%d\n", whichType);
                break;
            }
            CScript scriptOut;
            if (whichType == TX_TYPE_PUBKEYHASH) {
                if (!keystore.GetKey(CKeyID(uint160(vSolutions[0])), key)) {
                    LogPrint("coinstake", "CreateCoinStake : failed to get key for kernel type=%d\n", whichType);
                    break;
                }
                // Pay to the public key itself, so that the block signature can be checked against output 1.
                const CPubKey pubkey = key.GetPubKey();
                scriptOut = CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
            } else {
                const CPubKey pubkeyScript(vSolutions[0]);
                if (!keystore.GetKey(pubkeyScript.GetID(), key)) {
                    LogPrint("coinstake", "CreateCoinStake : failed to get key for kernel type=%d\n", whichType);
                    break;
                }
                if (key.GetPubKey() != pubkeyScript) {
                    LogPrint("coinstake", "CreateCoinStake : invalid key for kernel type=%d\n", whichType);
                    break;
                }
                scriptOut = txout.scriptPubKey;
            }
            txNew.nTime -= n;
            txNew.vin.emplace_back(prevout);
            nCredit += txout.nValue;
            vwtxPrev.push_back(coin.first);
            txNew.vout.emplace_back(0, scriptOut);
            scriptPubKeyKernel = txout.scriptPubKey;
            LogPrint("coinstake", "CreateCoinStake : added kernel type=%d\n", whichType);
            fKernelFound = true;
            break;
        }
        if (fKernelFound) break;
    }

    if (nCredit == 0 || nCredit > nBalance - nReserve) return false;

    const uint256 hashKernelTx = txNew.vin[0].prevout.hash;
    for (const auto& coin : setCoins) {
        const CTxOut& txout = coin.first->vout[coin.second];
        if (txNew.vout.size() != 2) break;
        if (!(txout.scriptPubKey == scriptPubKeyKernel || txout.scriptPubKey == txNew.vout[1].scriptPubKey)) continue;
        if (coin.first->GetHash() == hashKernelTx) continue;
        if (txNew.vin.size() >= MAX_COINSTAKE_INPUTS) break;
        if (nCredit + txout.nValue > nBalance - nReserve) break;
        if (txout.nValue >= STAKE_COMBINE_THRESHOLD) continue;
        txNew.vin.emplace_back(coin.first->GetHash(), coin.second);
        nCredit += txout.nValue;
        vwtxPrev.push_back(coin.first);
    }

    const CAmount nSubsidy = GetProofOfStakeSubsidy();
    const unsigned int nDonation = nDonationPercentage;
    bool fDonation = false;
    CAmount nDevCredit = 0;
    if (nDonation != 0 && !chainparams.GetDevFundAddress().empty()) {
        if (nSubsidy < 0) return false;
        nDevCredit = nSubsidy * nDonation / 100;
        nCredit += nSubsidy - nDevCredit;
        fDonation = true;
    } else {
        const CAmount nReward = nFees + nSubsidy;
        if (nReward < 0) return false;
        nCredit += nReward;
    }
    if (nCredit > STAKE_SPLIT_THRESHOLD) txNew.vout.push_back(CTxOut(0, txNew.vout[1].scriptPubKey));
    if (fDonation) txNew.vout.push_back(CTxOut(nDevCredit, chainparams.GetDevRewardScript()));

    const bool fSplit = txNew.vout.size() >= (fDonation ? 4u : 3u);
    if (fSplit) {
        txNew.vout[1].nValue = (nCredit / 2 / 1000000) * 1000000;
        txNew.vout[2].nValue = nCredit - txNew.vout[1].nValue;
    } else {
        txNew.vout[1].nValue = nCredit;
    }

    for (size_t nIn = 0; nIn < vwtxPrev.size(); nIn++) {
        if (!SignSignature(*this, *vwtxPrev[nIn], txNew, nIn, SIGHASH_ALL))
            return error("CreateCoinStake : failed to sign coinstake");
    }

    if (::GetSerializeSize(txNew, SERIALIZE_NETWORK, PROTOCOL_VERSION) >= MAX_COINSTAKE_SIZE)
        return error("CreateCoinStake : exceeded coinstake size limit");

    txNewInOut = txNew;
    return true;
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
