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
    : QAbstractTableModel(parent), clientModel(parent), priv(std::make_unique<BanTableCache>())
{
    columns << tr("IP/Netmask") << tr("Banned Until");
    refresh();
}

BanTableModel::~BanTableModel() = default;

int BanTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: rows exist only under the root.
    return parent.isValid() ? 0 : priv->size();
}

int BanTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns.size(); }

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

QVariant BanTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags BanTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex BanTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent)) return QModelIndex();
    return createIndex(row, column, priv->index(row));
}

void BanTableModel::refresh()
{
    Q_EMIT layoutAboutToBeChanged();
    // Indexes a view keeps follow their subnet to its new row, or end with its ban.
    const QModelIndexList vOld = persistentIndexList();
    std::vector<std::string> vOldSubnets;
    vOldSubnets.reserve(vOld.size());
    for (const QModelIndex& old : vOld) {
        const CCombinedBan* rec = priv->index(old.row());
        vOldSubnets.push_back(rec ? rec->bannedSubnet : std::string());
    }
    priv->refreshBanlist(clientModel->node());
    QModelIndexList vNew;
    vNew.reserve(vOld.size());
    for (int i = 0; i < vOld.size(); i++) {
        const int row = vOldSubnets[i].empty() ? -1 : priv->rowBySubnet(vOldSubnets[i]);
        vNew.append(row < 0 ? QModelIndex() : index(row, vOld[i].column()));
    }
    changePersistentIndexList(vOld, vNew);
    Q_EMIT layoutChanged();
}

void BanTableModel::sort(int column, Qt::SortOrder order)
{
    priv->nSortColumn = column;
    priv->eSortOrder = order;
    refresh();
}

bool BanTableModel::shouldShow() { return priv->size() > 0; }
