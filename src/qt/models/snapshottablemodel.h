// SnapshotTableModel: the common part of the debug window's peer and ban tables: a flat, read-only table over a
// snapshot of records that the subclass keeps, under fixed column headings. Its refresh helper carries the indexes
// a view keeps (its selection, its current cell) to the row of the same record in the new snapshot. Lives in the
// GUI thread.
#ifndef CORVANE_QT_MODELS_SNAPSHOTTABLEMODEL_H
#define CORVANE_QT_MODELS_SNAPSHOTTABLEMODEL_H

#include <QAbstractTableModel>
#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

class SnapshotTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    explicit SnapshotTableModel(QObject* parent) : QAbstractTableModel(parent) {}

    // The snapshot's size, and the record of a row (an index's internal pointer); null outside the rows.
    virtual int snapshotSize() const = 0;
    virtual void* snapshotRecord(int row) const = 0;

    // Takes a new snapshot with retake() inside one layout change. keyOfRow(row) names the record a kept index
    // points at in the old snapshot; rowOfKey(key) finds it in the new one, -1 when it is gone, which ends the index.
    template <typename KeyOfRow, typename Retake, typename RowOfKey>
    void retakeSnapshot(KeyOfRow keyOfRow, Retake retake, RowOfKey rowOfKey)
    {
        Q_EMIT layoutAboutToBeChanged();
        const QModelIndexList vOld = persistentIndexList();
        std::vector<decltype(keyOfRow(0))> vOldKeys;
        vOldKeys.reserve(vOld.size());
        for (const QModelIndex& old : vOld) {
            vOldKeys.push_back(keyOfRow(old.row()));
        }
        retake();
        QModelIndexList vNew;
        vNew.reserve(vOld.size());
        for (int i = 0; i < vOld.size(); i++) {
            const int row = rowOfKey(vOldKeys[i]);
            vNew.append(row < 0 ? QModelIndex() : index(row, vOld[i].column()));
        }
        changePersistentIndexList(vOld, vNew);
        Q_EMIT layoutChanged();
    }

    QStringList columns; // the headings, filled once by the subclass's constructor
};

// The records of such a snapshot in display order, and the sort a view asked for (column -1: the order the node
// gave them). LessInColumn(left, right, column) orders two records by one column; a descending order swaps the
// operands, so the stable sort keeps equal keys in the node's order and rows do not jump about between refreshes.
// Kept by the subclass, in the GUI thread.
template <typename Record, bool (*LessInColumn)(const Record&, const Record&, int)> class SnapshotRows
{
public:
    int nSortColumn = -1;
    Qt::SortOrder eSortOrder = Qt::AscendingOrder;

    // The node's records become the rows, sorted; vRecords is left moved from.
    void replace(std::vector<Record>& vRecords)
    {
        rows.clear();
        rows.reserve(static_cast<int>(vRecords.size()));
        for (Record& record : vRecords) {
            rows.append(std::move(record));
        }
        if (nSortColumn < 0) return;
        std::stable_sort(rows.begin(), rows.end(), [this](const Record& left, const Record& right) {
            return eSortOrder == Qt::DescendingOrder ? LessInColumn(right, left, nSortColumn)
                                                     : LessInColumn(left, right, nSortColumn);
        });
    }

    int size() const { return rows.size(); }

    // Null outside the rows.
    Record* index(int idx)
    {
        if (idx < 0 || idx >= rows.size()) return nullptr;
        return &rows[idx];
    }

protected:
    QList<Record> rows;
};

#endif // CORVANE_QT_MODELS_SNAPSHOTTABLEMODEL_H
