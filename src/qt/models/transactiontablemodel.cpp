#include "qt/models/transactiontablemodel.h"

#include "interfaces/handler.h"
#include "interfaces/wallet.h"
#include "key/core_io.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/transactiondesc.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QMetaObject>

#include <algorithm>

namespace {

// Header alignment of each column.
const int column_alignments[] = {
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
};

struct TxLessThan {
    bool operator()(const TransactionRecord& a, const uint256& b) const { return a.hash < b; }
    bool operator()(const uint256& a, const TransactionRecord& b) const { return a < b.hash; }
};

// What the address column shows for a kind of row.
enum class AddressShown {
    None,     // "(n/a)": the row has no one address
    Plain,    // the record's address text as it stands, never looked up in the address book
    Labelled, // the address book's label, with the address when there is none or in a tooltip
};

// How each kind of row presents itself: its type text (translated in this model's context), the icon of its address
// column, what that column shows, and whether the tooltip repeats the address after the type.
struct TxTypeStyle {
    TransactionRecord::RecordType type;
    const char* pszText;
    const char* pszIcon;
    AddressShown address;
    bool fAddressInTooltip;
};

const TxTypeStyle TX_TYPE_STYLES[] = {
    {TransactionRecord::Other, QT_TRANSLATE_NOOP("TransactionTableModel", "Other"), ":/icons/tx_inout",
     AddressShown::None, false},
    {TransactionRecord::Mined, QT_TRANSLATE_NOOP("TransactionTableModel", "Mined"), ":/icons/tx_mined",
     AddressShown::Labelled, false},
    {TransactionRecord::SentToAddress, QT_TRANSLATE_NOOP("TransactionTableModel", "Sent to"), ":/icons/tx_output",
     AddressShown::Labelled, true},
    {TransactionRecord::SentToOther, QT_TRANSLATE_NOOP("TransactionTableModel", "Sent to"), ":/icons/tx_output",
     AddressShown::Plain, true},
    {TransactionRecord::ReceivedWithAddress, QT_TRANSLATE_NOOP("TransactionTableModel", "Received with"),
     ":/icons/tx_input", AddressShown::Labelled, true},
    {TransactionRecord::ReceivedFromOther, QT_TRANSLATE_NOOP("TransactionTableModel", "Received from"),
     ":/icons/tx_input", AddressShown::Plain, true},
    {TransactionRecord::PaymentToSelf, QT_TRANSLATE_NOOP("TransactionTableModel", "Payment to yourself"),
     ":/icons/tx_inout", AddressShown::None, false},
};

// Null for a type the table does not know: no type text, the mixed icon, no address.
const TxTypeStyle* FindTxTypeStyle(TransactionRecord::RecordType type)
{
    for (const TxTypeStyle& style : TX_TYPE_STYLES)
        if (style.type == type) return &style;
    return nullptr;
}

const char* AddressIconPath(TransactionRecord::RecordType type)
{
    const TxTypeStyle* style = FindTxTypeStyle(type);
    return style ? style->pszIcon : ":/icons/tx_inout";
}

QDateTime RecordDateTime(const TransactionRecord* rec)
{
    return QDateTime::fromTime_t(static_cast<uint32_t>(rec->time));
}

const char* const WATCH_ONLY_ICON = ":/icons/eye";

// The icon of a status by resource path; empty for the states shown as a colour.
QString StatusIconPath(const TransactionRecordStatus& st)
{
    switch (st.state) {
    case TransactionRecordStatus::Confirmed:
        return ":/icons/transaction_confirmed";
    case TransactionRecordStatus::OpenUntilTime:
    case TransactionRecordStatus::OpenForBlocks:
    case TransactionRecordStatus::Offline:
        return QString();
    case TransactionRecordStatus::Unconfirmed:
        return ":/icons/transaction_0";
    case TransactionRecordStatus::Confirming:
        return QString(":/icons/transaction_%1").arg(st.depth >= 1 && st.depth <= 4 ? int(st.depth) : 5);
    case TransactionRecordStatus::Conflicted:
        return ":/icons/transaction_conflicted";
    case TransactionRecordStatus::Abandoned:
        return ":/icons/transaction_abandoned";
    case TransactionRecordStatus::Immature:
        return QString(":/icons/transaction_%1").arg(st.depth * 4 / (st.depth + st.maturesIn) + 1);
    case TransactionRecordStatus::NotRelayedWarning:
    case TransactionRecordStatus::NotAccepted:
        return ":/icons/transaction_0";
    }
    return QString();
}

// Whether a cell reads the row's status, which is then brought up to date first; the other cells (times, types,
// addresses, amounts without brackets) leave the wallet alone.
bool ReadsStatus(int role, int column)
{
    switch (role) {
    case Qt::DisplayRole: // the brackets of an amount not yet counted
        return column == TransactionTableModel::AmountColumn;
    case Qt::DecorationRole:
    case Qt::EditRole:
    case TransactionTableModel::PlainIconRole:
        return column == TransactionTableModel::StatusColumn;
    case Qt::ToolTipRole:
    case Qt::ForegroundRole:
    case TransactionTableModel::DetailsHtmlRole:
    case TransactionTableModel::SummaryTextRole:
    case TransactionTableModel::CountsForBalanceRole:
    case TransactionTableModel::StatusCodeRole:
        return true;
    }
    return false;
}

} // namespace

