/*
 * Builds and signs a proof-of-stake coinstake from coins the wallet has already chosen. The work
 * passes through one draft: the kernel search sets its time, input 0 and output 1, merging adds
 * inputs and credit, the reward step turns the credit into output values, and signing comes last
 * because the signatures cover all of that. The draft replaces the caller's transaction only when
 * each step has succeeded. The kernel cache is kept between calls and is filled before the search
 * reads it; cs_main is taken per coin or per offset, not for the whole run.
 */
#include "wallet/staker.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "node/blockconnect.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/serialize.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/util.h"
#include "util/version.h"
#include "wallet/records.h"

#include <boost/thread/thread.hpp>

#include <algorithm>

// The steps of coinstake creation in their order, after the wallet's tip, balance and selection: the stake
// cache, the kernel search, the merge of further inputs, the reward with its split, signing and the size limit.
bool CWalletStaker::CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                                    CAmount nFees, const CStakeCandidates& candidates, CMutableTransaction& txNewInOut,
                                    CKey& key, const CChainParams& chainparams)
{
    const Consensus::Params& consensus = chainparams.GetConsensus();
    const CStakeInputLookup& lookup = NodeStakeInputLookup();

    CCoinStakeDraft draft;
    draft.txNew.nVersion = txNewInOut.nVersion;
    draft.txNew.nTime = txNewInOut.nTime;
    draft.txNew.nLockTime = 0;
    draft.txNew.vout.emplace_back();
    // An empty output 0 is what marks a transaction as a coinstake; the paying outputs start at
    // index 1, which the later steps rely on.
    draft.txNew.vout[0].SetEmpty();

    // Comes before the search, which is const and can only read the cache.
    RefreshCache(candidates, consensus, lookup);
    FindKernel(keystore, nBits, nSearchInterval, candidates, consensus, lookup, draft, key);
    // No kernel leaves the draft without a credit.
    if (draft.nCredit == 0 || draft.nCredit > candidates.nStakeLimit) return false;
    // Merging precedes the reward: the stake limit applies to the inputs alone, and the split is
    // decided on the credit of all inputs plus the reward.
    MergeInputs(candidates, draft);
    if (!AddReward(nFees, candidates, chainparams, draft)) return false;
    if (!SignCoinStake(draft)) return false;

    // On a false return the caller's transaction is untouched, though key may already hold the
    // kernel's key.
    txNewInOut = draft.txNew;
    return true;
}

void CWalletStaker::RefreshCache(const CStakeCandidates& candidates, const Consensus::Params& consensus,
                                 const CStakeInputLookup& lookup)
{
    // With 20 candidates the map is dropped at 121 entries or more, so entries of coins no longer
    // offered cannot pile up without bound. This runs even when -stakecache is off.
    if (mapStakeCacheEntries.size() > candidates.setCoins.size() + 100) mapStakeCacheEntries.clear();
    if (!GetBoolArg("-stakecache")) return;
    for (const auto& coin : candidates.setCoins) {
        boost::this_thread::interruption_point();
        // Locked anew for each coin, so other threads can take cs_main between two coins.
        LOCK(cs_main);
        CacheKernel(mapStakeCacheEntries, COutPoint(coin.first->GetHash(), coin.second), candidates.pindexPrev,
                    consensus, lookup);
    }
}

void CWalletStaker::FindKernel(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                               const CStakeCandidates& candidates, const Consensus::Params& consensus,
                               const CStakeInputLookup& lookup, CCoinStakeDraft& draft, CKey& key) const
{
    // An interval of 16 tries offsets 0 to 15, one of 500 is cut to 60 offsets, and zero or less
    // tries none, so no kernel is found.
    const int64_t nMaxOffsets = std::min(nSearchInterval, MAX_STAKE_SEARCH_OFFSETS);
    for (const auto& coin : candidates.setCoins) {
        const COutPoint prevout(coin.first->GetHash(), coin.second);
        int64_t nOffset = 0;
        // While the best header differs from pindexPrev this fails at the first offset of each
        // coin, so the loop soon runs out.
        if (!FindKernelOffset(nBits, nMaxOffsets, prevout, candidates.pindexPrev, draft.txNew.nTime, consensus, lookup,
                              nOffset))
            continue;

        LogPrint("coinstake", "CreateCoinStake : kernel found\n");
        const CTxOut& txout = coin.first->vout[coin.second];
        CScript scriptOut;
        // A kernel with an unsuitable script or key does not end the search: the next coin is
        // tried from the same, still unchanged start time.
        if (!KernelOutputScript(keystore, txout, key, scriptOut)) continue;

        // The coinstake must carry the time at which the kernel matched: a start of 1000 with
        // offset 3 gives 997.
        draft.txNew.nTime -= nOffset;
        draft.txNew.vin.emplace_back(prevout);
        draft.nCredit += txout.nValue;
        draft.vwtxPrev.push_back(coin.first);
        // The value stays 0 until AddReward knows the full credit.
        draft.txNew.vout.emplace_back(0, scriptOut);
        draft.scriptPubKeyKernel = txout.scriptPubKey;
        return;
    }
}

