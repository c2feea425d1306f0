/*
 * Stands between the GUI and one wallet: it holds the wallet interface, creates the table models
 * on top of it and turns wallet notifications into Qt signals. Notifications arrive on core
 * threads and are queued to the model's own thread; a transaction change only raises a flag there,
 * and a timer later reads the balances and signals a difference from the cached ones. Calls that
 * may wait long run on the worker, and their result is returned to the caller. A payment is built
 * by prepareTransaction and committed by sendCoins on the same WalletModelTransaction, while an
 * UnlockContext from requestUnlock governs how long the keys stay unlocked.
 */
#include "qt/models/walletmodel.h"

#include "interfaces/coincontrol.h"
#include "interfaces/handler.h"
#include "interfaces/pendingwallettx.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/paymentserver.h"
#include "qt/models/recentrequeststablemodel.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodeltransaction.h"
#include "qt/util/corecall.h"
#include "script/standard.h"
#include "util/ui_interface.h"
#include "util/version.h"

#include <QDebug>
#include <QMetaObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The destination-data key of stored payment requests; the id follows in decimal.
const std::string RECEIVE_REQUEST_PREFIX = "rr";

// The wallet's notifications, run in whichever thread changed the wallet (which may hold the wallet's lock): they
// touch nothing of the model and reach it only by queued calls, with their arguments copied.

void NotifyKeyStoreStatusChanged(WalletModel* walletmodel)
{
    qDebug() << "NotifyKeyStoreStatusChanged";
    QMetaObject::invokeMethod(walletmodel, &WalletModel::updateStatus, Qt::QueuedConnection);
}

void NotifyAddressBookChanged(WalletModel* walletmodel, const std::string& address, const std::string& label,
                              bool isMine, const std::string& purpose, interfaces::TxChange status)
{
    const QString strAddress = QString::fromStdString(address);
    const QString strLabel = QString::fromStdString(label);
    const QString strPurpose = QString::fromStdString(purpose);
    qDebug() << "NotifyAddressBookChanged: " + strAddress + " " + strLabel + " isMine=" + QString::number(isMine) +
                    " purpose=" + strPurpose + " status=" + QString::number(static_cast<int>(status));
    const int nStatus = static_cast<int>(status);
    // The model is also the context object of the queued call: Qt discards calls still waiting for
    // an object when it is destroyed, so the captured pointer is not used after the model's end.
    QMetaObject::invokeMethod(
        walletmodel,
        [walletmodel, strAddress, strLabel, isMine, strPurpose, nStatus] {
            walletmodel->updateAddressBook(strAddress, strLabel, isMine, strPurpose, nStatus);
        },
        Qt::QueuedConnection);
}

// The transaction's hash and kind of change are not needed: the balances are read whole.
void NotifyTransactionChanged(WalletModel* walletmodel)
{
    QMetaObject::invokeMethod(walletmodel, &WalletModel::updateTransaction, Qt::QueuedConnection);
}

void ShowProgress(WalletModel* walletmodel, const std::string& title, int nProgress)
{
    const QString strTitle = QString::fromStdString(title);
    QMetaObject::invokeMethod(
        walletmodel, [walletmodel, strTitle, nProgress] { Q_EMIT walletmodel->showProgress(strTitle, nProgress); },
        Qt::QueuedConnection);
}

void NotifyWatchonlyChanged(WalletModel* walletmodel, bool fHaveWatchonly)
{
    QMetaObject::invokeMethod(
        walletmodel, [walletmodel, fHaveWatchonly] { walletmodel->updateWatchOnlyFlag(fHaveWatchonly); },
        Qt::QueuedConnection);
}

} // namespace

// The wallet and the options model are set in the initializer list because the table models
// receive this half-built model and may already use both in their constructors.
WalletModel::WalletModel(const PlatformStyle* platformStyle, std::unique_ptr<interfaces::Wallet> walletIn,
                         OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), wallet(std::move(walletIn)), optionsModel(optionsModelIn)
{
    // A queued connection to balanceChanged copies its argument by the type's registered name.
    qRegisterMetaType<interfaces::WalletBalances>("interfaces::WalletBalances");
    // Read once here; later changes come in through updateWatchOnlyFlag.
    fHaveWatchOnly = wallet->haveWatchOnly();

    addressTableModel = new AddressTableModel(this);
    transactionTableModel = new TransactionTableModel(platformStyle, this);
    recentRequestsTableModel = new RecentRequestsTableModel(this);

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &WalletModel::pollBalanceChanged);
    pollTimer->start(POLL_INTERVAL_MS);

    // Comes last, so that the table models exist before a notification can be queued for them.
    subscribeToCoreSignals();
}

