// PeerTableModel: the table of connected peers in the debug window. It keeps its own snapshot of every peer's
// statistics, sorted as the view asks, rebuilt by refresh (on a 250 ms timer while the window is shown), and lets
// the window find a peer's row by node id and read a row's full statistics. A child of the client model; lives in
// the GUI thread, and its refresh never waits for a core lock: a busy node leaves the last snapshot in place.
#ifndef CORVANE_QT_MODELS_PEERTABLEMODEL_H
#define CORVANE_QT_MODELS_PEERTABLEMODEL_H

#include "interfaces/peers.h"
#include "qt/models/snapshottablemodel.h"

#include <QModelIndex>
#include <QVariant>

#include <memory>

class ClientModel;
class PeerTablePriv;
class QTimer;

class PeerTableModel : public SnapshotTableModel
{
    Q_OBJECT

public:
    static constexpr int REFRESH_INTERVAL_MS = 250;

    enum PeerColumn {
        ColNodeId = 0,
        ColNodeService = 1,
        ColUserAgent = 2,
        ColPingTime = 3,
    };

    // The client model is the node's door and the Qt parent; the first snapshot is taken here.
    explicit PeerTableModel(ClientModel* parent);
    ~PeerTableModel() override;

    // The statistics of a row until the next refresh; null outside the rows.
    const CNodeCombinedStats* getNodeStats(int idx) const;
    // The row of that node id in the snapshot; -1 when it is not there.
    int getRowByNodeId(int nodeid) const;

    // The timer that calls refresh; the model never starts it by itself.
    void startAutoRefresh();
    void stopAutoRefresh();

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public Q_SLOTS:
    void refresh();

private:
    int snapshotSize() const override;
    void* snapshotRecord(int row) const override;

    ClientModel* const clientModel; // the parent; outlives this model
    const std::unique_ptr<PeerTablePriv> priv;
    QTimer* timer = nullptr; // a child
};

#endif // CORVANE_QT_MODELS_PEERTABLEMODEL_H
