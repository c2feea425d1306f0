/*
 * Carries the node's state to the windows by two routes. Getters for chain, connection and traffic
 * figures ask the node at the moment of the call and keep no copy here. Notifications come the
 * other way: the constructor registers the free functions below with the node, these post calls
 * into the model's thread, and the posted calls raise signals or refresh the ban table. Tips pass
 * through notifyTip first, which may drop them before anything is posted. The registered functions
 * hold a plain pointer to the model, so the constructor subscribes last and the destructor
 * unsubscribes.
 */
#include "qt/models/clientmodel.h"

#include "interfaces/handler.h"
#include "interfaces/node.h"
#include "qt/models/bantablemodel.h"
#include "qt/models/peertablemodel.h"
#include "util/clientversion.h"
#include "util/utiltime.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// The node's notifications, run in whichever core thread fires them: they touch no widget and reach the model
// only by queued calls into its thread.

void ShowProgress(ClientModel* model, const std::string& title, int nProgress)
{
    // Converted before posting, so that the queued call owns its text: title is a reference that
    // may be gone when the call runs.
    const QString strTitle = QString::fromStdString(title);
    QMetaObject::invokeMethod(
        model, [model, strTitle, nProgress] { Q_EMIT model->showProgress(strTitle, nProgress); }, Qt::QueuedConnection);
}

void NotifyNumConnectionsChanged(ClientModel* model, int newNumConnections)
{
    QMetaObject::invokeMethod(
        model, [model, newNumConnections] { model->updateNumConnections(newNumConnections); }, Qt::QueuedConnection);
}

void NotifyAlertChanged(ClientModel* model)
{
    qDebug().noquote() << "NotifyAlertChanged";
    // Carries no text: updateAlert asks the node for the warnings when it runs, so the windows get
    // those current at delivery.
    QMetaObject::invokeMethod(model, &ClientModel::updateAlert, Qt::QueuedConnection);
}

void BannedListChanged(ClientModel* model)
{
    qDebug().noquote() << QString("%1: Requesting update for peer banlist").arg("BannedListChanged");
    QMetaObject::invokeMethod(model, &ClientModel::updateBanlist, Qt::QueuedConnection);
}

// Unlike its neighbours it posts nothing itself. notifyTip runs here in the firing thread, so a
// throttled tip never enters the event queue.
void BlockTipChanged(ClientModel* model, bool fInitialDownload, const interfaces::BlockTip& tip, bool fHeader)
{
    model->notifyTip(fInitialDownload, tip, fHeader);
}

} // namespace

ClientModel::ClientModel(interfaces::Node& nodeIn, OptionsModel* optionsModelIn, QObject* parent,
                         MillisClock clockMillisIn)
    : QObject(parent), node(nodeIn), optionsModel(optionsModelIn),
      clockMillis(clockMillisIn ? std::move(clockMillisIn) : MillisClock(GetTimeMillis))
{
    // Both tables exist before the subscription below, because a queued updateBanlist dereferences
    // banTableModel.
    peerTableModel = new PeerTableModel(this);
    banTableModel = new BanTableModel(this);

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &ClientModel::updateTimer);
    pollTimer->start(REFRESH_INTERVAL_MS);

    // Last, since a notification may fire in another thread as soon as it is registered and then
    // uses the clock and the stamps.
    subscribeToCoreSignals();
}

ClientModel::~ClientModel() { unsubscribeFromCoreSignals(); }

int ClientModel::getNumConnections(unsigned int flags) const { return static_cast<int>(node.getNumConnections(flags)); }

int ClientModel::getNumBlocks() const { return node.getNumBlocks(); }

int ClientModel::getHeaderTipHeight() const { return node.getHeaderTipHeight(); }

int64_t ClientModel::getHeaderTipTime() const { return node.getHeaderTipTime(); }

long ClientModel::getMempoolSize() const { return static_cast<long>(node.getMempoolSize()); }

size_t ClientModel::getMempoolDynamicUsage() const { return node.getMempoolDynamicUsage(); }

quint64 ClientModel::getTotalBytesRecv() const { return node.getTotalBytesRecv(); }

quint64 ClientModel::getTotalBytesSent() const { return node.getTotalBytesSent(); }

double ClientModel::getVerificationProgress() const { return node.getVerificationProgress(); }

QDateTime ClientModel::getLastBlockDate() const { return QDateTime::fromSecsSinceEpoch(node.getLastBlockTime()); }

bool ClientModel::inInitialBlockDownload() const { return node.isInitialBlockDownload(); }