bool CWalletStaker::FindKernelOffset(unsigned int nBits, int64_t nMaxOffsets, const COutPoint& prevout,
                                     const CBlockIndex* pindexPrev, uint32_t nTime, const Consensus::Params& consensus,
                                     const CStakeInputLookup& lookup, int64_t& nOffset) const
{
    // Offsets rise from 0, so the latest matching time wins.
    for (int64_t n = 0; n < nMaxOffsets; n++) {
        boost::this_thread::interruption_point();
        // The tip and the block tree are read under the lock; a new best header ends the search.
        LOCK(cs_main);
        if (pindexBestHeader != pindexPrev) return false;
        if (CheckKernel(pindexPrev, nBits, static_cast<uint32_t>(nTime - n), prevout, mapStakeCacheEntries, consensus,
                        lookup)) {
            nOffset = n;
            return true;
        }
    }
    return false;
}

// Solver yields the script's kind and data: a key hash for TX_TYPE_PUBKEYHASH, the public key for
// TX_TYPE_PUBKEY. Either way the store is asked by key ID, and scriptOut is written only on
// success.
bool CWalletStaker::KernelOutputScript(const CKeyStore& keystore, const CTxOut& txout, CKey& key, CScript& scriptOut)
{
    std::vector<std::vector<unsigned char>> vSolutions;
    txnouttype whichType;
    if (!Solver(txout.scriptPubKey, whichType, vSolutions)) {
        LogPrint("coinstake", "CreateCoinStake : failed to parse kernel\n");
        return false;
    }
    LogPrint("coinstake", "CreateCoinStake : parsed kernel type=%d\n", whichType);
    if (whichType != TX_TYPE_PUBKEY && whichType != TX_TYPE_PUBKEYHASH) {
        LogPrint("coinstake", "CreateCoinStake : no support for kernel type=%d\n", whichType);
        return false;
    }
    if (whichType == TX_TYPE_PUBKEYHASH) {
        if (!keystore.GetKey(CKeyID(uint160(vSolutions[0])), key)) {
            LogPrint("coinstake", "CreateCoinStake : failed to get key for kernel type=%d\n", whichType);
            return false;
        }
        const CPubKey pubkey = key.GetPubKey();
        // A key hash does not show the public key, so the new output names the key outright
        // instead of reusing the coin's script.
        scriptOut = CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
    } else {
        const CPubKey pubkeyScript(vSolutions[0]);
        if (!keystore.GetKey(pubkeyScript.GetID(), key)) {
            LogPrint("coinstake", "CreateCoinStake : failed to get key for kernel type=%d\n", whichType);
            return false;
        }
        // The lookup went by ID alone, so the whole public key is compared before the script is
        // reused.
        if (key.GetPubKey() != pubkeyScript) {
            LogPrint("coinstake", "CreateCoinStake : invalid key for kernel type=%d\n", whichType);
            return false;
        }
        scriptOut = txout.scriptPubKey;
    }
    LogPrint("coinstake", "CreateCoinStake : added kernel type=%d\n", whichType);
    return true;
}

