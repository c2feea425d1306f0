/*
 * Shows the node's ban list as a read-only table built from a snapshot. A refresh fetches the
 * whole list again and puts it in place of the old rows, and sorting stores the wanted order and
 * then takes the same path, so it also asks the node. Rows are recognised across snapshots by
 * their subnet text, since their numbers can change.
 */
#include "qt/models/bantablemodel.h"

#include "interfaces/node.h"
#include "qt/models/clientmodel.h"

#include <QDateTime>
#include <QLocale>

#include <string>
#include <vector>

namespace {

// Orders two bans by one column of the table.
bool BanLessInColumn(const CCombinedBan& left, const CCombinedBan& right, int column)
{
    switch (column) {
    case BanTableModel::ColBannedSubnet:
        return left.bannedSubnet.compare(right.bannedSubnet) < 0;
    case BanTableModel::ColBannedUntil:
        return left.banRecord.nBannedUntil < right.banRecord.nBannedUntil;
    }
    return false;
}

} // namespace

// The model's snapshot: the bans in display order and the sort the view asked for.
class BanTableCache : public SnapshotRows<CCombinedBan, BanLessInColumn>
{
public:
    void refreshBanlist(interfaces::Node& node)
    {
        std::vector<CCombinedBan> vBans;
        node.getBanned(vBans);
        replace(vBans);
    }

    int rowBySubnet(const std::string& strSubnet) const
    {
        // A plain scan, because the rows may be sorted by the end of the ban.
        for (int row = 0; row < rows.size(); row++) {
            if (rows[row].bannedSubnet == strSubnet) return row;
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
    // The cast holds only while snapshotRecord hands out CCombinedBan records.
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
            // An empty text marks a row without a record and becomes -1 below. A subnet that moves
            // from row 2 to row 1 is found again by its text.
            const CCombinedBan* rec = priv->index(row);
            return rec ? rec->bannedSubnet : std::string();
        },
        [this] { priv->refreshBanlist(clientModel->getNode()); },
        [this](const std::string& strSubnet) { return strSubnet.empty() ? -1 : priv->rowBySubnet(strSubnet); });
}

void BanTableModel::sort(int column, Qt::SortOrder order)
{
    // Stored before the refresh, so the new snapshot and later ones use this order.
    priv->nSortColumn = column;
    priv->eSortOrder = order;
    refresh();
}

bool BanTableModel::shouldShow() { return priv->size() > 0; }
