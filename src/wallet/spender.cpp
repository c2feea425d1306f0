/*
 * Turns a list of recipients into a funded transaction by trial: a fee is assumed, outputs, change
 * and inputs are built for it, and the resulting size tells whether that fee is enough. txNew is
 * the working copy that each pass empties and refills, and wtxNew receives it once the pass has
 * signed. Within a pass the order matters: change may be debited from a recipient's output by
 * index, and signing needs the inputs and outputs complete. A false return comes with
 * strFailReason set and may leave the output parameters partly filled.
 */
#include "wallet/spender.h"

#include "consensus/chainparams.h"
#include "node/txmempool.h"
#include "node/txverify.h"
#include "node/validation.h"
#include "primitives/random.h"
#include "primitives/serialize.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/timedata.h"
#include "util/translation.h"
#include "util/util.h"
#include "util/version.h"

#include <algorithm>
#include <cassert>
#include <limits>

// The steps of the payment algorithm in their order: the amounts, the transaction's frame and lock time, then
// under cs_main and the wallet's lock the candidates, the starting fee and the fee loop, and last, with the locks
// released, the memory pool's verdict on the chain of unconfirmed ancestors.
bool CWalletSpender::CreateTransaction(const std::vector<CRecipient>& vecSend, CWalletTx& wtxNew,
                                       CReserveKey& reservekey, CAmount& nFeeRet, int& nChangePosInOut,
                                       std::string& strFailReason, const CCoinControl* coinControl, bool fSign)
{
    // The requested change position is copied here because the fee loop overwrites
    // nChangePosInOut. The two zeros are the totals that CheckAmounts adds up.
    CPayment payment{vecSend, coinControl, reservekey, fSign, 0, 0, nChangePosInOut};
    if (!CheckAmounts(payment, strFailReason)) return false;
    // Only a signed payment is refused in this state; one with dummy signatures can still be
    // built.
    if (fSign && fWalletUnlockStakingOnly) {
        strFailReason = _("Wallet is unlocked for staking only.");
        return false;
    }

    wtxNew.fReceivedTimeIsTxTime = 1;
    wallet.AttachToWallet(wtxNew);
    CMutableTransaction txNew;
    txNew.nVersion = static_cast<int32_t>(GetIntArg("-txversion"));

    {
        LOCK2(cs_main, cs_wallet);
        txNew.nLockTime = ChooseLockTime();

        std::vector<COutput> vAvailableCoins;
        // Listed once, before the loop, so that the passes choose from the same candidates. The
        // call takes both locks again while they are held here, so they have to be recursive.
        wallet.AvailableCoins(vAvailableCoins, true, coinControl, false);

        const int64_t nFeeTime = txNew.nVersion > 1 ? GetAdjustedTime() : txNew.nTime;
        // The loop never lowers this starting fee, so it is also the least that a payment ends up
        // with: 10000 under protocol V4.
        nFeeRet = Params().GetConsensus().IsProtocolV4(txNew.nTime) ? 10000 : 0;
        if (!RunFeeLoop(payment, vAvailableCoins, nFeeTime, txNew, wtxNew, nFeeRet, nChangePosInOut, strFailReason))
            return false;
    }
    return CheckMempoolChain(wtxNew, strFailReason);
}

// Relies on both totals in the payment starting at zero. A zero amount passes here and is left to
// the dust check of the outputs.
bool CWalletSpender::CheckAmounts(CPayment& payment, std::string& strFailReason)
{
    for (const CRecipient& recipient : payment.vecSend) {
        // A negative amount, or a total that overflows, is refused before anything is built.
        if (recipient.nPayAmount < 0 || payment.nValue > std::numeric_limits<CAmount>::max() - recipient.nPayAmount) {
            strFailReason = _("Transaction amounts must be positive");
            return false;
        }
        payment.nValue += recipient.nPayAmount;
        if (recipient.fFeeFromAmount) payment.nSubtractFeeFromAmount++;
    }
    if (payment.vecSend.empty()) {
        strFailReason = _("Transaction amounts must be positive");
        return false;
    }
    return true;
}

