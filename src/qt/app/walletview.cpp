/*
 * Builds the pages of one wallet and joins their signals to each other, to the wallet model and to
 * the main window. The constructor makes the pages without any model; setCorvaneGUI,
 * setClientModel and setWalletModel then bind them, and the main window has to be connected before
 * the wallet model, whose setter emits the starting state. From then on model signals pass through
 * this view's own signals, and new table rows are turned into transaction notices. The wallet
 * actions run modal dialogs or call the model directly, and most return at once without a wallet
 * model.
 */
#include "qt/app/walletview.h"

#include "qt/app/corvanegui.h"
#include "qt/models/clientmodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/addressbookpage.h"
#include "qt/pages/askpassphrasedialog.h"
#include "qt/pages/overviewpage.h"
#include "qt/pages/receivecoinsdialog.h"
#include "qt/pages/sendcoinsdialog.h"
#include "qt/pages/signverifymessagedialog.h"
#include "qt/pages/transactionview.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "util/ui_interface.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

WalletView::WalletView(const PlatformStyle* platformStyleIn, const Config* configIn, QWidget* parent)
    : QStackedWidget(parent), platformStyle(platformStyleIn), config(configIn)
{
    // The overview, transactions, receive and send pages make up the stack, in that order; the ones not built
    // yet take their places as they come.
    overviewPage = new OverviewPage(platformStyle);

    transactionsPage = new QWidget(this);
    QVBoxLayout* vbox = new QVBoxLayout();
    QHBoxLayout* hbox_buttons = new QHBoxLayout();
    transactionView = new TransactionView(platformStyle, this);
    vbox->addWidget(transactionView);
    QPushButton* exportButton = new QPushButton(tr("&Export"), this);
    exportButton->setToolTip(tr("Export the data in the current tab to a file"));
    if (platformStyle->showsButtonImages()) exportButton->setIcon(platformStyle->SingleColorIcon(":/icons/export"));
    hbox_buttons->addStretch();
    hbox_buttons->addWidget(exportButton);
    vbox->addLayout(hbox_buttons);
    // The transaction view and the button were made as children of this view; setting the layout
    // moves them under the page, so they show and hide with it.
    transactionsPage->setLayout(vbox);

    receiveCoinsPage = new ReceiveCoinsDialog(platformStyle, config);
    sendCoinsPage = new SendCoinsDialog(platformStyle);

    // The two address books are not added to the stack. They are built once and then only shown
    // again, so each keeps a single window.
    usedSendingAddressesPage =
        new AddressBookPage(platformStyle, AddressBookPage::EditMode, AddressBookPage::SendTab, this);
    usedReceivingAddressesPage =
        new AddressBookPage(platformStyle, AddressBookPage::EditMode, AddressBookPage::ReceiveTab, this);

    // The order gives the stack its indexes, and the first page added is the one shown at the
    // start. The stack also becomes the parent of the pages made without one.
    addWidget(overviewPage);
    addWidget(transactionsPage);
    addWidget(receiveCoinsPage);
    addWidget(sendCoinsPage);

    // The same signal is connected again in setCorvaneGUI, where it switches to the history. This
    // connection is made first, so the transaction is focused before the page changes.
    connect(overviewPage, &OverviewPage::transactionClicked, transactionView, &TransactionView::focusTransaction);
    connect(overviewPage, &OverviewPage::outOfSyncWarningClicked, this, &WalletView::requestedSyncWarningInfo);
    connect(transactionView, &TransactionView::doubleClicked, transactionView, &TransactionView::showDetails);
    connect(exportButton, &QPushButton::clicked, transactionView, &TransactionView::exportClicked);
    // Signal to signal: messages from the pages leave through this view's own message signal, so
    // setCorvaneGUI needs one connection for all of them.
    connect(transactionView, &TransactionView::message, this, &WalletView::message);
    connect(sendCoinsPage, &SendCoinsDialog::message, this, &WalletView::message);
}

WalletView::~WalletView() {}

// Has to run before setWalletModel; signals emitted while nothing is connected are lost, not kept
// for later.
void WalletView::setCorvaneGUI(CorvaneGUI* gui)
{
    if (!gui) return;
    // Naming gui as the context object ends the connection when the main window is destroyed, so
    // the captured pointer is not used after that.
    connect(this, &WalletView::message, gui,
            [gui](const QString& title, const QString& text, unsigned int style) { gui->message(title, text, style); });
    connect(this, &WalletView::encryptionStatusChanged, gui, &CorvaneGUI::setEncryptionStatus);
    connect(this, &WalletView::incomingTransaction, gui, &CorvaneGUI::incomingTransaction);
    connect(this, &WalletView::hdEnabledStatusChanged, gui, &CorvaneGUI::setHDStatus);
    // A click on a recent transaction goes to the history.
    connect(overviewPage, &OverviewPage::transactionClicked, gui, &CorvaneGUI::gotoHistoryPage);
}

