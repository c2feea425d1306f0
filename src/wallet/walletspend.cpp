// Spending: the coins the wallet may spend, coin selection, locked coins, signing a given transaction, and the
// commit of a created transaction (the spender, spender.h, creates it).
#include "wallet/wallet.h"

#include "net/net.h"
#include "node/chainstate.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/random.h"
#include "primitives/utilmoneystr.h"
#include "script/sign.h"
#include "util/logging.h"
#include "util/translation.h"
#include "util/util.h"
#include "wallet/spender.h"

#include <algorithm>
#include <limits>

namespace {

// A coin is identified by the address of its transaction's entry in the wallet store and its
// output index, so inserting the same coin twice keeps it once. The pointers are not owned and
// hold only while that entry stays in the store; ForgetWalletTx, for one, erases entries.
typedef std::set<std::pair<const CWalletTx*, unsigned int>> CoinSet;

// Searches at random for the subset of vValue with the smallest sum that still reaches
// nTargetValue. vfBest marks it by index and nBest is its sum. The caller must make sure that
// nTotalLower, the sum of all values, is at least the target. With values 6, 5, 3 and target 8, a
// round that picks all three reaches 11, takes the 5 back out, then reaches 9 with the 3, so 6 and
// 3 become the best.
void ApproximateBestSubset(const std::vector<std::pair<CAmount, std::pair<const CWalletTx*, unsigned int>>>& vValue,
                           const CAmount& nTotalLower, const CAmount& nTargetValue, std::vector<char>& vfBest,
                           CAmount& nBest, int iterations = 1000)
{
    // Taking every coin is the fallback answer, valid because the total covers the target; rounds
    // only replace it with a smaller sum.
    vfBest.assign(vValue.size(), true);
    nBest = nTotalLower;
    seed_insecure_rand();

    std::vector<char> vfIncluded;
    // An exact sum cannot be improved on, so the search stops there before its rounds are used up.
    for (int nRep = 0; nRep < iterations && nBest != nTargetValue; nRep++) {
        vfIncluded.assign(vValue.size(), false);
        CAmount nTotal = 0;
        bool fReachedTarget = false;
        // The second pass runs only when the random picks fell short, and fills up with the coins
        // they left out.
        for (int nPass = 0; nPass < 2 && !fReachedTarget; nPass++) {
            for (unsigned int i = 0; i < vValue.size(); i++) {
                // The first pass picks coins at random, the second adds every coin still left out.
                if (nPass == 0 ? (insecure_rand() & 1) : !vfIncluded[i]) {
                    nTotal += vValue[i].first;
                    vfIncluded[i] = true;
                    if (nTotal >= nTargetValue) {
                        fReachedTarget = true;
                        if (nTotal < nBest) {
                            nBest = nTotal;
                            vfBest = vfIncluded;
                        }
                        // The coin that crossed the target is taken out again, so that a smaller
                        // one later in the list can give a tighter sum in the same pass.
                        nTotal -= vValue[i].first;
                        vfIncluded[i] = false;
                    }
                }
            }
        }
    }
}

} // namespace

std::string COutput::ToString() const
{
    return strprintf("COutput(%s, %d, %d) [%s]", pWalletTx->GetHash().ToString(), nOutIndex, nConfirmations,
                     FormatMoney(pWalletTx->vout[nOutIndex].nValue));
}

// Lists the unspent, unlocked outputs that belong to the wallet, replacing what vCoins held.
// Watched outputs are listed too, even when they cannot be spent, so callers must look at
// fCanSpend before using one. The entries point into the wallet's own transactions.
void CWallet::AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed, const CCoinControl* coinControl,
                             bool fIncludeZeroValue) const
{
    vCoins.clear();
    LOCK2(cs_main, cs_walletData);
    ForEachUnspentCandidate([&](const uint256& wtxid, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        const CWalletTx* pcoin = &wtx;
        if (!CheckFinalTx(*pcoin)) return;
        if (fOnlyConfirmed && !pcoin->IsTrusted()) return;
        if ((pcoin->IsCoinBase() || pcoin->IsCoinStake()) && pcoin->GetBlocksToMaturity() > 0) return;
        const int nDepth = pcoin->GetDepthInMainChain();
        // A negative depth means that a block on the active chain holds a conflicting transaction.
        if (nDepth < 0) return;
        // An unconfirmed transaction outside the memory pool, such as an abandoned one, gives no
        // coins.
        if (nDepth == 0 && !pcoin->InMempool()) return;

        for (unsigned int i = 0; i < pcoin->vout.size(); i++) {
            const ownershiptype mine = IsMine(pcoin->vout[i]);
            if (IsSpent(wtxid, i) || mine == MINE_NONE || IsLockedCoin(wtxid, i)) continue;
            if (pcoin->vout[i].nValue <= 0 && !fIncludeZeroValue) continue;
            // When the user chose coins and allows no others, the list shrinks to those.
            // SelectCoins counts on this, as it then takes the list whole.
            if (coinControl && coinControl->HasChosen() && !coinControl->fAddOtherInputs &&
                !coinControl->IsChosen(COutPoint(wtxid, i)))
                continue;
            // A watched output counts as spendable only when coin control asks for watch-only
            // coins and the wallet can solve its script.
            const bool fCanSpend =
                (mine & MINE_SPENDABLE) || (coinControl && coinControl->fUseWatchOnly && (mine & MINE_WATCH_SOLVABLE));
            const bool fCanSolve = (mine & (MINE_SPENDABLE | MINE_WATCH_SOLVABLE)) != 0;
            vCoins.emplace_back(pcoin, i, nDepth, fCanSpend, fCanSolve);
        }
    });
}

