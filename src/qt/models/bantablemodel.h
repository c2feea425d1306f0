// BanTableModel: the table of banned subnets in the debug window, with the subnet and the end of its ban. It keeps
// its own snapshot of the node's ban list, sorted as the view asks; it has no timer: the client model refreshes it
// when the node reports a change, and the window after it bans or unbans. A child of the client model; lives in
// the GUI thread.
#ifndef CORVANE_QT_MODELS_BANTABLEMODEL_H
#define CORVANE_QT_MODELS_BANTABLEMODEL_H

#include "interfaces/peers.h"
#include "qt/models/snapshottablemodel.h"

#include <QModelIndex>
#include <QVariant>

#include <memory>

class BanTableCache;
class ClientModel;

class BanTableModel : public SnapshotTableModel
{
    Q_OBJECT

public:
    enum BanColumn {
        ColBannedSubnet = 0,
        ColBannedUntil = 1,
    };

    // The client model is the node's door and the Qt parent; the first snapshot is taken here.
    explicit BanTableModel(ClientModel* parent);
    ~BanTableModel() override;

    // Whether there is any ban to show (the window hides the empty list and its heading).
    bool shouldShow();

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public Q_SLOTS:
    void refresh();

private:
    int snapshotSize() const override;
    void* snapshotRecord(int row) const override;

    ClientModel* const clientModel; // the parent; outlives this model
    const std::unique_ptr<BanTableCache> priv;
};

#endif // CORVANE_QT_MODELS_BANTABLEMODEL_H
