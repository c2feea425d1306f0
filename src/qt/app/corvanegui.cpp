/*
 * Builds the main window around either the wallet frame or the debug console and keeps its status
 * bar, tray icon and menus in step with the node. The constructor makes the widgets while no
 * client model exists; setClientModel then fills in the first values and connects the model's
 * signals, and a null model takes the window out of use for shutdown. Messages from core threads
 * pass through ThreadSafeMessageBox to message, which opens a box or sends a desktop notice. The
 * client model pointer doubles as the sign that the node runs, so many handlers do nothing while
 * it is null.
 */
#include "qt/app/corvanegui.h"

#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "interfaces/wallet.h"
#include "key/config.h"
#include "qt/app/modaloverlay.h"
#include "qt/app/notificator.h"
#include "qt/app/utilitydialog.h"
#include "qt/app/walletframe.h"
#include "qt/app/walletview.h"
#include "qt/models/clientmodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "qt/models/sendcoinsrecipient.h"
#include "qt/pages/openuridialog.h"
#include "qt/pages/optionsdialog.h"
#include "qt/pages/rpcconsole.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/networkstyle.h"
#include "qt/util/platformstyle.h"
#include "qt/util/widgetreport.h"
#include "util/ui_interface.h"
#include "util/utiltime.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMimeData>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QUrlQuery>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <functional>
#include <limits>

// CorvaneApplication falls back to this name when -uiplatform names no known style and asserts on
// the result, so it must stay a name that PlatformStyle::instantiate accepts.
const QString CorvaneGUI::DEFAULT_UIPLATFORM = "other";
// The application adds its wallet under this name and then selects it by the same one; if the two
// calls differed, the selection would ask for a name that was never added.
const QString CorvaneGUI::DEFAULT_WALLET = "~Default";

namespace {

// Every indicator of the status bar is a pixmap of this size.
const int STATUSBAR_ICONSIZE = 16;
// A desktop notice stays this long.
const int NOTIFY_TIMEOUT_MS = 10000;
// A tip younger than this counts as up to date.
const int64_t MAX_BEHIND_SECS_UP_TO_DATE = 90 * 60;
// The headers estimate counts one block per this many seconds.
const int64_t HEADER_SPACING_SECS = 600;
const int SPINNER_FRAMES = 36;
const int STAKING_FIRST_UPDATE_MS = 1000;
// The repeating timer starts together with the one-shot first reading, so the readings fall at
// about 1, 30 and 60 seconds after the status bar is made.
const int STAKING_UPDATE_MS = 30000;
// Seconds a reward is expected to take are this factor times the network's weight over ours.
const double EXPECTED_STAKE_TIME_FACTOR = 66.912;

// The node's message box and question, fired in whatever core thread asks. A modal message makes the asking
// thread wait for the user's answer (a direct call when it is the GUI thread itself, so it cannot deadlock); any
// other message is queued and the answer stays false.
bool ThreadSafeMessageBox(CorvaneGUI* gui, const std::string& message, const std::string& caption, unsigned int style)
{
    const bool fModal = style & CClientUIInterface::MODAL;
    bool fAnswer = false;
    // A queued call outlives this frame, so it must not be given the answer's address.
    bool* pAnswer = fModal ? &fAnswer : nullptr;
    // Converted and then captured by value: a queued call runs when the caller's strings may
    // already be gone.
    const QString strCaption = QString::fromStdString(caption);
    const QString strMessage = QString::fromStdString(message);
    QMetaObject::invokeMethod(
        gui, [gui, strCaption, strMessage, style, pAnswer] { gui->message(strCaption, strMessage, style, pAnswer); },
        fModal ? GUIUtil::blockingGUIThreadConnection() : Qt::QueuedConnection);
    // For a modal message the blocking call has returned by now, so the user's choice is already
    // in fAnswer.
    return fAnswer;
}

// The time a stake is expected to take, in the largest unit that is at least one.
QString FormatStakeTime(unsigned int nSecs)
{
    // Each division drops the remainder: 3599 seconds give 59 minutes, 7199 give 1 hour and 90000
    // give 1 day. Days are tested before hours, so the last line is left with one hour up to just
    // under 24.
    if (nSecs < 60) return CorvaneGUI::tr("%n second(s)", "", nSecs);
    if (nSecs < 60 * 60) return CorvaneGUI::tr("%n minute(s)", "", nSecs / 60);
    if (nSecs >= 24 * 60 * 60) return CorvaneGUI::tr("%n day(s)", "", nSecs / (24 * 60 * 60));
    return CorvaneGUI::tr("%n hour(s)", "", nSecs / (60 * 60));
}

// What each action of the main window shows; CorvaneGUI::createActions lists them. Texts are marked for translation
// in that list and translated when the action is made.
enum Colour { SINGLE, TEXT };
// What replaces %1 in an entry's texts. URI_SCHEME fills the tip alone; PRODUCT_NAME fills the tip
// and, where it has a placeholder, the text too.
enum Arg { NO_ARG, URI_SCHEME, PRODUCT_NAME };
enum Flag : unsigned int {
    NONE = 0,
    CHECKABLE = 1 << 0,
    TAB = 1 << 1,         // one of the exclusive tab actions of the tool bar
    TOOLTIP = 1 << 2,     // the status tip doubles as the tool tip
    DISABLED = 1 << 3,    // enabled when the window is first shown
    NO_STATUSTIP = 1 << 4 // the text in the status-tip column is the tool tip only
};
// One row of the table in createActions. pAction points to a data member of the window, so the
// loop there can store each new action in its own field; nShortcut is a key combination, or 0 for
// none.
struct ActionDef {
    QAction* CorvaneGUI::*pAction;
    const char* pszIcon;
    Colour colour;
    const char* pszText;
    const char* pszTip;
    Arg arg;
    int nShortcut;
    QAction::MenuRole role;
    unsigned int nFlags;
};

// A new action of the window as def describes it, in tabGroup when it is one of the tool bar's tabs.
QAction* MakeAction(const ActionDef& def, const PlatformStyle* platformStyle, const QString& strScheme,
                    QActionGroup* tabGroup, CorvaneGUI* window)
{
    const QString strIcon = def.pszIcon;
    QIcon icon = def.colour == SINGLE ? platformStyle->SingleColorIcon(strIcon) : platformStyle->TextColorIcon(strIcon);
    QString strText = CorvaneGUI::tr(def.pszText);
    QString strTip = CorvaneGUI::tr(def.pszTip);
    if (def.arg == URI_SCHEME) strTip = strTip.arg(strScheme);
    if (def.arg == PRODUCT_NAME) {
        // An arg call without a placeholder makes Qt log a warning, and the options and help
        // entries have %1 in their tip alone.
        if (strText.contains("%1")) strText = strText.arg(CorvaneGUI::tr("Corvane"));
        strTip = strTip.arg(CorvaneGUI::tr("Corvane"));
    }
    QAction* action = new QAction(icon, strText, window);
    if (def.nFlags & NO_STATUSTIP) {
        action->setToolTip(strTip);
    } else {
        action->setStatusTip(strTip);
        if (def.nFlags & TOOLTIP) action->setToolTip(strTip);
    }
    if (def.nShortcut) action->setShortcut(QKeySequence(def.nShortcut));
    // On macOS the role decides whether Qt moves an entry into the application menu.
    // TextHeuristicRole lets Qt judge by the text, and NoRole keeps the command-line help where it
    // was put although its text speaks of options.
    action->setMenuRole(def.role);
    action->setCheckable(def.nFlags & CHECKABLE);
    // The group is exclusive, as a QActionGroup is by default, so checking one tab unchecks the
    // others.
    if (def.nFlags & TAB) tabGroup->addAction(action);
    if (def.nFlags & DISABLED) action->setEnabled(false);
    return action;
}

} // namespace