BlockSource ClientModel::getBlockSource() const
{
    // The order decides when several hold: a reindexing node with 8 peers reports
    // BlockSourceReindex, and peers count only when neither local source is in use.
    if (node.getReindex()) return BlockSourceReindex;
    if (node.getImporting()) return BlockSourceDisk;
    if (getNumConnections(ConnectionsAll) > 0) return BlockSourceNetwork;
    return BlockSourceNone;
}

QString ClientModel::getStatusBarWarnings() const { return QString::fromStdString(node.getWarnings("gui")); }

QString ClientModel::formatFullVersion() const { return QString::fromStdString(FormatFullVersion()); }

QString ClientModel::formatSubVersion() const { return QString::fromStdString(node.getSubVersion()); }

bool ClientModel::isReleaseVersion() const { return true; }

QString ClientModel::formatClientStartupTime() const
{
    return QDateTime::fromSecsSinceEpoch(node.getStartupTime()).toString();
}

QString ClientModel::dataDir() const { return QString::fromStdString(node.getDataDir()); }

void ClientModel::notifyTip(bool fInitialDownload, const interfaces::BlockTip& tip, bool fHeader)
{
    // The two kinds have stamps of their own, so a flood of headers never holds back the block display.
    std::atomic<int64_t>& nLastUpdateNotification =
        fHeader ? nLastHeaderTipUpdateNotification : nLastBlockTipUpdateNotification;
    // Outside initial download every tip counts and the stamp returns to 0, so the first tip of a later initial
    // download passes at once.
    int64_t now = 0;
    if (fInitialDownload) {
        now = clockMillis();
        // The interval itself is still too soon: with a stamp of 1000, a tip at 1250 is dropped
        // and one at 1251 passes. A dropped tip is not kept for later and leaves the stamp as it
        // was.
        if (now - nLastUpdateNotification <= TIP_NOTIFY_INTERVAL_MS) return;
    }
    const QDateTime blockDate = QDateTime::fromSecsSinceEpoch(tip.nTime);
    // The lambda takes copies of the tip's fields, as the reference need not outlive this call.
    QMetaObject::invokeMethod(
        this,
        [this, nHeight = tip.nHeight, blockDate, dProgress = tip.dVerificationProgress, fHeader] {
            Q_EMIT numBlocksChanged(nHeight, blockDate, dProgress, fHeader);
        },
        Qt::QueuedConnection);
    nLastUpdateNotification = now;
}

void ClientModel::updateTimer()
{
    // No lock here: each figure is read by the node on its own.
    Q_EMIT mempoolSizeChanged(getMempoolSize(), getMempoolDynamicUsage());
    // Raised at every tick, whether or not the totals have changed.
    Q_EMIT bytesChanged(getTotalBytesRecv(), getTotalBytesSent());
}

void ClientModel::updateNumConnections(int numConnections) { Q_EMIT numConnectionsChanged(numConnections); }

void ClientModel::updateAlert() { Q_EMIT alertsChanged(getStatusBarWarnings()); }

void ClientModel::updateBanlist() { banTableModel->refresh(); }

void ClientModel::subscribeToCoreSignals()
{
    using namespace std::placeholders;
    // Each returned handler is kept in a member, as unsubscribing needs it to disconnect.
    handlerShowProgress = node.handleShowProgress(std::bind(ShowProgress, this, _1, _2));
    handlerNotifyNumConnectionsChanged =
        node.handleNotifyNumConnectionsChanged(std::bind(NotifyNumConnectionsChanged, this, _1));
    handlerNotifyAlertChanged = node.handleNotifyAlertChanged(std::bind(NotifyAlertChanged, this));
    handlerBannedListChanged = node.handleBannedListChanged(std::bind(BannedListChanged, this));
    // Block and header tips share one function; the last bound argument becomes fHeader, which
    // picks the stamp and is passed on in numBlocksChanged.
    handlerNotifyBlockTip = node.handleNotifyBlockTip(std::bind(BlockTipChanged, this, _1, _2, false));
    handlerNotifyHeaderTip = node.handleNotifyHeaderTip(std::bind(BlockTipChanged, this, _1, _2, true));
}

void ClientModel::unsubscribeFromCoreSignals()
{
    // Loops over pointers because a unique_ptr cannot be copied into the list. The null test and
    // the reset make a second call do nothing.
    for (auto* handler : {&handlerShowProgress, &handlerNotifyNumConnectionsChanged, &handlerNotifyAlertChanged,
                          &handlerBannedListChanged, &handlerNotifyBlockTip, &handlerNotifyHeaderTip}) {
        if (*handler) (*handler)->disconnect();
        handler->reset();
    }
}
