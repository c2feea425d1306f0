// When the wallet offers its unconfirmed transactions to the network again: the rebroadcast, at random times up to
// half an hour apart, and the second offer of the start-up, for once the chain has caught up. The wallet keeps one
// under its lock; only the start-up offer's flag may be read without it (it is atomic), since the peer send loop
// looks at it on every pass.
#ifndef CORVANE_WALLET_RELAYSTATE_H
#define CORVANE_WALLET_RELAYSTATE_H

#include "util/uint256.h"

#include <atomic>
#include <cstdint>

class CBlockIndex;

class CWalletRelayState
{
public:
    // Whether a rebroadcast runs now, for transactions received before nBestBlockTime: not before the random time
    // that the last pass set, nor on the first pass, which only sets it; then once for each newer best block.
    bool TakeResend(int64_t nNow, int64_t nBestBlockTime);

    // A start-up offer left a transaction out while the chain's tip was pindexTip (or there was no chain).
    void ArmReoffer(const CBlockIndex* pindexTip);
    bool IsReofferArmed() const { return fReofferArmed; }
    // Whether the armed second offer is due, which disarms it: not before the chain has moved (at start-up a peer
    // is heard before its headers), and not while a header with more work waits for its block (the blocks still to
    // come may hold what a transaction spends).
    bool TakeReoffer(const CBlockIndex* pindexTip, const CBlockIndex* pindexBestHeader);

private:
    int64_t nResendAfter = 0;
    int64_t nLastResendTime = 0;
    std::atomic<bool> fReofferArmed{false};
    uint256 hashReofferTip;
};

#endif // CORVANE_WALLET_RELAYSTATE_H
