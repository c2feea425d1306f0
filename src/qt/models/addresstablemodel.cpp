/*
 * Answers the view's reads from a copy of the wallet's address book sorted by address text, while
 * edits go to the wallet and change no row themselves. The constructor loads the rows; after that
 * they change only through notifications reaching updateEntry. Wallet writes pass through write,
 * which counts those under way. While one is, or earlier notifications still wait, new ones queue
 * in vHeld, and releaseHeld later applies them from the event loop in order of arrival. Duplicate
 * checks and labelForAddress ask the wallet itself, since the cache may lag behind it.
 */
#include "qt/models/addresstablemodel.h"

#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/pubkey.h"
#include "qt/models/walletmodel.h"
#include "qt/util/guiutil.h"
#include "script/standard.h"

#include <QDebug>
#include <QFont>
#include <QList>
#include <QMetaObject>

#include <algorithm>

const QString AddressTableModel::Send = "S";
const QString AddressTableModel::Receive = "R";

namespace {

// The purposes the wallet writes; anything else (such as "refund") is kept, hidden.
const std::string PURPOSE_SEND = "send";
const std::string PURPOSE_RECEIVE = "receive";
const std::string PURPOSE_UNKNOWN = "unknown";

} // namespace

// One cached row.
struct AddressTableEntry {
    // A hidden entry still takes up a row, so later notifications for its address find it; data
    // gives it no type and flags does not make it editable.
    enum EntryKind { SendingEntry = 0, ReceivingEntry = 1, HiddenEntry = 2 };

    EntryKind kind = HiddenEntry;
    QString label;
    QString address;

    AddressTableEntry() = default;
    AddressTableEntry(EntryKind kindIn, const QString& labelIn, const QString& addressIn)
        : kind(kindIn), label(labelIn), address(addressIn)
    {
    }

    // The purpose is compared exactly; without one (or "unknown") the wallet's own destinations are receiving.
    static EntryKind KindOf(const std::string& strPurpose, bool fIsMine)
    {
        // For example, "send" gives a sending entry even for an address of the wallet, an empty
        // purpose gives a receiving entry if fIsMine is set and a sending one if not, and "refund"
        // or a capitalised "Send" gives a hidden one.
        if (strPurpose == PURPOSE_SEND) return SendingEntry;
        if (strPurpose == PURPOSE_RECEIVE) return ReceivingEntry;
        if (strPurpose == PURPOSE_UNKNOWN || strPurpose.empty()) return fIsMine ? ReceivingEntry : SendingEntry;
        return HiddenEntry;
    }
};

// Orders by the address text (UTF-16 code units), and compares with a bare address for the bisections.
struct AddressTableEntryLessThan {
    // std::sort uses this form, lower_bound the one with the bare address on the right and
    // upper_bound the one with it on the left, so all three must order alike.
    bool operator()(const AddressTableEntry& a, const AddressTableEntry& b) const { return a.address < b.address; }
    bool operator()(const AddressTableEntry& a, const QString& b) const { return a.address < b; }
    bool operator()(const QString& a, const AddressTableEntry& b) const { return a < b.address; }
};

// The model's cache of the address book: always sorted by address, so that a change finds its row by bisection.
class AddressTablePriv
{
public:
    QList<AddressTableEntry> cachedAddressTable;
    // Not owned: the model owns this cache and outlives it. Row changes are announced through it.
    AddressTableModel* parent;

    explicit AddressTablePriv(AddressTableModel* parentIn) : parent(parentIn) {}

