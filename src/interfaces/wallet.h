// The graphical wallet's door into one wallet: its encryption and HD state, its balances, its stake weight and
// whether it is staking, the passphrase operations and the backup, and the notifications of changed transactions,
// address-book entries, key-store state, progress and watch-only state, with what the desktop notice of a
// transaction shows. Made by MakeWallet over the node's wallet, which must outlive it; a test gives the windows a
// fake instead.
//
// Threads: the reads named try* and the state reads may be called from the GUI thread and never wait on cs_main or
// the wallet's lock: they try them and, when a core thread holds one, answer with the value read last time (or say
// they could not read). The operations the user asks for (balances on demand, encryption, unlocking, a passphrase
// change, a backup) wait for the locks they need.
#ifndef CORVANE_INTERFACES_WALLET_H
#define CORVANE_INTERFACES_WALLET_H

#include "interfaces/coincontrol.h"
#include "interfaces/pendingwallettx.h"
#include "interfaces/walletrows.h"
#include "interfaces/wallettx.h"
#include "primitives/amount.h"
#include "primitives/pubkey.h"
#include "script/standard.h"
#include "support/allocators/secure.h"
#include "util/uint256.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPubKey;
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

// How a transaction or an address-book entry changed.
enum class TxChange : int { New = 0, Updated = 1, Deleted = 2 };

// What the desktop notice of a wallet transaction shows.
struct WalletTxNotice {
    int64_t nTime = 0;       // the transaction's display time, seconds
    CAmount nAmount = 0;     // net effect on the wallet: negative when sent
    bool fCoinStake = false; // a stake of this wallet (or a mined coinbase) rather than a payment
    std::string strAddress;  // the counterparty (sent) or our receiving address (received); empty when none
    std::string strLabel;    // that address's address-book label; empty when none
};

// The wallet's balances in mirells, and the share of stake rewards it donates.
struct WalletBalances {
    CAmount nBalance = 0;     // spendable now
    CAmount nUnconfirmed = 0; // unconfirmed credit of our own transactions' outputs and of others'
    CAmount nImmature = 0;    // mined credit that has not matured
    CAmount nStake = 0;       // stakes that have not matured
    CAmount nWatchOnlyBalance = 0;
    CAmount nWatchOnlyUnconfirmed = 0;
    CAmount nWatchOnlyImmature = 0;
    CAmount nWatchOnlyStake = 0;
    unsigned int nDonationPercentage = 0;

    // The eight amounts only: a change of the donation share alone is no change of the balances.
    bool SameAmounts(const WalletBalances& other) const
    {
        return nBalance == other.nBalance && nUnconfirmed == other.nUnconfirmed && nImmature == other.nImmature &&
               nStake == other.nStake && nWatchOnlyBalance == other.nWatchOnlyBalance &&
               nWatchOnlyUnconfirmed == other.nWatchOnlyUnconfirmed && nWatchOnlyImmature == other.nWatchOnlyImmature &&
               nWatchOnlyStake == other.nWatchOnlyStake;
    }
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

    // Balances. getBalances waits for the wallet; tryGetBalances is the GUI's periodic poll and never waits: true,
    // with balances read and nNumBlocks set to the active chain's height, when cs_main and the wallet's lock were
    // both free and either fForce is set or the height differs from nNumBlocks on entry; false, touching neither,
    // otherwise (a busy lock, or nothing that could have moved the balances).
    virtual WalletBalances getBalances() = 0;
    virtual bool tryGetBalances(WalletBalances& balances, int& nNumBlocks, bool fForce) = 0;
    virtual bool haveWatchOnly() = 0;

    // Encryption and passphrases; each false when the wallet refused. encryptWallet turns a plain wallet into a
    // locked encrypted one for good (the node must then be restarted). lock is false for a plain wallet. unlock
    // with fStakingOnly leaves the keys usable for staking only; a failed unlock leaves the staking-only flag as it
    // was. changePassphrase locks the wallet first and leaves it locked.
    virtual bool encryptWallet(const SecureString& strPassphrase) = 0;
    virtual bool lock() = 0;
    virtual bool unlock(const SecureString& strPassphrase, bool fStakingOnly) = 0;
    // Whether the last unlock was for staking only (the flag stays while the wallet is locked again).
    virtual bool isUnlockStakingOnly() = 0;
    virtual bool changePassphrase(const SecureString& strOldPassphrase, const SecureString& strNewPassphrase) = 0;
    // Copies the wallet file to a file or into a directory; false when no copy was made.
    virtual bool backupWallet(const std::string& strDest) = 0;

