// Spending: the coins the wallet may spend, coin selection, transaction creation under this chain's fee rule,
// and the commit of a created transaction.
#include "wallet/wallet.h"

#include "consensus/chainparams.h"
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
#include "util/timedata.h"
#include "util/translation.h"
#include "util/util.h"

#include <algorithm>
#include <limits>

namespace {

typedef std::set<std::pair<const CWalletTx*, unsigned int>> CoinSet;

void ApproximateBestSubset(const std::vector<std::pair<CAmount, std::pair<const CWalletTx*, unsigned int>>>& vValue,
                           const CAmount& nTotalLower, const CAmount& nTargetValue, std::vector<char>& vfBest,
                           CAmount& nBest, int iterations = 1000)
{
    vfBest.assign(vValue.size(), true);
    nBest = nTotalLower;
    seed_insecure_rand();

    std::vector<char> vfIncluded;
    for (int nRep = 0; nRep < iterations && nBest != nTargetValue; nRep++) {
        vfIncluded.assign(vValue.size(), false);
        CAmount nTotal = 0;
        bool fReachedTarget = false;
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

void CWallet::AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed, const CCoinControl* coinControl,
                             bool fIncludeZeroValue) const
{
    vCoins.clear();
    LOCK2(cs_main, cs_walletData);
    for (const auto& item : mapWallet) {
        const uint256& wtxid = item.first;
        const CWalletTx* pcoin = &item.second;
        if (!CheckFinalTx(*pcoin)) continue;
        if (fOnlyConfirmed && !pcoin->IsTrusted()) continue;
        if ((pcoin->IsCoinBase() || pcoin->IsCoinStake()) && pcoin->GetBlocksToMaturity() > 0) continue;
        const int nDepth = pcoin->GetDepthInMainChain();
        if (nDepth < 0) continue;
        if (nDepth == 0 && !pcoin->InMempool()) continue;

        for (unsigned int i = 0; i < pcoin->vout.size(); i++) {
            const ownershiptype mine = IsMine(pcoin->vout[i]);
            if (IsSpent(wtxid, i) || mine == MINE_NONE || IsLockedCoin(wtxid, i)) continue;
            if (pcoin->vout[i].nValue <= 0 && !fIncludeZeroValue) continue;
            if (coinControl && coinControl->HasChosen() && !coinControl->fAddOtherInputs &&
                !coinControl->IsChosen(COutPoint(wtxid, i)))
                continue;
            const bool fCanSpend =
                (mine & MINE_SPENDABLE) || (coinControl && coinControl->fUseWatchOnly && (mine & MINE_WATCH_SOLVABLE));
            const bool fCanSolve = (mine & (MINE_SPENDABLE | MINE_WATCH_SOLVABLE)) != 0;
            vCoins.emplace_back(pcoin, i, nDepth, fCanSpend, fCanSolve);
        }
    }
}

bool CWallet::SelectCoinsMinConf(const CAmount& nTargetValue, int nConfMine, int nConfTheirs, uint64_t nMaxAncestors,
                                 std::vector<COutput> vCoins, CoinSet& setCoinsRet, CAmount& nValueRet) const
{
    setCoinsRet.clear();
    nValueRet = 0;

    typedef std::pair<CAmount, std::pair<const CWalletTx*, unsigned int>> ValuedCoin;
    ValuedCoin coinLowestLarger;
    coinLowestLarger.first = std::numeric_limits<CAmount>::max();
    coinLowestLarger.second.first = nullptr;
    std::vector<ValuedCoin> vValue;
    CAmount nTotalLower = 0;

    for (size_t i = 1; i < vCoins.size(); i++)
        std::swap(vCoins[i], vCoins[GetRandInt(static_cast<int>(i) + 1)]);

    for (const COutput& output : vCoins) {
        if (!output.fCanSpend) continue;
        const CWalletTx* pcoin = output.pWalletTx;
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

    if (nTotalLower == nTargetValue) {
        for (const ValuedCoin& coin : vValue) {
            setCoinsRet.insert(coin.second);
            nValueRet += coin.first;
        }
        return true;
    }

    if (nTotalLower < nTargetValue) {
        if (coinLowestLarger.second.first == nullptr) return false;
        setCoinsRet.insert(coinLowestLarger.second);
        nValueRet += coinLowestLarger.first;
        return true;
    }

    std::sort(vValue.begin(), vValue.end(), [](const ValuedCoin& a, const ValuedCoin& b) { return a.first < b.first; });
    std::reverse(vValue.begin(), vValue.end());
    std::vector<char> vfBest;
    CAmount nBest;

    ApproximateBestSubset(vValue, nTotalLower, nTargetValue, vfBest, nBest);
    if (nBest != nTargetValue && nTotalLower >= nTargetValue + MIN_CHANGE_MARGIN)
        ApproximateBestSubset(vValue, nTotalLower, nTargetValue + MIN_CHANGE_MARGIN, vfBest, nBest);

    if (coinLowestLarger.second.first &&
        ((nBest != nTargetValue && nBest < nTargetValue + MIN_CHANGE_MARGIN) || coinLowestLarger.first <= nBest)) {
        setCoinsRet.insert(coinLowestLarger.second);
        nValueRet += coinLowestLarger.first;
    } else {
        std::string strLog = "SelectCoins() best subset: ";
        for (unsigned int i = 0; i < vValue.size(); i++) {
            if (!vfBest[i]) continue;
            setCoinsRet.insert(vValue[i].second);
            nValueRet += vValue[i].first;
            strLog += strprintf("%s ", FormatMoney(vValue[i].first));
        }
        LogPrint("selectcoins", "%stotal %s\n", strLog, FormatMoney(nBest));
    }
    return true;
}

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
            const auto it = mapWallet.find(outpoint.hash);
            if (it == mapWallet.end() || it->second.vout.size() <= outpoint.n) return false;
            nValueFromPresetInputs += it->second.vout[outpoint.n].nValue;
            setPresetCoins.insert(std::make_pair(&it->second, outpoint.n));
        }
        if (coinControl->HasChosen()) {
            vCoins.erase(std::remove_if(vCoins.begin(), vCoins.end(),
                                        [&](const COutput& out) {
                                            return setPresetCoins.count(std::make_pair(out.pWalletTx, out.nOutIndex));
                                        }),
                         vCoins.end());
        }
    }

