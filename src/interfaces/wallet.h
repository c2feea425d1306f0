// The graphical wallet's door into one wallet: its encryption and HD state, its stake weight and whether it is
// staking, and the notification of new and changed transactions with what the desktop notice of a transaction
// shows. Made by MakeWallet over the node's wallet, which must outlive it; a test gives the windows a fake instead.
//
// Threads: every read may be called from the GUI thread and never waits on cs_main or the wallet's lock: it tries
// them and, when a core thread holds one, answers with the value read last time (or says it could not read).
#ifndef CORVANE_INTERFACES_WALLET_H
#define CORVANE_INTERFACES_WALLET_H

#include "interfaces/wallettx.h"
#include "primitives/amount.h"
#include "util/uint256.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWallet;

namespace interfaces {

class Handler;

// The values the main window's encryption indicator takes (0 to 2); staking-only unlocking comes on top.
enum class EncryptionStatus : int {
    Unencrypted = 0,
    Locked = 1,
    Unlocked = 2,
    UnlockedForStakingOnly = 3, // the keys are in memory, but only staking may use them
};

enum class TxChange : int { New = 0, Updated = 1, Deleted = 2 };

// What the desktop notice of a wallet transaction shows.
struct WalletTxNotice {
    int64_t nTime = 0;       // the transaction's display time, seconds
    CAmount nAmount = 0;     // net effect on the wallet: negative when sent
    bool fCoinStake = false; // a stake of this wallet (or a mined coinbase) rather than a payment
    std::string strAddress;  // the counterparty (sent) or our receiving address (received); empty when none
    std::string strLabel;    // that address's address-book label; empty when none
};

class Wallet
{
public:
    virtual ~Wallet() {}

    virtual EncryptionStatus getEncryptionStatus() = 0;
    virtual bool hdEnabled() = 0;
    // The value of the wallet's mature staking coins in mirells (0 when the balance does not exceed the reserve);
    // false, leaving nWeight alone, while cs_main or the wallet's lock is busy.
    virtual bool tryGetStakeWeight(uint64_t& nWeight) = 0;
    // The staking thread's last search window in seconds: non-zero while it searches for a stake.
    virtual int64_t getLastCoinStakeSearchInterval() = 0;
    // False when the wallet holds no such transaction, or while cs_main or the wallet's lock is busy.
    virtual bool tryGetTxNotice(const uint256& hash, WalletTxNotice& notice) = 0;

    // Runs in the core thread that changed the transaction, which may hold the wallet's lock: it may only copy
    // its arguments and post to the GUI thread.
    using TransactionChangedFn = std::function<void(const uint256& hash, TxChange status)>;
    virtual std::unique_ptr<Handler> handleTransactionChanged(TransactionChangedFn fn) = 0;

    // The transaction history, as copies of the wallet's transactions (interfaces/wallettx.h). getWalletTx and
    // getWalletTxs wait for cs_main and the wallet's lock: the history is built when the user opens it or a
    // transaction arrives. getWalletTx is false when the wallet holds no such transaction; getWalletTxs gives every
    // transaction in id order.
    virtual bool getWalletTx(const uint256& hash, WalletTx& wtx) = 0;
    virtual std::vector<WalletTx> getWalletTxs() = 0;
    // The chain state of a transaction, asked for whenever a row is painted, so it never waits: false, leaving
    // status alone, while cs_main or the wallet's lock is busy or when the wallet holds no such transaction.
    virtual bool tryGetTxStatus(const uint256& hash, WalletTxStatus& status) = 0;
};

// A wallet interface over the given wallet, which must outlive it.
std::unique_ptr<Wallet> MakeWallet(CWallet& wallet);

} // namespace interfaces

#endif // CORVANE_INTERFACES_WALLET_H