// Turns a style's bits into what message needs: caption, icon, notice class, buttons and the
// choice between box and notice. It shows nothing itself. A caller's title takes precedence over
// the generic kind; with no title and a style other than the three plain ones, the caption is the
// application's name alone.
CorvaneGUI::MessageView CorvaneGUI::DescribeMessage(const QString& title, unsigned int style)
{
    MessageView view;
    view.strCaption = tr("Corvane");
    // The kind of a message without a title is named only for the three plain styles.
    const unsigned int nKind = style & ~CClientUIInterface::SECURE;
    QString strType = title;
    if (strType.isEmpty()) {
        // Compared for equality, not bit by bit: an error style with a further button added no
        // longer equals MSG_ERROR and gets no kind in its caption, though its icon bit still
        // counts below.
        if (nKind == CClientUIInterface::MSG_ERROR) {
            strType = tr("Error");
        } else if (nKind == CClientUIInterface::MSG_WARNING) {
            strType = tr("Warning");
        } else if (nKind == CClientUIInterface::MSG_INFORMATION) {
            strType = tr("Information");
        }
    }
    if (!strType.isEmpty()) view.strCaption += " - " + strType;

    if (style & CClientUIInterface::ICON_ERROR) {
        view.icon = QMessageBox::Critical;
        view.nNotifyClass = Notificator::Critical;
    } else if (style & CClientUIInterface::ICON_WARNING) {
        view.icon = QMessageBox::Warning;
        view.nNotifyClass = Notificator::Warning;
    } else {
        view.icon = QMessageBox::Information;
        view.nNotifyClass = Notificator::Information;
    }

    // A secure text may reach neither the desktop's notification service nor its log: it is shown in a box.
    view.fBox = (style & CClientUIInterface::MODAL) || (style & CClientUIInterface::SECURE);
    // The button bits are passed to Qt unchanged, so the flags under BTN_MASK must have the values
    // of QMessageBox::StandardButton. A style without any gets a single OK.
    const unsigned int nButtons = style & CClientUIInterface::BTN_MASK;
    view.buttons = nButtons ? QMessageBox::StandardButtons(nButtons) : QMessageBox::Ok;
    return view;
}

// The order matters: the console and the wallet frame exist before createActions connects to them,
// the actions before the menus and the tool bar list them, the menu bar before createStatusBar
// looks up its File menu, and the central widget before the overlay becomes its child. Everything
// is made without a client model; the values shown come with setClientModel.
CorvaneGUI::CorvaneGUI(interfaces::Node& nodeIn, const Config* configIn, const PlatformStyle* platformStyleIn,
                       const NetworkStyle* networkStyle, QWidget* parent)
    : QMainWindow(parent), node(nodeIn), platformStyle(platformStyleIn), config(configIn)
{
    // Qt must know a type by name before a queued connection can carry it, and message takes a
    // bool*.
    qRegisterMetaType<bool*>("bool*");
    GUIUtil::restoreWindowGeometry("nWindow", QSize(850, 550), this);

    enableWallet = !node.getBoolArg("-disablewallet");
    QString windowTitle = tr("Corvane") + " - ";
    windowTitle += enableWallet ? tr("Wallet") : tr("Node");
    windowTitle += " " + networkStyle->titleSuffix();
    QApplication::setWindowIcon(networkStyle->trayWindowIcon());
    setWindowIcon(networkStyle->trayWindowIcon());
    setWindowTitle(windowTitle);

    // Made before the node starts, so that the console's timer factory is installed before the HTTP server's.
    rpcConsole = new RPCConsole(node, platformStyle, nullptr);

    // The wallet frame fills the window; without a wallet the debug console does.
    if (enableWallet) {
        walletFrame = new WalletFrame(platformStyle, config, this);
        walletFrame->setObjectName("walletFrame");
        setCentralWidget(walletFrame);
    } else {
        setCentralWidget(rpcConsole);
    }

    setAcceptDrops(true);
    createActions();
    createMenuBar();
    createToolBars();
    createTrayIcon(networkStyle);

    createStatusBar();

    setWalletActionsEnabled(false);
    subscribeToCoreSignals();

    modalOverlay = new ModalOverlay(centralWidget());
    if (walletFrame) {
        connect(walletFrame, &WalletFrame::requestedSyncWarningInfo, this, &CorvaneGUI::showModalOverlay);
    }
}

// Unsubscribing comes first because both handlers hold a plain pointer to this window. The console
// is deleted by hand since it has no parent when a wallet is used; when it is the central widget,
// deleting it here takes it out of the window's children, so it is not deleted twice.
CorvaneGUI::~CorvaneGUI()
{
    unsubscribeFromCoreSignals();
    GUIUtil::saveWindowGeometry("nWindow", this);
    if (trayIcon) trayIcon->hide();
    delete rpcConsole;
}