    // Notifications, each run in the thread that changed the wallet (a core thread, or the GUI thread itself when it
    // locks or unlocks): like handleTransactionChanged's, they may only copy their arguments and post.
    // The key store was locked, unlocked or encrypted.
    using StatusChangedFn = std::function<void()>;
    virtual std::unique_ptr<Handler> handleStatusChanged(StatusChangedFn fn) = 0;
    // An address-book entry changed; the address is in the form the configuration shows.
    using AddressBookChangedFn = std::function<void(const std::string& strAddress, const std::string& strLabel,
                                                    bool fIsMine, const std::string& strPurpose, TxChange status)>;
    virtual std::unique_ptr<Handler> handleAddressBookChanged(AddressBookChangedFn fn) = 0;
    // A long task of the wallet (a rescan, an import): 0 starts it, 100 ends it.
    using ShowProgressFn = std::function<void(const std::string& strTitle, int nProgress)>;
    virtual std::unique_ptr<Handler> handleShowProgress(ShowProgressFn fn) = 0;
    using WatchOnlyChangedFn = std::function<void(bool fHaveWatchOnly)>;
    virtual std::unique_ptr<Handler> handleWatchOnlyChanged(WatchOnlyChangedFn fn) = 0;

    // The transaction history, as copies of the wallet's transactions (interfaces/wallettx.h). getWalletTx
    // and forEachWalletTx wait for cs_main and the wallet's lock: the history is built when the user
    // opens it or a transaction arrives. getWalletTx is false when the wallet holds no such transaction.
    virtual bool getWalletTx(const uint256& hash, WalletTx& wtx) = 0;
    // Calls fn with every transaction in id order while holding both locks, so that a history of many transactions
    // is read without a copy of each kept at once; the WalletTx lives only for the call. fn must take no lock and
    // must not call the wallet.
    using WalletTxFn = std::function<void(const WalletTx& wtx)>;
    virtual void forEachWalletTx(const WalletTxFn& fn) = 0;
    // As getWalletTx, but for a notification handled in the GUI thread, so it never waits: false while cs_main or
    // the wallet's lock is busy; otherwise true, fFound telling whether the wallet holds the transaction.
    virtual bool tryGetWalletTx(const uint256& hash, WalletTx& wtx, bool& fFound) = 0;
    // The chain state of a transaction, asked for whenever a row is painted, so it never waits: false, leaving
    // status alone, while cs_main or the wallet's lock is busy or when the wallet holds no such transaction.
    virtual bool tryGetTxStatus(const uint256& hash, WalletTxStatus& status) = 0;
    // The address book, receiving keys, coins and stored destination data. Each waits for the locks it needs
    // (cs_main before the wallet's lock); addresses are texts in the configuration's form, and one that does not
    // decode to a destination is in no entry and makes every write false.
    virtual std::vector<AddressBookRow> getAddressBook() = 0;
    // False when the address is not in the book; the label and purpose are filled only when asked for.
    virtual bool getAddressBookEntry(const std::string& strAddress, std::string* pstrLabel,
                                     std::string* pstrPurpose) = 0;
    // Both notify the address-book handlers; the result is whether the wallet file took the change (false for a
    // wallet without a file, whose book changes in memory all the same).
    virtual bool setAddressBook(const std::string& strAddress, const std::string& strLabel,
                                const std::string& strPurpose) = 0;
    virtual bool delAddressBook(const std::string& strAddress) = 0;
    // The next key of the key pool, or a new one when the pool is empty; false when it is empty and the wallet is
    // locked.
    virtual bool getKeyFromPool(CPubKey& pubkey) = 0;
    // The spendable outputs available to coin selection and the locked outputs, each under the address that first
    // received its coins: change is followed back through the first input of its transaction as long as that
    // spends an output of ours, so change counts for the address its coins came from.
    virtual std::map<std::string, std::vector<WalletCoin>> listCoins() = 0;
    // The outputs of the given outpoints whose transactions the wallet holds and that are not conflicted, in the
    // order given; the index is not checked.
    virtual std::vector<WalletCoin> getCoins(const std::vector<COutPoint>& vOutpoints) = 0;
    virtual bool isSpent(const COutPoint& outpoint) = 0;
    virtual bool isLockedCoin(const COutPoint& outpoint) = 0;
    virtual void lockCoin(const COutPoint& outpoint) = 0;
    virtual void unlockCoin(const COutPoint& outpoint) = 0;
    virtual std::vector<COutPoint> listLockedCoins() = 0;
    // A transaction of the wallet that is neither abandoned, confirmed nor in the memory pool.
    virtual bool transactionCanBeAbandoned(const uint256& txid) = 0;
    virtual bool abandonTransaction(const uint256& txid) = 0;
    // Values kept with a destination, written to the wallet file at once. addDestData is false when the address
    // does not decode or the write failed; eraseDestData is false when no such value was kept.
    virtual bool addDestData(const std::string& strAddress, const std::string& strKey, const std::string& strValue) = 0;
    virtual bool eraseDestData(const std::string& strAddress, const std::string& strKey) = 0;
    // Every value whose key starts with the prefix and is longer than it: by destination, then by key.
    virtual std::vector<std::string> getDestValues(const std::string& strPrefix) = 0;

