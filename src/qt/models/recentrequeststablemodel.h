// RecentRequestsTableModel: the payment requests made on the receive page (date, label, message, amount), newest
// first once sorted by the page, each kept in the wallet as a stored record so that it survives a restart. The
// only code that writes and reads that record. Created and owned (as a Qt child) by the wallet model; used only
// from the GUI thread.
#ifndef CORVANE_QT_MODELS_RECENTREQUESTSTABLEMODEL_H
#define CORVANE_QT_MODELS_RECENTREQUESTSTABLEMODEL_H

#include "qt/models/recentrequestentry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <string>

class SendCoinsRecipient;
class WalletModel;

// Whether entry a sorts before entry b for a column and order; any column but the four orders by id.
class RecentRequestEntryLessThan
{
public:
    RecentRequestEntryLessThan(int nColumn, Qt::SortOrder fOrder) : column(nColumn), order(fOrder) {}
    bool operator()(const RecentRequestEntry& left, const RecentRequestEntry& right) const;

private:
    int column;
    Qt::SortOrder order;
};

class RecentRequestsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Restores every request the wallet keeps; a record that cannot be read throws std::ios_base::failure.
    explicit RecentRequestsTableModel(WalletModel* parent);
    ~RecentRequestsTableModel() override;

    enum ColumnIndex { Date = 0, Label = 1, Message = 2, Amount = 3, NUMBER_OF_COLUMNS };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Requests are not edited: changes nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    // Erases the stored records of the rows first; a failure leaves every row (and the records erased before it
    // gone from the wallet).
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The entry of an existing row.
    const RecentRequestEntry& entry(int row) const { return list[row]; }
    // A new request: numbered, dated now, stored, and shown as row 0 when the wallet took it.
    void addNewRequest(const SendCoinsRecipient& recipient);
    // A stored record, restored as row 0 (a record with id 0 is dropped).
    void addNewRequest(const std::string& recipient);
    // A copy of the entry as row 0.
    void addNewRequest(RecentRequestEntry& recipient);
    QString getAmountTitle() const;
    void updateAmountColumnTitle();

public Q_SLOTS:
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void updateDisplayUnit();

private:
    WalletModel* walletModel;
    QStringList columns;
    QList<RecentRequestEntry> list;
    int64_t nReceiveRequestsMaxId = 0; // the highest id seen in this run
};

#endif // CORVANE_QT_MODELS_RECENTREQUESTSTABLEMODEL_H