// The wallet's callbacks hold a bare pointer to this model, so they are disconnected before its
// members are destroyed.
WalletModel::~WalletModel() { unsubscribeFromCoreSignals(); }

interfaces::WalletBalances WalletModel::getBalances() const
{
    return callWallet([this] { return wallet->getBalances(); });
}

// Reads the state afresh instead of taking it from the notification. Several queued notifications
// therefore give at most one signal per change seen: if the wallet was unlocked and locked again
// before the first one ran, nothing is emitted. A switch between a full unlock and one for staking
// only is not signalled either, since getEncryptionStatus maps both to WalletUnlocked.
void WalletModel::updateStatus()
{
    const EncryptionState newEncryptionStatus = getEncryptionStatus();
    if (cachedEncryptionStatus == newEncryptionStatus) return;
    cachedEncryptionStatus = newEncryptionStatus;
    Q_EMIT encryptionStatusChanged(newEncryptionStatus);
}

// Reads nothing itself. The flag waits for the next poll that gets its locks, so a burst of a
// hundred changes costs one reading of the balances and not a hundred.
void WalletModel::updateTransaction() { fForceCheckBalanceChanged = true; }

// The status is an interfaces::TxChange passed as an int, as the queued notification carries it.
void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                    int status)
{
    if (addressTableModel) addressTableModel->updateEntry(address, label, isMine, purpose, status);
}

// The flag is stored before the signal, so a slot that asks the model sees the new state. The
// cached balances are left alone; checkBalanceChanged applies the flag when it next runs.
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
    // A local copy goes to the wallet, so a skipped tick leaves cachedNumBlocks as it was and the
    // next tick compares with the same height.
    int nNumBlocks = cachedNumBlocks;
    if (!wallet->tryGetBalances(balances, nNumBlocks, fForceCheckBalanceChanged)) return;
    // Cleared only after a successful reading; a skipped tick keeps the request alive. A
    // transaction that changes after the reading has its call still in the queue, which raises the
    // flag again after this line.
    fForceCheckBalanceChanged = false;
    cachedNumBlocks = nNumBlocks;
    checkBalanceChanged(balances);
    // Called even when the amounts are equal: a new block changes the confirmations of
    // transactions without having to change a balance.
    if (transactionTableModel) transactionTableModel->updateConfirmations();
}

// Shared by the poll and by sendCoins. After a payment the poll usually reads the same amounts
// once more, and the comparison with the cache keeps it from signalling them twice.
void WalletModel::checkBalanceChanged(const interfaces::WalletBalances& balancesIn)
{
    interfaces::WalletBalances balances = balancesIn;
    // Without watch-only scripts their amounts are 0, whatever the wallet says.
    if (!fHaveWatchOnly) {
        // Done before the comparison and on the copy, so that the cache and the signal both hold
        // the zeroed amounts. Zeroing after it would make a watch-only amount of 5 differ from the
        // cached 0 at each reading and emit the signal again and again.
        balances.nWatchOnlyBalance = 0;
        balances.nWatchOnlyUnconfirmed = 0;
        balances.nWatchOnlyImmature = 0;
        balances.nWatchOnlyStake = 0;
    }

    if (balances.SameAmounts(cachedBalances)) return;
    cachedBalances = balances;
    Q_EMIT balanceChanged(balances);
}

