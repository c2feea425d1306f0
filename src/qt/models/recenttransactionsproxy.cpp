/*
 * Keeps vRows, a short list of source row numbers, and answers the row count and both mappings
 * from it; cell contents come from the source through mapToSource. newestRows scans the source and
 * returns the list as it should be. Insertions and removals first renumber vRows in shiftRows, so
 * that update compares the old and the new list in the same numbering and can move persistent
 * indexes along with their rows. A reset or layout change of the source resets the proxy as well.
 */
#include "qt/models/recenttransactionsproxy.h"

#include "qt/models/transactionrecord.h"
#include "qt/models/transactiontablemodel.h"

#include <algorithm>

RecentTransactionsProxy::RecentTransactionsProxy(int nLimitIn, QObject* parent)
    : QAbstractProxyModel(parent), nLimit(nLimitIn)
{
}

void RecentTransactionsProxy::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // Connections left in place would let signals of the former source renumber rows that belong
    // to the new one.
    for (const QMetaObject::Connection& connection : vConnections)
        disconnect(connection);
    vConnections.clear();
    // The base class must hold the new source before newestRows runs, because that reads it
    // through sourceModel().
    QAbstractProxyModel::setSourceModel(source);
    vRows.clear();
    if (source) {
        // An insertion passes the number of rows added, a removal the marker -1: rows 4 to 6 give
        // shiftRows(4, 6, 3) when inserted and shiftRows(4, 6, -1) when removed.
        vConnections = {
            connect(source, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex&, int first, int last) { shiftRows(first, last, last - first + 1); }),
            connect(source, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex&, int first, int last) { shiftRows(first, last, -1); }),
            connect(source, &QAbstractItemModel::dataChanged, this, &RecentTransactionsProxy::sourceDataChanged),
            connect(source, &QAbstractItemModel::modelReset, this,
                    [this] {
                        beginResetModel();
                        vRows = newestRows();
                        endResetModel();
                    }),
            connect(source, &QAbstractItemModel::layoutChanged, this,
                    [this] {
                        // After a reordering of the source, the same row number may mean another
                        // transaction, so vRows cannot be carried over and the views start afresh.
                        beginResetModel();
                        vRows = newestRows();
                        endResetModel();
                    }),
        };
        vRows = newestRows();
    }
    endResetModel();
}

bool RecentTransactionsProxy::accepted(int sourceRow) const
{
    // The history's filter with its defaults: only a conflicted mixed row is left out, and only a mixed row's status
    // is worth computing for it.
    const QModelIndex index = sourceModel()->index(sourceRow, 0);
    if (index.data(TransactionTableModel::RecordTypeRole).toInt() != TransactionRecord::Other) return true;
    return index.data(TransactionTableModel::StatusCodeRole).toInt() != TransactionRecordStatus::Conflicted;
}

namespace {

qint64 Time(const QAbstractItemModel& source, int row)
{
    // toLongLong gives 0 for a value it cannot convert, which places such a row behind every
    // positive time.
    return source.index(row, TransactionTableModel::DateColumn).data(Qt::EditRole).toLongLong();
}

} // namespace

std::vector<int> RecentTransactionsProxy::newestRows() const
{
    // The rows in the order of a stable sort by time, newest first: of two rows with the same time the one earlier
    // in the table comes first, so a row displaces another only when it is strictly newer.
    std::vector<std::pair<qint64, int>> vNewest;
    const QAbstractItemModel* source = sourceModel();
    const int nRows = source->rowCount();
    // The test of nLimit also protects back() below: with a limit of 0 an empty list would already
    // count as full.
    for (int row = 0; row < nRows && nLimit > 0; row++) {
        const qint64 nTime = Time(*source, row);
        // Once the list is full, a row that is too old is dropped before accepted asks the source
        // for its type and status.
        if (int(vNewest.size()) == nLimit && nTime <= vNewest.back().first) continue;
        if (!accepted(row)) continue;
        // With limit 2 and times 10, 30, 30, 20 in rows 0 to 3: row 1 goes before row 0, row 2
        // goes after its equal row 1 and pushes row 0 out, and row 3 is skipped because 20 <= 30.
        // The result is rows 1, 2.
        const auto pos = std::find_if(vNewest.begin(), vNewest.end(),
                                      [nTime](const std::pair<qint64, int>& entry) { return entry.first < nTime; });
        vNewest.insert(pos, {nTime, row});
        if (int(vNewest.size()) > nLimit) vNewest.pop_back();
    }
    std::vector<int> vNewRows;
    for (const auto& entry : vNewest)
        vNewRows.push_back(entry.second);
    return vNewRows;
}