// The cache of rows, sorted by transaction id as uint256 compares it (the rows of one transaction adjacent, in the
// order they were split), changed only in the GUI thread.
class TransactionTablePriv
{
public:
    explicit TransactionTablePriv(TransactionTableModel* parentIn) : parent(parentIn) {}

    interfaces::Wallet& wallet() const { return parent->walletModel->getWallet(); }

    // The initial load: every shown transaction, in id order, split into rows while the wallet hands it over.
    void refreshWallet()
    {
        qDebug() << "TransactionTablePriv::refreshWallet";
        cachedRows.clear();
        wallet().forEachWalletTx([this](const interfaces::WalletTx& wtx) {
            if (TransactionRecord::showTransaction(wtx)) TransactionRecord::appendRecords(wtx, cachedRows);
        });
    }

    // False, changing nothing, while the wallet's locks are busy: the caller tries again later.
    bool updateWallet(const uint256& hash, int status)
    {
        qDebug() << "TransactionTablePriv::updateWallet: " + QString::fromStdString(hash.ToString()) + " " +
                        QString::number(status);

        // Whether the transaction is shown is decided here rather than in the notifying core thread, which may
        // hold the wallet's lock and so may not wait for cs_main.
        interfaces::WalletTx wtx;
        bool fInWallet = false;
        if (!wallet().tryGetWalletTx(hash, wtx, fInWallet)) return false;
        const bool showTransaction = fInWallet && TransactionRecord::showTransaction(wtx);

        const auto lower = std::lower_bound(cachedRows.begin(), cachedRows.end(), hash, TxLessThan());
        const auto upper = std::upper_bound(cachedRows.begin(), cachedRows.end(), hash, TxLessThan());
        const int lowerIndex = lower - cachedRows.begin();
        const int upperIndex = upper - cachedRows.begin();
        const bool inModel = lower != upper;

        if (status == int(interfaces::TxChange::Updated)) {
            if (showTransaction && !inModel) status = int(interfaces::TxChange::New);
            if (!showTransaction && inModel) status = int(interfaces::TxChange::Deleted);
        }

        qDebug() << "    inModel=" + QString::number(inModel) + " Index=" + QString::number(lowerIndex) + "-" +
                        QString::number(upperIndex) + " showTransaction=" + QString::number(showTransaction) +
                        " derivedStatus=" + QString::number(status);

        switch (static_cast<interfaces::TxChange>(status)) {
        case interfaces::TxChange::New: {
            if (inModel) {
                qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in "
                              "model";
                break;
            }
            if (!showTransaction) break;
            if (!fInWallet) {
                qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is not in "
                              "wallet";
                break;
            }
            const QList<TransactionRecord> toInsert = TransactionRecord::decomposeTransaction(wtx);
            if (toInsert.isEmpty()) break;
            parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex + toInsert.size() - 1);
            int insertIdx = lowerIndex;
            for (const TransactionRecord& rec : toInsert)
                cachedRows.insert(insertIdx++, rec);
            parent->endInsertRows();
            break;
        }
        case interfaces::TxChange::Deleted:
            if (!inModel) {
                qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in "
                              "model";
                break;
            }
            parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
            cachedRows.erase(lower, upper);
            parent->endRemoveRows();
            break;
        case interfaces::TxChange::Updated:
            // The statuses themselves are refreshed when the rows are fetched again after the height moved; the
            // next new block refreshes them even if they had settled, as a block the transaction is in or that
            // conflicts with it reaches the model as this notice and a new height, in either order.
            for (auto it = lower; it != upper; ++it)
                it->status.settled = false;
            if (inModel) {
                Q_EMIT parent->dataChanged(parent->index(lowerIndex, TransactionTableModel::StatusColumn),
                                           parent->index(upperIndex - 1, TransactionTableModel::AmountColumn));
            }
            break;
        }
        return true;
    }

    int size() const { return cachedRows.size(); }

    TransactionRecord* index(int idx)
    {
        if (idx < 0 || idx >= cachedRows.size()) return nullptr;
        return &cachedRows[idx];
    }

    // Every read of a cell that shows the status comes here first: a stale status is refreshed when the wallet can
    // answer without waiting, otherwise the row keeps its old one until a later read. Rows nobody looks at keep no
    // status at all, so a history of many rows costs the wallet only the rows shown.
    void refreshStatus(TransactionRecord* rec) const
    {
        if (!rec->statusUpdateNeeded(parent->walletModel->getNumBlocks())) return;
        interfaces::WalletTxStatus status;
        if (wallet().tryGetTxStatus(rec->hash, status)) rec->updateStatus(status);
    }

    // The ranges of rows whose shown status a higher chain can change: those whose status was computed and has
    // not settled. A row never computed has shown nothing yet; its first read computes it.
    std::vector<std::pair<int, int>> unsettledRanges() const
    {
        std::vector<std::pair<int, int>> vRanges;
        for (int i = 0; i < cachedRows.size(); i++) {
            const TransactionRecordStatus& status = cachedRows[i].status;
            if (status.chainHeight < 0 || status.settled) continue;
            if (!vRanges.empty() && vRanges.back().second == i - 1) {
                vRanges.back().second = i;
            } else {
                vRanges.emplace_back(i, i);
            }
        }
        return vRanges;
    }

    // The details wait for cs_main: they are read on the worker's thread, for a copy of the row, which the
    // notifications that arrive meanwhile may move or remove.
    QString describe(const TransactionRecord* rec, int unit) const
    {
        const TransactionRecord record = *rec;
        interfaces::WalletTxDetails details;
        if (!parent->walletModel->callWallet(
                [&] { return wallet().getWalletTxDetails(record.hash, record.address, details); }))
            return QString();
        return TransactionDesc::toHTML(details, record, unit);
    }

    QString getTxHex(const TransactionRecord* rec) const
    {
        const uint256 hash = rec->hash;
        interfaces::WalletTx wtx;
        if (!parent->walletModel->callWallet([&] { return wallet().getWalletTx(hash, wtx); })) return QString();
        return QString::fromStdString(EncodeHexTx(wtx.tx, 0));
    }

    TransactionTableModel* parent;
    QList<TransactionRecord> cachedRows;
};