void WalletView::setClientModel(ClientModel* clientModelIn)
{
    // Kept here as well as in the pages, because processNewTransaction asks it about the initial
    // download and announces nothing while it is null.
    clientModel = clientModelIn;
    overviewPage->setClientModel(clientModel);
    sendCoinsPage->setClientModel(clientModel);
}

void WalletView::setWalletModel(WalletModel* walletModelIn)
{
    walletModel = walletModelIn;
    transactionView->setModel(walletModel);
    overviewPage->setWalletModel(walletModel);
    receiveCoinsPage->setModel(walletModel);
    sendCoinsPage->setModel(walletModel);
    // Both address books work on the same table model; the tab given at construction tells them
    // apart.
    usedSendingAddressesPage->setModel(walletModel->getAddressTableModel());
    usedReceivingAddressesPage->setModel(walletModel->getAddressTableModel());

    connect(walletModel, &WalletModel::message, this, &WalletView::message);
    connect(walletModel, &WalletModel::encryptionStatusChanged, this, &WalletView::encryptionStatusChanged);

    // The connections above carry only later changes, so the present encryption and HD state are
    // sent once here.
    updateEncryptionStatus();
    Q_EMIT hdEnabledStatusChanged(walletModel->hdEnabled());

    // Only rows inserted from now on are announced; those already in the table raise no signal
    // here.
    if (TransactionTableModel* ttm = walletModel->getTransactionTableModel()) {
        connect(ttm, &TransactionTableModel::rowsInserted, this, &WalletView::processNewTransaction);
    }
    // An unlock needed by an operation asks for the passphrase at once, before the model's signal returns.
    connect(walletModel, &WalletModel::requireUnlock, this, [this] { unlockWallet(false); });
    connect(walletModel, &WalletModel::showProgress, this, &WalletView::showProgress);
}

void WalletView::processNewTransaction(const QModelIndex& parent, int start, int end)
{
    (void)end;
    // Nothing is announced while the node catches up (the initial download brings in old transactions), nor for
    // the rows a rescan's burst brings in beyond its last few.
    if (!walletModel || !clientModel || clientModel->inInitialBlockDownload()) return;
    TransactionTableModel* ttm = walletModel->getTransactionTableModel();
    if (!ttm || ttm->processingQueuedTransactions()) return;

    // Only row start is read: if rows 5 to 7 arrive together, the notice describes row 5.
    const QString date = ttm->index(start, TransactionTableModel::DateColumn, parent).data().toString();
    // The edit role is read as a number, where the default display role used for date and type
    // gives text meant for showing.
    const qint64 amount =
        ttm->index(start, TransactionTableModel::AmountColumn, parent).data(Qt::EditRole).toLongLong();
    const QString type = ttm->index(start, TransactionTableModel::TypeColumn, parent).data().toString();
    const QModelIndex index = ttm->index(start, 0, parent);
    const QString address = ttm->data(index, TransactionTableModel::AddressTextRole).toString();
    const QString label = ttm->data(index, TransactionTableModel::AddressLabelRole).toString();
    const OptionsModel* options = walletModel->getOptionsModel();
    // Without an options model, unit 0 is sent.
    Q_EMIT incomingTransaction(date, options ? options->getDisplayUnit() : 0, amount, type, address, label);
}

void WalletView::gotoOverviewPage() { setCurrentWidget(overviewPage); }

void WalletView::gotoHistoryPage() { setCurrentWidget(transactionsPage); }

void WalletView::gotoReceiveCoinsPage() { setCurrentWidget(receiveCoinsPage); }

void WalletView::gotoSendCoinsPage(const QString& addr)
{
    setCurrentWidget(sendCoinsPage);
    // An empty address only switches the page, leaving what was already entered on it alone.
    if (!addr.isEmpty()) sendCoinsPage->setAddress(addr);
}

bool WalletView::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    // Does not make the send page current; switching to it is a separate call to
    // gotoSendCoinsPage.
    return sendCoinsPage->handlePaymentRequest(recipient);
}

SignVerifyMessageDialog* WalletView::openSignVerifyMessageDialog()
{
    // A new dialog for each request, so that several can be open side by side.
    SignVerifyMessageDialog* signVerifyMessageDialog = new SignVerifyMessageDialog(platformStyle, this);
    // The view is the dialog's parent, so without this flag closed dialogs would pile up, hidden,
    // until the view itself went.
    signVerifyMessageDialog->setAttribute(Qt::WA_DeleteOnClose);
    signVerifyMessageDialog->setModel(walletModel);
    return signVerifyMessageDialog;
}