void CorvaneGUI::createActions()
{
    // The menus, the tool bar and connectActions rely on these rows; a new action needs one here,
    // or its pointer is not set. Send and receive have two actions each: a checkable tab with a
    // shortcut, and a plain one for the tray menu. Just one of the pair carries the shortcut,
    // since Qt triggers neither when two enabled actions share a key sequence.
    static const ActionDef actions[] = {
        {&CorvaneGUI::overviewAction, ":/icons/overview", SINGLE, QT_TR_NOOP("&Overview"),
         QT_TR_NOOP("Show general overview of wallet"), NO_ARG, Qt::ALT + Qt::Key_1, QAction::TextHeuristicRole,
         CHECKABLE | TAB | TOOLTIP},
        {&CorvaneGUI::sendCoinsAction, ":/icons/send", SINGLE, QT_TR_NOOP("&Send"),
         QT_TR_NOOP("Send coins to a Corvane address"), NO_ARG, Qt::ALT + Qt::Key_2, QAction::TextHeuristicRole,
         CHECKABLE | TAB | TOOLTIP},
        {&CorvaneGUI::sendCoinsMenuAction, ":/icons/send", TEXT, QT_TR_NOOP("&Send"),
         QT_TR_NOOP("Send coins to a Corvane address"), NO_ARG, 0, QAction::TextHeuristicRole, TOOLTIP},
        {&CorvaneGUI::receiveCoinsAction, ":/icons/receiving_addresses", SINGLE, QT_TR_NOOP("&Receive"),
         QT_TR_NOOP("Request payments (generates QR codes and %1: URIs)"), URI_SCHEME, Qt::ALT + Qt::Key_3,
         QAction::TextHeuristicRole, CHECKABLE | TAB | TOOLTIP},
        {&CorvaneGUI::receiveCoinsMenuAction, ":/icons/receiving_addresses", TEXT, QT_TR_NOOP("&Receive"),
         QT_TR_NOOP("Request payments (generates QR codes and %1: URIs)"), URI_SCHEME, 0, QAction::TextHeuristicRole,
         TOOLTIP},
        {&CorvaneGUI::historyAction, ":/icons/history", SINGLE, QT_TR_NOOP("&Transactions"),
         QT_TR_NOOP("Browse transaction history"), NO_ARG, Qt::ALT + Qt::Key_4, QAction::TextHeuristicRole,
         CHECKABLE | TAB | TOOLTIP},
        {&CorvaneGUI::quitAction, ":/icons/quit", TEXT, QT_TR_NOOP("E&xit"), QT_TR_NOOP("Quit application"), NO_ARG,
         Qt::CTRL + Qt::Key_Q, QAction::QuitRole, NONE},
        {&CorvaneGUI::aboutAction, ":/icons/about", TEXT, QT_TR_NOOP("&About %1"),
         QT_TR_NOOP("Show information about %1"), PRODUCT_NAME, 0, QAction::AboutRole, DISABLED},
        {&CorvaneGUI::aboutQtAction, ":/icons/about_qt", TEXT, QT_TR_NOOP("About &Qt"),
         QT_TR_NOOP("Show information about Qt"), NO_ARG, 0, QAction::AboutQtRole, NONE},
        {&CorvaneGUI::optionsAction, ":/icons/options", TEXT, QT_TR_NOOP("&Options..."),
         QT_TR_NOOP("Modify configuration options for %1"), PRODUCT_NAME, 0, QAction::PreferencesRole, DISABLED},
        {&CorvaneGUI::toggleHideAction, ":/icons/about", TEXT, QT_TR_NOOP("&Show / Hide"),
         QT_TR_NOOP("Show or hide the main Window"), NO_ARG, 0, QAction::TextHeuristicRole, NONE},
        {&CorvaneGUI::encryptWalletAction, ":/icons/lock_closed", TEXT, QT_TR_NOOP("&Encrypt Wallet..."),
         QT_TR_NOOP("Encrypt the private keys that belong to your wallet"), NO_ARG, 0, QAction::TextHeuristicRole,
         CHECKABLE},
        {&CorvaneGUI::backupWalletAction, ":/icons/filesave", TEXT, QT_TR_NOOP("&Backup Wallet..."),
         QT_TR_NOOP("Backup wallet to another location"), NO_ARG, 0, QAction::TextHeuristicRole, NONE},
        {&CorvaneGUI::changePassphraseAction, ":/icons/key", TEXT, QT_TR_NOOP("&Change Passphrase..."),
         QT_TR_NOOP("Change the passphrase used for wallet encryption"), NO_ARG, 0, QAction::TextHeuristicRole, NONE},
        {&CorvaneGUI::unlockWalletAction, ":/icons/lock_open", TEXT, QT_TR_NOOP("&Unlock Wallet..."),
         QT_TR_NOOP("Unlock wallet with passphrase used for wallet encryption"), NO_ARG, 0, QAction::TextHeuristicRole,
         NONE},
        {&CorvaneGUI::lockWalletAction, ":/icons/lock_closed", TEXT, QT_TR_NOOP("&Lock Wallet"),
         QT_TR_NOOP("Lock wallet"), NO_ARG, 0, QAction::TextHeuristicRole, NO_STATUSTIP},
        {&CorvaneGUI::signMessageAction, ":/icons/edit", TEXT, QT_TR_NOOP("Sign &message..."),
         QT_TR_NOOP("Sign messages with your Corvane addresses to prove you own them"), NO_ARG, 0,
         QAction::TextHeuristicRole, NONE},
        {&CorvaneGUI::verifyMessageAction, ":/icons/verify", TEXT, QT_TR_NOOP("&Verify message..."),
         QT_TR_NOOP("Verify messages to ensure they were signed with specified Corvane addresses"), NO_ARG, 0,
         QAction::TextHeuristicRole, NONE},
        {&CorvaneGUI::openRPCConsoleAction, ":/icons/debugwindow", TEXT, QT_TR_NOOP("&Debug window"),
         QT_TR_NOOP("Open debugging and diagnostic console"), NO_ARG, 0, QAction::TextHeuristicRole, DISABLED},
        {&CorvaneGUI::usedSendingAddressesAction, ":/icons/address-book", TEXT, QT_TR_NOOP("&Sending addresses..."),
         QT_TR_NOOP("Show the list of used sending addresses and labels"), NO_ARG, 0, QAction::TextHeuristicRole, NONE},
        {&CorvaneGUI::usedReceivingAddressesAction, ":/icons/address-book", TEXT, QT_TR_NOOP("&Receiving addresses..."),
         QT_TR_NOOP("Show the list of used receiving addresses and labels"), NO_ARG, 0, QAction::TextHeuristicRole,
         NONE},
        {&CorvaneGUI::openAction, ":/icons/open", TEXT, QT_TR_NOOP("Open &URI..."),
         QT_TR_NOOP("Open a %1: URI or payment request"), URI_SCHEME, 0, QAction::TextHeuristicRole, NONE},
        {&CorvaneGUI::showHelpMessageAction, ":/icons/info", TEXT, QT_TR_NOOP("&Command-line options"),
         QT_TR_NOOP("Show the %1 help message to get a list with possible Corvane command-line options"), PRODUCT_NAME,
         0, QAction::NoRole, NONE},
    };

    QActionGroup* tabGroup = new QActionGroup(this);
    const QString strScheme = GUIUtil::corvaneURIScheme(*config);
    for (const ActionDef& def : actions)
        this->*def.pAction = MakeAction(def, platformStyle, strScheme, tabGroup, this);
    connectActions();
}