    // Sends no model signals, so it suits only the constructor, when no view is attached yet;
    // called later, it would change the rows without the views knowing.
    void refreshAddressTable(interfaces::Wallet& wallet)
    {
        cachedAddressTable.clear();
        for (const interfaces::AddressBookRow& row : wallet.getAddressBook()) {
            cachedAddressTable.append(AddressTableEntry(AddressTableEntry::KindOf(row.strPurpose, row.fIsMine),
                                                        QString::fromStdString(row.strLabel),
                                                        QString::fromStdString(row.strAddress)));
        }
        // The wallet's book is ordered by the destination's bytes, not by the text.
        std::sort(cachedAddressTable.begin(), cachedAddressTable.end(), AddressTableEntryLessThan());
    }

    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status)
    {
        const AddressTableEntry::EntryKind newEntryKind = AddressTableEntry::KindOf(purpose.toStdString(), isMine);
        // The two bisections bracket the rows holding the address. An unknown address gives an
        // empty range at the place where it belongs: with rows A, C and E, looking for C gives 1
        // and 2, while D gives 2 and 2 and would be inserted as row 2.
        const auto lower = std::lower_bound(cachedAddressTable.begin(), cachedAddressTable.end(), address,
                                            AddressTableEntryLessThan());
        const auto upper = std::upper_bound(cachedAddressTable.begin(), cachedAddressTable.end(), address,
                                            AddressTableEntryLessThan());
        const int lowerIndex = lower - cachedAddressTable.begin();
        const int upperIndex = upper - cachedAddressTable.begin();
        const bool inModel = lower != upper;

        switch (status) {
        case int(interfaces::TxChange::New):
            // A New for an address that already has a row is dropped, so it gets no second one.
            if (inModel) {
                qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model";
                break;
            }
            // Qt requires the announcement before the cache changes and the matching end call
            // after it; otherwise the views' persistent indexes would point at the wrong rows.
            parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex);
            cachedAddressTable.insert(lowerIndex, AddressTableEntry(newEntryKind, label, address));
            parent->endInsertRows();
            break;
        case int(interfaces::TxChange::Updated):
            if (!inModel) {
                qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model";
                break;
            }
            // The address is the sort key and stays as it is, so the row keeps its place and a
            // data change is enough.
            cachedAddressTable[lowerIndex].kind = newEntryKind;
            cachedAddressTable[lowerIndex].label = label;
            parent->emitDataChanged(lowerIndex);
            break;
        case int(interfaces::TxChange::Deleted):
            if (!inModel) {
                qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model";
                break;
            }
            // Qt takes the last row inclusively, while erase takes an end one past it: indexes 4
            // and 5 announce rows 4 to 4 and erase one entry.
            parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
            cachedAddressTable.erase(cachedAddressTable.begin() + lowerIndex, cachedAddressTable.begin() + upperIndex);
            parent->endRemoveRows();
            break;
        default:
            break;
        }
    }

    int size() const { return cachedAddressTable.size(); }

    const AddressTableEntry* index(int idx) const
    {
        // Callers rely on the null for a row out of range. The pointer refers into the cache, so
        // it must not be used once its row has been removed.
        if (idx < 0 || idx >= cachedAddressTable.size()) return nullptr;
        return &cachedAddressTable[idx];
    }
};

AddressTableModel::AddressTableModel(WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent), priv(std::make_unique<AddressTablePriv>(this))
{
    columns << tr("Label") << tr("Address");
    priv->refreshAddressTable(walletModel->getWallet());
}

AddressTableModel::~AddressTableModel() = default;

int AddressTableModel::rowCount(const QModelIndex& parent) const
{
    // A table: its cells have no children.
    if (parent.isValid()) return 0;
    return priv->size();
}

int AddressTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return columns.length();
}

QVariant AddressTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const AddressTableEntry* rec = priv->index(index.row());
    if (!rec) return QVariant();

    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case LabelColumn:
            // Only the display gets the placeholder. An editor reads the edit role and must start
            // empty, or "(no label)" could be saved as a real label.
            if (rec->label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return rec->label;
        case AddressColumn:
            return rec->address;
        }
    } else if (role == Qt::FontRole) {
        QFont font;
        if (index.column() == AddressColumn) font = GUIUtil::fixedPitchFont();
        return font;
    } else if (role == EntryTypeRole) {
        switch (rec->kind) {
        case AddressTableEntry::SendingEntry:
            return Send;
        case AddressTableEntry::ReceivingEntry:
            return Receive;
        default:
            break;
        }
    }
    return QVariant();
}

