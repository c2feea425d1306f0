#include "qt/models/walletmodel.h"

#include "interfaces/handler.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "qt/models/transactiontablemodel.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// The wallet's notifications, run in whichever thread changed the wallet (which may hold the wallet's lock): they
// touch nothing of the model and reach it only by queued calls, looked up by name, with their arguments copied.

void NotifyKeyStoreStatusChanged(WalletModel* walletmodel)
{
    qDebug() << "NotifyKeyStoreStatusChanged";
    QMetaObject::invokeMethod(walletmodel, "updateStatus", Qt::QueuedConnection);
}

void NotifyAddressBookChanged(WalletModel* walletmodel, const std::string& address, const std::string& label,
                              bool isMine, const std::string& purpose, interfaces::TxChange status)
{
    const QString strAddress = QString::fromStdString(address);
    const QString strLabel = QString::fromStdString(label);
    const QString strPurpose = QString::fromStdString(purpose);
    qDebug() << "NotifyAddressBookChanged: " + strAddress + " " + strLabel + " isMine=" + QString::number(isMine) +
                    " purpose=" + strPurpose + " status=" + QString::number(static_cast<int>(status));
    QMetaObject::invokeMethod(walletmodel, "updateAddressBook", Qt::QueuedConnection, Q_ARG(QString, strAddress),
                              Q_ARG(QString, strLabel), Q_ARG(bool, isMine), Q_ARG(QString, strPurpose),
                              Q_ARG(int, static_cast<int>(status)));
}

// The transaction's hash and kind of change are not needed: the balances are read whole.
void NotifyTransactionChanged(WalletModel* walletmodel)
{
    QMetaObject::invokeMethod(walletmodel, "updateTransaction", Qt::QueuedConnection);
}

void ShowProgress(WalletModel* walletmodel, const std::string& title, int nProgress)
{
    QMetaObject::invokeMethod(walletmodel, "showProgress", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, nProgress));
}

void NotifyWatchonlyChanged(WalletModel* walletmodel, bool fHaveWatchonly)
{
    QMetaObject::invokeMethod(walletmodel, "updateWatchOnlyFlag", Qt::QueuedConnection, Q_ARG(bool, fHaveWatchonly));
}

} // namespace

WalletModel::WalletModel(const PlatformStyle* platformStyle, std::unique_ptr<interfaces::Wallet> wallet,
                         OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), m_wallet(std::move(wallet)), optionsModel(optionsModelIn)
{
    fHaveWatchOnly = m_wallet->haveWatchOnly();
    transactionTableModel = new TransactionTableModel(platformStyle, this);

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &WalletModel::pollBalanceChanged);
    pollTimer->start(POLL_INTERVAL_MS);

    subscribeToCoreSignals();
}

WalletModel::~WalletModel() { unsubscribeFromCoreSignals(); }

CAmount WalletModel::getBalance() const { return m_wallet->getBalances().nBalance; }
CAmount WalletModel::getUnconfirmedBalance() const { return m_wallet->getBalances().nUnconfirmed; }
CAmount WalletModel::getImmatureBalance() const { return m_wallet->getBalances().nImmature; }
CAmount WalletModel::getStake() const { return m_wallet->getBalances().nStake; }
CAmount WalletModel::getWatchBalance() const { return m_wallet->getBalances().nWatchOnlyBalance; }
CAmount WalletModel::getWatchUnconfirmedBalance() const { return m_wallet->getBalances().nWatchOnlyUnconfirmed; }
CAmount WalletModel::getWatchImmatureBalance() const { return m_wallet->getBalances().nWatchOnlyImmature; }
CAmount WalletModel::getWatchStake() const { return m_wallet->getBalances().nWatchOnlyStake; }
unsigned int WalletModel::getDonationPercentage() const { return m_wallet->getBalances().nDonationPercentage; }