void CorvaneGUI::connectActions()
{
    // The tab actions and their menu twins first restore a minimised window.
    const auto showNormal = [this] { showNormalIfMinimized(); };
    // Qt calls slots in the order they were connected, so this loop must stay ahead of the
    // connections below: the window comes back before the page changes.
    for (QAction* action : {overviewAction, sendCoinsAction, sendCoinsMenuAction, receiveCoinsAction,
                            receiveCoinsMenuAction, historyAction}) {
        connect(action, &QAction::triggered, this, showNormal);
    }
    connect(overviewAction, &QAction::triggered, this, &CorvaneGUI::gotoOverviewPage);
    // A lambda because triggered passes its checked flag, which is not the address
    // gotoSendCoinsPage takes; the call uses the default argument instead.
    connect(sendCoinsAction, &QAction::triggered, this, [this] { gotoSendCoinsPage(); });
    connect(sendCoinsMenuAction, &QAction::triggered, this, [this] { gotoSendCoinsPage(); });
    connect(receiveCoinsAction, &QAction::triggered, this, &CorvaneGUI::gotoReceiveCoinsPage);
    connect(receiveCoinsMenuAction, &QAction::triggered, this, &CorvaneGUI::gotoReceiveCoinsPage);
    connect(historyAction, &QAction::triggered, this, &CorvaneGUI::gotoHistoryPage);

    // Quit has to be asked for explicitly, as the application does not end when its last window
    // closes. It makes the event loop return, and the node is stopped after that.
    connect(quitAction, &QAction::triggered, qApp, &QApplication::quit);
    connect(quitAction, &QAction::triggered, rpcConsole, &QWidget::hide);
    connect(aboutAction, &QAction::triggered, this, &CorvaneGUI::aboutClicked);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(optionsAction, &QAction::triggered, this, &CorvaneGUI::optionsClicked);
    connect(toggleHideAction, &QAction::triggered, this, &CorvaneGUI::toggleHidden);
    connect(showHelpMessageAction, &QAction::triggered, this, &CorvaneGUI::showHelpMessageClicked);
    connect(openRPCConsoleAction, &QAction::triggered, this, &CorvaneGUI::showDebugWindow);

    // Without a wallet these actions still exist, connected to nothing and left out of the menu
    // bar, so setWalletActionsEnabled can go through its list without null checks.
    if (walletFrame) {
        connect(encryptWalletAction, &QAction::triggered, walletFrame, &WalletFrame::encryptWallet);
        connect(backupWalletAction, &QAction::triggered, walletFrame, &WalletFrame::backupWallet);
        connect(changePassphraseAction, &QAction::triggered, walletFrame, &WalletFrame::changePassphrase);
        connect(unlockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::unlockWallet);
        connect(lockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::lockWallet);
        connect(usedSendingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedSendingAddresses);
        connect(usedReceivingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedReceivingAddresses);
        connect(signMessageAction, &QAction::triggered, this, [this] { gotoSignMessageTab(); });
        connect(verifyMessageAction, &QAction::triggered, this, [this] { gotoVerifyMessageTab(); });
        connect(openAction, &QAction::triggered, this, &CorvaneGUI::openClicked);
    }

    connect(new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_C), this), &QShortcut::activated, this,
            &CorvaneGUI::showDebugWindowActivateConsole);
    connect(new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_D), this), &QShortcut::activated, this,
            &CorvaneGUI::showDebugWindow);
}

void CorvaneGUI::createMenuBar()
{
    appMenuBar = menuBar();

    QMenu* file = appMenuBar->addMenu(tr("&File"));
    file->setObjectName("fileMenu");
    if (enableWallet) {
        file->addAction(openAction);
        file->addAction(backupWalletAction);
        file->addAction(signMessageAction);
        file->addAction(verifyMessageAction);
        file->addSeparator();
        file->addAction(usedSendingAddressesAction);
        file->addAction(usedReceivingAddressesAction);
        file->addSeparator();
    }
    file->addAction(quitAction);

    QMenu* settings = appMenuBar->addMenu(tr("&Settings"));
    if (enableWallet) {
        settings->addAction(encryptWalletAction);
        settings->addAction(changePassphraseAction);
        settings->addAction(unlockWalletAction);
        settings->addAction(lockWalletAction);
        settings->addSeparator();
    }
    settings->addAction(optionsAction);

    QMenu* help = appMenuBar->addMenu(tr("&Help"));
    if (enableWallet) help->addAction(openRPCConsoleAction);
    help->addAction(showHelpMessageAction);
    help->addSeparator();
    help->addAction(aboutAction);
    help->addAction(aboutQtAction);
}

void CorvaneGUI::createToolBars()
{
    if (!enableWallet) return;
    QToolBar* toolbar = addToolBar(tr("Tabs toolbar"));
    toolbar->setObjectName("tabsToolbar");
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addAction(overviewAction);
    toolbar->addAction(sendCoinsAction);
    toolbar->addAction(receiveCoinsAction);
    toolbar->addAction(historyAction);
    // Gives the exclusive group its first checked tab. setChecked does not emit triggered, so no
    // page change is asked for here.
    overviewAction->setChecked(true);
}

void CorvaneGUI::createTrayIcon(const NetworkStyle* networkStyle)
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setToolTip(tr("%1 client").arg(tr("Corvane")) + " " + networkStyle->titleSuffix());
    trayIcon->setIcon(networkStyle->trayWindowIcon());
    trayIcon->hide();
    notificator = new Notificator(networkStyle->applicationName(), trayIcon, this);
}