template <typename F> auto AddressTableModel::write(F&& fn) -> decltype(fn())
{
    // Raised before the call, because notifications can arrive while callWallet is still waiting.
    // The destructor of done lowers it again on a normal return and on an exception alike.
    ++nWritesOnTheirWay;
    struct Done {
        AddressTableModel* model;
        ~Done()
        {
            // Only the end of the last write posts the release: with two under way, the first to
            // end leaves the count at 1 and posts nothing. The queued call runs after the caller
            // has returned to the event loop, and Qt drops it if the model is destroyed first.
            if (--model->nWritesOnTheirWay == 0 && !model->vHeld.empty())
                QMetaObject::invokeMethod(
                    model, [m = model] { m->releaseHeld(); }, Qt::QueuedConnection);
        }
    } done{this};
    return walletModel->callWallet(std::forward<F>(fn));
}

void AddressTableModel::releaseHeld()
{
    // A later write holds them again and releases them when it is done.
    if (nWritesOnTheirWay > 0) return;
    // Taken out before being applied, so the loop walks a list that no new notification can
    // extend, and updateEntry finds vHeld empty again.
    std::vector<HeldEntry> vEntries;
    vEntries.swap(vHeld);
    for (const HeldEntry& entry : vEntries)
        priv->updateEntry(entry.address, entry.label, entry.isMine, entry.purpose, entry.status);
}

bool AddressTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) return false;
    const AddressTableEntry* rec = priv->index(index.row());
    if (!rec) return false;
    const std::string strPurpose = rec->kind == AddressTableEntry::SendingEntry ? PURPOSE_SEND : PURPOSE_RECEIVE;
    editStatus = EditOk;
    if (role != Qt::EditRole) return false;

    // The cache is left alone: the row changes when the wallet's notification arrives.
    interfaces::Wallet& wallet = walletModel->getWallet();
    // Copied out of the row, so that the write on the worker does not read the cache.
    const std::string strCurrent = rec->address.toStdString();
    if (index.column() == LabelColumn) {
        if (rec->label == value.toString()) {
            editStatus = EditNoChanges;
            return false;
        }
        const std::string strLabel = value.toString().toStdString();
        write([&] { return wallet.setAddressBook(strCurrent, strLabel, strPurpose); });
        return true;
    }
    if (index.column() == AddressColumn) {
        const std::string strNew = value.toString().toStdString();
        if (!IsValidDestinationString(strNew)) {
            editStatus = EditInvalidAddress;
            return false;
        }
        // Compares the decoded destinations, not the texts, so another spelling of the same
        // address counts as no change.
        if (DecodeDestination(strNew) == DecodeDestination(strCurrent)) {
            editStatus = EditNoChanges;
            return false;
        }
        // Under any purpose: one destination has one entry.
        if (wallet.getAddressBookEntry(strNew, nullptr, nullptr)) {
            editStatus = EditDuplicateAddress;
            return false;
        }
        // Only a sending entry's address can change; a receiving address is a key of the wallet.
        if (rec->kind == AddressTableEntry::SendingEntry) {
            const std::string strLabel = rec->label.toStdString();
            // A new address means deleting the old entry and writing another. Both happen in one
            // write, so the notifications held meanwhile are applied only after the whole change.
            write([&] {
                wallet.delAddressBook(strCurrent);
                return wallet.setAddressBook(strNew, strLabel, PURPOSE_SEND);
            });
        }
    }
    return true;
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

Qt::ItemFlags AddressTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const AddressTableEntry* rec = priv->index(index.row());
    if (!rec) return Qt::NoItemFlags;
    Qt::ItemFlags retval = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Both columns of a sending row; only the label of a receiving row; never a hidden row.
    if (rec->kind == AddressTableEntry::SendingEntry ||
        (rec->kind == AddressTableEntry::ReceivingEntry && index.column() == LabelColumn))
        retval |= Qt::ItemIsEditable;
    return retval;
}

QModelIndex AddressTableModel::index(int row, int column, const QModelIndex& parent) const
{
    const AddressTableEntry* data = priv->index(row);
    if (!data || parent.isValid()) return QModelIndex();
    // The entry's address becomes the index's internal pointer; data and flags do not use it and
    // look the row up again by number.
    return createIndex(row, column, const_cast<AddressTableEntry*>(data));
}

