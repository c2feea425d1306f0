/*
 * Serves the view a list of requests and keeps that list in step with the wallet's stored records.
 * Two addNewRequest overloads feed a third: one numbers and stores a new request, one decodes a
 * stored record, and both end in the overload that prepends the row. removeRows goes to the wallet
 * first and to the list second. Indexes carry only row and column, and data looks the entry up by
 * row, so sort can reorder the list in place. The highest id met while loading is the base for
 * numbering, so loading has to come before the first new request.
 */
#include "qt/models/recentrequeststablemodel.h"

#include "primitives/streams.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <vector>

RecentRequestsTableModel::RecentRequestsTableModel(WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent)
{
    // Each record goes through the string overload, which also raises nReceiveRequestsMaxId: with
    // ids 3 and 7 stored, the next new request gets 8. Accepted records are prepended, so the last
    // one loaded ends up as row 0.
    std::vector<std::string> vReceiveRequests;
    parent->loadReceiveRequests(vReceiveRequests);
    for (const std::string& request : vReceiveRequests)
        addNewRequest(request);

    // The titles must stand in the order of ColumnIndex, because headerData and
    // updateAmountColumnTitle address them by that number; the length of this list is also the
    // column count.
    columns << tr("Date") << tr("Label") << tr("Message") << getAmountTitle();

    if (OptionsModel* optionsModel = walletModel->getOptionsModel())
        connect(optionsModel, &OptionsModel::displayUnitChanged, this, &RecentRequestsTableModel::updateDisplayUnit);
}

RecentRequestsTableModel::~RecentRequestsTableModel() = default;

int RecentRequestsTableModel::rowCount(const QModelIndex& parent) const
{
    // A table: its cells have no children.
    if (parent.isValid()) return 0;
    return list.length();
}

int RecentRequestsTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return columns.length();
}

QVariant RecentRequestsTableModel::data(const QModelIndex& index, int role) const
{
    // index() does no range check, so a row past the end is caught here, before the list is read.
    if (!index.isValid() || index.row() >= list.length()) return QVariant();
    const RecentRequestEntry* rec = &list[index.row()];

    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case Date:
            return GUIUtil::dateTimeStr(rec->date);
        case Label:
            // The placeholder is for display only: the edit role returns the empty text, so a
            // caller that copies the field does not get words nobody typed.
            if (rec->recipient.label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return rec->recipient.label;
        case Message:
            if (rec->recipient.message.isEmpty() && role == Qt::DisplayRole) return tr("(no message)");
            return rec->recipient.message;
        case Amount: {
            if (rec->recipient.amount == 0 && role == Qt::DisplayRole) return tr("(no amount requested)");
            // The unit is read anew on each call, so no cell holds text in an old unit; without an
            // options model it is 0.
            const int unit = walletModel->getOptionsModel() ? walletModel->getOptionsModel()->getDisplayUnit() : 0;
            // The edit role is what the receive page copies: a plain number.
            return CorvaneUnits::format(unit, rec->recipient.amount, false,
                                        role == Qt::EditRole ? CorvaneUnits::NoSeparators
                                                             : CorvaneUnits::StandardSeparators);
        }
        }
    } else if (role == Qt::TextAlignmentRole) {
        if (index.column() == Amount) return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

bool RecentRequestsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    (void)index;
    (void)value;
    (void)role;
    return true;
}

QVariant RecentRequestsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

void RecentRequestsTableModel::updateAmountColumnTitle()
{
    // headerData answers from this stored text, so it is rebuilt before the signal makes the views
    // ask again.
    columns[Amount] = getAmountTitle();
    Q_EMIT headerDataChanged(Qt::Horizontal, Amount, Amount);
}

QString RecentRequestsTableModel::getAmountTitle() const
{
    if (!walletModel->getOptionsModel()) return QString();
    return tr("Requested") + " (" + CorvaneUnits::name(walletModel->getOptionsModel()->getDisplayUnit()) + ")";
}

QModelIndex RecentRequestsTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid()) return QModelIndex();
    return createIndex(row, column);
}

