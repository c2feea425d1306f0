// The wallet's address book and coins as the graphical wallet sees them: plain copies of the wallet's entries and
// outputs, made by interfaces::Wallet, so that the windows never hold a wallet type. Values only; each copy belongs
// to whoever holds it and may be read on any thread.
#ifndef CORVANE_INTERFACES_WALLETROWS_H
#define CORVANE_INTERFACES_WALLETROWS_H

#include "primitives/transaction.h"

#include <cstdint>
#include <string>

namespace interfaces {

// One address-book entry.
struct AddressBookRow {
    std::string strAddress; // the destination in the form the configuration shows
    std::string strLabel;   // may be empty
    std::string strPurpose; // "send", "receive", "refund", "unknown" or empty
    bool fIsMine = false;   // the destination is the wallet's own, watch-only included
};

// One output of a wallet transaction, as coin selection sees it.
struct WalletCoin {
    COutPoint outpoint;
    CTxOut txout;
    int nDepth = 0;    // confirmations of its transaction
    int64_t nTime = 0; // its transaction's display time, seconds
    bool fSpendable = false;
    bool fSolvable = false;
};

} // namespace interfaces

#endif // CORVANE_INTERFACES_WALLETROWS_H