// Makes one attempt at nTargetValue under one set of confirmation and chain limits. It prefers a
// single exact coin, then all smaller coins if they sum exactly, then the better of a subset of
// them and one larger coin. Both results are reset first, so a failed attempt leaves them empty.
// vCoins is taken by value because it is shuffled here.
bool CWallet::SelectCoinsMinConf(const CAmount& nTargetValue, int nConfMine, int nConfTheirs, uint64_t nMaxAncestors,
                                 std::vector<COutput> vCoins, CoinSet& setCoinsRet, CAmount& nValueRet) const
{
    setCoinsRet.clear();
    nValueRet = 0;

    typedef std::pair<CAmount, std::pair<const CWalletTx*, unsigned int>> ValuedCoin;
    // The smallest coin worth at least the target plus MIN_CHANGE_MARGIN; a null transaction
    // pointer means that none was found.
    ValuedCoin coinLowestLarger;
    coinLowestLarger.first = std::numeric_limits<CAmount>::max();
    coinLowestLarger.second.first = nullptr;
    std::vector<ValuedCoin> vValue;
    CAmount nTotalLower = 0;

    CRandomBatch draws;
    for (size_t i = 1; i < vCoins.size(); i++)
        std::swap(vCoins[i], vCoins[draws.Rand(i + 1)]);

    for (const COutput& output : vCoins) {
        if (!output.fCanSpend) continue;
        const CWalletTx* pcoin = output.pWalletTx;
        // Coins from transactions that the wallet itself funded may need fewer confirmations than
        // coins received from others.
        if (output.nConfirmations < (pcoin->GetDebit(MINE_ANY) > 0 ? nConfMine : nConfTheirs)) continue;
        if (!mempool.TransactionWithinChainLimit(pcoin->GetHash(), nMaxAncestors)) continue;

        const int i = output.nOutIndex;
        const CAmount n = pcoin->vout[i].nValue;
        const ValuedCoin coin(n, std::make_pair(pcoin, i));
        if (n == nTargetValue) {
            setCoinsRet.insert(coin.second);
            nValueRet += coin.first;
            return true;
        } else if (n < nTargetValue + MIN_CHANGE_MARGIN) {
            vValue.push_back(coin);
            nTotalLower += n;
        } else if (n < coinLowestLarger.first) {
            coinLowestLarger = coin;
        }
    }

    // All the smaller coins together hit the target exactly, so no change is needed.
    if (nTotalLower == nTargetValue) {
        for (const ValuedCoin& coin : vValue) {
            setCoinsRet.insert(coin.second);
            nValueRet += coin.first;
        }
        return true;
    }

    // The smaller coins cannot pay even together, so one larger coin must. If the margin were 10,
    // a target of 100 with coins 30, 40 and 500 would use the 500 alone.
    if (nTotalLower < nTargetValue) {
        if (coinLowestLarger.second.first == nullptr) return false;
        setCoinsRet.insert(coinLowestLarger.second);
        nValueRet += coinLowestLarger.first;
        return true;
    }

    // With the largest values first, a round tends to reach the target with fewer coins.
    std::sort(vValue.begin(), vValue.end(), [](const ValuedCoin& a, const ValuedCoin& b) { return a.first < b.first; });
    std::reverse(vValue.begin(), vValue.end());
    std::vector<char> vfBest;
    CAmount nBest;

    ApproximateBestSubset(vValue, nTotalLower, nTargetValue, vfBest, nBest);
    // Without an exact match, a second search aims for change of at least the margin. It runs only
    // if the smaller coins can cover that higher sum, which the search requires.
    if (nBest != nTargetValue && nTotalLower >= nTargetValue + MIN_CHANGE_MARGIN)
        ApproximateBestSubset(vValue, nTotalLower, nTargetValue + MIN_CHANGE_MARGIN, vfBest, nBest);

    // The single larger coin wins when the subset would leave change below the margin, or when it
    // is no bigger than the subset. With target 100 and margin 10, coins 60 and 45 sum to 105, so
    // a 150 coin is used instead; against 60 and 55, summing to 115, a 112 coin is used.
    if (coinLowestLarger.second.first &&
        ((nBest != nTargetValue && nBest < nTargetValue + MIN_CHANGE_MARGIN) || coinLowestLarger.first <= nBest)) {
        setCoinsRet.insert(coinLowestLarger.second);
        nValueRet += coinLowestLarger.first;
    } else {
        std::string strLog = "SelectCoins() best subset: ";
        for (unsigned int i = 0; i < vValue.size(); i++) {
            // The marks follow the sorted order of vValue, so it must not be reordered after the
            // search.
            if (!vfBest[i]) continue;
            setCoinsRet.insert(vValue[i].second);
            nValueRet += vValue[i].first;
            strLog += strprintf("%s ", FormatMoney(vValue[i].first));
        }
        LogPrint("selectcoins", "%stotal %s\n", strLog, FormatMoney(nBest));
    }
    return true;
}