void TransactionNotification::invoke(TransactionTableModel* ttm) const
{
    const QString strHash = QString::fromStdString(hash.GetHex());
    qDebug() << "NotifyTransactionChanged: " + strHash + " status= " + QString::number(status);
    const int nStatus = status;
    QMetaObject::invokeMethod(
        ttm, [ttm, strHash, nStatus] { ttm->updateTransaction(strHash, nStatus); }, Qt::QueuedConnection);
}

TransactionTableModel::TransactionTableModel(const PlatformStyle* platformStyleIn, WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent), priv(std::make_unique<TransactionTablePriv>(this)),
      platformStyle(platformStyleIn)
{
    columns << QString() << QString() << tr("Date") << tr("Type") << tr("Label")
            << CorvaneUnits::getAmountColumnTitle(displayUnit());
    priv->refreshWallet();

    if (OptionsModel* options = walletModel->getOptionsModel()) {
        connect(options, &OptionsModel::displayUnitChanged, this, &TransactionTableModel::updateDisplayUnit);
    }
    connect(this, &TransactionTableModel::message, walletModel, &WalletModel::message);
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &TransactionTableModel::applyPending);
    subscribeToCoreSignals();
}

TransactionTableModel::~TransactionTableModel() { unsubscribeFromCoreSignals(); }

