#include "qt/models/transactionfilterproxy.h"

#include "qt/models/transactionrecord.h"
#include "qt/models/transactiontablemodel.h"

#include <algorithm>
#include <cstdlib>

const QDateTime TransactionFilterProxy::MIN_DATE = QDateTime::fromTime_t(0);
const QDateTime TransactionFilterProxy::MAX_DATE = QDateTime::fromTime_t(0xFFFFFFFF);

TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), dateFrom(MIN_DATE), dateTo(MAX_DATE), addressPrefix(), typeFilter(ALL_TYPES),
      watchOnlyFilter(WatchOnlyAll), minAmount(0), rowLimit(-1), showInactive(false),
      nDateFromMSecs(MIN_DATE.toMSecsSinceEpoch()), nDateToMSecs(MAX_DATE.toMSecsSinceEpoch())
{
}

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // The rules are read cheapest first, and a row's status only for a mixed row, the one kind the status can hide:
    // re-filtering many rows then asks the wallet for nothing and formats no text.
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);

    const int type = index.data(TransactionTableModel::RecordTypeRole).toInt();
    if (!(TYPE(type) & typeFilter)) return false;
    const bool involvesWatchAddress = index.data(TransactionTableModel::WatchOnlyFlagRole).toBool();
    if (involvesWatchAddress && watchOnlyFilter == WatchOnlyExcluded) return false;
    if (!involvesWatchAddress && watchOnlyFilter == WatchOnlyOnly) return false;
    if (!showInactive && type == TransactionRecord::Other &&
        index.data(TransactionTableModel::StatusCodeRole).toInt() == TransactionRecordStatus::Conflicted)
        return false;

    // The date as its QDateTime would compare, from the plain time when the source has one.
    const QVariant time = index.data(TransactionTableModel::RecordTimeRole);
    const qint64 nMSecs = time.isValid()
                              ? qint64(static_cast<uint32_t>(time.toLongLong())) * 1000
                              : index.data(TransactionTableModel::RecordDateRole).toDateTime().toMSecsSinceEpoch();
    if (nMSecs < nDateFromMSecs || nMSecs > nDateToMSecs) return false;

    const qint64 amount = std::llabs(index.data(TransactionTableModel::NetAmountRole).toLongLong());
    if (amount < minAmount) return false;

    // An empty text is in every address and label.
    if (addressPrefix.isEmpty()) return true;
    if (index.data(TransactionTableModel::AddressTextRole).toString().contains(addressPrefix, Qt::CaseInsensitive))
        return true;
    return index.data(TransactionTableModel::AddressLabelRole).toString().contains(addressPrefix, Qt::CaseInsensitive);
}

void TransactionFilterProxy::setDateRange(const QDateTime& from, const QDateTime& to)
{
    dateFrom = from;
    dateTo = to;
    nDateFromMSecs = from.toMSecsSinceEpoch();
    nDateToMSecs = to.toMSecsSinceEpoch();
    refilterAll();
}

void TransactionFilterProxy::setAddressPrefix(const QString& addrPrefix) { refilter(addressPrefix, addrPrefix); }

void TransactionFilterProxy::setTypeFilter(uint32_t modes) { refilter(typeFilter, modes); }

void TransactionFilterProxy::setMinAmount(const CAmount& minimum) { refilter(minAmount, minimum); }

void TransactionFilterProxy::setWatchOnlyFilter(WatchOnlyFilter filter) { refilter(watchOnlyFilter, filter); }

void TransactionFilterProxy::setLimit(int limit) { rowLimit = limit; }

void TransactionFilterProxy::setShowInactive(bool showInactiveIn) { refilter(showInactive, showInactiveIn); }

void TransactionFilterProxy::readSortKeys(int column)
{
    vSortKeys.clear();
    if (!sourceModel() || column < 0 || column >= sourceModel()->columnCount()) return;
    const int nRows = sourceModel()->rowCount();
    vSortKeys.reserve(nRows);
    for (int row = 0; row < nRows; row++)
        vSortKeys.push_back(sourceModel()->index(row, column).data(sortRole()));
}

void TransactionFilterProxy::sort(int column, Qt::SortOrder order)
{
    // A sort compares each row many times: the sort role's value of every row is read once, before.
    readSortKeys(column);
    QSortFilterProxyModel::sort(column, order);
    vSortKeys.clear();
}

void TransactionFilterProxy::refilterAll()
{
    // The base class's re-filtering moves each run of rows it lets in or out on its own, and each move costs a
    // pass over all rows: a search text that splits a long history into many runs took seconds. The rows are
    // filtered and sorted anew instead (views keep what they hold of the rows still shown), with each row's sort
    // value read once.
    readSortKeys(sortColumn());
    invalidate();
    rowCount(); // the new mapping, built while the sort values are at hand
    vSortKeys.clear();
}

bool TransactionFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (left.parent().isValid() || right.parent().isValid() || left.row() >= int(vSortKeys.size()) ||
        right.row() >= int(vSortKeys.size()))
        return QSortFilterProxyModel::lessThan(left, right);
    // As the base class compares the values the source model gives: a missing value last, numbers as numbers.
    const QVariant& l = vSortKeys[left.row()];
    const QVariant& r = vSortKeys[right.row()];
    if (l.userType() == QMetaType::UnknownType) return false;
    if (r.userType() == QMetaType::UnknownType) return true;
    switch (l.userType()) {
    case QMetaType::Int:
        return l.toInt() < r.toInt();
    case QMetaType::LongLong:
        return l.toLongLong() < r.toLongLong();
    case QMetaType::QString:
        if (isSortLocaleAware()) return l.toString().localeAwareCompare(r.toString()) < 0;
        return l.toString().compare(r.toString(), sortCaseSensitivity()) < 0;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    if (rowLimit != -1) return std::min(QSortFilterProxyModel::rowCount(parent), rowLimit);
    return QSortFilterProxyModel::rowCount(parent);
}
