// WalletModel: the graphical wallet's one gateway to the loaded wallet. It polls the balances every 250 ms without
// ever waiting on a core lock and reports changes, tells the encryption state and runs the passphrase operations,
// hands out unlock contexts to operations that need the private keys, and turns the wallet's notifications into
// queued calls on its own thread. Created by the application object after the node started, owned by it, and used
// only from the GUI thread; the notification functions it hands the wallet run in core threads and only post, and
// the operations that wait for the wallet run on the worker's thread (setWorker) while the GUI thread's event loop
// goes on.
#ifndef CORVANE_QT_MODELS_WALLETMODEL_H
#define CORVANE_QT_MODELS_WALLETMODEL_H

#include "interfaces/wallet.h"
#include "primitives/amount.h"
#include "primitives/pubkey.h"
#include "qt/models/sendcoinsrecipient.h"
#include "qt/util/corecall.h"
#include "script/standard.h"
#include "support/allocators/secure.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AddressTableModel;
class OptionsModel;
class PlatformStyle;
class QTimer;
class RecentRequestsTableModel;
class TransactionTableModel;
class WalletModelTransaction;

namespace interfaces {
class Handler;
} // namespace interfaces

class WalletModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int POLL_INTERVAL_MS = 250;

    // A wallet unlocked for staking only counts as unlocked here; whether it is so is isUnlockStakingOnly.
    enum EncryptionState {
        NotEncrypted = 0,
        WalletLocked = 1,
        WalletUnlocked = 2,
    };

    // The outcome of preparing or sending a payment, in this order; the send page words each for the user.
    enum SendCoinsStatus {
        SendOk = 0,             // also: nothing to prepare
        BadAmount = 1,          // an amount not above 0, or a payment request whose outputs pay nothing
        BadAddress = 2,         // an address that is no valid destination
        OverBalance = 3,        // the total exceeds the balance coin control leaves
        OverBalanceWithFee = 4, // creation failed and the total with the fee exceeds that balance
        RepeatedAddress = 5,    // the same address text for two recipients typed by hand
        CreateFailed = 6,       // the wallet could not create it; its reason was shown through message
        CommitRejected = 7,     // the wallet could not record it
        FeeTooHigh = 8,         // the fee is above the wallet's highest acceptable fee
        RequestExpired = 9,     // a payment request of the transaction has expired
    };

    // No reason text travels with the status: CreateFailed's was shown already.
    struct SendCoinsReturn {
        SendCoinsReturn(SendCoinsStatus statusIn = SendOk) : status(statusIn) {}
        SendCoinsStatus status;
    };

    // Keeps the wallet unlocked while an operation that needs the private keys runs, and locks it again when it
    // ends if requestUnlock unlocked it. Handed on by moving: the receiver takes over the relock and the object
    // moved from gives it up, so the wallet is locked exactly once.
    class UnlockContext
    {
    public:
        UnlockContext(WalletModel* wallet, bool valid, bool relock);
        ~UnlockContext();
        UnlockContext(UnlockContext&& other) noexcept;
        UnlockContext& operator=(UnlockContext&& other) noexcept;
        UnlockContext(const UnlockContext&) = delete;
        UnlockContext& operator=(const UnlockContext&) = delete;

        // False when the wallet stayed locked (wrong passphrase or cancelled): the operation must not go on.
        bool isValid() const { return valid; }

    private:
        void relockNow();

        WalletModel* wallet;
        bool valid;
        bool relock;
    };

    // The platform style and the options model are borrowed and must outlive the model; the wallet is owned.
    WalletModel(const PlatformStyle* platformStyle, std::unique_ptr<interfaces::Wallet> wallet,
                OptionsModel* optionsModel, QObject* parent = nullptr);
    ~WalletModel() override;

    // The object on whose thread the operations that wait for the wallet's locks or its key derivation run (the
    // core thread's executor), so that the window goes on painting while they do: encryption, unlocking, a
    // passphrase change, a backup, and a payment's preparation and commit. Borrowed, and must outlive the model;
    // without one (the widget tests) they run on the GUI thread.
    void setWorker(QObject* workerIn) { worker = workerIn; }

    interfaces::Wallet& getWallet() const { return *wallet; }
    // Runs fn, which waits for cs_main or the wallet's lock, on the worker's thread while the GUI thread's event
    // loop goes on (at once without a worker, or when called from the worker itself), and returns what fn returns.
    // User input waits meanwhile, so the action that asked cannot be started twice; timers and queued calls run,
    // and may change the models: fn should hold copies, not pointers into them.
    template <typename F> auto callWallet(F&& fn) const -> decltype(fn())
    {
        return CoreCall::run(worker, std::forward<F>(fn));
    }
    OptionsModel* getOptionsModel() const { return optionsModel; }
    // The address book, the transaction list and the stored payment requests, children of the model.
    AddressTableModel* getAddressTableModel() const { return addressTableModel; }
    TransactionTableModel* getTransactionTableModel() const { return transactionTableModel; }
    RecentRequestsTableModel* getRecentRequestsTableModel() const { return recentRequestsTableModel; }

    // The balances as the wallet has them now, every figure in one read on the worker's thread.
    interfaces::WalletBalances getBalances() const;
    bool haveWatchOnly() const { return fHaveWatchOnly; }
    // The active chain's height at the last balance poll that could read the wallet.
    int getNumBlocks() const { return cachedNumBlocks; }

    EncryptionState getEncryptionStatus() const;
    // Only encryption is offered: encrypted false is refused and changes nothing.
    bool setWalletEncrypted(bool encrypted, const SecureString& passphrase);
    // Unlocking with stakingOnly leaves the keys usable for staking only.
    bool setWalletLocked(bool locked, const SecureString& passPhrase = SecureString(), bool stakingOnly = false);
    bool isUnlockStakingOnly() const;
    bool changePassphrase(const SecureString& oldPass, const SecureString& newPass);
    bool backupWallet(const QString& filename);
    bool hdEnabled() const;
    bool validateAddress(const QString& address) const;

    // Makes sure the keys are usable for a payment: a wallet unlocked for staking only is locked first, and a
    // locked wallet raises requireUnlock, whose handler must ask for the passphrase before it returns.
    UnlockContext requestUnlock();

    // Coins, coin locks and abandoning, for coin control and the history; each waits for cs_main and the wallet, on
    // the worker's thread.
    // The outputs of the outpoints whose transactions the wallet holds and that are not conflicted.
    void getOutputs(const std::vector<COutPoint>& vOutpoints, std::vector<interfaces::WalletCoin>& vOutputs);
    // The spendable and locked outputs under the address that first received their coins.
    void listCoins(std::map<QString, std::vector<interfaces::WalletCoin>>& mapCoins) const;
    bool isSpent(const COutPoint& outpoint) const;
    bool isLockedCoin(uint256 hash, unsigned int n) const;
    void lockCoin(COutPoint& output);
    void unlockCoin(COutPoint& output);
    void listLockedCoins(std::vector<COutPoint>& vOutpts);
    bool transactionCanBeAbandoned(uint256 hash) const;
    bool abandonTransaction(uint256 hash) const;

    // Stored payment requests: kept with the address's destination as "rr" followed by the id. An empty request
    // erases the stored one (false when there was none); otherwise false when the address does not decode or the
    // wallet file refused it.
    bool saveReceiveRequest(const std::string& sAddress, const int64_t nId, const std::string& sRequest);
    // Appends every stored request, by destination and then by key (as text: "rr10" before "rr2").
    void loadReceiveRequests(std::vector<std::string>& vReceiveRequests);
    // What coin control leaves to spend: with none, the balance; otherwise the spendable confirmed outputs it
    // chose. Waits for the wallet, on the worker's thread.
    CAmount getBalance(const interfaces::CCoinControl* coinControl) const;
    // Checks the recipients and has the wallet create and sign the payment with its fee, under the coin control
    // when one is given; for recipients that pay the fee, their amounts become what they receive.
    SendCoinsReturn prepareTransaction(WalletModelTransaction& transaction,
                                       const interfaces::CCoinControl* coinControl);
    // Commits a transaction prepareTransaction answered SendOk for: stores each recipient's message or payment
    // request with it, records the addresses paid in the address book and announces each recipient with
    // coinsSent. The caller keeps an unlock context across both calls.
    SendCoinsReturn sendCoins(WalletModelTransaction& transaction);
    // For coin control's input sizes and the custom change address; each waits for the wallet.
    bool getPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const;
    bool IsSpendable(const CTxDestination& dest) const;