int TransactionTableModel::displayUnit() const
{
    const OptionsModel* options = walletModel->getOptionsModel();
    return options ? options->getDisplayUnit() : CorvaneUnits::CORV;
}

void TransactionTableModel::updateAmountColumnTitle()
{
    columns[AmountColumn] = CorvaneUnits::getAmountColumnTitle(displayUnit());
    Q_EMIT headerDataChanged(Qt::Horizontal, AmountColumn, AmountColumn);
}

void TransactionTableModel::updateTransaction(const QString& hash, int status)
{
    PendingChange change;
    change.hash.SetHex(hash.toStdString());
    change.status = status;
    change.fQuiet = fProcessingQueuedTransactions;
    vPending.push_back(change);
    applyPending();
}

void TransactionTableModel::applyPending()
{
    // In the order they came. A change the wallet cannot answer for now (a core thread holds cs_main or the
    // wallet's lock, say while it connects a block) waits with those after it for a later try: the GUI thread
    // never waits for the core. Each is applied as quiet as it was when it arrived.
    while (!vPending.empty()) {
        const PendingChange& change = vPending.front();
        const bool fQuietNow = fProcessingQueuedTransactions;
        fProcessingQueuedTransactions = change.fQuiet;
        const bool fApplied = priv->updateWallet(change.hash, change.status);
        fProcessingQueuedTransactions = fQuietNow;
        if (!fApplied) {
            if (!retryTimer.isActive()) retryTimer.start(PENDING_RETRY_MS);
            return;
        }
        vPending.pop_front();
    }
}

void TransactionTableModel::updateConfirmations()
{
    // Only the cells that show the status, and only of the rows whose status can still change with a higher chain;
    // the views fetch them again. A lower chain (blocks disconnected) can unsettle any row: all of them then.
    const int nHeight = walletModel->getNumBlocks();
    const bool fLower = nHeight < nConfirmationsHeight;
    nConfirmationsHeight = nHeight;
    dateFormat.clear(); // the time zone may have changed since
    const int nLast = priv->size() - 1;
    if (nLast < 0) return;
    const std::vector<std::pair<int, int>> vRanges =
        fLower ? std::vector<std::pair<int, int>>{{0, nLast}} : priv->unsettledRanges();
    for (int column : {StatusColumn, AddressColumn}) {
        for (const std::pair<int, int>& range : vRanges)
            Q_EMIT dataChanged(index(range.first, column), index(range.second, column));
    }
}

void TransactionTableModel::updateDisplayUnit()
{
    updateAmountColumnTitle();
    const int nLast = priv->size() - 1;
    if (nLast < 0) return;
    Q_EMIT dataChanged(index(0, AmountColumn), index(nLast, AmountColumn));
}

// A flat table: the rows have no children.
int TransactionTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : priv->size(); }

int TransactionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns.length();
}

QString TransactionTableModel::formatTxStatus(const TransactionRecord* wtx) const
{
    const TransactionRecordStatus& st = wtx->status;
    switch (st.state) {
    case TransactionRecordStatus::Confirmed:
        return tr("Confirmed (%1 confirmations)").arg(st.depth);
    case TransactionRecordStatus::OpenUntilTime:
        return tr("Open until %1").arg(GUIUtil::dateTimeStr(st.openFor));
    case TransactionRecordStatus::OpenForBlocks:
        return tr("Open for %n more block(s)", "", int(st.openFor));
    case TransactionRecordStatus::Offline:
        return tr("Offline");
    case TransactionRecordStatus::Unconfirmed:
        return tr("Unconfirmed");
    case TransactionRecordStatus::Confirming:
        return tr("Confirming (%1 of %2 recommended confirmations)")
            .arg(st.depth)
            .arg(TransactionRecord::RecommendedConfirmations);
    case TransactionRecordStatus::Conflicted:
        return tr("Conflicted");
    case TransactionRecordStatus::Abandoned:
        return tr("Abandoned");
    case TransactionRecordStatus::Immature:
        return tr("Immature (%1 confirmations, will be available after %2)").arg(st.depth).arg(st.depth + st.maturesIn);
    case TransactionRecordStatus::NotRelayedWarning:
        return tr("This block was not received by any other nodes and will probably not be accepted!");
    case TransactionRecordStatus::NotAccepted:
        return tr("Generated but not accepted");
    }
    return QString();
}

