// WalletView: the pages of one wallet, stacked, bound to its wallet model, with the wallet's own actions (back up,
// encrypt, change the passphrase, unlock, lock). It relays the model's messages and encryption state to the main
// window and shows the progress of the wallet's long tasks. Made by the wallet frame, a child of it, and used only
// from the GUI thread.
#ifndef CORVANE_QT_APP_WALLETVIEW_H
#define CORVANE_QT_APP_WALLETVIEW_H

#include "primitives/amount.h"

#include <QModelIndex>
#include <QStackedWidget>
#include <QString>

class AddressBookPage;
class ClientModel;
class Config;
class CorvaneGUI;
class OverviewPage;
class PlatformStyle;
class QProgressDialog;
class ReceiveCoinsDialog;
class SendCoinsDialog;
class SendCoinsRecipient;
class SignVerifyMessageDialog;
class TransactionView;
class WalletModel;

class WalletView : public QStackedWidget
{
    Q_OBJECT

public:
    // The styles and the configuration are borrowed and outlive the view.
    WalletView(const PlatformStyle* platformStyle, const Config* config, QWidget* parent);
    ~WalletView() override;

    // Connects the view's messages, encryption and HD state and transaction notices to the main window.
    void setCorvaneGUI(CorvaneGUI* gui);
    void setClientModel(ClientModel* clientModel);
    // Never null; borrowed, and must outlive the view's use of it (the frame drops the view first).
    void setWalletModel(WalletModel* walletModel);
    WalletModel* getWalletModel() const { return walletModel; }

    // Passed to the overview page's warnings.
    void showOutOfSyncWarning(bool fShow);
    // What showOutOfSyncWarning said last.
    bool outOfSyncWarningShown() const { return fOutOfSyncWarning; }
    // A payment URI or checked payment request for the send page: false when the page dropped it.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);

Q_SIGNALS:
    // Wired to the main window; raised by no code yet.
    void showNormalIfMinimized();
    void message(const QString& title, const QString& message, unsigned int style);
    void encryptionStatusChanged(int status);
    void hdEnabledStatusChanged(int hdEnabled);
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address, const QString& label);
    void outOfSyncWarningClicked();

public Q_SLOTS:
    // Each makes its page current.
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoReceiveCoinsPage();
    // A non-empty address goes into the send page's single empty entry, or a new one.
    void gotoSendCoinsPage(const QString& addr = QString());
    // Opens a new message signing dialog on its sign or verify tab, with a non-empty address put in.
    void gotoSignMessageTab(const QString& addr = QString());
    void gotoVerifyMessageTab(const QString& addr = QString());
    // New rows of the transaction table: the first one is announced.
    void processNewTransaction(const QModelIndex& parent, int start, int end);
    // status true encrypts; false would decrypt, which the wallet model refuses.
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    // Only while the wallet is locked; fromMenu ticks the dialog's staking-only box.
    void unlockWallet(bool fromMenu = false);
    void lockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();
    void updateEncryptionStatus();
    void showProgress(const QString& title, int nProgress);
    void requestedSyncWarningInfo();

private:
    // A new message signing dialog on the wallet model, deleted when it closes; not yet on either tab.
    SignVerifyMessageDialog* openSignVerifyMessageDialog();

    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    OverviewPage* overviewPage; // stack index 0
    QWidget* transactionsPage;  // the history and its export button
    TransactionView* transactionView;
    ReceiveCoinsDialog* receiveCoinsPage;      // stack index 2
    SendCoinsDialog* sendCoinsPage;            // stack index 3
    QProgressDialog* progressDialog = nullptr; // while the wallet reports progress
    // The address books' own windows, children of the view.
    AddressBookPage* usedSendingAddressesPage;
    AddressBookPage* usedReceivingAddressesPage;
    bool fOutOfSyncWarning = false;
    const PlatformStyle* platformStyle;
    const Config* config;
};

#endif // CORVANE_QT_APP_WALLETVIEW_H
