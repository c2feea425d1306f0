#include "qt/models/transactionfilterproxy.h"

#include "qt/models/transactionrecord.h"
#include "qt/models/transactiontablemodel.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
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
    // The rules are read cheapest first, each value only when its rule can turn a row away, and a row's status only
    // for a mixed row, the one kind the status can hide: a pass over many rows under the default filter reads little
    // more than each row's type, asks the wallet for nothing and formats no text.
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);

    const int type = index.data(TransactionTableModel::RecordTypeRole).toInt();
    if (!(TYPE(type) & typeFilter)) return false;
    if (watchOnlyFilter != WatchOnlyAll) {
        const bool involvesWatchAddress = index.data(TransactionTableModel::WatchOnlyFlagRole).toBool();
        if (involvesWatchAddress && watchOnlyFilter == WatchOnlyExcluded) return false;
        if (!involvesWatchAddress && watchOnlyFilter == WatchOnlyOnly) return false;
    }
    if (!showInactive && type == TransactionRecord::Other &&
        index.data(TransactionTableModel::StatusCodeRole).toInt() == TransactionRecordStatus::Conflicted)
        return false;

    // Every time the table gives, 32 bits of seconds, is inside the whole range; another source's dates are read.
    const bool fAnyTableTime = nDateFromMSecs <= 0 && nDateToMSecs >= qint64(UINT32_MAX) * 1000 &&
                               qobject_cast<const TransactionTableModel*>(sourceModel());
    if (!fAnyTableTime) {
        // The date as its QDateTime would compare, from the plain time when the source has one.
        const QVariant time = index.data(TransactionTableModel::RecordTimeRole);
        const qint64 nMSecs = time.isValid()
                                  ? qint64(static_cast<uint32_t>(time.toLongLong())) * 1000
                                  : index.data(TransactionTableModel::RecordDateRole).toDateTime().toMSecsSinceEpoch();
        if (nMSecs < nDateFromMSecs || nMSecs > nDateToMSecs) return false;
    }

    // No absolute amount is below a minimum of 0.
    if (minAmount > 0 && std::llabs(index.data(TransactionTableModel::NetAmountRole).toLongLong()) < minAmount)
        return false;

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
    std::vector<QVariant> vValues;
    vValues.reserve(nRows);
    int nType = QMetaType::UnknownType; // of every value there is, or -1 when they differ
    for (int row = 0; row < nRows; row++) {
        vValues.push_back(sourceModel()->index(row, column).data(sortRole()));
        const int nValueType = vValues.back().userType();
        if (nValueType == QMetaType::UnknownType || nValueType == nType) continue;
        nType = nType == QMetaType::UnknownType ? nValueType : -1;
    }
    // Values of other kinds, or of several, are compared by the base class as they come.
    if (nType != QMetaType::Int && nType != QMetaType::LongLong && nType != QMetaType::QString) return;

    vSortKeys.resize(nRows);
    if (nType != QMetaType::QString) {
        for (int row = 0; row < nRows; row++)
            vSortKeys[row] = {vValues[row].isValid(), vValues[row].toLongLong()};
        return;
    }
    // Texts become their rank among the distinct texts, equal ranks for texts that compare equal, so that the sort
    // compares numbers in the order the texts would give.
    QHash<QString, int> mapDistinct;
    std::vector<QString> vDistinct;
    std::vector<int> vRowDistinct(nRows, -1);
    for (int row = 0; row < nRows; row++) {
        if (!vValues[row].isValid()) continue;
        const QString text = vValues[row].toString();
        auto it = mapDistinct.find(text);
        if (it == mapDistinct.end()) {
            it = mapDistinct.insert(text, int(vDistinct.size()));
            vDistinct.push_back(text);
        }
        vRowDistinct[row] = it.value();
    }
    // Texts without letters (the status column's keys) compare the same with or without regard to case, and much
    // faster with.
    const bool fCaseless = std::all_of(vDistinct.begin(), vDistinct.end(), [](const QString& text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() < 0x80 && !(c.unicode() >= 'A' && c.unicode() <= 'Z') &&
                   !(c.unicode() >= 'a' && c.unicode() <= 'z');
        });
    });
    const Qt::CaseSensitivity cs = fCaseless ? Qt::CaseSensitive : sortCaseSensitivity();
    const bool fLocaleAware = isSortLocaleAware();
    const auto less = [cs, fLocaleAware](const QString& a, const QString& b) {
        return fLocaleAware ? a.localeAwareCompare(b) < 0 : a.compare(b, cs) < 0;
    };
    std::vector<int> vOrder(vDistinct.size());
    for (size_t i = 0; i < vOrder.size(); i++)
        vOrder[i] = int(i);
    std::sort(vOrder.begin(), vOrder.end(), [&](int a, int b) { return less(vDistinct[a], vDistinct[b]); });
    std::vector<qint64> vRank(vDistinct.size());
    qint64 nRank = 0;
    for (size_t i = 0; i < vOrder.size(); i++) {
        if (i > 0 && less(vDistinct[vOrder[i - 1]], vDistinct[vOrder[i]])) nRank++;
        vRank[vOrder[i]] = nRank;
    }
    for (int row = 0; row < nRows; row++)
        vSortKeys[row] = {vRowDistinct[row] >= 0, vRowDistinct[row] >= 0 ? vRank[vRowDistinct[row]] : 0};
}

void TransactionFilterProxy::deferSort() { fHoldSorts = true; }

void TransactionFilterProxy::runHeldSort()
{
    if (!fHoldSorts) return;
    fHoldSorts = false;
    if (!fSortHeld) return;
    fSortHeld = false;
    sort(nHeldColumn, nHeldOrder);
}

void TransactionFilterProxy::sort(int column, Qt::SortOrder order)
{
    if (fHoldSorts) {
        fSortHeld = true;
        nHeldColumn = column;
        nHeldOrder = order;
        return;
    }
    // As the base class, which keeps a dynamic sort as it is (a header click asks twice).
    if (dynamicSortFilter() && column == sortColumn() && order == sortOrder()) return;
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
    if (left.row() >= int(vSortKeys.size()) || right.row() >= int(vSortKeys.size()))
        return QSortFilterProxyModel::lessThan(left, right);
    // As the base class compares the values: a missing value last, numbers as numbers, texts by their ranks.
    const SortKey& l = vSortKeys[left.row()];
    const SortKey& r = vSortKeys[right.row()];
    if (!l.fValid) return false;
    if (!r.fValid) return true;
    return l.nKey < r.nKey;
}

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    if (rowLimit != -1) return std::min(QSortFilterProxyModel::rowCount(parent), rowLimit);
    return QSortFilterProxyModel::rowCount(parent);
}