// Picks coins worth nTargetValue, combining the user's choices with automatic selection. Callers
// must pass nValueRet as zero and setCoinsRet empty, since the amounts are added on. On a false
// return both may still hold a partial result.
bool CWallet::SelectCoins(const std::vector<COutput>& vAvailableCoins, const CAmount& nTargetValue,
                          CoinSet& setCoinsRet, CAmount& nValueRet, const CCoinControl* coinControl) const
{
    std::vector<COutput> vCoins(vAvailableCoins);

    if (coinControl && coinControl->HasChosen() && !coinControl->fAddOtherInputs) {
        for (const COutput& out : vCoins) {
            if (!out.fCanSpend) continue;
            nValueRet += out.pWalletTx->vout[out.nOutIndex].nValue;
            setCoinsRet.insert(std::make_pair(out.pWalletTx, out.nOutIndex));
        }
        return nValueRet >= nTargetValue;
    }

    CoinSet setPresetCoins;
    CAmount nValueFromPresetInputs = 0;
    if (coinControl) {
        for (const COutPoint& outpoint : coinControl->ListChosen()) {
            const auto it = walletTxStore.Txs().find(outpoint.hash);
            // A chosen coin that the wallet does not know fails the whole selection, because its
            // value cannot be told.
            if (it == walletTxStore.Txs().end() || it->second.vout.size() <= outpoint.n) return false;
            nValueFromPresetInputs += it->second.vout[outpoint.n].nValue;
            setPresetCoins.insert(std::make_pair(&it->second, outpoint.n));
        }
        if (coinControl->HasChosen()) {
            // Chosen coins leave the candidates; otherwise one could be selected again and its
            // value counted twice while the set holds it once. The match is by address, so
            // candidates must point into the same store.
            vCoins.erase(std::remove_if(vCoins.begin(), vCoins.end(),
                                        [&](const COutput& out) {
                                            return setPresetCoins.count(std::make_pair(out.pWalletTx, out.nOutIndex));
                                        }),
                         vCoins.end());
        }
    }

    // The tighter of the two limits applies, and a negative setting becomes 0 before the cast,
    // which would otherwise turn it into a huge number.
    const size_t nMaxChainLength = static_cast<size_t>(
        std::max<int64_t>(0, std::min(GetIntArg("-limitancestorcount"), GetIntArg("-limitdescendantcount"))));
    const bool fRejectLongChains = GetBoolArg("-walletrejectlongchains");

    CAmount nSelected = 0;
    const CAmount nRemaining = nTargetValue - nValueFromPresetInputs;
    bool res = nTargetValue <= nValueFromPresetInputs;
    // Attempts run from strictest to loosest: ten confirmations for others' coins, then one, then
    // the wallet's own unconfirmed coins with ever longer chains. Others' coins need at least one
    // confirmation throughout. With a chain limit of 25 the unconfirmed steps allow 2, 4, 12, 25
    // and finally any length, the last only if long chains are not rejected.
    const struct {
        int nConfMine, nConfTheirs;
        uint64_t nMaxAncestors;
        bool fEnabled;
    } tiers[] = {
        {1, 10, 0, true},
        {1, 1, 0, true},
        {0, 1, 2, bSpendZeroConfChange},
        {0, 1, std::min<uint64_t>(4, nMaxChainLength / 3), bSpendZeroConfChange},
        {0, 1, nMaxChainLength / 2, bSpendZeroConfChange},
        {0, 1, nMaxChainLength, bSpendZeroConfChange},
        {0, 1, std::numeric_limits<uint64_t>::max(), bSpendZeroConfChange && !fRejectLongChains},
    };
    for (const auto& tier : tiers) {
        if (res) break;
        if (!tier.fEnabled) continue;
        res = SelectCoinsMinConf(nRemaining, tier.nConfMine, tier.nConfTheirs, tier.nMaxAncestors, vCoins, setCoinsRet,
                                 nSelected);
    }
    nValueRet += nSelected;

    // Added only after the attempts, because each attempt clears setCoinsRet.
    setCoinsRet.insert(setPresetCoins.begin(), setPresetCoins.end());
    nValueRet += nValueFromPresetInputs;
    return res;
}