// Both unlocked states come out as WalletUnlocked. Code that needs the keys for a payment must
// also ask isUnlockStakingOnly, as requestUnlock does.
WalletModel::EncryptionState WalletModel::getEncryptionStatus() const
{
    switch (wallet->getEncryptionStatus()) {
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
    // The lambda may refer to the caller's passphrase because run hands back the call's own
    // result, so it cannot return before the call has ended.
    return CoreCall::run(worker, [&] { return wallet->encryptWallet(passphrase); });
}

// With locked set, the passphrase and stakingOnly are ignored. That path bypasses the worker, so
// UnlockContext can lock the wallet directly from its destructor.
bool WalletModel::setWalletLocked(bool locked, const SecureString& passPhrase, bool stakingOnly)
{
    // Locking only drops the keys (under the key store's leaf lock); unlocking derives the key from the passphrase
    // and waits for the wallet.
    if (locked) return wallet->lock();
    return CoreCall::run(worker, [&] { return wallet->unlock(passPhrase, stakingOnly); });
}

bool WalletModel::isUnlockStakingOnly() const { return wallet->isUnlockStakingOnly(); }

bool WalletModel::changePassphrase(const SecureString& oldPass, const SecureString& newPass)
{
    return CoreCall::run(worker, [&] { return wallet->changePassphrase(oldPass, newPass); });
}

bool WalletModel::backupWallet(const QString& filename)
{
    // The path is passed in the system's local 8-bit encoding, whereas toStdString would give
    // UTF-8, which can name a different file where the two differ.
    const std::string strDest = filename.toLocal8Bit().constData();
    return CoreCall::run(worker, [&] { return wallet->backupWallet(strDest); });
}

bool WalletModel::hdEnabled() const { return wallet->hdEnabled(); }

bool WalletModel::validateAddress(const QString& address) const
{
    return IsValidDestinationString(address.toStdString());
}

// Has three outcomes. An unencrypted or fully unlocked wallet gives a valid context that locks
// nothing at its end. A locked one, or one unlocked for staking only, leads to the passphrase
// request. If the wallet is still locked after that, the context is invalid and the caller must
// not go on.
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

    // The connected slot has to finish within this emit, because the state is read right after it.
    // Over a queued connection the wallet would still be locked at that point and the context
    // would come out invalid.
    Q_EMIT requireUnlock();

    // A wallet the dialog left unlocked for staking only again stays so; any other unlock ends with the context.
    const bool fValid = getEncryptionStatus() != WalletLocked;
    // When fValid is false the relock argument has no effect: relockNow acts only on a valid
    // context.
    return UnlockContext(this, fValid, !isUnlockStakingOnly());
}

// Appends the coins found and keeps what vOutputs already holds; a caller that wants only these
// must pass an empty vector. listLockedCoins works the same way.
void WalletModel::getOutputs(const std::vector<COutPoint>& vOutpoints, std::vector<interfaces::WalletCoin>& vOutputs)
{
    for (interfaces::WalletCoin& coin : callWallet([&] { return wallet->getCoins(vOutpoints); }))
        vOutputs.push_back(std::move(coin));
}

// Adds to the groups already in mapCoins, so calling it twice with the same map lists the coins
// twice.
void WalletModel::listCoins(std::map<QString, std::vector<interfaces::WalletCoin>>& mapCoins) const
{
    for (auto& item : callWallet([this] { return wallet->listCoins(); })) {
        std::vector<interfaces::WalletCoin>& vCoins = mapCoins[QString::fromStdString(item.first)];
        vCoins.insert(vCoins.end(), item.second.begin(), item.second.end());
    }
}

bool WalletModel::isSpent(const COutPoint& outpoint) const
{
    return callWallet([&] { return wallet->isSpent(outpoint); });
}

bool WalletModel::isLockedCoin(uint256 hash, unsigned int n) const
{
    return callWallet([&] { return wallet->isLockedCoin(COutPoint(hash, n)); });
}

void WalletModel::lockCoin(COutPoint& output)
{
    callWallet([&] { wallet->lockCoin(output); });
}

void WalletModel::unlockCoin(COutPoint& output)
{
    callWallet([&] { wallet->unlockCoin(output); });
}

void WalletModel::listLockedCoins(std::vector<COutPoint>& vOutpts)
{
    const std::vector<COutPoint> vLocked = callWallet([this] { return wallet->listLockedCoins(); });
    vOutpts.insert(vOutpts.end(), vLocked.begin(), vLocked.end());
}

bool WalletModel::transactionCanBeAbandoned(uint256 hash) const
{
    return callWallet([&] { return wallet->transactionCanBeAbandoned(hash); });
}

