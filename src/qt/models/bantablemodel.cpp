#include "qt/models/bantablemodel.h"

#include "interfaces/node.h"
#include "qt/models/clientmodel.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Orders bans by one column; a descending order swaps the operands, so the stable sort keeps equal keys in the
// ban list's own (subnet) order.
class BannedNodeLessThan
{
public:
    BannedNodeLessThan(int nColumn, Qt::SortOrder order) : column(nColumn), order(order) {}

    bool operator()(const CCombinedBan& left, const CCombinedBan& right) const
    {
        const CCombinedBan* pLeft = &left;
        const CCombinedBan* pRight = &right;
        if (order == Qt::DescendingOrder) std::swap(pLeft, pRight);
        switch (column) {
        case BanTableModel::ColBannedSubnet:
            return pLeft->bannedSubnet.compare(pRight->bannedSubnet) < 0;
        case BanTableModel::ColBannedUntil:
            return pLeft->banRecord.nBannedUntil < pRight->banRecord.nBannedUntil;
        }
        return false;
    }

private:
    int column;
    Qt::SortOrder order;
};

} // namespace

// The model's snapshot: the bans in display order and the sort the view asked for.
class BanTableCache
{
public:
    QList<CCombinedBan> cachedBans;
    int nSortColumn = -1; // -1: the ban list's order
    Qt::SortOrder eSortOrder = Qt::AscendingOrder;

    void refreshBanlist(interfaces::Node& node)
    {
        std::vector<CCombinedBan> vBans;
        node.getBanned(vBans);
        cachedBans.clear();
        cachedBans.reserve(static_cast<int>(vBans.size()));
        for (CCombinedBan& ban : vBans) {
            cachedBans.append(std::move(ban));
        }
        if (nSortColumn >= 0) {
            std::stable_sort(cachedBans.begin(), cachedBans.end(), BannedNodeLessThan(nSortColumn, eSortOrder));
        }
    }

    int size() const { return cachedBans.size(); }

    CCombinedBan* index(int idx)
    {
        if (idx < 0 || idx >= cachedBans.size()) return nullptr;
        return &cachedBans[idx];
    }

    int rowBySubnet(const std::string& strSubnet) const
    {
        for (int row = 0; row < cachedBans.size(); row++) {
            if (cachedBans[row].bannedSubnet == strSubnet) return row;
        }
        return -1;
    }
};

BanTableModel::BanTableModel(ClientModel* parent)
    : SnapshotTableModel(parent), clientModel(parent), priv(std::make_unique<BanTableCache>())
{
    columns << tr("IP/Netmask") << tr("Banned Until");
    refresh();
}

BanTableModel::~BanTableModel() = default;

int BanTableModel::snapshotSize() const { return priv->size(); }

void* BanTableModel::snapshotRecord(int row) const { return priv->index(row); }

QVariant BanTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    const auto* rec = static_cast<const CCombinedBan*>(index.internalPointer());
    switch (index.column()) {
    case ColBannedSubnet:
        return QString::fromStdString(rec->bannedSubnet);
    case ColBannedUntil:
        return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(rec->banRecord.nBannedUntil),
                                          QLocale::LongFormat);
    }
    return QVariant();
}

void BanTableModel::refresh()
{
    // Indexes a view keeps follow their subnet to its new row, or end with its ban.
    retakeSnapshot(
        [this](int row) {
            const CCombinedBan* rec = priv->index(row);
            return rec ? rec->bannedSubnet : std::string();
        },
        [this] { priv->refreshBanlist(clientModel->node()); },
        [this](const std::string& strSubnet) { return strSubnet.empty() ? -1 : priv->rowBySubnet(strSubnet); });
}

void BanTableModel::sort(int column, Qt::SortOrder order)
{
    priv->nSortColumn = column;
    priv->eSortOrder = order;
    refresh();
}

bool BanTableModel::shouldShow() { return priv->size() > 0; }
