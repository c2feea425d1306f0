// AddressTableModel: the wallet's address book as a two-column table (label, address) of sending, receiving and
// hidden rows. Reads come from a sorted cache; edits, additions and removals are written into the wallet, and the
// rows follow the wallet's address-book notifications, which the wallet model delivers to updateEntry. Created and
// owned (as a Qt child) by the wallet model; used only from the GUI thread.
#ifndef CORVANE_QT_MODELS_ADDRESSTABLEMODEL_H
#define CORVANE_QT_MODELS_ADDRESSTABLEMODEL_H

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

class AddressTablePriv;
class WalletModel;

class AddressTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit AddressTableModel(WalletModel* parent);
    ~AddressTableModel() override;

    enum ColumnIndex {
        LabelColumn = 0,
        AddressColumn = 1,
    };

    enum RoleIndex {
        // "S" for a sending row, "R" for a receiving row, nothing for a hidden one.
        EntryTypeRole = Qt::UserRole,
    };

    // What the last setData or addRow came to.
    enum EditResult {
        EditOk = 0,
        EditNoChanges = 1,
        EditInvalidAddress = 2,
        EditDuplicateAddress = 3,
        EditUnlockFailed = 4,
        EditKeyGenerationFailed = 5,
    };

    // The type texts of the type role, also addRow's type argument.
    static const QString Send;
    static const QString Receive;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Writes a new entry into the wallet: a sending entry for the given address, or a receiving entry for a new
    // key of the wallet (the address is then ignored). The address of the entry, or an empty text with
    // editResult telling why.
    QString addRow(const QString& type, const QString& label, const QString& address);
    // The label the wallet has for the address now (a null text when it is not in the book).
    QString labelForAddress(const QString& address) const;
    // The row of the address, or -1.
    int lookupAddress(const QString& address) const;
    EditResult editResult() const { return editStatus; }

    void emitDataChanged(int index);

public Q_SLOTS:
    // A notification of the wallet's address book, as the wallet model received it (status: interfaces::TxChange).
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status);

private:
    // The cache announces its own row changes.
    friend class AddressTablePriv;

    // A notification as updateEntry received it, held while a write is on its way.
    struct HeldEntry {
        QString address;
        QString label;
        bool isMine;
        QString purpose;
        int status;
    };
    // Runs a write of the address book on the wallet model's worker. Notifications that arrive meanwhile (the
    // window's event loop goes on) are held and applied once no write is on its way, after the caller returned:
    // an edit dialog writing the label and then the address sees the rows as they were until both are written.
    template <typename F> auto write(F&& fn) -> decltype(fn());
    void releaseHeld();

    WalletModel* walletModel;
    std::unique_ptr<AddressTablePriv> priv;
    QStringList columns;
    EditResult editStatus = EditOk;
    int nWritesOnTheirWay = 0;
    std::vector<HeldEntry> vHeld;
};

#endif // CORVANE_QT_MODELS_ADDRESSTABLEMODEL_H