QString TransactionTableModel::formatTxDate(const TransactionRecord* wtx) const
{
    if (!wtx->time) return QString();
    return dateFormat.format(wtx->time);
}

QString TransactionTableModel::labelForAddress(const std::string& address) const
{
    if (const AddressTableModel* addressTable = walletModel->getAddressTableModel())
        return addressTable->labelForAddress(QString::fromStdString(address));
    std::string strLabel;
    if (!walletModel->getWallet().getAddressBookEntry(address, &strLabel, nullptr)) return QString();
    return QString::fromStdString(strLabel);
}

QString TransactionTableModel::lookupAddress(const std::string& address, bool tooltip) const
{
    const QString label = labelForAddress(address);
    QString description;
    if (!label.isEmpty()) description += label;
    if (label.isEmpty() || tooltip) description += QString(" (") + QString::fromStdString(address) + QString(")");
    return description;
}

QString TransactionTableModel::formatTxType(const TransactionRecord* wtx) const
{
    const TxTypeStyle* style = FindTxTypeStyle(wtx->type);
    return style ? tr(style->pszText) : QString();
}
QIcon TransactionTableModel::iconFor(const QString& path)
{
    // The resources never change: one set for every model (GUI thread only).
    static QHash<QString, QIcon> mapIcons;
    auto it = mapIcons.find(path);
    if (it == mapIcons.end()) it = mapIcons.insert(path, QIcon(path));
    return it.value();
}

QVariant TransactionTableModel::txAddressDecoration(const TransactionRecord* wtx) const
{
    return iconFor(AddressIconPath(wtx->type));
}
QString TransactionTableModel::formatTxToAddress(const TransactionRecord* wtx, bool tooltip) const
{
    QString watchAddress;
    if (tooltip && wtx->involvesWatchOnly) watchAddress = QString(" (") + tr("watch-only") + QString(")");

    const TxTypeStyle* style = FindTxTypeStyle(wtx->type);
    switch (style ? style->address : AddressShown::None) {
    case AddressShown::Plain:
        return QString::fromStdString(wtx->address) + watchAddress;
    case AddressShown::Labelled:
        return lookupAddress(wtx->address, tooltip) + watchAddress;
    case AddressShown::None:
        break;
    }
    return tr("(n/a)") + watchAddress;
}
QVariant TransactionTableModel::addressColor(const TransactionRecord* wtx) const
{
    // Addresses without a label are shown lighter, like a payment to ourselves.
    const TxTypeStyle* style = FindTxTypeStyle(wtx->type);
    const bool fLighter =
        wtx->type == TransactionRecord::PaymentToSelf ||
        (style && style->address == AddressShown::Labelled && labelForAddress(wtx->address).isEmpty());
    return fLighter ? QVariant(QColor(140, 140, 140)) : QVariant();
}
QString TransactionTableModel::formatTxAmount(const TransactionRecord* wtx, bool showUnconfirmed, int separators) const
{
    QString str = CorvaneUnits::format(displayUnit(), wtx->credit + wtx->debit, false,
                                       static_cast<CorvaneUnits::SeparatorStyle>(separators));
    if (showUnconfirmed && !wtx->status.countsForBalance) str = QString("[") + str + QString("]");
    return str;
}

QVariant TransactionTableModel::txStatusDecoration(const TransactionRecord* wtx) const
{
    const QString path = StatusIconPath(wtx->status);
    if (!path.isEmpty()) return iconFor(path);
    switch (wtx->status.state) {
    case TransactionRecordStatus::OpenUntilTime:
    case TransactionRecordStatus::OpenForBlocks:
        return QColor(64, 64, 255);
    case TransactionRecordStatus::Offline:
        return QColor(192, 192, 192);
    default:
        return QColor(0, 0, 0);
    }
}

QVariant TransactionTableModel::txWatchonlyDecoration(const TransactionRecord* wtx) const
{
    if (wtx->involvesWatchOnly) return iconFor(WATCH_ONLY_ICON);
    return QVariant();
}

