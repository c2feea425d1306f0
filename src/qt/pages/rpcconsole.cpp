/*
 * Runs the node's debug window: general figures, a traffic graph, the peer and ban tables, and a
 * console for RPC commands. A typed line is echoed by message() and sent by cmdRequest to an
 * executor in executorThread, whose reply returns through the event loop to message().
 * setClientModel fills the page and starts that thread; it must be called with null before the
 * node stops. detailNodeId, -1 for none, names the peer whose details are shown and ties together
 * the table selection, the menu actions and the refreshes, because a peer's row can change while
 * its id does not.
 */
#include "qt/pages/rpcconsole.h"

#include "consensus/chainparams.h"
#include "interfaces/node.h"
#include "qt/models/bantablemodel.h"
#include "qt/models/clientmodel.h"
#include "qt/models/peertablemodel.h"
#include "qt/pages/qtrpctimerinterface.h"
#include "qt/pages/rpcexecutor.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/util/rpccommandline.h"
#include "qt/util/widgetreport.h"
#include "util/utiltime.h"

#include "ui_rpcconsole.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTextDocument>
#include <QTime>
#include <QUrl>

#include <vector>

const char* const RPCConsole::fontSizeSettingsKey = "consoleFontSize";

namespace {

// The display class of each message category, which also names the output document's image of that category.
struct IconMapping {
    const char* pszClass;
    const char* pszSource;
};
const IconMapping ICON_MAPPING[] = {
    {"cmd-request", ":/icons/tx_input"},
    {"cmd-reply", ":/icons/tx_output"},
    {"cmd-error", ":/icons/tx_output"},
    {"misc", ":/icons/tx_inout"},
};

// The names must match those in ICON_MAPPING, because message() uses the result both as the style
// class and as the image source. A category without a case of its own is shown as "misc".
QString CategoryClass(int category)
{
    switch (category) {
    case RPCExecutor::CategoryRequest:
        return "cmd-request";
    case RPCExecutor::CategoryReply:
        return "cmd-reply";
    case RPCExecutor::CategoryError:
        return "cmd-error";
    default:
        return "misc";
    }
}

// The ban lengths of the peer menu, in seconds, with the text behind "Ban Node for".
struct BanLength {
    // Only marked for translation here; setupPeerTables translates it when it builds the menu, so
    // a new entry needs the same macro and context.
    const char* pszText;
    // An int is wide enough: the longest entry, one year, is 31,536,000 seconds.
    int nSeconds;
};
const BanLength BAN_LENGTHS[] = {
    {QT_TRANSLATE_NOOP("RPCConsole", "1 &hour"), 60 * 60},
    {QT_TRANSLATE_NOOP("RPCConsole", "1 &day"), 60 * 60 * 24},
    {QT_TRANSLATE_NOOP("RPCConsole", "1 &week"), 60 * 60 * 24 * 7},
    {QT_TRANSLATE_NOOP("RPCConsole", "1 &year"), 60 * 60 * 24 * 365},
};

// Column widths of the two tables; the last column of each stretches.
const int PEER_ADDRESS_COLUMN_WIDTH = 200;
const int PEER_SUBVERSION_COLUMN_WIDTH = 150;
const int PEER_PING_COLUMN_WIDTH = 80;
const int BAN_SUBNET_COLUMN_WIDTH = 200;
const int BAN_TIME_COLUMN_WIDTH = 250;

// Read in the constructor and written in the destructor; a changed key would forget the users'
// saved window position.
const char* const WINDOW_GEOMETRY_KEY = "nRPCConsoleWindow";

void SetUpTableView(QTableView* view)
{
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The details and the menu actions deal with one peer at a time, and the slots read only the
    // first selected index.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without this policy the views would not emit customContextMenuRequested, and neither menu
    // would open.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

RPCConsole::RPCConsole(interfaces::Node& nodeIn, const PlatformStyle* platformStyleIn, QWidget* parent)
    : QWidget(parent), node(nodeIn), ui(std::make_unique<Ui::RPCConsole>()), platformStyle(platformStyleIn),
      qtTimerInterface(std::make_unique<QtRPCTimerInterface>())
{
    ui->setupUi(this);
    GUIUtil::restoreWindowGeometry(WINDOW_GEOMETRY_KEY, size(), this);

    // The tool tip from the form holds a placeholder, which is filled with the application's name.
    ui->openDebugLogfileButton->setToolTip(ui->openDebugLogfileButton->toolTip().arg(tr("Corvane")));
    if (platformStyle->showsButtonImages()) {
        ui->openDebugLogfileButton->setIcon(platformStyle->SingleColorIcon(":/icons/export"));
    }
    ui->clearButton->setIcon(platformStyle->SingleColorIcon(":/icons/remove"));
    ui->fontBiggerButton->setIcon(platformStyle->SingleColorIcon(":/icons/fontbigger"));
    ui->fontSmallerButton->setIcon(platformStyle->SingleColorIcon(":/icons/fontsmaller"));

    // Keys typed into the output area go to the input line; the line browses the history with Up and Down.
    ui->lineEdit->installEventFilter(this);
    ui->messagesWidget->installEventFilter(this);

    // The lambda drops the bool that clicked carries; connected directly, it would arrive as
    // clearHistory.
    connect(ui->clearButton, &QPushButton::clicked, this, [this] { clear(); });
    connect(ui->fontBiggerButton, &QPushButton::clicked, this, &RPCConsole::fontBigger);
    connect(ui->fontSmallerButton, &QPushButton::clicked, this, &RPCConsole::fontSmaller);
    connect(ui->btnClearTrafficGraph, &QPushButton::clicked, ui->trafficGraph, &TrafficGraphWidget::clear);

    ui->berkeleyDBVersion->setText(QString::fromStdString(node.getBerkeleyDBVersion()));

    // Used only while no other factory is installed: the HTTP server, when it starts later, installs its own.
    node.rpcSetTimerFactoryIfUnset(*qtTimerInterface);

    setTrafficGraphRange(DEFAULT_TRAFFIC_RANGE_MINUTES);

    ui->detailWidget->hide();
    ui->peerHeading->setText(tr("Select a peer to view detailed information."));

    // Must be known before the clear() below, which derives the image and text sizes from it.
    // Without a saved size the application font's is taken.
    fontPointSize = QSettings().value(fontSizeSettingsKey, QFontInfo(QApplication::font()).pointSize()).toInt();
    clear();

    widgetReport = WidgetReport::fromEnvironment("RPCConsole", this);
    if (widgetReport) {
        widgetReport->watchByName(
            {ui->tabWidget,         ui->lineEdit,      ui->messagesWidget,   ui->clientVersion, ui->clientUserAgent,
             ui->berkeleyDBVersion, ui->dataDir,       ui->startupTime,      ui->networkName,   ui->numberOfConnections,
             ui->numberOfBlocks,    ui->lastBlockTime, ui->mempoolNumberTxs, ui->mempoolSize,   ui->lblGraphRange,
             ui->lblBytesIn,        ui->lblBytesOut,   ui->peerWidget,       ui->banlistWidget, ui->banHeading,
             ui->peerHeading,       ui->detailWidget,  ui->peerDirection,    ui->peerVersion,   ui->peerSubversion,
             ui->peerBanScore,      ui->peerBytesSent, ui->peerBytesRecv,    ui->trafficGraph,  ui->sldGraphRange});
        connect(ui->lineEdit, &QLineEdit::textChanged, widgetReport, &WidgetReport::changed);
        connect(ui->messagesWidget, &QTextEdit::textChanged, widgetReport, &WidgetReport::changed);
        connect(ui->tabWidget, &QTabWidget::currentChanged, widgetReport, &WidgetReport::changed);
    }
}

RPCConsole::~RPCConsole()
{
    GUIUtil::saveWindowGeometry(WINDOW_GEOMETRY_KEY, this);
    // A window that still has its model stops the executor here; a command still running is finished first.
    if (executorThread.isRunning()) {
        Q_EMIT stopExecutor();
        executorThread.wait();
    }
    // The factory is destroyed together with this window, so the node has to let go of it first.
    node.rpcUnsetTimerFactory(*qtTimerInterface);
}

// The leading :: selects the free function; without it the method would call itself.
bool RPCConsole::RPCExecuteCommandLine(interfaces::Node& node, std::string& strResult, const std::string& strCommand)
{
    return ::RPCExecuteCommandLine(node, strResult, strCommand);
}

// Works in steps of 1024 and cuts off the rest, as the divisions are between integers: 1023 gives
// "1023 B", 1536 gives "1 KB".
QString RPCConsole::FormatBytes(quint64 bytes)
{
    if (bytes < 1024) return tr("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return tr("%1 KB").arg(bytes / 1024);
    if (bytes < 1024 * 1024 * 1024) return tr("%1 MB").arg(bytes / 1024 / 1024);
    return tr("%1 GB").arg(bytes / 1024 / 1024 / 1024);
}

// Unlike FormatBytes this counts in powers of ten and keeps two decimals: 500 gives "0.50 KB" and
// 1,234,567 gives "1.23 MB".
QString RPCConsole::FormatMempoolSize(size_t dynUsage)
{
    if (dynUsage < 1000000) return QString::number(dynUsage / 1000.0, 'f', 2) + " KB";
    return QString::number(dynUsage / 1000000.0, 'f', 2) + " MB";
}

void RPCConsole::setClientModel(ClientModel* model)
{
    // Stored before anything else because setNumConnections and showOrHideBanTableIfRequired,
    // called further down, return early while it is null.
    clientModel = model;
    ui->trafficGraph->setClientModel(model);
    if (!model) {
        // Shutdown has begun: the executor must be gone before the node stops.
        if (executorThread.isRunning()) {
            Q_EMIT stopExecutor();
            // Blocks the GUI thread until the command in progress has returned, so a long command
            // holds up the shutdown for as long as it runs.
            executorThread.wait();
        }
        return;
    }
    // With either table missing nothing is filled in and no executor is started, yet clientModel
    // stays set. That is why several methods test the peer table model as well as the client
    // model.
    if (!model->getPeerTableModel() || !model->getBanTableModel()) return;

    // Here and below the slot is called once by hand for the present value and then connected for
    // the later ones, since a signal reports changes only.
    setNumConnections(model->getNumConnections());
    connect(model, &ClientModel::numConnectionsChanged, this, &RPCConsole::setNumConnections);

    // The last argument says that this is no headers-only update, which setNumBlocks would ignore.
    setNumBlocks(model->getNumBlocks(), model->getLastBlockDate(), model->getVerificationProgress(), false);
    connect(model, &ClientModel::numBlocksChanged, this, &RPCConsole::setNumBlocks);

    updateTrafficStats(model->getTotalBytesRecv(), model->getTotalBytesSent());
    connect(model, &ClientModel::bytesChanged, this, &RPCConsole::updateTrafficStats);

    // No first reading: the labels keep "N/A" until the model's first refresh.
    connect(model, &ClientModel::mempoolSizeChanged, this, &RPCConsole::setMempoolSize);

    setupPeerTables();

    ui->clientVersion->setText(model->formatFullVersion());
    ui->clientUserAgent->setText(model->formatSubVersion());
    ui->dataDir->setText(model->dataDir());
    ui->startupTime->setText(model->formatClientStartupTime());
    ui->networkName->setText(QString::fromStdString(Params().NetworkId()));

    // Hidden commands complete too; the table lists them in alphabetical order.
    QStringList wordList;
    for (const std::string& strCommand : node.listRpcCommands())
        wordList << QString::fromStdString(strCommand);
    // A later model builds the list anew; the earlier completer is a child of this window and
    // would otherwise stay until the window goes.
    delete commandCompleter;
    commandCompleter = new QCompleter(wordList, this);
    ui->lineEdit->setCompleter(commandCompleter);
    // While the list is open it receives the keys, so Return has to be caught there; see
    // eventFilter.
    commandCompleter->popup()->installEventFilter(this);

    // cmdRequest has no receiver before this. A line entered earlier is echoed and kept in the
    // history, but gets no reply.
    startExecutor();
    reportChanged();
}

void RPCConsole::setupPeerTables()
{
    PeerTableModel* peerTableModel = clientModel->getPeerTableModel();
    BanTableModel* banTableModel = clientModel->getBanTableModel();

    ui->peerWidget->setModel(peerTableModel);
    SetUpTableView(ui->peerWidget);
    // Widths can be set only after setModel, because the header has no columns to resize until
    // then.
    ui->peerWidget->setColumnWidth(PeerTableModel::ColNodeService, PEER_ADDRESS_COLUMN_WIDTH);
    ui->peerWidget->setColumnWidth(PeerTableModel::ColUserAgent, PEER_SUBVERSION_COLUMN_WIDTH);
    ui->peerWidget->setColumnWidth(PeerTableModel::ColPingTime, PEER_PING_COLUMN_WIDTH);

    ui->banlistWidget->setModel(banTableModel);
    SetUpTableView(ui->banlistWidget);
    ui->banlistWidget->setColumnWidth(BanTableModel::ColBannedSubnet, BAN_SUBNET_COLUMN_WIDTH);
    ui->banlistWidget->setColumnWidth(BanTableModel::ColBannedUntil, BAN_TIME_COLUMN_WIDTH);

    // The menus and the views' own signals are made once; a later model brings only its own connections.
    if (!peerMenu) {
        QAction* disconnectAction = new QAction(tr("&Disconnect Node"), this);
        peerMenu = new QMenu(this);
        peerMenu->addAction(disconnectAction);
        connect(disconnectAction, &QAction::triggered, this, &RPCConsole::disconnectSelectedNode);
        for (const BanLength& length : BAN_LENGTHS) {
            QAction* banAction = new QAction(tr("Ban Node for") + " " + tr(length.pszText), this);
            peerMenu->addAction(banAction);
            // Copied by value into the lambda, so that each action keeps its own length after the
            // loop has moved on.
            const int nSeconds = length.nSeconds;
            connect(banAction, &QAction::triggered, this, [this, nSeconds] { banSelectedNode(nSeconds); });
        }
        connect(ui->peerWidget, &QTableView::customContextMenuRequested, this, &RPCConsole::showPeersTableContextMenu);

        QAction* unbanAction = new QAction(tr("&Unban Node"), this);
        banMenu = new QMenu(this);
        banMenu->addAction(unbanAction);
        connect(unbanAction, &QAction::triggered, this, &RPCConsole::unbanSelectedNode);
        connect(ui->banlistWidget, &QTableView::customContextMenuRequested, this, &RPCConsole::showBanTableContextMenu);
        // A click in the ban list drops the peer selection and hides the peer's details.
        connect(ui->banlistWidget, &QTableView::clicked, this, &RPCConsole::clearSelectedNode);
    }
    // A new model gives the view a new selection model.
    connect(ui->peerWidget->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RPCConsole::peerSelected);
    // Taken while the old rows still stand; peerLayoutChanged needs it for a shown peer that the
    // refresh has removed.
    connect(peerTableModel, &PeerTableModel::layoutAboutToBeChanged, this,
            [this] { fPeerSelectedBeforeRefresh = ui->peerWidget->selectionModel()->hasSelection(); });
    connect(peerTableModel, &PeerTableModel::layoutChanged, this, &RPCConsole::peerLayoutChanged);
    connect(banTableModel, &BanTableModel::layoutChanged, this, &RPCConsole::showOrHideBanTableIfRequired);
    if (widgetReport) {
        connect(peerTableModel, &PeerTableModel::layoutChanged, widgetReport, &WidgetReport::changed);
        connect(banTableModel, &BanTableModel::layoutChanged, widgetReport, &WidgetReport::changed);
    }
    // Sets the first visibility by hand, as layoutChanged comes only with a later change.
    showOrHideBanTableIfRequired();
}

void RPCConsole::startExecutor()
{
    // A second executor would also be connected to cmdRequest, and each command would then run
    // twice.
    if (executorThread.isRunning()) return;
    // Parentless, so that it can live in the worker thread; deleted there once that thread's event loop ends.
    RPCExecutor* executor = new RPCExecutor(node);
    // From here on the executor's slots run in the worker thread. Commands queue up there one
    // behind the other, and the window stays usable while one is running.
    executor->moveToThread(&executorThread);
    // Naming this window as the context makes the lambda run in the GUI thread. Without it the
    // lambda would run in the worker and touch widgets from there.
    connect(executor, &RPCExecutor::reply, this,
            [this](int category, const QString& command) { message(category, command); });
    connect(this, &RPCConsole::cmdRequest, executor, &RPCExecutor::request);
    connect(this, &RPCConsole::stopExecutor, &executorThread, &QThread::quit);
    connect(&executorThread, &QThread::finished, executor, &QObject::deleteLater, Qt::DirectConnection);
    executorThread.start(QThread::InheritPriority);
}

// One filter serves the input line, the completer's list and the output area. Returning true
// swallows the key. A key meant for another widget is posted as a copy, because postEvent takes
// ownership of its event while the original still belongs to the caller.
bool RPCConsole::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(obj, event);
    QKeyEvent* keyevt = static_cast<QKeyEvent*>(event);
    const int key = keyevt->key();
    const Qt::KeyboardModifiers mod = keyevt->modifiers();
    if (obj == ui->lineEdit) {
        switch (key) {
        case Qt::Key_Up:
            browseHistory(-1);
            return true;
        case Qt::Key_Down:
            browseHistory(1);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Scrolls the output while the focus stays in the input line.
            QApplication::postEvent(ui->messagesWidget, new QKeyEvent(*keyevt));
            return true;
        default:
            break;
        }
    } else if (commandCompleter && obj == commandCompleter->popup()) {
        // Choosing a completion with Return also runs the line. The completer never sees this key, so it would
        // leave its list open under the emptied line, taking the arrow keys meant for the history.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Hidden before the key is posted, so that Return reaches a line whose list is already
            // closed.
            commandCompleter->popup()->hide();
            QApplication::postEvent(ui->lineEdit, new QKeyEvent(*keyevt));
            return true;
        }
    } else if (obj == ui->messagesWidget) {
        // Plain typing only. A key with a modifier stays with the output area unless it is one of
        // the two paste combinations, so Ctrl+C still copies a selection from there. Tab produces
        // a text too and is excluded by name, which leaves it its usual use.
        const bool fTyping = mod == Qt::NoModifier && !keyevt->text().isEmpty() && key != Qt::Key_Tab;
        const bool fPaste =
            (mod == Qt::ControlModifier && key == Qt::Key_V) || (mod == Qt::ShiftModifier && key == Qt::Key_Insert);
        if (fTyping || fPaste) {
            ui->lineEdit->setFocus();
            QApplication::postEvent(ui->lineEdit, new QKeyEvent(*keyevt));
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}

void RPCConsole::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window only while it is a window of its own, not the main window's central widget.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RPCConsole::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The peer table refreshes itself only while the window is visible; hideEvent is the
    // counterpart.
    if (clientModel && clientModel->getPeerTableModel()) clientModel->getPeerTableModel()->startAutoRefresh();
}

void RPCConsole::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (clientModel && clientModel->getPeerTableModel()) clientModel->getPeerTableModel()->stopAutoRefresh();
}

// Empties the output and the input line, then sets up the document for the current font size and
// prints the welcome text. setFontSize passes false to keep the command history.
void RPCConsole::clear(bool clearHistory)
{
    ui->messagesWidget->clear();
    if (clearHistory) {
        commandHistory.clear();
        historyPosition = 0;
    }
    ui->lineEdit->clear();
    ui->lineEdit->setFocus();

    // The category images, sized to the text.
    for (const IconMapping& mapping : ICON_MAPPING) {
        // The address given here must equal the src that message() writes. Images are twice the
        // point size, so at 10 points they are 20 by 20 pixels.
        ui->messagesWidget->document()->addResource(
            QTextDocument::ImageResource, QUrl(mapping.pszClass),
            platformStyle->SingleColorImage(mapping.pszSource)
                .scaled(QSize(fontPointSize * 2, fontPointSize * 2), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    // A default style sheet affects only HTML inserted afterwards, so it has to be set before the
    // welcome message. The class names are those of CategoryClass.
    ui->messagesWidget->document()->setDefaultStyleSheet(
        QString("table { }"
                "td.time { color: #808080; font-size: %2; padding-top: 3px; } "
                "td.message { font-family: %1; font-size: %2; white-space:pre-wrap; } "
                "td.cmd-request { color: #006060; } "
                "td.cmd-error { color: red; } "
                "b { color: #006060; } ")
            .arg(GUIUtil::fixedPitchFont().family(), QString("%1pt").arg(fontPointSize)));

    // Passed as HTML because of its tags; escaped, the <br> and <b> would show up as text.
    message(RPCExecutor::CategoryReply,
            tr("Welcome to the %1 RPC console.").arg(tr("Corvane")) + "<br>" +
                tr("Use up and down arrows to navigate history, and <b>Ctrl-L</b> to clear screen.") + "<br>" +
                tr("Type <b>help</b> for an overview of available commands."),
            true);
}

void RPCConsole::fontBigger() { setFontSize(fontPointSize + 1); }

void RPCConsole::fontSmaller() { setFontSize(fontPointSize - 1); }

void RPCConsole::setFontSize(int newSize)
{
    // A size out of range changes nothing, so at either limit the matching button has no effect.
    if (newSize < MIN_FONT_POINT_SIZE || newSize > MAX_FONT_POINT_SIZE) return;

    // The output keeps its lines: only their size changes in the HTML.
    QString str = ui->messagesWidget->toHtml();
    // The old size is what has to be found, so this comes before fontPointSize changes. From 10 to
    // 11 points, each "font-size:10pt" becomes "font-size:11pt".
    str.replace(QString("font-size:%1pt").arg(fontPointSize), QString("font-size:%1pt").arg(newSize));
    fontPointSize = newSize;
    QSettings().setValue(fontSizeSettingsKey, fontPointSize);

    QScrollBar* scrollBar = ui->messagesWidget->verticalScrollBar();
    // The position is kept as a share of the range, since the text's height changes with the font:
    // 300 of 600 is 0.5, which becomes 400 when the new maximum is 800. A maximum of 0 would mean
    // dividing by zero.
    const double dPosition = scrollBar->maximum() == 0 ? 0.0 : double(scrollBar->value()) / scrollBar->maximum();
    // Renews the images and the style for the new size. The welcome text it prints is replaced at
    // once by the saved lines.
    clear(false);
    ui->messagesWidget->setHtml(str);
    scrollBar->setValue(static_cast<int>(dPosition * scrollBar->maximum()));
}

// Appends one message as a table of its own with time, category image and text. Text not marked as
// HTML is escaped, so a reply containing < or & appears literally, and the style's pre-wrap keeps
// its spaces and line breaks. Pass html as true only for text built here, not for what a command
// returned.
void RPCConsole::message(int category, const QString& text, bool html)
{
    const QString strClass = CategoryClass(category);
    QString out;
    out += "<table><tr><td class=\"time\" width=\"65\">" + QTime::currentTime().toString() + "</td>";
    out += "<td class=\"icon\" width=\"32\"><img src=\"" + strClass + "\"></td>";
    out += "<td class=\"message " + strClass + "\" valign=\"middle\">";
    out += html ? text : GUIUtil::HtmlEscape(text, false);
    out += "</td></tr></table>";
    ui->messagesWidget->append(out);
}

void RPCConsole::setNumConnections(int count)
{
    if (!clientModel) return;
    // For example "8 (In: 3 / Out: 5)"; the total comes from the caller, the two parts are asked
    // from the model.
    QString connections = QString::number(count) + " (";
    connections += tr("In:") + " " + QString::number(clientModel->getNumConnections(ConnectionsIn)) + " / ";
    connections += tr("Out:") + " " + QString::number(clientModel->getNumConnections(ConnectionsOut)) + ")";
    ui->numberOfConnections->setText(connections);
    reportChanged();
}

void RPCConsole::setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers)
{
    Q_UNUSED(nVerificationProgress);
    // Headers run ahead of the blocks during a sync, and these labels show blocks only.
    if (headers) return;
    ui->numberOfBlocks->setText(QString::number(count));
    ui->lastBlockTime->setText(blockDate.toString());
    reportChanged();
}

void RPCConsole::setMempoolSize(long numberOfTxs, size_t dynUsage)
{
    ui->mempoolNumberTxs->setText(QString::number(numberOfTxs));
    ui->mempoolSize->setText(FormatMempoolSize(dynUsage));
    reportChanged();
}

void RPCConsole::on_lineEdit_returnPressed()
{
    const QString cmd = ui->lineEdit->text();
    ui->lineEdit->clear();
    if (cmd.isEmpty()) return;

    // Pass phrases and private keys are neither shown nor kept: only the method name is.
    const QString strShown = RPCFilterHiddenArguments(cmd);
    message(RPCExecutor::CategoryRequest, strShown);
    // The executor gets the full line, unlike the display and the history. The signal is queued to
    // the worker, so this returns at once and the reply arrives later.
    Q_EMIT cmdRequest(cmd);

    // A repeated command moves to the end instead of being listed twice: a, b, c followed by a
    // becomes b, c, a.
    commandHistory.removeOne(strShown);
    commandHistory.append(strShown);
    while (commandHistory.size() > MAX_HISTORY_ENTRIES)
        commandHistory.removeFirst();
    // One past the last entry, which stands for the empty line, so the next Up shows the command
    // just entered.
    historyPosition = commandHistory.size();
    scrollToEnd();
}

// The position runs from 0 to the history's size. With three entries Up goes from 3 to 2, the
// newest, and stops at 0; Down from 2 gives 3 and an empty line. Text typed but not entered is
// replaced.
void RPCConsole::browseHistory(int offset)
{
    historyPosition = qBound(0, historyPosition + offset, commandHistory.size());
    ui->lineEdit->setText(historyPosition < commandHistory.size() ? commandHistory.at(historyPosition) : QString());
}

void RPCConsole::scrollToEnd()
{
    QScrollBar* scrollBar = ui->messagesWidget->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
}

// The selected peer survives a change to the console or the peers tab; a change to another tab
// clears it.
void RPCConsole::on_tabWidget_currentChanged(int index)
{
    if (index == TabConsole) {
        ui->lineEdit->setFocus();
    } else if (index != TabPeers) {
        clearSelectedNode();
    }
}

void RPCConsole::on_openDebugLogfileButton_clicked() { GUIUtil::openDebugLogfile(node.getDataDir()); }

void RPCConsole::on_sldGraphRange_valueChanged(int value) { setTrafficGraphRange(value * TRAFFIC_SLIDER_STEP_MINUTES); }

void RPCConsole::setTrafficGraphRange(int mins)
{
    ui->trafficGraph->setGraphRangeMins(mins);
    // The range is in minutes, while the formatter takes seconds.
    ui->lblGraphRange->setText(GUIUtil::formatDurationStr(mins * 60));
    reportChanged();
}

void RPCConsole::updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut)
{
    ui->lblBytesIn->setText(FormatBytes(totalBytesIn));
    ui->lblBytesOut->setText(FormatBytes(totalBytesOut));
    reportChanged();
}

// The enum's values serve as tab indexes here and in on_tabWidget_currentChanged, so their order
// must follow the order of the tabs in the form.
void RPCConsole::setTabFocus(TabTypes tabType) { ui->tabWidget->setCurrentIndex(tabType); }

void RPCConsole::showPeersTableContextMenu(const QPoint& point)
{
    // The point, in the view's coordinates, only tells whether a row was hit. The actions then
    // work on detailNodeId, and the menu opens at the cursor's place on the screen.
    if (ui->peerWidget->indexAt(point).isValid()) peerMenu->exec(QCursor::pos());
}

void RPCConsole::showBanTableContextMenu(const QPoint& point)
{
    if (ui->banlistWidget->indexAt(point).isValid()) banMenu->exec(QCursor::pos());
}

void RPCConsole::showOrHideBanTableIfRequired()
{
    if (!clientModel) return;
    const bool fVisible = clientModel->getBanTableModel()->shouldShow();
    ui->banlistWidget->setVisible(fVisible);
    ui->banHeading->setVisible(fVisible);
    reportChanged();
}

// Returns the peer tab to its state with nothing chosen. Clearing the selection calls peerSelected
// at once, which ignores it because nothing was newly selected.
void RPCConsole::clearSelectedNode()
{
    // Before the first model the table has no selection model.
    if (QItemSelectionModel* selection = ui->peerWidget->selectionModel()) selection->clearSelection();
    detailNodeId = -1;
    ui->detailWidget->hide();
    ui->peerHeading->setText(tr("Select a peer to view detailed information."));
    reportChanged();
}

void RPCConsole::peerSelected(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(deselected);
    if (!clientModel || !clientModel->getPeerTableModel() || selected.indexes().isEmpty()) return;
    // Whole rows are selected, so the first index is enough to find the row.
    const CNodeCombinedStats* stats = clientModel->getPeerTableModel()->getNodeStats(selected.indexes().first().row());
    if (stats) updateNodeDetail(stats);
}

// Keeps the selection on the shown peer after a refresh or a new sort order. If that peer moved
// from row 2 to row 5 while the view still selects row 2, the selection is cleared and row 5
// selected, which shows the details again through peerSelected.
void RPCConsole::peerLayoutChanged()
{
    if (!clientModel || !clientModel->getPeerTableModel() || detailNodeId == -1) return;
    PeerTableModel* peerTableModel = clientModel->getPeerTableModel();
    const QModelIndexList selection = ui->peerWidget->selectionModel()->selectedIndexes();
    const int selectedRow = selection.isEmpty() ? -1 : selection.first().row();
    const int detailRow = peerTableModel->getRowByNodeId(detailNodeId);

    if (detailRow < 0) {
        // The shown peer has gone. Its row lost its selection in the refresh already, so what counts is whether
        // one was selected before; with none selected the stale details stay.
        if (selectedRow >= 0 || fPeerSelectedBeforeRefresh) clearSelectedNode();
        return;
    }
    // Fetched before clearSelectedNode, which resets detailNodeId; afterwards the id could no
    // longer lead to the peer.
    const CNodeCombinedStats* stats = peerTableModel->getNodeStats(detailRow);
    if (selectedRow >= 0 && selectedRow != detailRow) clearSelectedNode();
    if (detailRow != selectedRow) ui->peerWidget->selectRow(detailRow);
    // Needed even when the row stayed the same, since the refresh may have brought new figures.
    if (stats) updateNodeDetail(stats);
}

void RPCConsole::updateNodeDetail(const CNodeCombinedStats* stats)
{
    const interfaces::NodeStats& peer = stats->peerStats;
    detailNodeId = peer.nNodeId;

    QString strHeading = QString::fromStdString(peer.strPeerName) + " ";
    strHeading += tr("(node id: %1)").arg(QString::number(peer.nNodeId));
    if (!peer.strLocalAddr.empty()) {
        strHeading += "<br />" + tr("via %1").arg(QString::fromStdString(peer.strLocalAddr));
    }
    ui->peerHeading->setText(strHeading);

    // Read once, so that the three durations below are measured from the same moment.
    const int64_t nNow = GetTime();
    ui->peerWhitelisted->setText(peer.fWhitelistedPeer ? tr("Yes") : tr("No"));
    ui->peerDirection->setText(peer.fInbound ? tr("Inbound") : tr("Outbound"));
    ui->peerVersion->setText(QString::number(peer.nPeerVersion));
    ui->peerSubversion->setText(QString::fromStdString(peer.strPeerSubVerClean));
    ui->peerServices->setText(GUIUtil::formatServicesStr(peer.nPeerServices));
    ui->peerHeight->setText(QString::number(peer.nPeerStartHeight));
    ui->peerConnTime->setText(GUIUtil::formatDurationStr(nNow - peer.nConnectTime));
    // A time of 0 means that nothing has been sent yet; subtracting it would show a duration of
    // decades.
    ui->peerLastSend->setText(peer.nLastSendTime ? GUIUtil::formatDurationStr(nNow - peer.nLastSendTime) : tr("never"));
    ui->peerLastRecv->setText(peer.nLastRecvTime ? GUIUtil::formatDurationStr(nNow - peer.nLastRecvTime) : tr("never"));
    ui->peerBytesSent->setText(FormatBytes(peer.nBytesSent));
    ui->peerBytesRecv->setText(FormatBytes(peer.nBytesRecv));
    ui->peerPingTime->setText(GUIUtil::formatPingTime(peer.dPingSeconds));
    ui->peerPingWait->setText(GUIUtil::formatPingTime(peer.dPingWaitSeconds));
    ui->timeoffset->setText(GUIUtil::formatTimeOffset(peer.nPeerTimeOffset));

    // Without the state part the heights and the score keep what they showed.
    if (stats->fStateStatsAvailable) {
        const interfaces::NodeStateStats& state = stats->peerStateStats;
        // -1 stands for a height not known, while 0 is a real height and is shown as a number.
        ui->peerSyncHeight->setText(state.nSyncedHeaders > -1 ? QString::number(state.nSyncedHeaders) : tr("Unknown"));
        ui->peerCommonHeight->setText(state.nSyncedBlocks > -1 ? QString::number(state.nSyncedBlocks) : tr("Unknown"));
        ui->peerBanScore->setText(QString::number(state.nBanScore));
    }

    ui->detailWidget->show();
    reportChanged();
}

void RPCConsole::disconnectSelectedNode()
{
    if (!clientModel) return;
    PeerTableModel* peerTableModel = clientModel->getPeerTableModel();
    // Looked up afresh by id because rows shift between refreshes. A negative row means the peer
    // has left the table, and nothing is done.
    const int row = peerTableModel->getRowByNodeId(detailNodeId);
    if (row < 0) return;
    const CNodeCombinedStats* stats = peerTableModel->getNodeStats(row);
    if (!stats) return;
    // The node looks the peer up and marks it under the peer list's lock.
    if (node.disconnectNode(stats->peerStats.addrPeer)) clearSelectedNode();
}

void RPCConsole::banSelectedNode(int bantime)
{
    if (!clientModel || detailNodeId == -1) return;
    PeerTableModel* peerTableModel = clientModel->getPeerTableModel();
    const int row = peerTableModel->getRowByNodeId(detailNodeId);
    if (row < 0) return;
    const CNodeCombinedStats* stats = peerTableModel->getNodeStats(row);
    if (!stats) return;
    // The length is in seconds, 86,400 for a day. The address is read from the statistics before
    // the selection is cleared and the ban table refreshed.
    node.banNode(stats->peerStats.addrPeer, bantime);
    clearSelectedNode();
    clientModel->getBanTableModel()->refresh();
}

void RPCConsole::unbanSelectedNode()
{
    if (!clientModel) return;
    const QString strSubnet =
        GUIUtil::getEntryData(ui->banlistWidget, BanTableModel::ColBannedSubnet, Qt::DisplayRole).toString();
    // The node parses the text as a numeric subnet; one that does not parse, or is no longer banned, changes nothing.
    if (node.unban(strSubnet.toStdString())) clientModel->getBanTableModel()->refresh();
}

// The setters call this without a test of their own, as the report exists only when it was asked
// for.
void RPCConsole::reportChanged()
{
    if (widgetReport) widgetReport->changed();
}
