// CorvaneGUI: the graphical wallet's main window. It carries the actions with their menus, the tab tool bar, the
// tray icon and its menu, and a status bar whose indicators follow the client model (connections, synchronisation)
// and the wallet (encryption, HD, staking); it shows the node's message boxes and questions and the desktop notices
// of wallet transactions. Created hidden by the application object before the node starts and used only from the
// GUI thread; the node's message-box and question notifications reach it from core threads by queued calls.
#ifndef CORVANE_QT_APP_CORVANEGUI_H
#define CORVANE_QT_APP_CORVANEGUI_H

#include "primitives/amount.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>

class ClientModel;
class Config;
class HelpMessageDialog;
class ModalOverlay;
class NetworkStyle;
class Notificator;
class PlatformStyle;
class RPCConsole;
class SendCoinsRecipient;
class WalletFrame;
class WidgetReport;
class WalletModel;

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QProgressDialog;

namespace interfaces {
class Handler;
class Node;
class Wallet;
} // namespace interfaces

class CorvaneGUI : public QMainWindow
{
    Q_OBJECT

public:
    static const QString DEFAULT_UIPLATFORM; // "other"
    static const QString DEFAULT_WALLET;     // "~Default", the name the one wallet is added under

    // How the window presents a message of the node or a page: the caption, the box's icon and buttons, the
    // desktop notice's class, and whether it is a box the user must answer or a notice that passes by.
    struct MessageView {
        QString strCaption;
        QMessageBox::Icon icon = QMessageBox::Information;
        int nNotifyClass = 0; // Notificator's class: 0 information, 1 warning, 2 critical
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        bool fBox = false;
    };
    // The caption is the translated "Corvane" followed by " - " and the title, or, without one, the name of the
    // style's kind; a message that may not be logged (SECURE) always gets a box, never a notice.
    static MessageView DescribeMessage(const QString& title, unsigned int style);
    // The desktop notice of a wallet transaction: date, signed amount in the unit, type, and the label or, when
    // there is none, the address.
    static QString IncomingTransactionText(const QString& date, int unit, const CAmount& amount, const QString& type,
                                           const QString& address, const QString& label);

    // The node, configuration and styles are borrowed and outlive the window.
    CorvaneGUI(interfaces::Node& node, const Config* config, const PlatformStyle* platformStyle,
               const NetworkStyle* networkStyle, QWidget* parent = nullptr);
    ~CorvaneGUI() override;

    // The node's figures once it has started; null when shutdown begins, after which nothing is updated.
    void setClientModel(ClientModel* clientModel);
    // The wallet pages are hosted by the wallet frame; without one (the wallet is disabled) a wallet cannot be
    // added, shown or removed and the wallet actions stay disabled.
    bool addWallet(const QString& name, WalletModel* walletModel);
    bool setCurrentWallet(const QString& name);
    void removeAllWallets();

    // Enables or disables the actions that need a wallet (the lock action is left as it is).
    void setWalletActionsEnabled(bool enabled);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* e) override;

Q_SIGNALS:
    // A payment URI dropped on the window or typed into the open-URI dialog.
    void receivedURI(const QString& uri);

public Q_SLOTS:
    void setNumConnections(int count);
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool header);
    // A message box (style MODAL or SECURE: ret, when given, says whether OK was pressed) or a desktop notice.
    void message(const QString& title, const QString& message, unsigned int style, bool* ret = nullptr);
    // 0 not encrypted, 1 locked, 2 unlocked; other values change nothing.
    void setEncryptionStatus(int status);
    void setHDStatus(int hdEnabled);
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address, const QString& label);
    // Called by the application's 200 ms poll: leaves the event loop once the node asks for a shutdown.
    void detectShutdown();
    void showProgress(const QString& title, int nProgress);
    // A payment URI or checked payment request for the send page of the wallet on show; shows that page when the
    // page takes it. False without a wallet.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    // The wallet views' requests: a recent transaction clicked, a view that wants the window shown.
    void gotoHistoryPage();
    void showNormalIfMinimized(bool fToggleHidden = false);