void WalletModel::updateStatus()
{
    const EncryptionState newEncryptionStatus = getEncryptionStatus();
    if (cachedEncryptionStatus == newEncryptionStatus) return;
    cachedEncryptionStatus = newEncryptionStatus;
    Q_EMIT encryptionStatusChanged(newEncryptionStatus);
}

void WalletModel::updateTransaction() { fForceCheckBalanceChanged = true; }

void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                    int status)
{
    // The address table follows the book here once it exists.
    (void)address;
    (void)label;
    (void)isMine;
    (void)purpose;
    (void)status;
}

void WalletModel::updateWatchOnlyFlag(bool fHaveWatchonly)
{
    fHaveWatchOnly = fHaveWatchonly;
    Q_EMIT notifyWatchonlyChanged(fHaveWatchonly);
}

void WalletModel::pollBalanceChanged()
{
    // The wallet tries cs_main and its own lock and reads only when both were free and the chain moved or a
    // transaction changed, so a long core operation such as a rescan never freezes the GUI: the tick is skipped.
    interfaces::WalletBalances balances;
    int nNumBlocks = cachedNumBlocks;
    if (!m_wallet->tryGetBalances(balances, nNumBlocks, fForceCheckBalanceChanged)) return;
    fForceCheckBalanceChanged = false;
    cachedNumBlocks = nNumBlocks;
    checkBalanceChanged(balances);
    if (transactionTableModel) transactionTableModel->updateConfirmations();
}

void WalletModel::checkBalanceChanged(const interfaces::WalletBalances& balancesIn)
{
    interfaces::WalletBalances balances = balancesIn;
    // Without watch-only scripts their amounts are 0, whatever the wallet says.
    if (!fHaveWatchOnly) {
        balances.nWatchOnlyBalance = 0;
        balances.nWatchOnlyUnconfirmed = 0;
        balances.nWatchOnlyImmature = 0;
        balances.nWatchOnlyStake = 0;
    }

    interfaces::WalletBalances cached;
    cached.nBalance = cachedBalance;
    cached.nUnconfirmed = cachedUnconfirmedBalance;
    cached.nImmature = cachedImmatureBalance;
    cached.nStake = cachedStake;
    cached.nWatchOnlyBalance = cachedWatchOnlyBalance;
    cached.nWatchOnlyUnconfirmed = cachedWatchUnconfBalance;
    cached.nWatchOnlyImmature = cachedWatchImmatureBalance;
    cached.nWatchOnlyStake = cachedWatchOnlyStake;
    if (balances.SameAmounts(cached)) return;

    cachedBalance = balances.nBalance;
    cachedUnconfirmedBalance = balances.nUnconfirmed;
    cachedImmatureBalance = balances.nImmature;
    cachedStake = balances.nStake;
    cachedWatchOnlyBalance = balances.nWatchOnlyBalance;
    cachedWatchUnconfBalance = balances.nWatchOnlyUnconfirmed;
    cachedWatchImmatureBalance = balances.nWatchOnlyImmature;
    cachedWatchOnlyStake = balances.nWatchOnlyStake;
    Q_EMIT balanceChanged(balances.nBalance, balances.nUnconfirmed, balances.nImmature, balances.nStake,
                          balances.nWatchOnlyBalance, balances.nWatchOnlyUnconfirmed, balances.nWatchOnlyImmature,
                          balances.nWatchOnlyStake, balances.nDonationPercentage);
}

WalletModel::EncryptionState WalletModel::getEncryptionStatus() const
{
    switch (m_wallet->getEncryptionStatus()) {
    case interfaces::EncryptionStatus::Unencrypted:
        return NotEncrypted;
    case interfaces::EncryptionStatus::Locked:
        return WalletLocked;
    case interfaces::EncryptionStatus::Unlocked:
    case interfaces::EncryptionStatus::UnlockedForStakingOnly:
        break;
    }
    return WalletUnlocked;
}