bool WalletModel::abandonTransaction(uint256 hash) const
{
    return callWallet([&] { return wallet->abandonTransaction(hash); });
}

// An empty request means deletion. The entry is found by address and key together, so erasing
// needs the same address and id as saving did: id 7 is kept under "rr7" in the data of sAddress.
bool WalletModel::saveReceiveRequest(const std::string& sAddress, const int64_t nId, const std::string& sRequest)
{
    const std::string key = RECEIVE_REQUEST_PREFIX + std::to_string(nId);
    if (sRequest.empty()) return wallet->eraseDestData(sAddress, key);
    return wallet->addDestData(sAddress, key, sRequest);
}

// Asks with the bare prefix, without an id or an address, and appends the stored strings to what
// the vector holds.
void WalletModel::loadReceiveRequests(std::vector<std::string>& vReceiveRequests)
{
    for (std::string& request : wallet->getDestValues(RECEIVE_REQUEST_PREFIX))
        vReceiveRequests.push_back(std::move(request));
}

// Ties an unlock to a scope. The valid flag tells the caller whether the keys can be used, and
// relock records the duty to lock the wallet at the end; of several contexts linked by moves, only
// the last one carries that duty.
WalletModel::UnlockContext::UnlockContext(WalletModel* walletIn, bool validIn, bool relockIn)
    : wallet(walletIn), valid(validIn), relock(relockIn)
{
}

WalletModel::UnlockContext::~UnlockContext() { relockNow(); }

WalletModel::UnlockContext::UnlockContext(UnlockContext&& other) noexcept
    : wallet(other.wallet), valid(other.valid), relock(other.relock)
{
    // The duty to lock has moved on. Without this, the end of the emptied context would lock the
    // wallet while the new one still needs the keys.
    other.relock = false;
}

WalletModel::UnlockContext& WalletModel::UnlockContext::operator=(UnlockContext&& other) noexcept
{
    // Without this check, assigning a context to itself would lock the wallet and drop its own
    // duty to do so.
    if (this == &other) return *this;
    // The context replaced here ends now.
    relockNow();
    wallet = other.wallet;
    valid = other.valid;
    relock = other.relock;
    other.relock = false;
    return *this;
}

// Can be called repeatedly: relock is cleared at the end, so a second call does nothing.
void WalletModel::UnlockContext::relockNow()
{
    if (valid && relock && wallet) wallet->setWalletLocked(true);
    relock = false;
}

// The returned handlers are kept as members because unsubscribeFromCoreSignals needs them to end
// each subscription.
void WalletModel::subscribeToCoreSignals()
{
    using namespace std::placeholders;
    handlerStatusChanged = wallet->handleStatusChanged(std::bind(NotifyKeyStoreStatusChanged, this));
    handlerAddressBookChanged =
        wallet->handleAddressBookChanged(std::bind(NotifyAddressBookChanged, this, _1, _2, _3, _4, _5));
    handlerTransactionChanged = wallet->handleTransactionChanged(
        [this](const uint256&, interfaces::TxChange) { NotifyTransactionChanged(this); });
    handlerShowProgress = wallet->handleShowProgress(std::bind(ShowProgress, this, _1, _2));
    handlerWatchOnlyChanged = wallet->handleWatchOnlyChanged(std::bind(NotifyWatchonlyChanged, this, _1));
}

// Skips empty handlers and empties those it disconnects, so a second call finds nothing to do.
void WalletModel::unsubscribeFromCoreSignals()
{
    for (std::unique_ptr<interfaces::Handler>* handler :
         {&handlerStatusChanged, &handlerAddressBookChanged, &handlerTransactionChanged, &handlerShowProgress,
          &handlerWatchOnlyChanged}) {
        if (*handler) (*handler)->disconnect();
        handler->reset();
    }
}

// Without coin control this is the wallet's whole nBalance, with it the amount available under
// that choice of coins. createTransaction calls it on the worker's thread, so it must not touch
// GUI state.
CAmount WalletModel::getBalance(const interfaces::CCoinControl* coinControl) const
{
    if (!coinControl) return getBalances().nBalance;
    return callWallet([&] { return wallet->getAvailableBalance(*coinControl); });
}