private Q_SLOTS:
    void gotoOverviewPage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(const QString& addr = QString());
    void gotoSignMessageTab(const QString& addr = QString());
    void gotoVerifyMessageTab(const QString& addr = QString());
    void openClicked();
    void optionsClicked();
    void aboutClicked();
    void showDebugWindow();
    void showDebugWindowActivateConsole();
    void showHelpMessageClicked();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void toggleHidden();
    void updateWeight();
    void updateStakingIcon();
    void setTrayIconVisible(bool fHideTrayIcon);
    void showModalOverlay();

private:
    void createActions();
    void connectActions();
    void createMenuBar();
    void createToolBars();
    void createTrayIcon(const NetworkStyle* networkStyle);
    void createTrayIconMenu();
    void createStatusBar();
    void updateHeadersSyncProgressLabel();
    // The status bar's picture of the resource, recoloured for the platform; drawn once and kept.
    QPixmap statusIcon(const QString& strResource);
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

    interfaces::Node& node;
    // The loaded wallet while a client model is attached, for the staking indicator; null without one.
    std::unique_ptr<interfaces::Wallet> pWallet;
    std::unique_ptr<interfaces::Handler> handlerMessageBox;
    std::unique_ptr<interfaces::Handler> handlerQuestion;

    bool enableWallet = false;
    ClientModel* clientModel = nullptr;
    // The host of the wallet pages: the central widget when the wallet is enabled, else null.
    WalletFrame* walletFrame = nullptr;
    // The debug window, made without a parent by the constructor and deleted by the destructor; without a wallet
    // it is the central widget.
    RPCConsole* rpcConsole = nullptr;
    // The synchronisation overlay, a child of the central widget.
    ModalOverlay* modalOverlay = nullptr;

    QLabel* labelEncryptionIcon = nullptr;
    QLabel* labelWalletHDStatusIcon = nullptr;
    QLabel* connectionsControl = nullptr;
    QLabel* labelBlocksIcon = nullptr;
    QLabel* progressBarLabel = nullptr;
    QLabel* labelStakingIcon = nullptr;
    QProgressBar* progressBar = nullptr;
    QProgressDialog* progressDialog = nullptr;

    QMenuBar* appMenuBar = nullptr;
    QAction* overviewAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* sendCoinsAction = nullptr;
    QAction* sendCoinsMenuAction = nullptr;
    QAction* usedSendingAddressesAction = nullptr;
    QAction* usedReceivingAddressesAction = nullptr;
    QAction* signMessageAction = nullptr;
    QAction* verifyMessageAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* receiveCoinsAction = nullptr;
    QAction* receiveCoinsMenuAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* toggleHideAction = nullptr;
    QAction* encryptWalletAction = nullptr;
    QAction* backupWalletAction = nullptr;
    QAction* changePassphraseAction = nullptr;
    QAction* unlockWalletAction = nullptr;
    QAction* lockWalletAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* openRPCConsoleAction = nullptr;
    QAction* openAction = nullptr;
    QAction* showHelpMessageAction = nullptr;

    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayIconMenu = nullptr;
    Notificator* notificator = nullptr;
    HelpMessageDialog* helpMessageDialog = nullptr; // a child, made when first asked for
    // The status bar's state for the tests; null unless they ask for it.
    WidgetReport* widgetReport = nullptr;

    int prevBlocks = 0;
    int spinnerFrame = 0;
    // statusIcon's pictures by resource name: the spinner's SVG frames come round again and again while the node
    // catches up, and each takes tens of milliseconds to draw.
    QHash<QString, QPixmap> mapStatusIcons;
    uint64_t nWeight = 0; // mirells, as last read

    const PlatformStyle* platformStyle;
    const Config* config;
};

#endif // CORVANE_QT_APP_CORVANEGUI_H