bool WalletModel::setWalletEncrypted(bool encrypted, const SecureString& passphrase)
{
    // Decryption is not offered.
    if (!encrypted) return false;
    return m_wallet->encryptWallet(passphrase);
}

bool WalletModel::setWalletLocked(bool locked, const SecureString& passPhrase, bool stakingOnly)
{
    if (locked) return m_wallet->lock();
    return m_wallet->unlock(passPhrase, stakingOnly);
}

bool WalletModel::isUnlockStakingOnly() const { return m_wallet->isUnlockStakingOnly(); }

bool WalletModel::changePassphrase(const SecureString& oldPass, const SecureString& newPass)
{
    return m_wallet->changePassphrase(oldPass, newPass);
}

bool WalletModel::backupWallet(const QString& filename)
{
    return m_wallet->backupWallet(filename.toLocal8Bit().constData());
}

bool WalletModel::hdEnabled() const { return m_wallet->hdEnabled(); }

bool WalletModel::validateAddress(const QString& address) const
{
    return IsValidDestinationString(address.toStdString());
}

WalletModel::UnlockContext WalletModel::requestUnlock()
{
    EncryptionState encStatus = getEncryptionStatus();
    if (encStatus != WalletLocked) {
        // Keys unlocked for staking only may not pay: lock them, so that the user is asked for the passphrase.
        if (isUnlockStakingOnly()) {
            setWalletLocked(true);
            encStatus = getEncryptionStatus();
        }
        if (encStatus != WalletLocked) return UnlockContext(this, true, false);
    }

    Q_EMIT requireUnlock();

    // A wallet the dialog left unlocked for staking only again stays so; any other unlock ends with the context.
    const bool fValid = getEncryptionStatus() != WalletLocked;
    return UnlockContext(this, fValid, !isUnlockStakingOnly());
}

WalletModel::UnlockContext::UnlockContext(WalletModel* walletIn, bool validIn, bool relockIn)
    : wallet(walletIn), valid(validIn), relock(relockIn)
{
}

WalletModel::UnlockContext::~UnlockContext() { relockNow(); }

WalletModel::UnlockContext::UnlockContext(UnlockContext&& other) noexcept
    : wallet(other.wallet), valid(other.valid), relock(other.relock)
{
    other.relock = false;
}

WalletModel::UnlockContext& WalletModel::UnlockContext::operator=(UnlockContext&& other) noexcept
{
    if (this == &other) return *this;
    // The context replaced here ends now.
    relockNow();
    wallet = other.wallet;
    valid = other.valid;
    relock = other.relock;
    other.relock = false;
    return *this;
}

void WalletModel::UnlockContext::relockNow()
{
    if (valid && relock && wallet) wallet->setWalletLocked(true);
    relock = false;
}

void WalletModel::subscribeToCoreSignals()
{
    using namespace std::placeholders;
    m_handlerStatusChanged = m_wallet->handleStatusChanged(std::bind(NotifyKeyStoreStatusChanged, this));
    m_handlerAddressBookChanged =
        m_wallet->handleAddressBookChanged(std::bind(NotifyAddressBookChanged, this, _1, _2, _3, _4, _5));
    m_handlerTransactionChanged = m_wallet->handleTransactionChanged(
        [this](const uint256&, interfaces::TxChange) { NotifyTransactionChanged(this); });
    m_handlerShowProgress = m_wallet->handleShowProgress(std::bind(ShowProgress, this, _1, _2));
    m_handlerWatchOnlyChanged = m_wallet->handleWatchOnlyChanged(std::bind(NotifyWatchonlyChanged, this, _1));
}

void WalletModel::unsubscribeFromCoreSignals()
{
    for (std::unique_ptr<interfaces::Handler>* handler :
         {&m_handlerStatusChanged, &m_handlerAddressBookChanged, &m_handlerTransactionChanged, &m_handlerShowProgress,
          &m_handlerWatchOnlyChanged}) {
        if (*handler) (*handler)->disconnect();
        handler->reset();
    }
}