void AddressTableModel::updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                    int status)
{
    // The second condition covers the gap between the end of the last write and the queued
    // release. If a Deleted for an address is held and a New for it were applied at once, the New
    // would be dropped because the row still exists, and the Deleted would then remove that row,
    // although the wallet has the entry.
    if (nWritesOnTheirWay > 0 || !vHeld.empty()) {
        vHeld.push_back({address, label, isMine, purpose, status});
        return;
    }
    priv->updateEntry(address, label, isMine, purpose, status);
}

// Returns the address as soon as the wallet write is done; the row itself appears later, with the
// notification, so lookupAddress may not find it yet.
QString AddressTableModel::addRow(const QString& type, const QString& label, const QString& address)
{
    const std::string strLabel = label.toStdString();
    std::string strAddress = address.toStdString();
    editStatus = EditOk;
    interfaces::Wallet& wallet = walletModel->getWallet();

    if (type == Send) {
        if (!walletModel->validateAddress(address)) {
            editStatus = EditInvalidAddress;
            return QString();
        }
        if (wallet.getAddressBookEntry(strAddress, nullptr, nullptr)) {
            editStatus = EditDuplicateAddress;
            return QString();
        }
    } else if (type == Receive) {
        // Refilling the key pool derives keys and writes them: on the worker too.
        CPubKey newKey;
        if (!write([&] { return wallet.getKeyFromPool(newKey); })) {
            // An empty pool of a locked wallet: a new key needs the wallet unlocked. The context relocks as it
            // decides when it ends, before the entry is written.
            WalletModel::UnlockContext ctx(walletModel->requestUnlock());
            if (!ctx.isValid()) {
                editStatus = EditUnlockFailed;
                return QString();
            }
            // The second try has to happen while ctx is alive, since the wallet may be locked
            // again when it ends.
            if (!write([&] { return wallet.getKeyFromPool(newKey); })) {
                editStatus = EditKeyGenerationFailed;
                return QString();
            }
        }
        // Replaces whatever address the caller passed; the entry is written under the new key's
        // address.
        strAddress = EncodeDestination(CTxDestination(newKey.GetID()));
    } else {
        return QString();
    }

    write([&] { return wallet.setAddressBook(strAddress, strLabel, type == Send ? PURPOSE_SEND : PURPOSE_RECEIVE); });
    return QString::fromStdString(strAddress);
}

// Removes one row per call, sending or hidden. No removal is announced here, because the row
// leaves the cache only when the wallet's Deleted notification is applied.
bool AddressTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    (void)parent;
    const AddressTableEntry* rec = priv->index(row);
    // Receiving addresses are keys of the wallet and stay.
    if (count != 1 || !rec || rec->kind == AddressTableEntry::ReceivingEntry) return false;
    const std::string strAddress = rec->address.toStdString();
    write([&] { return walletModel->getWallet().delAddressBook(strAddress); });
    return true;
}

QString AddressTableModel::labelForAddress(const QString& address) const
{
    // The wallet, not the cache: a label just written shows at once.
    std::string strLabel;
    if (!walletModel->getWallet().getAddressBookEntry(address.toStdString(), &strLabel, nullptr)) return QString();
    return QString::fromStdString(strLabel);
}

int AddressTableModel::lookupAddress(const QString& address) const
{
    // Searches the edit role from row 0 and stops at the first exact match. With an empty book the
    // start index is invalid and nothing is found, which gives -1.
    const QModelIndexList lst =
        match(index(0, AddressColumn, QModelIndex()), Qt::EditRole, address, 1, Qt::MatchExactly);
    if (lst.isEmpty()) return -1;
    return lst.at(0).row();
}

void AddressTableModel::emitDataChanged(int idx)
{
    // Covers the row from its first to its last column, as a change of kind affects the type and
    // the editable flags of both cells.
    Q_EMIT dataChanged(index(idx, 0, QModelIndex()), index(idx, columns.length() - 1, QModelIndex()));
}