void RecentTransactionsProxy::shiftRows(int first, int last, int nShift)
{
    // From rows 7, 5, 2, removing 4 to 5 gives 5, -1, 2, and inserting 4 to 5 gives 9, 7, 2. For a
    // removal the distance is the number of rows gone, not nShift.
    for (int& row : vRows) {
        if (nShift < 0 && row >= first && row <= last) {
            row = -1;
        } else if (row >= first) {
            row += nShift < 0 ? -(last - first + 1) : nShift;
        }
    }
    // newestRows never returns -1, so the removal of a shown row always makes the lists differ in
    // update.
    update();
}

void RecentTransactionsProxy::update()
{
    std::vector<int> vNewRows = newestRows();
    // An insertion too old to be shown ends here: the renumbered list already equals the new one,
    // and the views hear nothing.
    if (vNewRows == vRows) return;
    if (vNewRows.size() != vRows.size()) {
        beginResetModel();
        vRows.swap(vNewRows);
        endResetModel();
        return;
    }
    // Same count, other rows or another order: the views keep what they hold of a row that is still shown.
    Q_EMIT layoutAboutToBeChanged();
    // Fetched after the signal above, since views may create persistent indexes in answer to it.
    const QModelIndexList vPersistent = persistentIndexList();
    QModelIndexList vMoved;
    for (const QModelIndex& index : vPersistent) {
        // vRows must still be the old list here, as the index holds an old position. With old rows
        // 6, 3 and new rows 7, 6, position 0 moves to 1 and position 1 becomes invalid.
        const int nSourceRow = vRows[index.row()];
        const auto it = std::find(vNewRows.begin(), vNewRows.end(), nSourceRow);
        vMoved.append(nSourceRow < 0 || it == vNewRows.end() ? QModelIndex()
                                                             : createIndex(int(it - vNewRows.begin()), index.column()));
    }
    // The new list is in place before layoutChanged, so views that ask again in answer to it read
    // the new rows.
    vRows.swap(vNewRows);
    changePersistentIndexList(vPersistent, vMoved);
    Q_EMIT layoutChanged();
}

void RecentTransactionsProxy::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                                const QVector<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid()) return;
    // A changed status can hide or show a mixed row, and so change the list if the row is recent enough to be in
    // it; other rows only change their cells.
    const QAbstractItemModel* source = sourceModel();
    // While the list is below the limit, age cannot rule a mixed row out, so the time is compared
    // only when the list is full.
    const bool fFull = int(vRows.size()) == nLimit;
    const qint64 nOldestShown = vRows.empty() || vRows.back() < 0 ? 0 : Time(*source, vRows.back());
    for (int row = topLeft.row(); row <= bottomRight.row(); row++) {
        if (source->index(row, 0).data(TransactionTableModel::RecordTypeRole).toInt() != TransactionRecord::Other)
            continue;
        // Equality counts too: the row may be the oldest shown one itself, or stand earlier in the
        // table and win the tie. One update rescans the whole source, so the loop can stop.
        if (!fFull || Time(*source, row) >= nOldestShown) {
            update();
            break;
        }
    }
    // Positions are looked up after the possible update, in the current list. The signal spans the
    // first to the last match and may cover unchanged rows: for source rows 4 to 6 and a list of
    // 6, 9, 4 it names positions 0 to 2.
    int nFirst = -1, nLast = -1;
    for (int i = 0; i < int(vRows.size()); i++) {
        if (vRows[i] < topLeft.row() || vRows[i] > bottomRight.row()) continue;
        if (nFirst < 0) nFirst = i;
        nLast = i;
    }
    if (nFirst >= 0) Q_EMIT dataChanged(index(nFirst, topLeft.column()), index(nLast, bottomRight.column()), roles);
}

QModelIndex RecentTransactionsProxy::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return QModelIndex();
    }
    return createIndex(row, column);
}

QModelIndex RecentTransactionsProxy::parent(const QModelIndex&) const { return QModelIndex(); }

int RecentTransactionsProxy::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : int(vRows.size());
}

int RecentTransactionsProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool RecentTransactionsProxy::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QModelIndex RecentTransactionsProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= int(vRows.size())) return QModelIndex();
    const int nSourceRow = vRows[proxyIndex.row()];
    // Until update replaces the list, views can still ask for a removed row, for instance in
    // answer to layoutAboutToBeChanged; they get an invalid index.
    return nSourceRow < 0 ? QModelIndex() : sourceModel()->index(nSourceRow, proxyIndex.column());
}

QModelIndex RecentTransactionsProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid()) return QModelIndex();
    // A source row that is not among those shown has no position here and maps to an invalid
    // index.
    const auto it = std::find(vRows.begin(), vRows.end(), sourceIndex.row());
    if (it == vRows.end()) return QModelIndex();
    return createIndex(int(it - vRows.begin()), sourceIndex.column());
}