    // Payments. Each waits for cs_main and the wallet's lock, which it takes itself.
    // What the coin control's chosen outputs add up to: the spendable ones among the wallet's confirmed coins.
    virtual CAmount getAvailableBalance(const CCoinControl& coinControl) = 0;
    // An empty transaction with a change key of this wallet set aside for it (nothing is reserved yet).
    virtual std::unique_ptr<PendingWalletTx> newPendingTransaction() = 0;
    // Builds and signs the payment into pending. nFee is the fee creation arrived at, also when it failed;
    // nChangePos the change output's index (-1: none). False with the wallet's reason in strFailReason.
    virtual bool createTransaction(const std::vector<CRecipient>& vecSend, const CCoinControl* coinControl,
                                   PendingWalletTx& pending, CAmount& nFee, int& nChangePos,
                                   std::string& strFailReason) = 0;
    // Keeps the change key, records the transaction with its order form and relays it when the wallet broadcasts;
    // false when it could not be recorded (it is then neither kept nor sent). A refusal by the memory pool is not
    // a failure.
    virtual bool commitTransaction(PendingWalletTx& pending) = 0;
    // The highest total fee the wallet accepts for one transaction (-maxtxfee).
    virtual CAmount getMaxTxFee() = 0;
    // Records the label of a destination just paid: a new entry has the purpose "send", an entry with another
    // label gets this one and keeps its purpose, an entry with the same label is left alone.
    virtual void setSendAddressLabel(const CTxDestination& dest, const std::string& strLabel) = 0;

    // Signs the message (interfaces/message.h's hash) with the key of keyID into a 65-byte compact signature. The
    // private key never leaves the wallet; the wallet must be unlocked first.
    enum class SignMessageResult { OK, NoKey, SigningFailed };
    virtual SignMessageResult signMessage(const CKeyID& keyID, const std::string& strMessage,
                                          std::vector<unsigned char>& vchSig) = 0;
    // The facts of the transaction's details page, waiting for cs_main and the wallet's lock (the user asked for
    // the page); strRowAddress is the address of the row the page is opened from. False when the wallet holds no
    // such transaction.
    virtual bool getWalletTxDetails(const uint256& hash, const std::string& strRowAddress,
                                    WalletTxDetails& details) = 0;

    // Coin control and the send page's fee section. The key and ownership queries wait for the wallet's lock; the
    // fee figures are the node's and the wallet's process-wide settings, read without one.
    // The public key of keyID in the key store; false when it holds none.
    virtual bool getPubKey(const CKeyID& keyID, CPubKey& pubkey) = 0;
    // The wallet holds the keys to spend what pays to dest.
    virtual bool isSpendable(const CTxDestination& dest) = 0;
    // The network's minimum fee for a transaction of nBytes made now (at the network-adjusted time).
    virtual CAmount getMinFee(unsigned int nBytes) = 0;
    // The relay fee rate (-minrelaytxfee): an output worth less than three times its spending cost at it is dust.
    virtual CFeeRate getMinRelayFee() = 0;
    // The least fee the wallet pays for nBytes: the larger of the relay and the wallet's minimum fee rates.
    virtual CAmount getRequiredFee(unsigned int nBytes) = 0;
    // The rate the wallet falls back on without a fee estimate (-fallbackfee).
    virtual CFeeRate getFallbackFee() = 0;
    // The memory pool's estimate of the rate that confirms within nBlocks, trying larger targets when it has none;
    // a rate of 0 when there is no estimate at all. *pnFoundAtTarget (when given) gets the target answered.
    virtual CFeeRate estimateSmartFee(int nBlocks, int* pnFoundAtTarget) = 0;
    // The process-wide confirmation target (-txconfirmtarget) and pay-tx fee rate (-paytxfee, settxfee) that the
    // wallet-information commands report; transaction creation reads neither.
    virtual unsigned int getTxConfirmTarget() = 0;
    virtual void setTxConfirmTarget(unsigned int nTarget) = 0;
    virtual CFeeRate getPayTxFee() = 0;
    virtual void setPayTxFee(const CFeeRate& rate) = 0;
};

// A wallet interface over the given wallet, which must outlive it.
std::unique_ptr<Wallet> MakeWallet(CWallet& wallet);

} // namespace interfaces

#endif // CORVANE_INTERFACES_WALLET_H
