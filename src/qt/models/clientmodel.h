// ClientModel: the graphical wallet's one view of the running node (not of the wallet). It answers the windows'
// questions about connections, chain, headers, memory pool, traffic, warnings and this run, turns the node's
// notifications into Qt signals raised in its own (the GUI) thread, and pulls traffic and memory-pool figures on a
// 250 ms timer. Lives in the GUI thread; the notification functions it hands the node run in core threads and only
// post queued calls back to it.
#ifndef CORVANE_QT_MODELS_CLIENTMODEL_H
#define CORVANE_QT_MODELS_CLIENTMODEL_H

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class BanTableModel;
class OptionsModel;
class PeerTableModel;
class QTimer;

namespace interfaces {
class Handler;
class Node;
struct BlockTip;
} // namespace interfaces

enum BlockSource {
    BlockSourceNone = 0,
    BlockSourceReindex = 1,
    BlockSourceDisk = 2,
    BlockSourceNetwork = 3,
};

// Direction bits of ClientModel::getNumConnections (the node's own values).
enum NumConnections : unsigned int {
    ConnectionsIn = 1,
    ConnectionsOut = 2,
    ConnectionsAll = ConnectionsIn | ConnectionsOut,
};

class ClientModel : public QObject
{
    Q_OBJECT

public:
    // Milliseconds of wall-clock time, for the tip throttle; tests pass a clock of their own.
    using MillisClock = std::function<int64_t()>;
    // While the node is in initial download, at most one tip (and one header tip) per this many milliseconds.
    static constexpr int64_t TIP_NOTIFY_INTERVAL_MS = 250;
    static constexpr int REFRESH_INTERVAL_MS = 250;

    // The node and the options model are borrowed and must outlive the model. An empty clock reads the system's.
    ClientModel(interfaces::Node& node, OptionsModel* optionsModel, QObject* parent = nullptr,
                MillisClock clockMillis = MillisClock());
    ~ClientModel() override;

    interfaces::Node& getNode() const { return node; }
    OptionsModel* getOptionsModel() const { return optionsModel; }
    // The peer and ban tables of the debug window, children of this model.
    PeerTableModel* getPeerTableModel() const { return peerTableModel; }
    BanTableModel* getBanTableModel() const { return banTableModel; }

    int getNumConnections(unsigned int flags = ConnectionsAll) const;
    int getNumBlocks() const; // -1 with an empty chain
    int getHeaderTipHeight() const;
    int64_t getHeaderTipTime() const;
    long getMempoolSize() const;
    size_t getMempoolDynamicUsage() const;
    quint64 getTotalBytesRecv() const;
    quint64 getTotalBytesSent() const;
    // Of the active tip, 0 to 1 (0 with an empty chain).
    double getVerificationProgress() const;
    // The tip's time; the genesis block's with an empty chain.
    QDateTime getLastBlockDate() const;
    bool inInitialBlockDownload() const;
    BlockSource getBlockSource() const;
    QString getStatusBarWarnings() const;

    QString formatFullVersion() const;
    QString formatSubVersion() const;
    bool isReleaseVersion() const;
    QString formatClientStartupTime() const;
    QString dataDir() const;

    // Called by the node's tip notifications in the firing (core) thread: throttled during initial download, then
    // queued to numBlocksChanged.
    void notifyTip(bool fInitialDownload, const interfaces::BlockTip& tip, bool fHeader);

Q_SIGNALS:
    void numConnectionsChanged(int count);
    void numBlocksChanged(int count, const QDateTime& blockDate, double nVerificationProgress, bool header);
    void mempoolSizeChanged(long count, size_t mempoolSizeInBytes);
    void alertsChanged(const QString& warnings);
    void bytesChanged(quint64 totalBytesIn, quint64 totalBytesOut);
    // For the main window's message boxes (style: the node's message-box flags); the model never raises it.
    void message(const QString& title, const QString& message, unsigned int style);
    void showProgress(const QString& title, int nProgress);

public Q_SLOTS:
    void updateTimer();
    void updateNumConnections(int numConnections);
    void updateAlert();
    void updateBanlist();

private:
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

    interfaces::Node& node;
    OptionsModel* const optionsModel;
    // The debug window's tables: children, made by the constructor.
    PeerTableModel* peerTableModel = nullptr;
    BanTableModel* banTableModel = nullptr;
    QTimer* pollTimer = nullptr;
    const MillisClock clockMillis; // constant after construction; read by core threads

    // When the last block-tip and header-tip notification was posted (ms; 0 after one outside initial download).
    // Written and read only by the tip notification, which two core threads may fire at once.
    std::atomic<int64_t> nLastBlockTipUpdateNotification{0};
    std::atomic<int64_t> nLastHeaderTipUpdateNotification{0};

    // In subscription order: progress, connections, alert, ban list, block tip, header tip.
    std::unique_ptr<interfaces::Handler> handlerShowProgress;
    std::unique_ptr<interfaces::Handler> handlerNotifyNumConnectionsChanged;
    std::unique_ptr<interfaces::Handler> handlerNotifyAlertChanged;
    std::unique_ptr<interfaces::Handler> handlerBannedListChanged;
    std::unique_ptr<interfaces::Handler> handlerNotifyBlockTip;
    std::unique_ptr<interfaces::Handler> handlerNotifyHeaderTip;
};

#endif // CORVANE_QT_MODELS_CLIENTMODEL_H
