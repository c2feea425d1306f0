/*
 * Holds the wallet views twice, in a stack that decides which is visible and in a map that finds
 * them by name; adding and removing keep the two in step. Public slots are thin calls to two
 * templates, one looping over the map, the other asking the stack for its current view. The client
 * model must be set before addWallet, which otherwise refuses, and a new view becomes visible only
 * through setCurrentWallet. The last out-of-sync state is remembered so that a view added later
 * starts with it.
 */
#include "qt/app/walletframe.h"

#include "qt/app/corvanegui.h"
#include "qt/app/walletview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

#include <utility>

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
    // The first widget of a stack becomes its current one, so this label shows until
    // setCurrentWallet picks a view, and it is never taken out.
    walletStack->addWidget(noWallet);
}

WalletFrame::~WalletFrame() {}

template <typename... Params, typename... Args>
void WalletFrame::toEveryView(void (WalletView::*slot)(Params...), Args&&... args)
{
    // The arguments are passed as they are, not forwarded: forwarding could let the first view
    // move from a value that the next ones still need.
    for (WalletView* walletView : mapWalletViews)
        (walletView->*slot)(args...);
}

// The slot's parameters and the arguments are separate packs, so an argument need only convert to
// the parameter's type. With a single call, forwarding is fine here.
template <typename... Params, typename... Args>
void WalletFrame::toCurrentView(void (WalletView::*slot)(Params...), Args&&... args)
{
    if (WalletView* walletView = currentWalletView()) (walletView->*slot)(std::forward<Args>(args)...);
}

void WalletFrame::setClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }

bool WalletFrame::addWallet(const QString& name, WalletModel* walletModel)
{
    // A second view under the same name would replace the first in the map while that one stayed
    // in the stack, out of removeWallet's reach.
    if (!gui || !clientModel || !walletModel || mapWalletViews.count(name) > 0) return false;

    WalletView* walletView = new WalletView(platformStyle, config, this);
    // Must come before setWalletModel, which emits the encryption and HD state at once; without
    // this connection the main window would miss them.
    walletView->setCorvaneGUI(gui);
    walletView->setClientModel(clientModel);
    walletView->setWalletModel(walletModel);
    walletView->showOutOfSyncWarning(bOutOfSync);
    walletView->gotoOverviewPage();

    // Adding to a stack that already has a current widget does not switch to it.
    walletStack->addWidget(walletView);
    mapWalletViews[name] = walletView;

    connect(walletView, &WalletView::showNormalIfMinimized, gui, [window = gui] { window->showNormalIfMinimized(); });
    connect(walletView, &WalletView::outOfSyncWarningClicked, this, &WalletFrame::outOfSyncWarningClicked);
    return true;
}

bool WalletFrame::setCurrentWallet(const QString& name)
{
    if (mapWalletViews.count(name) == 0) return false;
    WalletView* walletView = mapWalletViews.value(name);
    walletStack->setCurrentWidget(walletView);
    // Sends the state again, so that the main window shows that of the wallet just chosen.
    walletView->updateEncryptionStatus();
    return true;
}

bool WalletFrame::removeWallet(const QString& name)
{
    if (mapWalletViews.count(name) == 0) return false;
    WalletView* walletView = mapWalletViews.take(name);
    // If this was the current view, the stack moves to a neighbour; with no other wallet that is
    // the placeholder.
    walletStack->removeWidget(walletView);
    return true;
}

void WalletFrame::removeAllWallets()
{
    for (WalletView* walletView : mapWalletViews)
        walletStack->removeWidget(walletView);
    // Cleared only after the loop, which needs the map to find the views.
    mapWalletViews.clear();
}

void WalletFrame::showOutOfSyncWarning(bool fShow)
{
    bOutOfSync = fShow;
    toEveryView(&WalletView::showOutOfSyncWarning, fShow);
}

// The cast gives null for the placeholder label, which is how the callers recognise that no wallet
// is on show.
WalletView* WalletFrame::currentWalletView() const { return qobject_cast<WalletView*>(walletStack->currentWidget()); }

void WalletFrame::gotoOverviewPage() { toEveryView(&WalletView::gotoOverviewPage); }

void WalletFrame::gotoHistoryPage() { toEveryView(&WalletView::gotoHistoryPage); }

void WalletFrame::gotoReceiveCoinsPage() { toEveryView(&WalletView::gotoReceiveCoinsPage); }

bool WalletFrame::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    WalletView* walletView = currentWalletView();
    return walletView && walletView->handlePaymentRequest(recipient);
}

void WalletFrame::gotoSendCoinsPage(const QString& addr) { toEveryView(&WalletView::gotoSendCoinsPage, addr); }

void WalletFrame::gotoSignMessageTab(const QString& addr) { toCurrentView(&WalletView::gotoSignMessageTab, addr); }

void WalletFrame::gotoVerifyMessageTab(const QString& addr) { toCurrentView(&WalletView::gotoVerifyMessageTab, addr); }

void WalletFrame::encryptWallet(bool status) { toCurrentView(&WalletView::encryptWallet, status); }

void WalletFrame::backupWallet() { toCurrentView(&WalletView::backupWallet); }

void WalletFrame::changePassphrase() { toCurrentView(&WalletView::changePassphrase); }

// Default arguments do not apply through a member pointer, so false, the ordinary unlock, is
// written out.
void WalletFrame::unlockWallet() { toCurrentView(&WalletView::unlockWallet, false); }

void WalletFrame::lockWallet() { toCurrentView(&WalletView::lockWallet); }

void WalletFrame::usedSendingAddresses() { toCurrentView(&WalletView::usedSendingAddresses); }

void WalletFrame::usedReceivingAddresses() { toCurrentView(&WalletView::usedReceivingAddresses); }

// Passes the click on from whichever view raised it, so the main window needs to connect only to
// the frame.
void WalletFrame::outOfSyncWarningClicked() { Q_EMIT requestedSyncWarningInfo(); }
