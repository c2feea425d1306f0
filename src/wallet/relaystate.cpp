/*
 * Answers the wallet's two timing questions, and asking changes the state: a true answer uses up
 * the turn, so the caller has to act on it at once.
 */
#include "wallet/relaystate.h"

#include "consensus/chain.h"
#include "primitives/random.h"

bool CWalletRelayState::TakeResend(int64_t nNow, int64_t nBestBlockTime)
{
    if (nNow < nResendAfter) return false;
    const bool fFirst = nResendAfter == 0;
    // A pass refused by the next test has still drawn its new delay, of 0 to 1799 seconds.
    nResendAfter = nNow + GetRand(1800);
    if (fFirst || nBestBlockTime < nLastResendTime) return false;
    nLastResendTime = nNow;
    return true;
}

void CWalletRelayState::ArmReoffer(const CBlockIndex* pindexTip)
{
    hashReofferTip = pindexTip != nullptr ? pindexTip->GetBlockHash() : uint256();
    fReofferArmed = true;
}

bool CWalletRelayState::TakeReoffer(const CBlockIndex* pindexTip, const CBlockIndex* pindexBestHeader)
{
    if (!fReofferArmed) return false;
    if (pindexTip == nullptr || pindexTip->GetBlockHash() == hashReofferTip) return false;
    if (pindexBestHeader != nullptr && pindexBestHeader->nChainWork > pindexTip->nChainWork) return false;
    fReofferArmed = false;
    return true;
}