    const size_t nMaxChainLength = static_cast<size_t>(
        std::max<int64_t>(0, std::min(GetIntArg("-limitancestorcount"), GetIntArg("-limitdescendantcount"))));
    const bool fRejectLongChains = GetBoolArg("-walletrejectlongchains");

    CAmount nSelected = 0;
    const CAmount nRemaining = nTargetValue - nValueFromPresetInputs;
    bool res = nTargetValue <= nValueFromPresetInputs;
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

    setCoinsRet.insert(setPresetCoins.begin(), setPresetCoins.end());
    nValueRet += nValueFromPresetInputs;
    return res;
}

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

bool CWallet::IsLockedCoin(const uint256& hash, unsigned int n) const
{
    LOCK(cs_walletData);
    return setLockedOutpoints.count(COutPoint(hash, n)) != 0;
}

void CWallet::ListLockedCoins(std::vector<COutPoint>& vOutpts) const
{
    LOCK(cs_walletData);
    vOutpts.insert(vOutpts.end(), setLockedOutpoints.begin(), setLockedOutpoints.end());
}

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
    const CTransaction txConst(tx);
    for (unsigned int nIn = 0; nIn < tx.vin.size(); nIn++) {
        const COutPoint& prevout = tx.vin[nIn].prevout;
        const auto it = mapWallet.find(prevout.hash);
        if (it == mapWallet.end() || prevout.n >= it->second.vout.size()) {
            strFailReason = _("Input not found in the wallet");
            return false;
        }
        const CTxOut& spent = it->second.vout[prevout.n];
        SignatureData sigdata;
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
    CAmount nValue = 0;
    const int nChangePosRequest = nChangePosInOut;
    unsigned int nSubtractFeeFromAmount = 0;
    for (const CRecipient& recipient : vecSend) {
        // A negative amount, or a total that overflows, is refused before anything is built.
        if (recipient.nPayAmount < 0 || nValue > std::numeric_limits<CAmount>::max() - recipient.nPayAmount) {
            strFailReason = _("Transaction amounts must be positive");
            return false;
        }
        nValue += recipient.nPayAmount;
        if (recipient.fFeeFromAmount) nSubtractFeeFromAmount++;
    }
    if (vecSend.empty()) {
        strFailReason = _("Transaction amounts must be positive");
        return false;
    }
    if (fSign && fWalletUnlockStakingOnly) {
        strFailReason = _("Wallet is unlocked for staking only.");
        return false;
    }

    wtxNew.fReceivedTimeIsTxTime = 1;
    wtxNew.AttachWallet(this);
    CMutableTransaction txNew;
    txNew.nVersion = static_cast<int32_t>(GetIntArg("-txversion"));

    {
        LOCK2(cs_main, cs_walletData);
        // The lock time is the height, now and then a little lower, so that wallet transactions do not all look
        // alike.
        txNew.nLockTime = chainActive.Height();
        if (GetRandInt(10) == 0) txNew.nLockTime = std::max(0, static_cast<int>(txNew.nLockTime) - GetRandInt(100));
        assert(txNew.nLockTime <= static_cast<unsigned int>(chainActive.Height()));
        assert(txNew.nLockTime < LOCKTIME_THRESHOLD);

        std::vector<COutput> vAvailableCoins;
        AvailableCoins(vAvailableCoins, true, coinControl);

        const int64_t nFeeTime = txNew.nVersion > 1 ? GetAdjustedTime() : txNew.nTime;
        nFeeRet = Params().GetConsensus().IsProtocolV4(txNew.nTime) ? 10000 : 0;

        while (true) {
            nChangePosInOut = nChangePosRequest;
            txNew.vin.clear();
            txNew.vout.clear();
            wtxNew.fCreatedHere = true;
            bool fFirst = true;

            CAmount nValueToSelect = nValue;
            if (nSubtractFeeFromAmount == 0) nValueToSelect += nFeeRet;

            for (const CRecipient& recipient : vecSend) {
                CTxOut txout(recipient.nPayAmount, recipient.scriptPayTo);
                if (recipient.fFeeFromAmount) {
                    txout.nValue -= nFeeRet / nSubtractFeeFromAmount;
                    if (fFirst) {
                        fFirst = false;
                        txout.nValue -= nFeeRet % nSubtractFeeFromAmount;
                    }
                }
                if (txout.IsDust(::minRelayTxFee)) {
                    if (recipient.fFeeFromAmount && nFeeRet > 0) {
                        if (txout.nValue < 0)
                            strFailReason = _("The transaction amount is too small to pay the fee");
                        else
                            strFailReason = _("The transaction amount is too small to send after the fee has been "
                                              "deducted");
                    } else {
                        strFailReason = _("Transaction amount too small");
                    }
                    return false;
                }
                txNew.vout.push_back(txout);
            }

            CoinSet setCoins;
            CAmount nValueIn = 0;
            if (!SelectCoins(vAvailableCoins, nValueToSelect, setCoins, nValueIn, coinControl)) {
                strFailReason = _("Insufficient funds");
                return false;
            }

            const CAmount nChange = nValueIn - nValueToSelect;
            if (nChange > 0) {
                CScript scriptChange;
                if (coinControl && IsValidDestination(coinControl->destForChange)) {
                    scriptChange = GetScriptForDestination(coinControl->destForChange);
                } else {
                    CPubKey vchPubKey;
                    if (!reservekey.GetReservedKey(vchPubKey)) {
                        strFailReason = _("Keypool ran out, please call keypoolrefill first");
                        return false;
                    }
                    scriptChange = GetScriptForDestination(vchPubKey.GetID());
                }
                CTxOut newTxOut(nChange, scriptChange);

                if (nSubtractFeeFromAmount > 0 && newTxOut.IsDust(::minRelayTxFee)) {
                    const CAmount nDust = newTxOut.GetDustThreshold(::minRelayTxFee) - newTxOut.nValue;
                    newTxOut.nValue += nDust;
                    for (unsigned int i = 0; i < vecSend.size(); i++) {
                        if (!vecSend[i].fFeeFromAmount) continue;
                        txNew.vout[i].nValue -= nDust;
                        if (txNew.vout[i].IsDust(::minRelayTxFee)) {
                            strFailReason =
                                _("The transaction amount is too small to send after the fee has been deducted");
                            return false;
                        }
                        break;
                    }
                }

                if (newTxOut.IsDust(::minRelayTxFee)) {
                    nChangePosInOut = -1;
                    nFeeRet += nChange;
                    reservekey.ReturnKey();
                } else {
                    if (nChangePosInOut == -1) {
                        nChangePosInOut = GetRandInt(static_cast<int>(txNew.vout.size()) + 1);
                    } else if (static_cast<unsigned int>(nChangePosInOut) > txNew.vout.size()) {
                        strFailReason = _("Change index out of range");
                        return false;
                    }
                    txNew.vout.insert(txNew.vout.begin() + nChangePosInOut, newTxOut);
                }
            } else {
                reservekey.ReturnKey();
                nChangePosInOut = -1;
            }

            for (const auto& coin : setCoins)
                txNew.vin.push_back(CTxIn(coin.first->GetHash(), coin.second, CScript(), WALLET_TX_SEQUENCE));

            const CTransaction txNewConst(txNew);
            int nIn = 0;
            for (const auto& coin : setCoins) {
                const CScript& scriptPubKey = coin.first->vout[coin.second].scriptPubKey;
                SignatureData sigdata;
                bool fSigned;
                if (fSign) {
                    fSigned =
                        ProduceSignature(TransactionSignatureCreator(this, &txNewConst, nIn,
                                                                     coin.first->vout[coin.second].nValue, SIGHASH_ALL),
                                         scriptPubKey, sigdata);
                } else {
                    fSigned = ProduceSignature(DummySignatureCreator(this), scriptPubKey, sigdata);
                }
                if (!fSigned) {
                    strFailReason = _("Signing transaction failed");
                    return false;
                }
                UpdateTransaction(txNew, nIn, sigdata);
                nIn++;
            }

            const unsigned int nBytes =
                static_cast<unsigned int>(GetSerializeSize(txNew, SERIALIZE_NETWORK, PROTOCOL_VERSION));
            if (!fSign) {
                for (CTxIn& vin : txNew.vin)
                    vin.scriptSig = CScript();
            }
            static_cast<CTransaction&>(wtxNew) = CTransaction(txNew);

            if (nBytes >= MAX_TX_CREATE_SIZE) {
                strFailReason = _("Transaction too large");
                return false;
            }

            CAmount nFeeNeeded = GetMinFee(nBytes, static_cast<uint32_t>(nFeeTime));
            if (coinControl && nFeeNeeded > 0 && coinControl->nMinFeeTotal > nFeeNeeded)
                nFeeNeeded = coinControl->nMinFeeTotal;
            if (coinControl && coinControl->fUseFeeRate)
                nFeeNeeded = std::max(nFeeNeeded, coinControl->feeRateFloor.GetFee(nBytes));

            if (nFeeNeeded < ::minRelayTxFee.GetFee(nBytes)) {
                strFailReason = _("Transaction too large for fee policy");
                return false;
            }
            if (nFeeRet >= nFeeNeeded) break;
            nFeeRet = nFeeNeeded;
        }
    }

    if (GetBoolArg("-walletrejectlongchains")) {
        const CTxMemPoolEntry entry(wtxNew, 0, 0, 0, 0, false, 0, false, 0, LockPoints());
        CTxMemPool::setEntries setAncestors;
        const int64_t nLimitAncestors = GetIntArg("-limitancestorcount");
        const int64_t nLimitAncestorSize = GetIntArg("-limitancestorsize") * 1000;
        const int64_t nLimitDescendants = GetIntArg("-limitdescendantcount");
        const int64_t nLimitDescendantSize = GetIntArg("-limitdescendantsize") * 1000;
        std::string errString;
        LOCK(mempool.cs);
        if (!mempool.CalculateMemPoolAncestors(entry, setAncestors, nLimitAncestors, nLimitAncestorSize,
                                               nLimitDescendants, nLimitDescendantSize, errString)) {
            strFailReason = _("Transaction has too long of a mempool chain");
            return false;
        }
    }
    return true;
}

