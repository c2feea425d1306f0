// WalletFrame: the main window's central widget when the wallet is enabled. A stack of one wallet view per wallet,
// by name, with a placeholder while none is loaded; navigation goes to every view, the wallet actions to the
// current one. The node loads at most one wallet, added under CorvaneGUI::DEFAULT_WALLET. A child of the main
// window, used only from the GUI thread.
#ifndef CORVANE_QT_APP_WALLETFRAME_H
#define CORVANE_QT_APP_WALLETFRAME_H

#include <QFrame>
#include <QMap>
#include <QString>

class ClientModel;
class Config;
class CorvaneGUI;
class PlatformStyle;
class QStackedWidget;
class SendCoinsRecipient;
class WalletModel;
class WalletView;

class WalletFrame : public QFrame
{
    Q_OBJECT

public:
    // The styles and the configuration are borrowed and outlive the frame; the main window is its parent.
    WalletFrame(const PlatformStyle* platformStyle, const Config* config, CorvaneGUI* gui);
    ~WalletFrame() override;

    // Views added later get it; the views there keep theirs.
    void setClientModel(ClientModel* clientModel);

    // False without a main window, a client model or a wallet model, or when a view of that name exists.
    bool addWallet(const QString& name, WalletModel* walletModel);
    bool setCurrentWallet(const QString& name);
    // The view leaves the stack but stays a child of the frame.
    bool removeWallet(const QString& name);
    void removeAllWallets();

    void showOutOfSyncWarning(bool fShow);
    // The view on show, or null while the placeholder is.
    WalletView* currentWalletView() const;
    // The current view's send page takes it; false without a view or when the page dropped it.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);

Q_SIGNALS:
    // The user asked about the out-of-sync warning: the main window shows the synchronisation overlay.
    void requestedSyncWarningInfo();

public Q_SLOTS:
    // To every view, in name order.
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(const QString& addr = QString());

    // To the current view; nothing without one.
    void gotoSignMessageTab(const QString& addr = QString());
    void gotoVerifyMessageTab(const QString& addr = QString());
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet();
    void lockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();

    void outOfSyncWarningClicked();

private:
    // Behind the slots above: a slot of every view, or of the one on show.
    template <typename... Params, typename... Args>
    void toEveryView(void (WalletView::*slot)(Params...), Args&&... args);
    template <typename... Params, typename... Args>
    void toCurrentView(void (WalletView::*slot)(Params...), Args&&... args);

    QStackedWidget* walletStack;
    CorvaneGUI* gui;
    ClientModel* clientModel = nullptr;
    QMap<QString, WalletView*> mapWalletViews;
    bool bOutOfSync = false;
    const PlatformStyle* platformStyle;
    const Config* config;
};

#endif // CORVANE_QT_APP_WALLETFRAME_H