// Fills the tray menu anew each time a client model arrives. The menu and its connection are made
// once, since a second connection would make one click toggle the window twice. clear deletes the
// separators, which the menu owns, but not the actions, which belong to the window.
void CorvaneGUI::createTrayIconMenu()
{
    if (!trayIcon) return;
    if (!trayIconMenu) {
        trayIconMenu = new QMenu(this);
        trayIcon->setContextMenu(trayIconMenu);
        connect(trayIcon, &QSystemTrayIcon::activated, this, &CorvaneGUI::trayIconActivated);
    }
    trayIconMenu->clear();
    trayIconMenu->addAction(toggleHideAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(sendCoinsMenuAction);
    trayIconMenu->addAction(receiveCoinsMenuAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(signMessageAction);
    trayIconMenu->addAction(verifyMessageAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(optionsAction);
    trayIconMenu->addAction(openRPCConsoleAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(quitAction);
}

// Puts the synchronisation label and bar on the left and the indicators in a frame on the right. A
// status-bar message hides widgets added with addWidget for as long as it shows; the frame is a
// permanent widget, so the icons stay visible.
void CorvaneGUI::createStatusBar()
{
    statusBar()->setSizeGripEnabled(false);

    QFrame* frameBlocks = new QFrame();
    frameBlocks->setObjectName("frameBlocks");
    frameBlocks->setContentsMargins(0, 0, 0, 0);
    frameBlocks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QHBoxLayout* frameBlocksLayout = new QHBoxLayout(frameBlocks);
    frameBlocksLayout->setContentsMargins(3, 0, 3, 0);
    frameBlocksLayout->setSpacing(3);

    labelEncryptionIcon = new QLabel();
    labelEncryptionIcon->setObjectName("labelEncryptionIcon");
    labelWalletHDStatusIcon = new QLabel();
    labelWalletHDStatusIcon->setObjectName("labelWalletHDStatusIcon");
    connectionsControl = new QLabel();
    connectionsControl->setObjectName("connectionsControl");
    labelBlocksIcon = new QLabel();
    labelBlocksIcon->setObjectName("labelBlocksIcon");
    labelStakingIcon = new QLabel();
    labelStakingIcon->setObjectName("labelStakingIcon");
    if (enableWallet) {
        frameBlocksLayout->addStretch();
        frameBlocksLayout->addWidget(labelEncryptionIcon);
        frameBlocksLayout->addWidget(labelWalletHDStatusIcon);
    } else {
        // Without a wallet these two are never shown; they stay children of the frame.
        labelEncryptionIcon->setParent(frameBlocks);
        labelWalletHDStatusIcon->setParent(frameBlocks);
        labelEncryptionIcon->hide();
        labelWalletHDStatusIcon->hide();
    }
    frameBlocksLayout->addStretch();
    frameBlocksLayout->addWidget(labelStakingIcon);
    frameBlocksLayout->addStretch();
    frameBlocksLayout->addWidget(connectionsControl);
    frameBlocksLayout->addStretch();
    frameBlocksLayout->addWidget(labelBlocksIcon);
    frameBlocksLayout->addStretch();

    // Without -staking there is no timer and the label stays blank. setClientModel looks for the
    // timer among the label's children to tell whether staking is on, so it must keep the label as
    // its parent.
    if (node.getBoolArg("-staking")) {
        QTimer* timerStakingIcon = new QTimer(labelStakingIcon);
        connect(timerStakingIcon, &QTimer::timeout, this, &CorvaneGUI::updateStakingIcon);
        QTimer::singleShot(STAKING_FIRST_UPDATE_MS, this, &CorvaneGUI::updateStakingIcon);
        timerStakingIcon->start(STAKING_UPDATE_MS);
    }

    progressBarLabel = new QLabel();
    progressBarLabel->setObjectName("progressBarLabel");
    progressBarLabel->setVisible(false);
    progressBar = new QProgressBar();
    progressBar->setObjectName("progressBar");
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setVisible(false);

    // The Windows styles draw a thin, hard-to-read bar; they get a rounded orange one.
    const QString strStyle = QApplication::style()->metaObject()->className();
    if (strStyle == "QWindowsStyle" || strStyle == "QWindowsXPStyle") {
        progressBar->setStyleSheet(
            "QProgressBar { background-color: #e8e8e8; border: 1px solid grey; border-radius: 7px; padding: 1px; "
            "text-align: center; } QProgressBar::chunk { background: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, "
            "stop: 0 #FF8000, stop: 1 orange); border-radius: 7px; margin: 0px; }");
    }

    statusBar()->addWidget(progressBarLabel);
    statusBar()->addWidget(progressBar);
    statusBar()->addPermanentWidget(frameBlocks);

    // The window filters its own events, so eventFilter gets a status tip before QMainWindow would
    // write it into the status bar.
    installEventFilter(this);

    widgetReport = WidgetReport::fromEnvironment("CorvaneGUI", this);
    if (widgetReport) {
        widgetReport->watch("connections", connectionsControl);
        widgetReport->watch("blocks", labelBlocksIcon);
        widgetReport->watch("progressLabel", progressBarLabel);
        widgetReport->watch("progressBar", progressBar);
        widgetReport->watch("staking", labelStakingIcon);
        widgetReport->watch("encryption", labelEncryptionIcon);
        widgetReport->watch("hd", labelWalletHDStatusIcon);
        // A popup of its own: its size once open is what a test measures it by.
        widgetReport->watch("fileMenu", appMenuBar->findChild<QMenu*>("fileMenu"));
    }
}

// Called with a model once the node has started and with null when shutdown begins. The caller
// deletes the old model after the null call, so nothing here may go on using it. With a model,
// connections and blocks are first set by hand and then connected, because a signal reports later
// changes and would leave the display blank until the next one.
void CorvaneGUI::setClientModel(ClientModel* clientModelIn)
{
    clientModel = clientModelIn;
    if (!clientModel) {
        // Shutdown has begun: the old model's connections die with it.
        toggleHideAction->setEnabled(false);
        if (trayIconMenu) trayIconMenu->clear();
        if (walletFrame) walletFrame->setClientModel(nullptr);
        rpcConsole->setClientModel(nullptr);
        pWallet.reset();
        return;
    }

    createTrayIconMenu();

    setNumConnections(clientModel->getNumConnections());
    connect(clientModel, &ClientModel::numConnectionsChanged, this, &CorvaneGUI::setNumConnections);

    setNumBlocks(clientModel->getNumBlocks(), clientModel->getLastBlockDate(), clientModel->getVerificationProgress(),
                 false);
    connect(clientModel, &ClientModel::numBlocksChanged, this, &CorvaneGUI::setNumBlocks);

    connect(clientModel, &ClientModel::message, this,
            [this](const QString& title, const QString& text, unsigned int style) { message(title, text, style); });
    connect(clientModel, &ClientModel::showProgress, this, &CorvaneGUI::showProgress);

    rpcConsole->setClientModel(clientModel);
    if (walletFrame) walletFrame->setClientModel(clientModel);

    if (OptionsModel* optionsModel = clientModel->getOptionsModel()) {
        connect(optionsModel, &OptionsModel::hideTrayIconChanged, this, &CorvaneGUI::setTrayIconVisible);
        setTrayIconVisible(optionsModel->getHideTrayIcon());
    }

    modalOverlay->setKnownBestHeight(clientModel->getHeaderTipHeight(),
                                     QDateTime::fromSecsSinceEpoch(clientModel->getHeaderTipTime()));

    // The staking indicator reads the wallet only while the node runs; its first reading need not wait for the
    // next tick of its timer.
    pWallet = node.getWallet();
    // The timer's presence stands for -staking; createStatusBar makes it under that option alone.
    if (labelStakingIcon->findChild<QTimer*>()) updateStakingIcon();
}

bool CorvaneGUI::addWallet(const QString& name, WalletModel* walletModel)
{
    if (!walletFrame) return false;
    // Enabled first, so that the new view's encryption state then decides between encrypt and change passphrase.
    setWalletActionsEnabled(true);
    if (walletFrame->addWallet(name, walletModel)) return true;
    // Refused: the actions go back to what the wallet on show (or none) allows.
    if (WalletView* walletView = walletFrame->currentWalletView()) {
        walletView->updateEncryptionStatus();
    } else {
        setWalletActionsEnabled(false);
    }
    return false;
}

bool CorvaneGUI::setCurrentWallet(const QString& name)
{
    if (!walletFrame) return false;
    return walletFrame->setCurrentWallet(name);
}

void CorvaneGUI::removeAllWallets()
{
    if (!walletFrame) return;
    setWalletActionsEnabled(false);
    walletFrame->removeAllWallets();
}

void CorvaneGUI::setWalletActionsEnabled(bool enabled)
{
    // The wallet view carries out these itself.
    for (QAction* action :
         {encryptWalletAction, backupWalletAction, changePassphraseAction, unlockWalletAction, signMessageAction,
          verifyMessageAction, usedSendingAddressesAction, usedReceivingAddressesAction, historyAction, overviewAction,
          receiveCoinsAction, receiveCoinsMenuAction, sendCoinsAction, sendCoinsMenuAction, openAction})
        action->setEnabled(enabled);
}

void CorvaneGUI::gotoOverviewPage()
{
    overviewAction->setChecked(true);
    if (walletFrame) walletFrame->gotoOverviewPage();
}

void CorvaneGUI::gotoHistoryPage()
{
    historyAction->setChecked(true);
    if (walletFrame) walletFrame->gotoHistoryPage();
}

void CorvaneGUI::gotoReceiveCoinsPage()
{
    receiveCoinsAction->setChecked(true);
    if (walletFrame) walletFrame->gotoReceiveCoinsPage();
}

void CorvaneGUI::gotoSendCoinsPage(const QString& addr)
{
    // The tray's send entry and a payment request arrive here without a click on the tab, so it
    // has to be checked by hand.
    sendCoinsAction->setChecked(true);
    if (walletFrame) walletFrame->gotoSendCoinsPage(addr);
}

void CorvaneGUI::gotoSignMessageTab(const QString& addr)
{
    if (walletFrame) walletFrame->gotoSignMessageTab(addr);
}

void CorvaneGUI::gotoVerifyMessageTab(const QString& addr)
{
    if (walletFrame) walletFrame->gotoVerifyMessageTab(addr);
}

// Nothing is emitted when the dialog is cancelled. Otherwise receivedURI carries a local path when
// the r item names a local file, and the dialog's text unchanged in the other cases, including a
// URI without r.
void CorvaneGUI::openClicked()
{
    OpenURIDialog dlg(config, this);
    if (!dlg.exec()) return;
    // A picked request file comes as a file URL in "r": it is read from its path, as a file named on the command
    // line is, since the payment server fetches only HTTPS addresses.
    const QUrl fetchUrl(QUrlQuery(QUrl(dlg.getURI())).queryItemValue("r", QUrl::FullyDecoded));
    Q_EMIT receivedURI(fetchUrl.isLocalFile() ? fetchUrl.toLocalFile() : dlg.getURI());
}

// Returns whether the wallet frame took the request. The window is raised and the send page opened
// after it was accepted, so a refused one does not disturb the user.
bool CorvaneGUI::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    if (!walletFrame || !walletFrame->handlePaymentRequest(recipient)) return false;
    showNormalIfMinimized();
    gotoSendCoinsPage();
    return true;
}

void CorvaneGUI::optionsClicked()
{
    if (!clientModel || !clientModel->getOptionsModel()) return;
    OptionsDialog dlg(this, enableWallet);
    dlg.setModel(clientModel->getOptionsModel());
    dlg.exec();
}

void CorvaneGUI::aboutClicked()
{
    if (!clientModel) return;
    HelpMessageDialog dlg(this, true);
    dlg.exec();
}

void CorvaneGUI::showDebugWindow()
{
    rpcConsole->showNormal();
    rpcConsole->show();
    rpcConsole->raise();
    rpcConsole->activateWindow();
}

void CorvaneGUI::showDebugWindowActivateConsole()
{
    rpcConsole->setTabFocus(RPCConsole::TabConsole);
    showDebugWindow();
}

void CorvaneGUI::showHelpMessageClicked()
{
    // Made when first asked for: laying out the whole option reference holds the GUI thread for a tenth of a
    // second, too long for the start.
    if (!helpMessageDialog) helpMessageDialog = new HelpMessageDialog(this, false);
    helpMessageDialog->show();
}

void CorvaneGUI::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is a plain click. A double click or a request for the context menu is ignored here;
    // Qt opens the menu by itself.
    if (reason == QSystemTrayIcon::Trigger) toggleHidden();
}

// Brings the window forward by the first case that fits: hidden, minimised, or covered by other
// windows. A window already in plain view is left alone unless fToggleHidden is set, and then it
// hides. So a tray click on a covered window raises it, and a second click hides it. Without a
// client model nothing happens, which keeps the window from coming back after requestShutdown has
// hidden it.
void CorvaneGUI::showNormalIfMinimized(bool fToggleHidden)
{
    if (!clientModel) return;
    if (isHidden()) {
        // A window hidden by minimising to the tray keeps its minimised state, and would be mapped iconic.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        activateWindow();
    } else if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (GUIUtil::isObscured(this)) {
        raise();
        activateWindow();
    } else if (fToggleHidden) {
        hide();
    }
}

void CorvaneGUI::toggleHidden() { showNormalIfMinimized(true); }

void CorvaneGUI::setTrayIconVisible(bool fHideTrayIcon)
{
    if (trayIcon) trayIcon->setVisible(!fHideTrayIcon);
}

void CorvaneGUI::showModalOverlay()
{
    if (modalOverlay) modalOverlay->showHide(false, true);
}

// Polled every 200 ms by the application's timer, because the node can be told to stop from
// outside the window. Quitting ends the event loop; the shutdown itself runs afterwards, through
// requestShutdown.
void CorvaneGUI::detectShutdown()
{
    if (!node.shutdownRequested()) return;
    rpcConsole->hide();
    qApp->quit();
}

bool CorvaneGUI::eventFilter(QObject* object, QEvent* event)
{
    // While the synchronisation display is up, an action's status tip must not replace it.
    if (event->type() == QEvent::StatusTip && (progressBarLabel->isVisible() || progressBar->isVisible())) {
        return true;
    }
    return QMainWindow::eventFilter(object, event);
}

// There are three outcomes. With minimise on close the event is ignored and the window goes on; if
// minimise to tray is set too, the state change reaches changeEvent, which hides it. Otherwise the
// console is closed and the application told to quit, since closing a window does not end it.
// Without a client model the window just closes.
void CorvaneGUI::closeEvent(QCloseEvent* event)
{
    if (clientModel && clientModel->getOptionsModel()) {
        if (clientModel->getOptionsModel()->getMinimizeOnClose()) {
            QMainWindow::showMinimized();
            event->ignore();
            return;
        }
        rpcConsole->close();
        qApp->quit();
    }
    QMainWindow::closeEvent(event);
}

void CorvaneGUI::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    if (!clientModel || !clientModel->getOptionsModel() || !clientModel->getOptionsModel()->getMinimizeToTray()) {
        return;
    }
    const auto* stateEvent = static_cast<QWindowStateChangeEvent*>(e);
    // Acts on the step into the minimised state alone: a further state change of a window that was
    // already minimised must not hide it again.
    if (!(stateEvent->oldState() & Qt::WindowMinimized) && isMinimized()) {
        // Hiding inside the state change would confuse the window manager: hide on the next turn.
        QTimer::singleShot(0, this, &CorvaneGUI::hide);
        e->ignore();
    }
}

void CorvaneGUI::showEvent(QShowEvent* event)
{
    openRPCConsoleAction->setEnabled(true);
    aboutAction->setEnabled(true);
    optionsAction->setEnabled(true);
    QMainWindow::showEvent(event);
}

void CorvaneGUI::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers no drop for a drag that was not accepted on entering.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CorvaneGUI::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        for (const QUrl& uri : event->mimeData()->urls())
            Q_EMIT receivedURI(uri.toString());
    }
    event->acceptProposedAction();
}