QString TransactionTableModel::formatTooltip(const TransactionRecord* rec) const
{
    QString tooltip = formatTxStatus(rec) + QString("\n") + formatTxType(rec);
    const TxTypeStyle* style = FindTxTypeStyle(rec->type);
    if (style && style->fAddressInTooltip) tooltip += QString(" ") + formatTxToAddress(rec, true);
    return tooltip;
}
QString TransactionTableModel::formatSummary(const TransactionRecord* rec) const
{
    QString details;
    details.append(RecordDateTime(rec).toString("M/d/yy HH:mm"));
    details.append(" ");
    details.append(formatTxStatus(rec));
    details.append(". ");
    const QString txType = formatTxType(rec);
    if (!txType.isEmpty()) {
        details.append(txType);
        details.append(" ");
    }
    if (!rec->address.empty()) {
        const QString label = labelForAddress(rec->address);
        if (label.isEmpty())
            details.append(tr("(no label)") + " ");
        else
            details.append("(" + label + ") ");
        details.append(QString::fromStdString(rec->address));
        details.append(" ");
    }
    details.append(formatTxAmount(rec, false, CorvaneUnits::NoSeparators));
    return details;
}

QVariant TransactionTableModel::plainIcon(const QModelIndex& index, const TransactionRecord* rec) const
{
    switch (index.column()) {
    case StatusColumn:
        return txStatusDecoration(rec);
    case WatchOnlyColumn:
        return txWatchonlyDecoration(rec);
    case AddressColumn:
        return txAddressDecoration(rec);
    }
    return QVariant();
}

QIcon TransactionTableModel::decoration(const QModelIndex& index, const TransactionRecord* rec) const
{
    // The plain icon recoloured; a colour (or nothing) becomes an empty icon.
    QString path;
    switch (index.column()) {
    case StatusColumn:
        path = StatusIconPath(rec->status);
        break;
    case WatchOnlyColumn:
        if (rec->involvesWatchOnly) path = WATCH_ONLY_ICON;
        break;
    case AddressColumn:
        path = AddressIconPath(rec->type);
        break;
    }
    if (path.isEmpty()) return QIcon();
    if (!platformStyle) return iconFor(path);
    auto it = mapDecorations.find(path);
    if (it == mapDecorations.end()) it = mapDecorations.insert(path, platformStyle->TextColorIcon(iconFor(path)));
    return it.value();
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    TransactionRecord* rec = static_cast<TransactionRecord*>(index.internalPointer());
    if (ReadsStatus(role, index.column())) priv->refreshStatus(rec);

    switch (role) {
    case Qt::DecorationRole:
        return decoration(index, rec);
    case Qt::DisplayRole:
        switch (index.column()) {
        case DateColumn:
            return formatTxDate(rec);
        case TypeColumn:
            return formatTxType(rec);
        case AddressColumn:
            return formatTxToAddress(rec, false);
        case AmountColumn:
            return formatTxAmount(rec, true, CorvaneUnits::AlwaysSeparators);
        }
        break;
    case Qt::EditRole:
        // The values the views sort by and the export writes.
        switch (index.column()) {
        case StatusColumn:
            return QString::fromStdString(rec->status.sortKey);
        case WatchOnlyColumn:
            return rec->involvesWatchOnly ? 1 : 0;
        case DateColumn:
            return qint64(rec->time);
        case TypeColumn:
            return formatTxType(rec);
        case AddressColumn:
            return formatTxToAddress(rec, true);
        case AmountColumn:
            return qint64(rec->credit + rec->debit);
        }
        break;
    case Qt::ToolTipRole:
        return formatTooltip(rec);
    case Qt::TextAlignmentRole:
        return column_alignments[index.column()];
    case Qt::ForegroundRole:
        if (rec->status.state == TransactionRecordStatus::Abandoned) return QColor(200, 100, 100);
        // Not yet spendable rows are dimmed; immature generated coins are not, their maturing is expected.
        if (!rec->status.countsForBalance && rec->status.state != TransactionRecordStatus::Immature)
            return QColor(128, 128, 128);
        if (index.column() == AmountColumn && (rec->credit + rec->debit) < 0) return QColor(255, 0, 0);
        if (index.column() == AddressColumn) return addressColor(rec);
        break;
    case RecordTypeRole:
        return rec->type;
    case RecordDateRole:
        return RecordDateTime(rec);
    case WatchOnlyFlagRole:
        return rec->involvesWatchOnly;
    case WatchOnlyIconRole:
        return txWatchonlyDecoration(rec);
    case DetailsHtmlRole:
        return priv->describe(rec, displayUnit());
    case AddressTextRole:
        return QString::fromStdString(rec->address);
    case AddressLabelRole:
        return labelForAddress(rec->address);
    case NetAmountRole:
        return qint64(rec->credit + rec->debit);
    case TxIdTextRole:
        return rec->getTxID();
    case TxHashTextRole:
        return QString::fromStdString(rec->hash.ToString());
    case RawTxHexRole:
        return priv->getTxHex(rec);
    case SummaryTextRole:
        return formatSummary(rec);
    case CountsForBalanceRole:
        return rec->status.countsForBalance;
    case AmountTextRole:
        return formatTxAmount(rec, false, CorvaneUnits::NoSeparators);
    case StatusCodeRole:
        return rec->status.state;
    case PlainIconRole:
        return plainIcon(index, rec);
    case RecordTimeRole:
        return qint64(rec->time);
    }
    return QVariant();
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size()) return QVariant();
    if (role == Qt::DisplayRole) return columns[section];
    if (role == Qt::TextAlignmentRole) return column_alignments[section];
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case StatusColumn:
            return tr("Transaction status. Hover over this field to show number of confirmations.");
        case WatchOnlyColumn:
            return tr("Whether or not a watch-only address is involved in this transaction.");
        case DateColumn:
            return tr("Date and time that the transaction was received.");
        case TypeColumn:
            return tr("Type of transaction.");
        case AddressColumn:
            return tr("User-defined intent/purpose of the transaction.");
        case AmountColumn:
            return tr("Amount removed from or added to balance.");
        }
    }
    return QVariant();
}

