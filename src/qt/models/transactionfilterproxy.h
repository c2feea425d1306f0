// TransactionFilterProxy: the transaction table seen through the history's filters (date range, row types,
// watch-only involvement, a search text, a minimum amount, conflicted mixed rows) and an optional cap on the rows
// it reports; sorting is the proxy's own. Owned by the page that shows it; used only from the GUI thread.
#ifndef CORVANE_QT_MODELS_TRANSACTIONFILTERPROXY_H
#define CORVANE_QT_MODELS_TRANSACTIONFILTERPROXY_H

#include "primitives/amount.h"

#include <QDateTime>
#include <QSortFilterProxyModel>

#include <cstdint>
#include <vector>

class TransactionFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TransactionFilterProxy(QObject* parent = nullptr);

    // The earliest and latest dates a row can have: Unix times 0 and 2^32 - 1.
    static const QDateTime MIN_DATE;
    static const QDateTime MAX_DATE;
    // The type mask that accepts every row type.
    static const uint32_t ALL_TYPES = 0xFFFFFFFF;

    static uint32_t TYPE(int type) { return 1 << type; }

    enum WatchOnlyFilter {
        WatchOnlyAll = 0,
        WatchOnlyOnly = 1,
        WatchOnlyExcluded = 2,
    };

    // Both bounds are inclusive.
    void setDateRange(const QDateTime& from, const QDateTime& to);
    // Matched anywhere in the address or the label, whatever the case.
    void setAddressPrefix(const QString& addrPrefix);
    // Bit t accepts rows of TransactionRecord::RecordType t.
    void setTypeFilter(uint32_t modes);
    // Compared with the absolute net amount.
    void setMinAmount(const CAmount& minimum);
    void setWatchOnlyFilter(WatchOnlyFilter filter);
    // -1 reports every accepted row; the limit only cuts the count, so it needs no new filtering.
    void setLimit(int limit);
    // Also shows conflicted mixed rows.
    void setShowInactive(bool showInactive);

    // Holds the sorts asked for from now on, until runHeldSort(): a page that is not shown yet sorts nothing. Until
    // then sortColumn() is -1 and the rows keep the source's order; the owner runs the sort before anything reads
    // the order. Sorting inside a read instead would reorder rows in the middle of the proxy's own row changes.
    void deferSort();
    // Ends the holding and runs the last sort asked for, if any; later sorts run at once. Persistent indexes (a
    // view's selection) follow their rows.
    void runHeldSort();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    // The base class's order; during a sort from values read once per row.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // Every criterion but the row limit decides which rows pass: a new value filters the source rows again.
    template <typename T> void refilter(T& criterion, const T& value)
    {
        criterion = value;
        refilterAll();
    }
    void refilterAll();
    // Fills vSortKeys from the sort role's value of every source row in the column.
    void readSortKeys(int column);

    QDateTime dateFrom;
    QDateTime dateTo;
    QString addressPrefix;
    uint32_t typeFilter;
    WatchOnlyFilter watchOnlyFilter;
    CAmount minAmount;
    int rowLimit;
    bool showInactive;
    // The date range as the milliseconds since 1970 its QDateTimes compare by.
    qint64 nDateFromMSecs;
    qint64 nDateToMSecs;
    // The sort role's value of each source row, by row, while a sort runs (empty otherwise, and when the values
    // are not all numbers of one kind or all texts): the number, or the text's rank among the column's texts.
    struct SortKey {
        bool fValid = false; // the row has a value
        qint64 nKey = 0;
    };
    std::vector<SortKey> vSortKeys;
    // While fHoldSorts, the last sort asked for (fSortHeld) waits in nHeldColumn and nHeldOrder.
    bool fHoldSorts = false;
    bool fSortHeld = false;
    int nHeldColumn = -1;
    Qt::SortOrder nHeldOrder = Qt::AscendingOrder;
};

#endif // CORVANE_QT_MODELS_TRANSACTIONFILTERPROXY_H