// Returns the indicator's pixmap from a cache keyed by resource path, rendering it at first use.
// The spinner asks for a new frame whenever the height moves while catching up; after one full
// turn its 36 frames come from the cache. insert returns an iterator to the new entry, so both
// paths end in the same return.
QPixmap CorvaneGUI::statusIcon(const QString& strResource)
{
    auto it = mapStatusIcons.constFind(strResource);
    if (it == mapStatusIcons.constEnd()) {
        it = mapStatusIcons.insert(
            strResource, platformStyle->SingleColorIcon(strResource).pixmap(STATUSBAR_ICONSIZE, STATUSBAR_ICONSIZE));
    }
    return *it;
}

void CorvaneGUI::setNumConnections(int count)
{
    // Compared unsigned, so a negative count shows as the most connections.
    const unsigned int n = static_cast<unsigned int>(count);
    // The steps are 0, 1 to 3, 4 to 6, 7 to 9, and 10 or more: 5 connections show connect_2.
    QString icon;
    if (n == 0) {
        icon = ":/icons/connect_0";
    } else if (n < 4) {
        icon = ":/icons/connect_1";
    } else if (n < 7) {
        icon = ":/icons/connect_2";
    } else if (n < 10) {
        icon = ":/icons/connect_3";
    } else {
        icon = ":/icons/connect_4";
    }
    connectionsControl->setPixmap(statusIcon(icon));
    connectionsControl->setToolTip(tr("%n active connection(s) to Corvane network", "", count));
}

