// RPCConsole: the debug window, with four tabs: facts about the client, network, chain and memory pool; the RPC
// console, whose lines an executor runs in a worker thread of the window's; the traffic graph with its range and
// byte totals; and the connected peers with their details and the ban list. Made once by the main window at
// start-up, before the node starts; the client model comes once the node is up and goes (null) before shutdown.
// GUI thread only; the executor talks to it through queued signals.
#ifndef CORVANE_QT_PAGES_RPCCONSOLE_H
#define CORVANE_QT_PAGES_RPCCONSOLE_H

#include "interfaces/peers.h"

#include <QDateTime>
#include <QItemSelection>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <string>

class ClientModel;
class PlatformStyle;
class QtRPCTimerInterface;
class WidgetReport;

class QCompleter;
class QMenu;

namespace Ui {
class RPCConsole;
}

namespace interfaces {
class Node;
}

class RPCConsole : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MAX_HISTORY_ENTRIES = 50;
    static constexpr int MIN_FONT_POINT_SIZE = 4; // allowed, as is the maximum
    static constexpr int MAX_FONT_POINT_SIZE = 40;
    static constexpr int DEFAULT_TRAFFIC_RANGE_MINUTES = 30;
    static constexpr int TRAFFIC_SLIDER_STEP_MINUTES = 5;
    static const char* const fontSizeSettingsKey; // "consoleFontSize"

    // The tab indexes setTabFocus takes.
    enum TabTypes {
        TabInformation = 0,
        TabConsole = 1,
        TabNetworkTraffic = 2,
        TabPeers = 3,
    };

    // The node is borrowed and outlives the window: its commands run in the console, and the window's timer
    // factory is installed with it for the deferred actions of those commands.
    RPCConsole(interfaces::Node& node, const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~RPCConsole() override;

    // Parses and runs one console line with the node's commands (see qt/util/rpccommandline.h).
    static bool RPCExecuteCommandLine(interfaces::Node& node, std::string& strResult, const std::string& strCommand);
    // 1023 B, 1 KB, 1023 KB, 1 GB: the largest binary unit of which there is a whole one, truncated.
    static QString FormatBytes(quint64 bytes);
    // The memory pool's usage in decimal kilobytes below 1,000,000 bytes, else in megabytes, two decimals.
    static QString FormatMempoolSize(size_t dynUsage);

    // The node's figures, or null when shutdown begins: then the executor is stopped, waiting for a command that
    // still runs.
    void setClientModel(ClientModel* model);

    // What the window keeps, for its tests.
    const QStringList& getCommandHistory() const { return commandHistory; }
    int getFontPointSize() const { return fontPointSize; }
    int getDetailNodeId() const { return detailNodeId; }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public Q_SLOTS:
    // Empties the output (and, by default, the history) and writes the welcome text.
    void clear(bool clearHistory = true);
    void fontBigger();
    void fontSmaller();
    // Sizes outside MIN_FONT_POINT_SIZE..MAX_FONT_POINT_SIZE are ignored.
    void setFontSize(int newSize);
    // One line of output: category 2 request, 3 reply, 4 error; the text is escaped unless html is true.
    void message(int category, const QString& message, bool html = false);
    void setNumConnections(int count);
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    void setMempoolSize(long numberOfTxs, size_t dynUsage);
    void browseHistory(int offset);
    void scrollToEnd();
    void setTabFocus(TabTypes tabType);

    // The peers tab.
    void showPeersTableContextMenu(const QPoint& point);
    void showBanTableContextMenu(const QPoint& point);
    void showOrHideBanTableIfRequired();
    void clearSelectedNode();
    void peerSelected(const QItemSelection& selected, const QItemSelection& deselected);
    void peerLayoutChanged();
    void disconnectSelectedNode();
    void banSelectedNode(int bantime);
    void unbanSelectedNode();

protected Q_SLOTS:
    void on_lineEdit_returnPressed();
    void on_tabWidget_currentChanged(int index);
    void on_openDebugLogfileButton_clicked();
    void on_sldGraphRange_valueChanged(int value);
    void updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut);

Q_SIGNALS:
    void stopExecutor();
    void cmdRequest(const QString& command);

private:
    void startExecutor();
    void setTrafficGraphRange(int mins);
    void setupPeerTables();
    void updateNodeDetail(const CNodeCombinedStats* stats);
    void reportChanged();

    interfaces::Node& node;
    const std::unique_ptr<Ui::RPCConsole> ui;
    ClientModel* clientModel = nullptr;
    QStringList commandHistory; // oldest first, at most MAX_HISTORY_ENTRIES
    int historyPosition = 0;    // the list's size while the line is past the newest entry
    int detailNodeId = -1;      // the peer whose details are shown; -1 for none
    // Whether a peer row was selected when the peer table began its refresh: the table's selection follows its
    // peer, so a peer that has gone has lost its selection by the time the refresh ends.
    bool fPeerSelectedBeforeRefresh = false;
    const PlatformStyle* const platformStyle;
    const std::unique_ptr<QtRPCTimerInterface> qtTimerInterface;
    QMenu* peerMenu = nullptr; // children, made by the first setClientModel with a model
    QMenu* banMenu = nullptr;
    int fontPointSize = 0;
    QCompleter* commandCompleter = nullptr; // a child
    QThread executorThread;
    WidgetReport* widgetReport = nullptr; // null unless the window tests ask for it
};

#endif // CORVANE_QT_PAGES_RPCCONSOLE_H
