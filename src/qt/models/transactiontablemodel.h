// TransactionTableModel: the wallet's transaction history as a table of display rows (TransactionRecord), kept in
// step with the wallet through its change notifications. It formats every cell (status texts and icons, dates,
// types, addresses with their labels, amounts in the display unit, colours, tool tips) and offers roles of its own
// for the filter, the views and the export. Created and owned (as a Qt child) by the wallet model; used only from
// the GUI thread. The two functions it hands the wallet run in core threads: they only queue or post.
#ifndef CORVANE_QT_MODELS_TRANSACTIONTABLEMODEL_H
#define CORVANE_QT_MODELS_TRANSACTIONTABLEMODEL_H

#include "qt/models/transactionrecord.h"
#include "qt/util/datetimeformatter.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QStringList>
#include <QTimer>

#include <deque>

#include <memory>
#include <mutex>
#include <vector>

class PlatformStyle;
class TransactionTablePriv;
class WalletModel;

namespace interfaces {
class Handler;
} // namespace interfaces

class TransactionTableModel;

// One change of a wallet transaction on its way from a core thread to the model.
struct TransactionNotification {
    uint256 hash;
    int status = 0; // interfaces::TxChange

    // Posts the change to the model's updateTransaction; it runs later in the GUI thread.
    void invoke(TransactionTableModel* ttm) const;
};

class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The platform style is borrowed and outlives the model.
    TransactionTableModel(const PlatformStyle* platformStyle, WalletModel* parent);
    ~TransactionTableModel() override;

    enum Column {
        StatusColumn = 0,
        WatchOnlyColumn = 1,
        DateColumn = 2,
        TypeColumn = 3,
        AddressColumn = 4,
        AmountColumn = 5,
    };

    enum DataRole {
        RecordTypeRole = Qt::UserRole, // TransactionRecord::RecordType
        RecordDateRole,                // QDateTime
        WatchOnlyFlagRole,
        WatchOnlyIconRole,
        DetailsHtmlRole, // the details page, in the current display unit
        AddressTextRole,
        AddressLabelRole,
        NetAmountRole, // credit plus debit, 64-bit
        TxIdTextRole,
        TxHashTextRole,
        RawTxHexRole, // the whole transaction serialized, as hex
        SummaryTextRole,
        CountsForBalanceRole,
        AmountTextRole, // without brackets and digit grouping
        StatusCodeRole, // TransactionRecordStatus::State
        PlainIconRole,  // the uncoloured icon of the status, watch-only and address columns
        RecordTimeRole, // qint64: the row time, seconds since 1970, for filters that need no QDateTime
    };

    // Rows announced to the user after a rescan: notices beyond these are applied silently.
    static constexpr size_t MAX_ANNOUNCED_AFTER_BURST = 10;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;

    // True while a burst of notifications held back during a rescan is applied: its rows are not announced.
    bool processingQueuedTransactions() const { return fProcessingQueuedTransactions; }

    // The wallet's notifications, as the core thread calls them (public for the tests, which play that thread).
    void notifyTransactionChanged(const uint256& hash, int status);
    void notifyShowProgress(int nProgress);

Q_SIGNALS:
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    // A transaction changed (status: interfaces::TxChange); hash is the id in hex.
    void updateTransaction(const QString& hash, int status);
    // The chain height moved: status and address cells are fetched again, which refreshes stale statuses.
    void updateConfirmations();
    void updateDisplayUnit();
    void updateAmountColumnTitle();
    void setProcessingQueuedTransactions(bool value) { fProcessingQueuedTransactions = value; }

private:
    friend class TransactionTablePriv;

    QString labelForAddress(const std::string& address) const;
    QString lookupAddress(const std::string& address, bool tooltip) const;
    QVariant addressColor(const TransactionRecord* wtx) const;
    QString formatTxStatus(const TransactionRecord* wtx) const;
    QString formatTxDate(const TransactionRecord* wtx) const;
    QString formatTxType(const TransactionRecord* wtx) const;
    QString formatTxToAddress(const TransactionRecord* wtx, bool tooltip) const;
    QString formatTxAmount(const TransactionRecord* wtx, bool showUnconfirmed, int separators) const;
    QString formatTooltip(const TransactionRecord* rec) const;
    QString formatSummary(const TransactionRecord* rec) const;
    QVariant txStatusDecoration(const TransactionRecord* wtx) const;
    QVariant txWatchonlyDecoration(const TransactionRecord* wtx) const;
    QVariant txAddressDecoration(const TransactionRecord* wtx) const;
    QVariant plainIcon(const QModelIndex& index, const TransactionRecord* rec) const;
    // The plain icon of a resource path, made once in the process: making one looks up the file's type.
    static QIcon iconFor(const QString& path);
    QIcon decoration(const QModelIndex& index, const TransactionRecord* rec) const;
    int displayUnit() const;

    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();
    // Applies the changes that wait, in order, until the wallet is busy; then tries again a little later.
    void applyPending();

    // A change that came while the wallet was busy, with the quietness it came with.
    struct PendingChange {
        uint256 hash;
        int status = 0;
        bool fQuiet = false;
    };
    static constexpr int PENDING_RETRY_MS = 20;

    WalletModel* walletModel;
    QStringList columns;
    std::unique_ptr<TransactionTablePriv> priv;
    bool fProcessingQueuedTransactions = false;
    std::deque<PendingChange> vPending;
    QTimer retryTimer;
    const PlatformStyle* platformStyle;
    int nConfirmationsHeight = 0; // the chain height of the last updateConfirmations
    mutable DateTimeFormatter dateFormat;
    // The recoloured icons by resource path: recolouring one takes longer than painting a whole row. (The plain
    // ones are the same objects each time, so a view can keep what it made of one by the icon's cache key.)
    mutable QHash<QString, QIcon> mapDecorations;

    // Notifications held back while the wallet reports progress; touched only by the core-thread functions, which
    // may run in two core threads at once (the rescan's and a relay's).
    std::mutex cs_queue;
    bool fQueueNotifications = false;                         // guarded by cs_queue
    std::vector<TransactionNotification> vQueueNotifications; // guarded by cs_queue

    std::unique_ptr<interfaces::Handler> handlerTransactionChanged;
    std::unique_ptr<interfaces::Handler> handlerShowProgress;
};

#endif // CORVANE_QT_MODELS_TRANSACTIONTABLEMODEL_H