// Checks the recipients, adds up their amounts, lets the worker build the transaction and turns
// the result into a return code. Nothing is sent here. An empty list returns SendOk without
// building anything, so a caller should not take that code as proof that a transaction exists.
WalletModel::SendCoinsReturn WalletModel::prepareTransaction(WalletModelTransaction& transaction,
                                                             const interfaces::CCoinControl* coinControl)
{
    const QList<SendCoinsRecipient> recipients = transaction.getRecipients();
    if (recipients.empty()) return SendOk;

    CAmount total = 0;
    bool fSubtractFeeFromAmount = false;
    // Only addresses typed by hand count as repeated: a payment request names its own outputs.
    QSet<QString> setAddress;
    // Counts the typed addresses while the set keeps the distinct ones. Two recipients with the
    // same address give a count of 2 and a set of 1, which is reported as RepeatedAddress.
    int nAddresses = 0;
    std::vector<interfaces::CRecipient> vecSend;
    for (const SendCoinsRecipient& rcp : recipients) {
        if (rcp.fSubtractFeeFromAmount) fSubtractFeeFromAmount = true;

        if (rcp.paymentRequest.IsInitialized()) {
            CAmount subtotal = 0;
            for (const auto& output : rcp.paymentRequest.getPayTo()) {
                // Outputs of amount 0 are left out of the payment. A request with outputs of 0 and
                // 500 adds one recipient and a subtotal of 500; one with only zero outputs keeps a
                // subtotal of 0 and ends as BadAmount.
                if (output.second == 0) continue;
                subtotal += output.second;
                vecSend.push_back({output.first, output.second, rcp.fSubtractFeeFromAmount});
            }
            if (subtotal <= 0) return BadAmount;
            total += subtotal;
        } else {
            if (!validateAddress(rcp.address)) return BadAddress;
            if (rcp.amount <= 0) return BadAmount;
            setAddress.insert(rcp.address);
            ++nAddresses;
            // Decoding needs no check of its own, since validateAddress has already accepted the
            // same string.
            const CScript scriptPubKey = GetScriptForDestination(DecodeDestination(rcp.address.toStdString()));
            vecSend.push_back({scriptPubKey, rcp.amount, rcp.fSubtractFeeFromAmount});
            total += rcp.amount;
        }
    }
    // Checked only now, so that a bad address or amount anywhere is reported first.
    if (setAddress.size() != nAddresses) return RepeatedAddress;

    // The balance and the creation wait for cs_main and the wallet: they run on the worker's thread, on a copy of
    // the coin control, while the window paints.
    const std::optional<interfaces::CCoinControl> coinControlCopy =
        coinControl ? std::make_optional(*coinControl) : std::nullopt;
    // Stays null when the caller gave no coin control, which getBalance takes as the whole
    // balance. The copy it points to outlives the run below.
    const interfaces::CCoinControl* pCoinControl = coinControlCopy ? &*coinControlCopy : nullptr;
    const Creation creation =
        CoreCall::run(worker, [&] { return createTransaction(transaction, vecSend, total, pCoinControl); });
    // Not tried means that the amounts alone exceed the balance, before a fee comes into it.
    if (!creation.fTried) return OverBalance;

    // Set even when the creation failed, so the caller can show the fee that did not fit. With a
    // balance of 100, a total of 95 and a fee of 10, 105 exceeds 100 and the result is
    // OverBalanceWithFee; with a fee of 3 the total fits, and the wallet's own reason is shown
    // instead.
    transaction.setTransactionFee(creation.nFee);
    if (creation.fCreated) {
        // The fee came out of what the recipients get, so the amounts kept in the transaction no
        // longer match those asked for and are set anew.
        if (fSubtractFeeFromAmount) transaction.reassignAmounts(creation.nChangePos);
        if (creation.nFee > wallet->getMaxTxFee()) return FeeTooHigh;
        return SendOk;
    }
    // When the recipients pay the fee, the balance covers it whatever it is: the wallet's reason is the news.
    if (!fSubtractFeeFromAmount && total + creation.nFee > creation.nBalance) return OverBalanceWithFee;
    Q_EMIT message(tr("Send Coins"), QString::fromStdString(creation.strFailReason), CClientUIInterface::MSG_ERROR);
    return CreateFailed;
}

