// SnapshotTableModel: the common part of the debug window's peer and ban tables: a flat, read-only table over a
// snapshot of records that the subclass keeps, under fixed column headings. Its refresh helper carries the indexes
// a view keeps (its selection, its current cell) to the row of the same record in the new snapshot. Lives in the
// GUI thread.
#ifndef CORVANE_QT_MODELS_SNAPSHOTTABLEMODEL_H
#define CORVANE_QT_MODELS_SNAPSHOTTABLEMODEL_H

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QStringList>
#include <QVariant>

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

#endif // CORVANE_QT_MODELS_SNAPSHOTTABLEMODEL_H