// Keeps a coin out of AvailableCoins until it is unlocked. The outpoint is not checked against the
// wallet, and the lock lives in memory only.
void CWallet::LockCoin(const COutPoint& output)
{
    LOCK(cs_walletData);
    setLockedOutpoints.insert(output);
}

void CWallet::UnlockCoin(const COutPoint& output)
{
    LOCK(cs_walletData);
    setLockedOutpoints.erase(output);
}

void CWallet::UnlockAllCoins()
{
    LOCK(cs_walletData);
    setLockedOutpoints.clear();
}

// AvailableCoins calls this with cs_walletData already held, so that mutex must be re-entrant.
bool CWallet::IsLockedCoin(const uint256& hash, unsigned int n) const
{
    LOCK(cs_walletData);
    return setLockedOutpoints.count(COutPoint(hash, n)) != 0;
}

// Appends to vOutpts without clearing it.
void CWallet::ListLockedCoins(std::vector<COutPoint>& vOutpts) const
{
    LOCK(cs_walletData);
    vOutpts.insert(vOutpts.end(), setLockedOutpoints.begin(), setLockedOutpoints.end());
}

// Signs every input of tx that spends a coin of the wallet. Refused while locked or unlocked for staking
// only; false too when an input spends no wallet coin or a signature cannot be made.
bool CWallet::SignTransaction(CMutableTransaction& tx, std::string& strFailReason) const
{
    if (fWalletUnlockStakingOnly) {
        strFailReason = _("Wallet is unlocked for staking only.");
        return false;
    }
    if (IsLocked()) {
        strFailReason = _("Wallet is locked.");
        return false;
    }
    LOCK(cs_walletData);
    // One copy taken before any signing serves all inputs: a SIGHASH_ALL signature does not cover
    // the other inputs' signature scripts, so filling those into tx does not invalidate it.
    const CTransaction txConst(tx);
    for (unsigned int nIn = 0; nIn < tx.vin.size(); nIn++) {
        const COutPoint& prevout = tx.vin[nIn].prevout;
        const auto it = walletTxStore.Txs().find(prevout.hash);
        if (it == walletTxStore.Txs().end() || prevout.n >= it->second.vout.size()) {
            strFailReason = _("Input not found in the wallet");
            return false;
        }
        const CTxOut& spent = it->second.vout[prevout.n];
        SignatureData sigdata;
        // The amount and script come from the wallet's copy of the spent transaction. If this
        // fails, inputs before nIn already carry their signatures in tx.
        if (!ProduceSignature(TransactionSignatureCreator(this, &txConst, nIn, spent.nValue, SIGHASH_ALL),
                              spent.scriptPubKey, sigdata)) {
            strFailReason = _("Signing transaction failed");
            return false;
        }
        UpdateTransaction(tx, nIn, sigdata);
    }
    return true;
}

bool CWallet::CreateTransaction(const std::vector<CRecipient>& vecSend, CWalletTx& wtxNew, CReserveKey& reservekey,
                                CAmount& nFeeRet, int& nChangePosInOut, std::string& strFailReason,
                                const CCoinControl* coinControl, bool fSign)
{
    return pspender->CreateTransaction(vecSend, wtxNew, reservekey, nFeeRet, nChangePosInOut, strFailReason,
                                       coinControl, fSign);
}