uint32_t CWalletSpender::ChooseLockTime()
{
    // Now and then a little lower than the height, so that wallet transactions do not all look alike.
    uint32_t nLockTime = chainActive.Height();
    // One call in ten goes back by 0 to 99 blocks. The subtraction is signed so that a short chain
    // stops at 0: height 50 less 80 gives -30, hence 0, where unsigned arithmetic would wrap.
    if (GetRandInt(10) == 0) nLockTime = std::max(0, static_cast<int>(nLockTime) - GetRandInt(100));
    assert(nLockTime <= static_cast<unsigned int>(chainActive.Height()));
    // From this threshold on, a lock time is read as a timestamp instead of a block height.
    assert(nLockTime < LOCKTIME_THRESHOLD);
    return nLockTime;
}

bool CWalletSpender::RunFeeLoop(const CPayment& payment, const std::vector<COutput>& vAvailableCoins, int64_t nFeeTime,
                                CMutableTransaction& txNew, CWalletTx& wtxNew, CAmount& nFeeRet, int& nChangePosInOut,
                                std::string& strFailReason)
{
    // The fee only ever rises from pass to pass: a pass that needs less keeps the higher fee, which lowers the
    // change.
    while (true) {
        // Restored on each pass, since AddChange writes its result here: a position drawn at
        // random, or the -1 of a pass without change, would otherwise pass for the caller's
        // request.
        nChangePosInOut = payment.nChangePosRequest;
        txNew.vin.clear();
        txNew.vout.clear();
        wtxNew.fCreatedHere = true;

        // The target includes the fee only when no recipient pays it. With inputs of 100000, a
        // payment of 60000 and a fee of 10000, the target is 70000 and the change 30000; if the
        // recipient pays, the target is 60000, the change 40000 and the output 50000. Either way
        // 10000 is left over as the fee.
        CAmount nValueToSelect = payment.nValue;
        if (payment.nSubtractFeeFromAmount == 0) nValueToSelect += nFeeRet;
        if (!AddRecipientOutputs(payment, nFeeRet, txNew, strFailReason)) return false;

        CoinSet setCoins;
        CAmount nValueIn = 0;
        if (!wallet.SelectCoins(vAvailableCoins, nValueToSelect, setCoins, nValueIn, payment.coinControl)) {
            strFailReason = _("Insufficient funds");
            return false;
        }
        if (!AddChange(payment, nValueIn - nValueToSelect, txNew, nFeeRet, nChangePosInOut, strFailReason))
            return false;
        if (!AddSignedInputs(payment, setCoins, txNew, strFailReason)) return false;

        const unsigned int nBytes = StoreTransaction(payment.fSign, txNew, wtxNew);
        if (nBytes >= MAX_TX_CREATE_SIZE) {
            strFailReason = _("Transaction too large");
            return false;
        }
        const CAmount nFeeNeeded = NeededFee(nBytes, nFeeTime, payment.coinControl);
        if (nFeeNeeded < ::minRelayTxFee.GetFee(nBytes)) {
            strFailReason = _("Transaction too large for fee policy");
            return false;
        }
        // Example: a pass built for 10000 that needs 12000 is repeated with 12000; if that one
        // needs only 11500, it is accepted and pays 12000. Dust change that AddChange gave to the
        // fee already counts in nFeeRet.
        if (nFeeRet >= nFeeNeeded) return true;
        nFeeRet = nFeeNeeded;
    }
}