Q_SIGNALS:
    // The eight amounts and the donation share, whenever an amount differs from the last reported.
    void balanceChanged(const interfaces::WalletBalances& balances);
    void encryptionStatusChanged(int status);
    // Handled synchronously: the passphrase dialog runs before the signal returns.
    void requireUnlock();
    void message(const QString& title, const QString& message, unsigned int style);
    void showProgress(const QString& title, int nProgress);
    void notifyWatchonlyChanged(bool fHaveWatchonly);
    // One recipient of a committed payment, with the transaction as the network carries it; once per recipient.
    void coinsSent(interfaces::Wallet* wallet, const SendCoinsRecipient& recipient, const QByteArray& transaction);

public Q_SLOTS:
    // Announces the encryption state when it differs from the one announced last.
    void updateStatus();
    // A wallet transaction changed: the next poll reads the balances whatever the chain did.
    void updateTransaction();
    void updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                           int status);
    void updateWatchOnlyFlag(bool fHaveWatchonly);
    void pollBalanceChanged();

private:
    // What the worker's part of preparing a payment found: the balance under the coin control and, when the total
    // was within it (fTried), what creation gave.
    struct Creation {
        CAmount nBalance = 0;
        bool fTried = false;
        bool fCreated = false;
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string strFailReason;
    };
    // The parts of prepareTransaction and sendCoins that wait for the wallet; they run on the worker's thread and
    // touch nothing of the model but the wallet. commitTransaction gives the balances after the commit, or nothing
    // when the wallet refused it.
    Creation createTransaction(WalletModelTransaction& transaction, const std::vector<interfaces::CRecipient>& vecSend,
                               CAmount total, const interfaces::CCoinControl* coinControl);
    std::optional<interfaces::WalletBalances> commitTransaction(interfaces::PendingWalletTx& pending,
                                                                const QList<SendCoinsRecipient>& recipients);

    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();
    void checkBalanceChanged(const interfaces::WalletBalances& balances);

    std::unique_ptr<interfaces::Wallet> wallet;
    QObject* worker = nullptr;
    bool fHaveWatchOnly = false;
    bool fForceCheckBalanceChanged = false;
    OptionsModel* optionsModel;
    // Children of the model, made by the constructor.
    AddressTableModel* addressTableModel = nullptr;
    TransactionTableModel* transactionTableModel = nullptr;
    RecentRequestsTableModel* recentRequestsTableModel = nullptr;

    // The amounts last reported by balanceChanged (all 0 before the first): a poll that reads the same is silent.
    interfaces::WalletBalances cachedBalances;
    EncryptionState cachedEncryptionStatus = NotEncrypted;
    int cachedNumBlocks = 0; // the chain height at the last balance check

    QTimer* pollTimer = nullptr; // a child

    // In subscription order: key-store state, address book, transactions, progress, watch-only state.
    std::unique_ptr<interfaces::Handler> handlerStatusChanged;
    std::unique_ptr<interfaces::Handler> handlerAddressBookChanged;
    std::unique_ptr<interfaces::Handler> handlerTransactionChanged;
    std::unique_ptr<interfaces::Handler> handlerShowProgress;
    std::unique_ptr<interfaces::Handler> handlerWatchOnlyChanged;
};

Q_DECLARE_OPAQUE_POINTER(interfaces::Wallet*)
Q_DECLARE_METATYPE(interfaces::Wallet*)
Q_DECLARE_METATYPE(interfaces::WalletBalances)

#endif // CORVANE_QT_MODELS_WALLETMODEL_H