QModelIndex TransactionTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column < 0 || column >= columns.size()) return QModelIndex();
    TransactionRecord* data = priv->index(row);
    if (data) return createIndex(row, column, data);
    return QModelIndex();
}

void TransactionTableModel::notifyTransactionChanged(const uint256& hash, int status)
{
    TransactionNotification notification;
    notification.hash = hash;
    notification.status = status;
    {
        std::lock_guard<std::mutex> guard(cs_queue);
        if (fQueueNotifications) {
            vQueueNotifications.push_back(notification);
            return;
        }
    }
    notification.invoke(this);
}

void TransactionTableModel::notifyShowProgress(int nProgress)
{
    if (nProgress == 0) {
        std::lock_guard<std::mutex> guard(cs_queue);
        fQueueNotifications = true;
        return;
    }
    if (nProgress != 100) return;

    std::vector<TransactionNotification> vQueued;
    {
        std::lock_guard<std::mutex> guard(cs_queue);
        fQueueNotifications = false;
        vQueued.swap(vQueueNotifications);
    }
    // Only the last few of a burst are announced to the user; all of them reach the table.
    const size_t n = vQueued.size();
    if (n > MAX_ANNOUNCED_AFTER_BURST) {
        QMetaObject::invokeMethod(
            this, [this] { setProcessingQueuedTransactions(true); }, Qt::QueuedConnection);
    }
    for (size_t i = 0; i < n; ++i) {
        if (n - i <= MAX_ANNOUNCED_AFTER_BURST) {
            QMetaObject::invokeMethod(
                this, [this] { setProcessingQueuedTransactions(false); }, Qt::QueuedConnection);
        }
        vQueued[i].invoke(this);
    }
}

void TransactionTableModel::subscribeToCoreSignals()
{
    interfaces::Wallet& wallet = walletModel->getWallet();
    handlerTransactionChanged = wallet.handleTransactionChanged(
        [this](const uint256& hash, interfaces::TxChange status) { notifyTransactionChanged(hash, int(status)); });
    handlerShowProgress =
        wallet.handleShowProgress([this](const std::string&, int nProgress) { notifyShowProgress(nProgress); });
}

void TransactionTableModel::unsubscribeFromCoreSignals()
{
    for (std::unique_ptr<interfaces::Handler>* handler : {&handlerTransactionChanged, &handlerShowProgress}) {
        if (*handler) (*handler)->disconnect();
        handler->reset();
    }
}