// Takes a new tip of the block chain or, with header set, of the header chain. The overlay is told
// first; the block source then picks the label's text and may end the call, and the tip's age
// decides between the up-to-date and the catching-up display. setClientModel also calls it once
// for the first values.
void CorvaneGUI::setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool header)
{
    if (modalOverlay) {
        if (header)
            modalOverlay->setKnownBestHeight(count, blockDate);
        else
            modalOverlay->tipUpdate(count, blockDate, nVerificationProgress);
    }
    if (!clientModel) return;

    // A status-bar message hides the label and the bar; clearing it lets them appear.
    statusBar()->clearMessage();

    // From the network, a header updates the header percentage and leaves the block display as it
    // is; with no source it changes nothing here. While blocks come from disk or a reindex,
    // headers go through the whole update below.
    switch (clientModel->getBlockSource()) {
    case BlockSourceNetwork:
        if (header) {
            updateHeadersSyncProgressLabel();
            return;
        }
        progressBarLabel->setText(tr("Synchronizing with network..."));
        updateHeadersSyncProgressLabel();
        break;
    case BlockSourceDisk:
        progressBarLabel->setText(header ? tr("Indexing blocks on disk...") : tr("Processing blocks on disk..."));
        break;
    case BlockSourceReindex:
        progressBarLabel->setText(tr("Reindexing blocks on disk..."));
        break;
    case BlockSourceNone:
        if (header) return;
        progressBarLabel->setText(tr("Connecting to peers..."));
        break;
    }

    // The age comes from the block's own time, not from its arrival. A tip 5399 seconds old counts
    // as up to date and one of 5400 does not; a block dated in the future gives a negative age and
    // counts as up to date.
    const int64_t secs = GetTime() - blockDate.toSecsSinceEpoch();
    QString tooltip = tr("Processed %n block(s) of transaction history.", "", count);

    if (secs < MAX_BEHIND_SECS_UP_TO_DATE) {
        tooltip = tr("Up to date") + QString(".<br>") + tooltip;
        labelBlocksIcon->setPixmap(statusIcon(":/icons/synced"));
        // The overlay warns about the wallet's balance, so it comes and goes only where the wallet frame is the
        // central widget.
        if (walletFrame) {
            walletFrame->showOutOfSyncWarning(false);
            if (modalOverlay) modalOverlay->showHide(true, true);
        }
        progressBarLabel->setVisible(false);
        progressBar->setVisible(false);
    } else {
        const QString timeBehindText = GUIUtil::formateNiceTimeOffset(secs);
        progressBarLabel->setVisible(true);
        progressBar->setFormat(tr("%1 behind").arg(timeBehindText));
        // The range is set before the value, since a progress bar ignores a value outside its
        // range. A billion steps let small advances count and still fit an int: 0.25 becomes
        // 250000000, and the added 0.5 rounds to the nearest step.
        progressBar->setMaximum(1000000000);
        progressBar->setValue(static_cast<int>(nVerificationProgress * 1000000000.0 + 0.5));
        progressBar->setVisible(true);

        tooltip = tr("Catching up...") + QString("<br>") + tooltip;
        // The spinner turns only when the height moved since the last notification.
        if (count != prevBlocks) {
            // The number is padded to three digits, so frame 7 is spinner-007, and after
            // spinner-035 comes spinner-000 again.
            labelBlocksIcon->setPixmap(statusIcon(QString(":/movies/spinner-%1").arg(spinnerFrame, 3, 10, QChar('0'))));
            spinnerFrame = (spinnerFrame + 1) % SPINNER_FRAMES;
        }
        prevBlocks = count;
        if (walletFrame) {
            walletFrame->showOutOfSyncWarning(true);
            if (modalOverlay) modalOverlay->showHide(false, false);
        }

        tooltip += QString("<br>");
        tooltip += tr("Last received block was generated %1 ago.").arg(timeBehindText);
        tooltip += QString("<br>");
        tooltip += tr("Transactions after this will not yet be visible.");
    }

    // The tool tip is rich text; this keeps Qt from wrapping it anywhere but at the explicit line
    // breaks.
    tooltip = QString("<nobr>") + tooltip + QString("</nobr>");
    labelBlocksIcon->setToolTip(tooltip);
    progressBarLabel->setToolTip(tooltip);
    progressBar->setToolTip(tooltip);
    if (widgetReport) widgetReport->changed();
}

// Needs a client model; setNumBlocks has checked for it before both calls. The headers still to
// come are estimated from the age of the best header, and the text changes from 25 on, that is
// when the header is at least 15000 seconds old, a little over four hours. With 300000 headers
// known and 100000 estimated left, the label reads 75.0%.
void CorvaneGUI::updateHeadersSyncProgressLabel()
{
    const int64_t nHeadersTipTime = clientModel->getHeaderTipTime();
    const int nHeadersTipHeight = clientModel->getHeaderTipHeight();
    const int nEstHeadersLeft = static_cast<int>((GetTime() - nHeadersTipTime) / HEADER_SPACING_SECS);
    if (nEstHeadersLeft > 24) {
        progressBarLabel->setText(
            tr("Syncing Headers (%1%)...")
                .arg(QString::number(nHeadersTipHeight * (100.0 / (nHeadersTipHeight + nEstHeadersLeft)), 'f', 1)));
        if (widgetReport) widgetReport->changed();
    }
}

// Shows a message in a box or as a desktop notice. A box runs an event loop of its own and returns
// once the user has answered; a button other than OK stores false. A notice does not wait for the
// user and leaves ret untouched. It must run on the GUI thread, which ThreadSafeMessageBox sees to
// for core threads.
void CorvaneGUI::message(const QString& title, const QString& message, unsigned int style, bool* ret)
{
    const MessageView view = DescribeMessage(title, style);
    if (view.fBox) {
        // A box over a hidden or minimised parent could go unseen, so the window comes up first.
        showNormalIfMinimized();
        QMessageBox mBox(view.icon, view.strCaption, message, view.buttons, this);
        const int r = mBox.exec();
        if (ret) *ret = r == QMessageBox::Ok;
    } else {
        notificator->notify(static_cast<Notificator::Class>(view.nNotifyClass), view.strCaption, message, QIcon(),
                            NOTIFY_TIMEOUT_MS);
    }
}