void WalletView::gotoSignMessageTab(const QString& addr)
{
    SignVerifyMessageDialog* signVerifyMessageDialog = openSignVerifyMessageDialog();
    // The helper leaves the tab open to choice, so each caller picks it and then fills in the
    // address field belonging to that tab.
    signVerifyMessageDialog->showTab_SM(true);
    if (!addr.isEmpty()) signVerifyMessageDialog->setAddress_SM(addr);
}

void WalletView::gotoVerifyMessageTab(const QString& addr)
{
    SignVerifyMessageDialog* signVerifyMessageDialog = openSignVerifyMessageDialog();
    signVerifyMessageDialog->showTab_VM(true);
    if (!addr.isEmpty()) signVerifyMessageDialog->setAddress_VM(addr);
}

void WalletView::showOutOfSyncWarning(bool fShow)
{
    // Remembered only so that outOfSyncWarningShown can answer; the overview page does the
    // showing.
    fOutOfSyncWarning = fShow;
    overviewPage->showOutOfSyncWarning(fShow);
}

void WalletView::encryptWallet(bool status)
{
    if (!walletModel) return;
    AskPassphraseDialog dlg(status ? AskPassphraseDialog::EncryptMode : AskPassphraseDialog::DecryptMode, this);
    dlg.setModel(walletModel);
    // Blocks in a local event loop until the dialog closes, so the dialog can live on the stack
    // and the status below is read after the user has finished.
    dlg.exec();
    // Sent whatever the outcome: after a cancelled dialog it simply repeats the unchanged state.
    updateEncryptionStatus();
}

void WalletView::backupWallet()
{
    if (!walletModel) return;
    const QString filename =
        GUIUtil::getSaveFileName(this, tr("Backup Wallet"), QString(), tr("Wallet Data (*.dat)"), nullptr);
    // With no file chosen there is nothing to report, so neither message is sent.
    if (filename.isEmpty()) return;

    if (!walletModel->backupWallet(filename)) {
        Q_EMIT message(tr("Backup Failed"),
                       tr("There was an error trying to save the wallet data to %1.").arg(filename),
                       CClientUIInterface::MSG_ERROR);
    } else {
        Q_EMIT message(tr("Backup Successful"), tr("The wallet data was successfully saved to %1.").arg(filename),
                       CClientUIInterface::MSG_INFORMATION);
    }
}

void WalletView::changePassphrase()
{
    if (!walletModel) return;
    AskPassphraseDialog dlg(AskPassphraseDialog::ChangePassMode, this);
    dlg.setModel(walletModel);
    dlg.exec();
}

// Gives no result: code that needs the wallet unlocked must look at its state afterwards, since
// the user may have cancelled.
void WalletView::unlockWallet(bool fromMenu)
{
    // An unencrypted or already unlocked wallet passes through without a dialog, so callers need
    // not check first.
    if (!walletModel || walletModel->getEncryptionStatus() != WalletModel::WalletLocked) return;
    AskPassphraseDialog dlg(fromMenu ? AskPassphraseDialog::UnlockForStakingMode : AskPassphraseDialog::UnlockMode,
                            this);
    dlg.setModel(walletModel);
    dlg.exec();
}

void WalletView::lockWallet()
{
    if (!walletModel) return;
    // Locking needs no passphrase. Unlike encryptWallet, nothing is emitted here; the main window
    // hears of the change when the model raises encryptionStatusChanged.
    walletModel->setWalletLocked(true);
}

void WalletView::usedSendingAddresses()
{
    if (!walletModel) return;
    usedSendingAddressesPage->show();
    // Showing has no effect on a window that is already open, perhaps behind others, so it is also
    // raised and given the focus.
    usedSendingAddressesPage->raise();
    usedSendingAddressesPage->activateWindow();
}

void WalletView::usedReceivingAddresses()
{
    if (!walletModel) return;
    usedReceivingAddressesPage->show();
    usedReceivingAddressesPage->raise();
    usedReceivingAddressesPage->activateWindow();
}

// Reports the present state even if it has not changed, which is what lets the frame call it when
// it switches wallets.
void WalletView::updateEncryptionStatus()
{
    if (!walletModel) return;
    Q_EMIT encryptionStatusChanged(walletModel->getEncryptionStatus());
}

void WalletView::showProgress(const QString& title, int nProgress)
{
    // As the main window's, with a dialog of its own.
    GUIUtil::updateProgressDialog(progressDialog, title, nProgress);
}

// The middle step for a click on the overview page's warning: this signal goes to the wallet
// frame, which passes it on to the main window.
void WalletView::requestedSyncWarningInfo() { Q_EMIT outOfSyncWarningClicked(); }