// Runs on the worker's thread while prepareTransaction waits, so it reports through the returned
// Creation and emits no signals itself.
WalletModel::Creation WalletModel::createTransaction(WalletModelTransaction& transaction,
                                                     const std::vector<interfaces::CRecipient>& vecSend, CAmount total,
                                                     const interfaces::CCoinControl* coinControl)
{
    Creation creation;
    creation.nBalance = getBalance(coinControl);
    // A total equal to the balance goes on: it can still succeed when the recipients pay the fee.
    // Otherwise the fee tips it over, and prepareTransaction reports that.
    if (total > creation.nBalance) return creation;
    creation.fTried = true;
    // Has to come before the creation, which dereferences the pending transaction that
    // getTransaction returns.
    transaction.newPossibleKeyChange(*wallet);
    creation.fCreated = wallet->createTransaction(vecSend, coinControl, *transaction.getTransaction(), creation.nFee,
                                                  creation.nChangePos, creation.strFailReason);
    return creation;
}

// Goes on from a transaction that prepareTransaction has built. The order form is filled before
// the commit, because the commit takes the pending transaction with these entries, and coinsSent
// is emitted only once the commit has succeeded.
WalletModel::SendCoinsReturn WalletModel::sendCoins(WalletModelTransaction& transaction)
{
    interfaces::PendingWalletTx* pending = transaction.getTransaction();
    // Only a prepared transaction has one; there is nothing to commit otherwise.
    if (!pending) return CommitRejected;

    const QList<SendCoinsRecipient> recipients = transaction.getRecipients();
    for (const SendCoinsRecipient& rcp : recipients) {
        if (rcp.paymentRequest.IsInitialized()) {
            // Entries added for earlier recipients stay with the unsent transaction.
            if (PaymentServer::verifyExpired(rcp.paymentRequest.parsedDetails())) return RequestExpired;
            std::string strRequest;
            rcp.paymentRequest.SerializeToString(&strRequest);
            pending->orderForm().emplace_back("PaymentRequest", strRequest);
        } else if (!rcp.message.isEmpty()) {
            pending->orderForm().emplace_back("Message", rcp.message.toStdString());
        }
    }

    // The commit, the address book and the balances wait for cs_main and the wallet: on the worker's thread.
    std::optional<interfaces::WalletBalances> balances =
        CoreCall::run(worker, [&] { return commitTransaction(*pending, recipients); });
    // No balances means that the wallet refused the commit. No label has been written by then and
    // no coinsSent goes out.
    if (!balances) return CommitRejected;

    CDataStream ssTx(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ssTx << pending->get();
    // This constructor copies the bytes, so a receiver of coinsSent may keep the array after the
    // stream is gone.
    const QByteArray transactionArray(ssTx.data(), static_cast<int>(ssTx.size()));
    for (const SendCoinsRecipient& rcp : recipients)
        Q_EMIT coinsSent(wallet.get(), rcp, transactionArray);
    // The new balance shows now rather than at the next poll.
    checkBalanceChanged(*balances);
    return SendOk;
}

// Runs on the worker's thread. Labels are written only after the commit, so a refused payment
// leaves no trace in the address book, and the balances are read last so that they reflect the
// payment.
std::optional<interfaces::WalletBalances> WalletModel::commitTransaction(interfaces::PendingWalletTx& pending,
                                                                         const QList<SendCoinsRecipient>& recipients)
{
    if (!wallet->commitTransaction(pending)) return std::nullopt;
    for (const SendCoinsRecipient& rcp : recipients) {
        // A payment request's outputs are the merchant's business, not the address book's.
        if (!rcp.paymentRequest.IsInitialized()) {
            wallet->setSendAddressLabel(DecodeDestination(rcp.address.toStdString()), rcp.label.toStdString());
        }
    }
    return wallet->getBalances();
}

bool WalletModel::getPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    return wallet->getPubKey(address, vchPubKeyOut);
}

bool WalletModel::IsSpendable(const CTxDestination& dest) const { return wallet->isSpendable(dest); }