// status is 0 for an unencrypted wallet, 1 for a locked and 2 for an unlocked one; other values
// are ignored. Status 1 gives a closed lock, change passphrase enabled, unlock visible and lock
// hidden. It has to follow setWalletActionsEnabled(true), which enables encrypt and change
// passphrase together.
void CorvaneGUI::setEncryptionStatus(int status)
{
    if (status < 0 || status > 2) return;
    const bool fEncrypted = status != 0;
    const bool fLocked = status == 1;
    if (!fEncrypted) {
        labelEncryptionIcon->hide();
    } else {
        labelEncryptionIcon->show();
        labelEncryptionIcon->setPixmap(statusIcon(fLocked ? ":/icons/lock_closed" : ":/icons/lock_open"));
        labelEncryptionIcon->setToolTip(fLocked ? tr("Wallet is <b>encrypted</b> and currently <b>locked</b>")
                                                : tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));
    }
    encryptWalletAction->setChecked(fEncrypted);
    changePassphraseAction->setEnabled(fEncrypted);
    unlockWalletAction->setVisible(fEncrypted && fLocked);
    lockWalletAction->setVisible(fEncrypted && !fLocked);
    encryptWalletAction->setEnabled(!fEncrypted);
}

void CorvaneGUI::setHDStatus(int hdEnabled)
{
    labelWalletHDStatusIcon->setPixmap(statusIcon(hdEnabled ? ":/icons/hd_enabled" : ":/icons/hd_disabled"));
    labelWalletHDStatusIcon->setToolTip(hdEnabled ? tr("HD key generation is <b>enabled</b>")
                                                  : tr("HD key generation is <b>disabled</b>"));
    // A disabled label is drawn greyed.
    labelWalletHDStatusIcon->setEnabled(hdEnabled);
}

void CorvaneGUI::updateWeight()
{
    if (!pWallet) return;
    // Never waits: a busy chain or wallet leaves the last weight in place.
    uint64_t nNewWeight = 0;
    if (pWallet->tryGetStakeWeight(nNewWeight)) nWeight = nNewWeight;
}

// Shows staking as on when there is a wallet, its last search interval is not zero and its weight
// is not zero; otherwise the icon is off and the tool tip gives a reason. Runs from the timer and
// once from setClientModel, and works with the last known weight when updateWeight could not read
// a new one.
void CorvaneGUI::updateStakingIcon()
{
    // Before the node runs and after shutdown begins there is nothing to show.
    if (!clientModel) return;
    updateWeight();

    // The weight test also keeps the division below from dividing by zero.
    if (pWallet && pWallet->getLastCoinStakeSearchInterval() != 0 && nWeight != 0) {
        const uint64_t nNetworkWeight = node.getNetworkStakeWeight();
        // With a network weight 100 times ours this is 6691.2, cut to 6691 seconds, which
        // FormatStakeTime shows as 1 hour.
        const double dExpected = EXPECTED_STAKE_TIME_FACTOR * static_cast<double>(nNetworkWeight) / nWeight;
        // Converting a double too large for the target type is undefined in C++, so a tiny share
        // of the network is capped at the largest unsigned int; with 32 bits that shows as 49710
        // days.
        const unsigned int nExpected = dExpected >= std::numeric_limits<unsigned int>::max()
                                           ? std::numeric_limits<unsigned int>::max()
                                           : static_cast<unsigned int>(dExpected);
        labelStakingIcon->setPixmap(statusIcon(":/icons/staking_on"));
        labelStakingIcon->setToolTip(
            tr("Staking.<br>Your weight is %1<br>Network weight is %2<br>Expected time to earn reward is %3")
                .arg(nWeight / ONE_COIN)
                .arg(nNetworkWeight / ONE_COIN)
                .arg(FormatStakeTime(nExpected)));
        return;
    }

    labelStakingIcon->setPixmap(statusIcon(":/icons/staking_off"));
    QString strReason;
    // The first reason that fits wins, from the node's state to the wallet's: a locked wallet on a
    // node without peers is reported as offline.
    if (node.getNumConnections(interfaces::CONNECTIONS_ALL) == 0) {
        strReason = tr("Not staking because wallet is offline");
    } else if (node.isInitialBlockDownload()) {
        strReason = tr("Not staking because wallet is syncing");
    } else if (nWeight == 0) {
        strReason = tr("Not staking because you don't have mature coins");
    } else if (pWallet && pWallet->getEncryptionStatus() == interfaces::EncryptionStatus::Locked) {
        strReason = tr("Not staking because wallet is locked");
    } else {
        strReason = tr("Not staking");
    }
    labelStakingIcon->setToolTip(strReason);
}

void CorvaneGUI::showProgress(const QString& title, int nProgress)
{
    GUIUtil::updateProgressDialog(progressDialog, title, nProgress);
}

// Builds the notice with one line per fact. A label takes the place of the address; with neither,
// that line is left out.
QString CorvaneGUI::IncomingTransactionText(const QString& date, int unit, const CAmount& amount, const QString& type,
                                            const QString& address, const QString& label)
{
    QString msg =
        tr("Date: %1\n").arg(date) +
        tr("Amount: %1\n").arg(CorvaneUnits::formatWithUnit(unit, amount, true, CorvaneUnits::StandardSeparators)) +
        tr("Type: %1\n").arg(type);
    if (!label.isEmpty()) {
        msg += tr("Label: %1\n").arg(label);
    } else if (!address.isEmpty()) {
        msg += tr("Address: %1\n").arg(address);
    }
    return msg;
}

void CorvaneGUI::incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                                     const QString& address, const QString& label)
{
    message(amount < 0 ? tr("Sent transaction") : tr("Incoming transaction"),
            IncomingTransactionText(date, unit, amount, type, address, label), CClientUIInterface::MSG_INFORMATION);
}

// Lets the node put messages and questions to the user. The callbacks keep a plain pointer to the
// window, so the returned handlers are held until the destructor disconnects them. A question also
// brings a text for non-interactive use, which is dropped here.
void CorvaneGUI::subscribeToCoreSignals()
{
    using namespace std::placeholders;
    handlerMessageBox = node.handleMessageBox(std::bind(ThreadSafeMessageBox, this, _1, _2, _3));
    handlerQuestion = node.handleQuestion(
        [this](const std::string& message, const std::string& /* noninteractive_message */, const std::string& caption,
               unsigned int style) { return ThreadSafeMessageBox(this, message, caption, style); });
}

// The handlers are disconnected before they are released; after this the node's messages and
// questions no longer call into the window.
void CorvaneGUI::unsubscribeFromCoreSignals()
{
    if (handlerMessageBox) handlerMessageBox->disconnect();
    if (handlerQuestion) handlerQuestion->disconnect();
    handlerMessageBox.reset();
    handlerQuestion.reset();
}