bool CWalletSpender::AddRecipientOutputs(const CPayment& payment, CAmount nFee, CMutableTransaction& txNew,
                                         std::string& strFailReason)
{
    bool fFirst = true;
    for (const CRecipient& recipient : payment.vecSend) {
        CTxOut txout(recipient.nPayAmount, recipient.scriptPayTo);
        if (recipient.fFeeFromAmount) {
            // The division's remainder goes to the first payer, so that the shares add up to the
            // exact fee: 1000 among three payers is 334, 333 and 333.
            txout.nValue -= nFee / payment.nSubtractFeeFromAmount;
            if (fFirst) {
                fFirst = false;
                txout.nValue -= nFee % payment.nSubtractFeeFromAmount;
            }
        }
        // Tested after the share is taken off, because the reduced amount is what gets sent. The
        // message blames the fee only if one was really deducted.
        if (txout.IsDust(::minRelayTxFee)) {
            if (recipient.fFeeFromAmount && nFee > 0) {
                if (txout.nValue < 0)
                    strFailReason = _("The transaction amount is too small to pay the fee");
                else
                    strFailReason = _("The transaction amount is too small to send after the fee has been deducted");
            } else {
                strFailReason = _("Transaction amount too small");
            }
            return false;
        }
        txNew.vout.push_back(txout);
    }
    return true;
}

bool CWalletSpender::AddChange(const CPayment& payment, CAmount nChange, CMutableTransaction& txNew, CAmount& nFeeRet,
                               int& nChangePosInOut, std::string& strFailReason) const
{
    if (nChange <= 0) {
        // An earlier pass, with a lower fee, may have reserved a key for change that this pass no
        // longer has.
        payment.reservekey.ReturnKey();
        nChangePosInOut = -1;
        return true;
    }

    CScript scriptChange;
    // A valid destination in the coin control takes the change without reserving a key from the
    // pool.
    if (payment.coinControl && IsValidDestination(payment.coinControl->destForChange)) {
        scriptChange = GetScriptForDestination(payment.coinControl->destForChange);
    } else {
        CPubKey vchPubKey;
        if (!payment.reservekey.GetReservedKey(vchPubKey)) {
            strFailReason = _("Keypool ran out, please call keypoolrefill first");
            return false;
        }
        scriptChange = GetScriptForDestination(vchPubKey.GetID());
    }
    CTxOut newTxOut(nChange, scriptChange);

    // Dust change is raised to the threshold at the cost of the first recipient who pays the fee.
    if (payment.nSubtractFeeFromAmount > 0 && newTxOut.IsDust(::minRelayTxFee)) {
        // The amount moves between two outputs, so the fee stays the same. With a threshold of 546
        // and change of 200, the change gains 346 and the recipient loses 346.
        const CAmount nDust = newTxOut.GetDustThreshold(::minRelayTxFee) - newTxOut.nValue;
        newTxOut.nValue += nDust;
        for (unsigned int i = 0; i < payment.vecSend.size(); i++) {
            if (!payment.vecSend[i].fFeeFromAmount) continue;
            // The recipient's index fits the output's index only because AddRecipientOutputs adds
            // one output per recipient in order and the change is not inserted yet.
            txNew.vout[i].nValue -= nDust;
            if (txNew.vout[i].IsDust(::minRelayTxFee)) {
                strFailReason = _("The transaction amount is too small to send after the fee has been deducted");
                return false;
            }
            break;
        }
    }

    // Reached with dust only when no recipient pays the fee, as the step above has lifted it
    // otherwise. Adding the change keeps nFeeRet equal to inputs minus outputs: a fee of 10000 and
    // change of 200 make 10200.
    if (newTxOut.IsDust(::minRelayTxFee)) {
        nChangePosInOut = -1;
        nFeeRet += nChange;
        payment.reservekey.ReturnKey();
        return true;
    }
    // With two recipients the draw gives 0, 1 or 2, where 2 appends the change. A requested
    // position may likewise equal the output count; a negative one other than -1 becomes huge in
    // the cast and is refused.
    if (nChangePosInOut == -1) {
        nChangePosInOut = GetRandInt(static_cast<int>(txNew.vout.size()) + 1);
    } else if (static_cast<unsigned int>(nChangePosInOut) > txNew.vout.size()) {
        strFailReason = _("Change index out of range");
        return false;
    }
    txNew.vout.insert(txNew.vout.begin() + nChangePosInOut, newTxOut);
    return true;
}

