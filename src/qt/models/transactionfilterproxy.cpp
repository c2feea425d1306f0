#include "qt/models/transactionfilterproxy.h"

#include "qt/models/transactionrecord.h"
#include "qt/models/transactiontablemodel.h"

#include <algorithm>
#include <cstdlib>

const QDateTime TransactionFilterProxy::MIN_DATE = QDateTime::fromTime_t(0);
const QDateTime TransactionFilterProxy::MAX_DATE = QDateTime::fromTime_t(0xFFFFFFFF);

TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), dateFrom(MIN_DATE), dateTo(MAX_DATE), addressPrefix(), typeFilter(ALL_TYPES),
      watchOnlyFilter(WatchOnlyAll), minAmount(0), rowLimit(-1), showInactive(false)
{
}

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);

    const int type = index.data(TransactionTableModel::RecordTypeRole).toInt();
    const QDateTime datetime = index.data(TransactionTableModel::RecordDateRole).toDateTime();
    const bool involvesWatchAddress = index.data(TransactionTableModel::WatchOnlyFlagRole).toBool();
    const QString address = index.data(TransactionTableModel::AddressTextRole).toString();
    const QString label = index.data(TransactionTableModel::AddressLabelRole).toString();
    const qint64 amount = std::llabs(index.data(TransactionTableModel::NetAmountRole).toLongLong());
    const int status = index.data(TransactionTableModel::StatusCodeRole).toInt();

    if (!showInactive && status == TransactionRecordStatus::Conflicted && type == TransactionRecord::Other)
        return false;
    if (!(TYPE(type) & typeFilter)) return false;
    if (involvesWatchAddress && watchOnlyFilter == WatchOnlyExcluded) return false;
    if (!involvesWatchAddress && watchOnlyFilter == WatchOnlyOnly) return false;
    if (datetime < dateFrom || datetime > dateTo) return false;
    if (!address.contains(addressPrefix, Qt::CaseInsensitive) && !label.contains(addressPrefix, Qt::CaseInsensitive))
        return false;
    if (amount < minAmount) return false;
    return true;
}

void TransactionFilterProxy::setDateRange(const QDateTime& from, const QDateTime& to)
{
    dateFrom = from;
    dateTo = to;
    invalidateFilter();
}

void TransactionFilterProxy::setAddressPrefix(const QString& addrPrefix) { refilter(addressPrefix, addrPrefix); }

void TransactionFilterProxy::setTypeFilter(uint32_t modes) { refilter(typeFilter, modes); }

void TransactionFilterProxy::setMinAmount(const CAmount& minimum) { refilter(minAmount, minimum); }

void TransactionFilterProxy::setWatchOnlyFilter(WatchOnlyFilter filter) { refilter(watchOnlyFilter, filter); }

void TransactionFilterProxy::setLimit(int limit) { rowLimit = limit; }

void TransactionFilterProxy::setShowInactive(bool showInactiveIn) { refilter(showInactive, showInactiveIn); }

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    if (rowLimit != -1) return std::min(QSortFilterProxyModel::rowCount(parent), rowLimit);
    return QSortFilterProxyModel::rowCount(parent);
}
