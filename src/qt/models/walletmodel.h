// WalletModel: the graphical wallet's one gateway to the loaded wallet. It polls the balances every 250 ms without
// ever waiting on a core lock and reports changes, tells the encryption state and runs the passphrase operations,
// hands out unlock contexts to operations that need the private keys, and turns the wallet's notifications into
// queued calls on its own thread. Created by the application object after the node started, owned by it, and used
// only from the GUI thread; the notification functions it hands the wallet run in core threads and only post.
#ifndef CORVANE_QT_MODELS_WALLETMODEL_H
#define CORVANE_QT_MODELS_WALLETMODEL_H

#include "primitives/amount.h"
#include "support/allocators/secure.h"

#include <QObject>
#include <QString>

#include <memory>

class AddressTableModel;
class OptionsModel;
class PlatformStyle;
class QTimer;
class RecentRequestsTableModel;
class TransactionTableModel;

namespace interfaces {
class Handler;
class Wallet;
struct WalletBalances;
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

    interfaces::Wallet& wallet() const { return *m_wallet; }
    OptionsModel* getOptionsModel() const { return optionsModel; }
    // The address book and stored payment requests come with the wallet pages: until those tables exist they are
    // null, and every caller checks. The transaction table is a child of the model.
    AddressTableModel* getAddressTableModel() const { return addressTableModel; }
    TransactionTableModel* getTransactionTableModel() const { return transactionTableModel; }
    RecentRequestsTableModel* getRecentRequestsTableModel() const { return recentRequestsTableModel; }

    // The balances as the wallet has them now (these wait for the wallet).
    CAmount getBalance() const;
    CAmount getUnconfirmedBalance() const;
    CAmount getImmatureBalance() const;
    CAmount getStake() const;
    CAmount getWatchBalance() const;
    CAmount getWatchUnconfirmedBalance() const;
    CAmount getWatchImmatureBalance() const;
    CAmount getWatchStake() const;
    unsigned int getDonationPercentage() const;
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

Q_SIGNALS:
    void balanceChanged(CAmount balance, CAmount unconfirmedBalance, CAmount immatureBalance, CAmount stake,
                        CAmount watchOnlyBalance, CAmount watchUnconfBalance, CAmount watchImmatureBalance,
                        CAmount watchOnlyStake, unsigned int nDonationPercentage);
    void encryptionStatusChanged(int status);
    // Handled synchronously: the passphrase dialog runs before the signal returns.
    void requireUnlock();
    void message(const QString& title, const QString& message, unsigned int style);
    void showProgress(const QString& title, int nProgress);
    void notifyWatchonlyChanged(bool fHaveWatchonly);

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
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();
    void checkBalanceChanged(const interfaces::WalletBalances& balances);

    std::unique_ptr<interfaces::Wallet> m_wallet;
    bool fHaveWatchOnly = false;
    bool fForceCheckBalanceChanged = false;
    OptionsModel* optionsModel;
    // Not built yet (they come with the wallet pages): always null for now.
    AddressTableModel* addressTableModel = nullptr;
    TransactionTableModel* transactionTableModel = nullptr; // a child
    RecentRequestsTableModel* recentRequestsTableModel = nullptr;

    // The amounts last reported by balanceChanged.
    CAmount cachedBalance = 0;
    CAmount cachedUnconfirmedBalance = 0;
    CAmount cachedImmatureBalance = 0;
    CAmount cachedStake = 0;
    CAmount cachedWatchOnlyBalance = 0;
    CAmount cachedWatchUnconfBalance = 0;
    CAmount cachedWatchImmatureBalance = 0;
    CAmount cachedWatchOnlyStake = 0;
    EncryptionState cachedEncryptionStatus = NotEncrypted;
    int cachedNumBlocks = 0; // the chain height at the last balance check

    QTimer* pollTimer = nullptr; // a child

    // In subscription order: key-store state, address book, transactions, progress, watch-only state.
    std::unique_ptr<interfaces::Handler> m_handlerStatusChanged;
    std::unique_ptr<interfaces::Handler> m_handlerAddressBookChanged;
    std::unique_ptr<interfaces::Handler> m_handlerTransactionChanged;
    std::unique_ptr<interfaces::Handler> m_handlerShowProgress;
    std::unique_ptr<interfaces::Handler> m_handlerWatchOnlyChanged;
};

#endif // CORVANE_QT_MODELS_WALLETMODEL_H
