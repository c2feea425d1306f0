// BanTableModel: the table of banned subnets in the debug window, with the subnet and the end of its ban. It keeps
// its own snapshot of the node's ban list, sorted as the view asks; it has no timer: the client model refreshes it
// when the node reports a change, and the window after it bans or unbans. A child of the client model; lives in
// the GUI thread.
#ifndef CORVANE_QT_MODELS_BANTABLEMODEL_H
#define CORVANE_QT_MODELS_BANTABLEMODEL_H

#include "interfaces/peers.h"

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QStringList>
#include <QVariant>

#include <memory>

class BanTableCache;
class ClientModel;

class BanTableModel : public QAbstractTableModel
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

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public Q_SLOTS:
    void refresh();

private:
    ClientModel* const clientModel; // the parent; outlives this model
    QStringList columns;
    const std::unique_ptr<BanTableCache> priv;
};

#endif // CORVANE_QT_MODELS_BANTABLEMODEL_H
