#include "qt/models/peertablemodel.h"

#include "interfaces/node.h"
#include "qt/models/clientmodel.h"
#include "qt/util/guiutil.h"

#include <QTimer>

#include <map>
#include <vector>

namespace {

// Orders two peers by one column of the table.
bool PeerLessInColumn(const CNodeCombinedStats& left, const CNodeCombinedStats& right, int column)
{
    const interfaces::NodeStats& l = left.peerStats;
    const interfaces::NodeStats& r = right.peerStats;
    switch (column) {
    case PeerTableModel::ColNodeId:
        return l.nNodeId < r.nNodeId;
    case PeerTableModel::ColNodeService:
        return l.strPeerName.compare(r.strPeerName) < 0;
    case PeerTableModel::ColUserAgent:
        return l.strPeerSubVerClean.compare(r.strPeerSubVerClean) < 0;
    case PeerTableModel::ColPingTime:
        return l.dPingSeconds < r.dPingSeconds;
    }
    return false;
}

} // namespace

// The model's snapshot: the rows in display order, the sort the view asked for and the row of each node id.
class PeerTablePriv : public SnapshotRows<CNodeCombinedStats, PeerLessInColumn>
{
public:
    std::map<int, int> mapRowByNodeId;

    // A node that is busy with its peer list leaves the rows and the row map as they were.
    void refreshPeers(interfaces::Node& node)
    {
        std::vector<CNodeCombinedStats> vStats;
        if (!node.getNodesStats(vStats)) return;
        replace(vStats);
        mapRowByNodeId.clear();
        for (int row = 0; row < rows.size(); row++) {
            mapRowByNodeId.emplace(rows[row].peerStats.nNodeId, row); // a repeated id keeps its first row
        }
    }

    int rowByNodeId(int nodeid) const
    {
        auto it = mapRowByNodeId.find(nodeid);
        return it == mapRowByNodeId.end() ? -1 : it->second;
    }
};

PeerTableModel::PeerTableModel(ClientModel* parent)
    : SnapshotTableModel(parent), clientModel(parent), priv(std::make_unique<PeerTablePriv>())
{
    columns << tr("NodeId") << tr("Node/Service") << tr("User Agent") << tr("Ping Time");

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &PeerTableModel::refresh);
    timer->setInterval(REFRESH_INTERVAL_MS);

    refresh();
}

PeerTableModel::~PeerTableModel() = default;

void PeerTableModel::startAutoRefresh() { timer->start(); }

void PeerTableModel::stopAutoRefresh() { timer->stop(); }

int PeerTableModel::snapshotSize() const { return priv->size(); }

void* PeerTableModel::snapshotRecord(int row) const { return priv->index(row); }

QVariant PeerTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const auto* rec = static_cast<const CNodeCombinedStats*>(index.internalPointer());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColNodeId:
            return rec->peerStats.nNodeId;
        case ColNodeService:
            return QString::fromStdString(rec->peerStats.strPeerName);
        case ColUserAgent:
            return QString::fromStdString(rec->peerStats.strPeerSubVerClean);
        case ColPingTime:
            return GUIUtil::formatPingTime(rec->peerStats.dPingSeconds);
        }
    } else if (role == Qt::TextAlignmentRole) {
        if (index.column() == ColPingTime) return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

const CNodeCombinedStats* PeerTableModel::getNodeStats(int idx) const { return priv->index(idx); }

void PeerTableModel::refresh()
{
    // Indexes a view keeps follow their peer to its new row, or end with it.
    retakeSnapshot(
        [this](int row) {
            const CNodeCombinedStats* rec = priv->index(row);
            return rec ? rec->peerStats.nNodeId : -1;
        },
        [this] { priv->refreshPeers(clientModel->getNode()); },
        [this](int nodeid) { return nodeid < 0 ? -1 : priv->rowByNodeId(nodeid); });
}

int PeerTableModel::getRowByNodeId(int nodeid) const { return priv->rowByNodeId(nodeid); }

void PeerTableModel::sort(int column, Qt::SortOrder order)
{
    priv->nSortColumn = column;
    priv->eSortOrder = order;
    refresh();
}