// Completes a transaction that has outputs and perhaps some inputs. Its outputs become recipients
// and its inputs chosen coins, an unsigned transaction is created from them, and only the change
// output and the additional inputs are copied back. On failure tx is unchanged.
bool CWallet::FundTransaction(CMutableTransaction& tx, CAmount& nFeeRet, bool fOverrideFeeRate,
                              const CFeeRate& specificFeeRate, int& nChangePosInOut, std::string& strFailReason,
                              bool fIncludeWatching, bool fLockInputs, const CTxDestination& destChange)
{
    std::vector<CRecipient> vecSend;
    for (const CTxOut& txOut : tx.vout)
        vecSend.push_back(CRecipient{txOut.scriptPubKey, txOut.nValue, false});

    CCoinControl coinControl;
    coinControl.destForChange = destChange;
    // The existing inputs are kept as chosen coins while selection may add more to cover the
    // amount and the fee.
    coinControl.fAddOtherInputs = true;
    coinControl.fUseWatchOnly = fIncludeWatching;
    coinControl.fUseFeeRate = fOverrideFeeRate;
    coinControl.feeRateFloor = specificFeeRate;
    for (const CTxIn& txin : tx.vin)
        coinControl.Choose(txin.prevout);

    CReserveKey reservekey(this);
    CWalletTx wtx;
    if (!CreateTransaction(vecSend, wtx, reservekey, nFeeRet, nChangePosInOut, strFailReason, &coinControl, false))
        return false;

    // The position counts within the finished list: with outputs A and B and change at 1, the
    // result is A, change, B. A value of -1 means there is no change.
    if (nChangePosInOut != -1) tx.vout.insert(tx.vout.begin() + nChangePosInOut, wtx.vout[nChangePosInOut]);

    for (const CTxIn& txin : wtx.vin) {
        // Inputs that were already in tx keep their place and contents; new ones go after them.
        if (coinControl.IsChosen(txin.prevout)) continue;
        tx.vin.push_back(txin);
        // Only the added inputs are locked, so that another selection does not take them before
        // this transaction is sent.
        if (fLockInputs) {
            LOCK2(cs_main, cs_walletData);
            LockCoin(txin.prevout);
        }
    }
    return true;
}

// False when the transaction could not be recorded: it is then neither kept nor broadcast.
bool CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey)
{
    LOCK2(cs_main, cs_walletData);
    LogPrintf("CommitTransaction:\n%s", wtxNew.ToString());
    const uint256 hash = wtxNew.GetHash();
    {
        std::unique_ptr<CWalletDB> pdb;
        if (fHasWalletFile) pdb.reset(new CWalletDB(strWalletFileName, "r+", true));

        // A transaction the file does not hold must not reach the network: after a restart the wallet would not
        // know it had spent these coins. Memory goes back to what the file says, and the change key stays in the
        // pool.
        const bool fKnown = walletTxStore.Txs().count(hash) != 0;
        if (!AddToWallet(wtxNew, false, pdb.get())) {
            // AddToWallet inserts into memory before it writes, so a new entry must be removed
            // again. One known beforehand stays, which is why fKnown is read before the call.
            if (!fKnown) ForgetWalletTx(hash);
            LogPrintf("CommitTransaction(): recording transaction %s failed, not broadcast\n", hash.ToString());
            return false;
        }
        reservekey.KeepKey();

        // The wallet transactions whose outputs are now spent are announced as changed; inputs
        // from elsewhere are skipped.
        for (const CTxIn& txin : wtxNew.vin) {
            const auto it = walletTxStore.Txs().find(txin.prevout.hash);
            if (it == walletTxStore.Txs().end()) continue;
            it->second.AttachWallet(this);
            NotifyWalletTxChanged(this, txin.prevout.hash, CHANGE_UPDATED);
        }
    }
    // Inventory counts requests only for hashes that have an entry here, so the zero starts the
    // count; without it GetRequestCount would return -1.
    mapPeerRequests[hash] = 0;

    if (fBroadcastTxs) {
        // Works on the stored entry, which AddToWallet attached to this wallet; relaying needs
        // that attachment.
        CWalletTx& wtx = walletTxStore.Txs()[hash];
        CValidationState state;
        // A refusal by the memory pool is only logged and the commit still succeeds: the
        // transaction is recorded and can be offered again by ReacceptWalletTransactions or the
        // periodic rebroadcast.
        if (!wtx.AcceptToMemoryPool(false, maxTxFee, state)) {
            LogPrintf("CommitTransaction(): Transaction cannot be broadcast immediately, %s\n", state.GetReason());
        } else {
            wtx.RelayWalletTransaction();
        }
    }
    return true;
}

// Both the wallet's own minimum and the node's relay minimum must be met, so the larger applies:
// if they come to 250 and 1250 for this size, the result is 1250.
CAmount CWallet::GetRequiredFee(unsigned int nTxBytes)
{
    return std::max(minTxFee.GetFee(nTxBytes), ::minRelayTxFee.GetFee(nTxBytes));
}