bool CWallet::FundTransaction(CMutableTransaction& tx, CAmount& nFeeRet, bool fOverrideFeeRate,
                              const CFeeRate& specificFeeRate, int& nChangePosInOut, std::string& strFailReason,
                              bool fIncludeWatching, bool fLockInputs, const CTxDestination& destChange)
{
    std::vector<CRecipient> vecSend;
    for (const CTxOut& txOut : tx.vout)
        vecSend.push_back(CRecipient{txOut.scriptPubKey, txOut.nValue, false});

    CCoinControl coinControl;
    coinControl.destForChange = destChange;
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

    if (nChangePosInOut != -1) tx.vout.insert(tx.vout.begin() + nChangePosInOut, wtx.vout[nChangePosInOut]);

    for (const CTxIn& txin : wtx.vin) {
        if (coinControl.IsChosen(txin.prevout)) continue;
        tx.vin.push_back(txin);
        if (fLockInputs) {
            LOCK2(cs_main, cs_walletData);
            LockCoin(txin.prevout);
        }
    }
    return true;
}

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
        const bool fKnown = mapWallet.count(hash) != 0;
        if (!AddToWallet(wtxNew, false, pdb.get())) {
            if (!fKnown) ForgetWalletTx(hash);
            LogPrintf("CommitTransaction(): recording transaction %s failed, not broadcast\n", hash.ToString());
            return false;
        }
        reservekey.KeepKey();

        for (const CTxIn& txin : wtxNew.vin) {
            const auto it = mapWallet.find(txin.prevout.hash);
            if (it == mapWallet.end()) continue;
            it->second.AttachWallet(this);
            NotifyWalletTxChanged(this, txin.prevout.hash, CHANGE_UPDATED);
        }
    }
    mapPeerRequests[hash] = 0;

    if (fBroadcastTxs) {
        CWalletTx& wtx = mapWallet[hash];
        CValidationState state;
        if (!wtx.AcceptToMemoryPool(false, maxTxFee, state)) {
            LogPrintf("CommitTransaction(): Transaction cannot be broadcast immediately, %s\n", state.GetReason());
        } else {
            wtx.RelayWalletTransaction();
        }
    }
    return true;
}

CAmount CWallet::GetRequiredFee(unsigned int nTxBytes)
{
    return std::max(minTxFee.GetFee(nTxBytes), ::minRelayTxFee.GetFee(nTxBytes));
}