// Starts from the draft FindKernel left, with one input and two outputs. Input 0 counts towards
// the maximum, so at most nine coins are added, in set order.
void CWalletStaker::MergeInputs(const CStakeCandidates& candidates, CCoinStakeDraft& draft)
{
    CMutableTransaction& txNew = draft.txNew;
    const uint256 hashKernelTx = txNew.vin[0].prevout.hash;
    for (const auto& coin : candidates.setCoins) {
        const CTxOut& txout = coin.first->vout[coin.second];
        if (txNew.vout.size() != 2) break;
        // Two scripts are accepted: that of the kernel coin and that of output 1. They differ when
        // the kernel paid to a key hash.
        if (!(txout.scriptPubKey == draft.scriptPubKeyKernel || txout.scriptPubKey == txNew.vout[1].scriptPubKey))
            continue;
        // Keeps the kernel from being spent twice; other outputs of its transaction are passed
        // over as well.
        if (coin.first->GetHash() == hashKernelTx) continue;
        if (txNew.vin.size() >= MAX_COINSTAKE_INPUTS) break;
        // Going past the limit ends the merge. With a limit of 1000 and a credit of 900, a coin of
        // 100 still fits and one of 101 stops the loop.
        if (draft.nCredit + txout.nValue > candidates.nStakeLimit) break;
        if (txout.nValue >= STAKE_COMBINE_THRESHOLD) continue;
        txNew.vin.emplace_back(coin.first->GetHash(), coin.second);
        draft.nCredit += txout.nValue;
        draft.vwtxPrev.push_back(coin.first);
    }
}

bool CWalletStaker::AddReward(CAmount nFees, const CStakeCandidates& candidates, const CChainParams& chainparams,
                              CCoinStakeDraft& draft)
{
    CMutableTransaction& txNew = draft.txNew;
    const CAmount nSubsidy = GetProofOfStakeSubsidy();
    const unsigned int nDonation = candidates.nDonationPercentage;
    bool fDonation = false;
    CAmount nDevCredit = 0;
    // With a donation the fees are not claimed.
    if (nDonation != 0 && !chainparams.GetDevFundAddress().empty()) {
        if (nSubsidy < 0) return false;
        // Integer division rounds the fund's share down and the staker gets the rest: a subsidy of
        // 999 at 20 percent gives 199 to the fund and 800 to the credit.
        nDevCredit = nSubsidy * nDonation / 100;
        draft.nCredit += nSubsidy - nDevCredit;
        fDonation = true;
    } else {
        const CAmount nReward = nFees + nSubsidy;
        if (nReward < 0) return false;
        draft.nCredit += nReward;
    }
    // Added before the fund's output, so that a split always occupies outputs 1 and 2 and the
    // fund's output is last.
    if (draft.nCredit > STAKE_SPLIT_THRESHOLD) txNew.vout.push_back(CTxOut(0, txNew.vout[1].scriptPubKey));
    if (fDonation) txNew.vout.push_back(CTxOut(nDevCredit, chainparams.GetDevRewardScript()));

    // Counts the empty output, the staker's one or two and perhaps the fund's: three outputs mean
    // a split without a donation, but no split with one.
    const bool fSplit = txNew.vout.size() >= (fDonation ? 4u : 3u);
    if (fSplit) {
        // The first half is rounded down to a multiple of 1000000 and the second takes the
        // remainder, so nothing is lost: 150001234567 becomes 75000000000 and 75001234567.
        txNew.vout[1].nValue = (draft.nCredit / 2 / 1000000) * 1000000;
        txNew.vout[2].nValue = draft.nCredit - txNew.vout[1].nValue;
    } else {
        txNew.vout[1].nValue = draft.nCredit;
    }
    return true;
}

bool CWalletStaker::SignCoinStake(CCoinStakeDraft& draft) const
{
    // vwtxPrev runs parallel to the inputs, so nIn picks the transaction that input spends.
    // SIGHASH_ALL commits to the inputs and outputs, so changing them after this would void the
    // signatures.
    for (size_t nIn = 0; nIn < draft.vwtxPrev.size(); nIn++) {
        if (!SignSignature(walletKeys, *draft.vwtxPrev[nIn], draft.txNew, nIn, SIGHASH_ALL))
            return error("CreateCoinStake : failed to sign coinstake");
    }
    // Measured after signing because the signatures are part of the size; exactly
    // MAX_COINSTAKE_SIZE bytes is already too large.
    if (::GetSerializeSize(draft.txNew, SERIALIZE_NETWORK, PROTOCOL_VERSION) >= MAX_COINSTAKE_SIZE)
        return error("CreateCoinStake : exceeded coinstake size limit");
    return true;
}