bool CWalletSpender::AddSignedInputs(const CPayment& payment, const CoinSet& setCoins, CMutableTransaction& txNew,
                                     std::string& strFailReason) const
{
    for (const auto& coin : setCoins)
        txNew.vin.push_back(CTxIn(coin.first->GetHash(), coin.second, CScript(), WALLET_TX_SEQUENCE));

    // SIGHASH_ALL commits to all inputs and outputs, so the copy is taken after the last input is
    // added. Signatures go into txNew while this copy stays unsigned.
    const CTransaction txNewConst(txNew);
    int nIn = 0;
    // nIn matches the input only because this loop walks the unchanged set in the same order as
    // the one that added the inputs.
    for (const auto& coin : setCoins) {
        const CTxOut& spent = coin.first->vout[coin.second];
        SignatureData sigdata;
        bool fSigned;
        if (payment.fSign) {
            fSigned = ProduceSignature(
                TransactionSignatureCreator(&wallet.GetSigningKeys(), &txNewConst, nIn, spent.nValue, SIGHASH_ALL),
                spent.scriptPubKey, sigdata);
        } else {
            fSigned = ProduceSignature(DummySignatureCreator(&wallet.GetSigningKeys()), spent.scriptPubKey, sigdata);
        }
        if (!fSigned) {
            strFailReason = _("Signing transaction failed");
            return false;
        }
        UpdateTransaction(txNew, nIn, sigdata);
        nIn++;
    }
    return true;
}

unsigned int CWalletSpender::StoreTransaction(bool fSign, CMutableTransaction& txNew, CWalletTx& wtxNew)
{
    // Measured before the scripts are emptied, so that an unsigned payment is charged for the
    // signatures it will carry later.
    const unsigned int nBytes = static_cast<unsigned int>(GetSerializeSize(txNew, SERIALIZE_NETWORK, PROTOCOL_VERSION));
    if (!fSign) {
        for (CTxIn& vin : txNew.vin)
            vin.scriptSig = CScript();
    }
    // Assigns only the transaction part of wtxNew; the wallet's own fields, such as fCreatedHere,
    // keep what was set before.
    static_cast<CTransaction&>(wtxNew) = CTransaction(txNew);
    return nBytes;
}

CAmount CWalletSpender::NeededFee(unsigned int nBytes, int64_t nFeeTime, const CCoinControl* coinControl)
{
    CAmount nFeeNeeded = GetMinFee(nBytes, static_cast<uint32_t>(nFeeTime));
    // The minimum total applies only where the chain asks a fee at all, while the rate floor below
    // applies even at zero. If the chain asks 10000, the minimum total is 15000 and the rate gives
    // 20000, the result is 20000.
    if (coinControl && nFeeNeeded > 0 && coinControl->nMinFeeTotal > nFeeNeeded) nFeeNeeded = coinControl->nMinFeeTotal;
    if (coinControl && coinControl->fUseFeeRate)
        nFeeNeeded = std::max(nFeeNeeded, coinControl->feeRateFloor.GetFee(nBytes));
    return nFeeNeeded;
}

bool CWalletSpender::CheckMempoolChain(const CWalletTx& wtxNew, std::string& strFailReason)
{
    if (!GetBoolArg("-walletrejectlongchains")) return true;
    // Serves only as the question to the pool: this method does not add the entry, and the
    // ancestors found are discarded.
    const CTxMemPoolEntry entry(wtxNew, 0, 0, 0, 0, false, 0, false, 0, LockPoints());
    CTxMemPool::setEntries setAncestors;
    const int64_t nLimitAncestors = GetIntArg("-limitancestorcount");
    // The size options count thousands of bytes: 101 becomes 101000.
    const int64_t nLimitAncestorSize = GetIntArg("-limitancestorsize") * 1000;
    const int64_t nLimitDescendants = GetIntArg("-limitdescendantcount");
    const int64_t nLimitDescendantSize = GetIntArg("-limitdescendantsize") * 1000;
    std::string errString;
    LOCK(mempool.cs);
    if (!mempool.CalculateMemPoolAncestors(entry, setAncestors, nLimitAncestors, nLimitAncestorSize, nLimitDescendants,
                                           nLimitDescendantSize, errString)) {
        strFailReason = _("Transaction has too long of a mempool chain");
        return false;
    }
    return true;
}
