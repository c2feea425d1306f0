/*
 * Answers a view's questions about size, headings, flags and indexes from the subclass's snapshot
 * and columns.
 */
#include "qt/models/snapshottablemodel.h"

int SnapshotTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: rows exist only under the root.
    return parent.isValid() ? 0 : snapshotSize();
}

int SnapshotTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns.size(); }

QVariant SnapshotTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags SnapshotTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex SnapshotTableModel::index(int row, int column, const QModelIndex& parent) const
{
    // The bounds come from rowCount() and columnCount(), so a valid parent gives no children.
    if (!hasIndex(row, column, parent)) return QModelIndex();
    // The index holds the record's bare pointer, so it must not outlive the snapshot;
    // retakeSnapshot() remakes kept indexes for this.
    return createIndex(row, column, snapshotRecord(row));
}