bool RecentRequestsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // With 5 rows, row 3 and count 2 pass (5 is not above 5), while row 3 and count 3 are refused
    // before the wallet is touched.
    if (count <= 0 || row < 0 || row + count > list.size()) return false;
    for (int i = 0; i < count; ++i) {
        const RecentRequestEntry* rec = &list[row + i];
        // Address and id must be the same pair the record was saved under; the empty value erases
        // it. The rows leave the list only after the wallet took every erasure, so no row
        // disappears while its record would return at the next start.
        if (!walletModel->saveReceiveRequest(rec->recipient.address.toStdString(), rec->id, "")) return false;
    }
    // The last row is inclusive here but the end of erase is exclusive: for row 3 and count 2 the
    // signal names rows 3 to 4 and erase stops before 5.
    beginRemoveRows(parent, row, row + count - 1);
    list.erase(list.begin() + row, list.begin() + row + count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags RecentRequestsTableModel::flags(const QModelIndex& index) const
{
    // The root is no cell.
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void RecentRequestsTableModel::addNewRequest(const SendCoinsRecipient& recipient)
{
    RecentRequestEntry newEntry;
    // The id is used up even when the wallet refuses the record below.
    newEntry.id = ++nReceiveRequestsMaxId;
    newEntry.date = QDateTime::currentDateTime();
    newEntry.recipient = recipient;

    // The string overload reads with this same type and version; the two have to stay equal.
    CDataStream ss(SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION);
    ss << newEntry;

    if (!walletModel->saveReceiveRequest(recipient.address.toStdString(), newEntry.id, ss.str())) return;
    // newEntry is a RecentRequestEntry, which selects the overload that only prepends a row and
    // stores nothing.
    addNewRequest(newEntry);
}

void RecentRequestsTableModel::addNewRequest(const std::string& recipient)
{
    CDataStream ss(recipient.begin(), recipient.end(), SERIALIZE_DISK, RecentRequestEntry::STORE_VERSION);
    RecentRequestEntry entry;
    try {
        ss >> entry;
    } catch (const std::exception& e) {
        // A record cut short or written by something else must not keep the wallet from opening: it stays in the
        // file, unshown.
        qWarning() << "RecentRequestsTableModel: skipping an unreadable stored request:" << e.what();
        return;
    }
    // Ids start at 1: a record with 0 is not one this wallet made.
    if (entry.id == 0) return;
    // The maximum is kept rather than the last id, because nothing here relies on the order of
    // loading: after 7 and then 3 it is still 7.
    if (entry.id > nReceiveRequestsMaxId) nReceiveRequestsMaxId = entry.id;
    addNewRequest(entry);
}

void RecentRequestsTableModel::addNewRequest(RecentRequestEntry& recipient)
{
    // The row goes on top whatever the last sort was; column and order are not remembered, so a
    // sorted view needs another call of sort.
    beginInsertRows(QModelIndex(), 0, 0);
    list.prepend(recipient);
    endInsertRows();
}

void RecentRequestsTableModel::sort(int column, Qt::SortOrder order)
{
    std::sort(list.begin(), list.end(), RecentRequestEntryLessThan(column, order));
    // An empty list has no last cell to name: size() - 1 would be row -1.
    if (list.isEmpty()) return;
    Q_EMIT dataChanged(index(0, 0, QModelIndex()), index(list.size() - 1, NUMBER_OF_COLUMNS - 1, QModelIndex()));
}

void RecentRequestsTableModel::updateDisplayUnit() { updateAmountColumnTitle(); }

bool RecentRequestEntryLessThan::operator()(const RecentRequestEntry& left, const RecentRequestEntry& right) const
{
    const RecentRequestEntry* pLeft = &left;
    const RecentRequestEntry* pRight = &right;
    // Descending order swaps the operands instead of negating the result, so equal entries compare
    // false both ways, as std::sort requires. For amounts 5 and 9 descending, the test becomes 9 <
    // 5, and 5 does not go before 9.
    if (order == Qt::DescendingOrder) std::swap(pLeft, pRight);

    switch (column) {
    case RecentRequestsTableModel::Date:
        // To the second, as stored: requests made within one second compare equal.
        return pLeft->date.toTime_t() < pRight->date.toTime_t();
    case RecentRequestsTableModel::Label:
        return pLeft->recipient.label < pRight->recipient.label;
    case RecentRequestsTableModel::Message:
        return pLeft->recipient.message < pRight->recipient.message;
    case RecentRequestsTableModel::Amount:
        return pLeft->recipient.amount < pRight->recipient.amount;
    default:
        return pLeft->id < pRight->id;
    }
}
