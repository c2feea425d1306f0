#include "qt/app/walletframe.h"

#include "qt/app/corvanegui.h"
#include "qt/app/walletview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

WalletFrame::WalletFrame(const PlatformStyle* platformStyleIn, const Config* configIn, CorvaneGUI* guiIn)
    : QFrame(guiIn), gui(guiIn), platformStyle(platformStyleIn), config(configIn)
{
    QHBoxLayout* walletFrameLayout = new QHBoxLayout(this);
    setContentsMargins(0, 0, 0, 0);
    walletStack = new QStackedWidget(this);
    walletStack->setObjectName("walletStack");
    walletFrameLayout->setContentsMargins(0, 0, 0, 0);
    walletFrameLayout->addWidget(walletStack);

    QLabel* noWallet = new QLabel(tr("No wallet has been loaded."));
    noWallet->setObjectName("noWalletLabel");
    noWallet->setAlignment(Qt::AlignCenter);
    walletStack->addWidget(noWallet);
}

WalletFrame::~WalletFrame() {}

void WalletFrame::setClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }

bool WalletFrame::addWallet(const QString& name, WalletModel* walletModel)
{
    if (!gui || !clientModel || !walletModel || mapWalletViews.count(name) > 0) return false;

    WalletView* walletView = new WalletView(platformStyle, config, this);
    walletView->setCorvaneGUI(gui);
    walletView->setClientModel(clientModel);
    walletView->setWalletModel(walletModel);
    walletView->showOutOfSyncWarning(bOutOfSync);
    walletView->gotoOverviewPage();

    walletStack->addWidget(walletView);
    mapWalletViews[name] = walletView;

    // The main window keeps this slot private: connected by name.
    connect(walletView, SIGNAL(showNormalIfMinimized()), gui, SLOT(showNormalIfMinimized()));
    connect(walletView, &WalletView::outOfSyncWarningClicked, this, &WalletFrame::outOfSyncWarningClicked);
    return true;
}

bool WalletFrame::setCurrentWallet(const QString& name)
{
    if (mapWalletViews.count(name) == 0) return false;
    WalletView* walletView = mapWalletViews.value(name);
    walletStack->setCurrentWidget(walletView);
    walletView->updateEncryptionStatus();
    return true;
}

bool WalletFrame::removeWallet(const QString& name)
{
    if (mapWalletViews.count(name) == 0) return false;
    WalletView* walletView = mapWalletViews.take(name);
    walletStack->removeWidget(walletView);
    return true;
}

void WalletFrame::removeAllWallets()
{
    for (WalletView* walletView : mapWalletViews)
        walletStack->removeWidget(walletView);
    mapWalletViews.clear();
}

void WalletFrame::showOutOfSyncWarning(bool fShow)
{
    bOutOfSync = fShow;
    for (WalletView* walletView : mapWalletViews)
        walletView->showOutOfSyncWarning(fShow);
}

WalletView* WalletFrame::currentWalletView() const { return qobject_cast<WalletView*>(walletStack->currentWidget()); }

void WalletFrame::gotoOverviewPage()
{
    for (WalletView* walletView : mapWalletViews)
        walletView->gotoOverviewPage();
}

void WalletFrame::gotoHistoryPage()
{
    for (WalletView* walletView : mapWalletViews)
        walletView->gotoHistoryPage();
}

void WalletFrame::gotoReceiveCoinsPage()
{
    for (WalletView* walletView : mapWalletViews)
        walletView->gotoReceiveCoinsPage();
}

bool WalletFrame::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    WalletView* walletView = currentWalletView();
    return walletView && walletView->handlePaymentRequest(recipient);
}

void WalletFrame::gotoSendCoinsPage(const QString& addr)
{
    for (WalletView* walletView : mapWalletViews)
        walletView->gotoSendCoinsPage(addr);
}

void WalletFrame::gotoSignMessageTab(const QString& addr)
{
    if (WalletView* walletView = currentWalletView()) walletView->gotoSignMessageTab(addr);
}

void WalletFrame::gotoVerifyMessageTab(const QString& addr)
{
    if (WalletView* walletView = currentWalletView()) walletView->gotoVerifyMessageTab(addr);
}

void WalletFrame::encryptWallet(bool status)
{
    if (WalletView* walletView = currentWalletView()) walletView->encryptWallet(status);
}

void WalletFrame::backupWallet()
{
    if (WalletView* walletView = currentWalletView()) walletView->backupWallet();
}

void WalletFrame::changePassphrase()
{
    if (WalletView* walletView = currentWalletView()) walletView->changePassphrase();
}

void WalletFrame::unlockWallet()
{
    if (WalletView* walletView = currentWalletView()) walletView->unlockWallet(false);
}

void WalletFrame::lockWallet()
{
    if (WalletView* walletView = currentWalletView()) walletView->lockWallet();
}

void WalletFrame::usedSendingAddresses()
{
    if (WalletView* walletView = currentWalletView()) walletView->usedSendingAddresses();
}

void WalletFrame::usedReceivingAddresses()
{
    if (WalletView* walletView = currentWalletView()) walletView->usedReceivingAddresses();
}

void WalletFrame::outOfSyncWarningClicked() { Q_EMIT requestedSyncWarningInfo(); }
