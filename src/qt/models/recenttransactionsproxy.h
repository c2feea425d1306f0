// RecentTransactionsProxy: the newest few rows of the transaction table, newest first, as the overview page lists
// them: the rows the history's default filter shows (all but conflicted mixed rows), ordered by time, rows of the
// same time in the table's order, cut to a count. A change of the table costs one pass over the rows' times (and
// the statuses of mixed rows) instead of a filter and a sort of every row. Owned by the page that shows it; GUI
// thread only.
#ifndef CORVANE_QT_MODELS_RECENTTRANSACTIONSPROXY_H
#define CORVANE_QT_MODELS_RECENTTRANSACTIONSPROXY_H

#include <QAbstractProxyModel>
#include <QVector>

#include <vector>

class RecentTransactionsProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit RecentTransactionsProxy(int nLimit, QObject* parent = nullptr);

    // The source is borrowed and outlives the proxy's use of it.
    void setSourceModel(QAbstractItemModel* source) override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    // The source rows from first on moved by nShift (-1 for the rows removed); then the newest rows are found again.
    void shiftRows(int first, int last, int nShift);
    // Finds the newest rows again; the views hear of it only when the rows shown changed.
    void update();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    std::vector<int> newestRows() const;
    bool accepted(int sourceRow) const;

    const int nLimit;
    std::vector<int> vRows; // the source rows shown, newest first; -1 for one the source removed
    std::vector<QMetaObject::Connection> vConnections;
};

#endif // CORVANE_QT_MODELS_RECENTTRANSACTIONSPROXY_H
