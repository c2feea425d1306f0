// EditAddressDialog: creates one address-book entry (a sending entry for an address typed in, or a receiving entry
// for a new key of the wallet) or edits the label, and for sending entries the address, of one existing row of the
// address table. Every refusal of a new entry is told in a message box and leaves the dialog open with the input.
// Built on its caller's stack for one modal run; GUI thread only.
#ifndef CORVANE_QT_PAGES_EDITADDRESSDIALOG_H
#define CORVANE_QT_PAGES_EDITADDRESSDIALOG_H

#include <QDialog>
#include <QString>

#include <memory>

class AddressTableModel;
class QDataWidgetMapper;

namespace Ui {
class EditAddressDialog;
}

class EditAddressDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        NewReceivingMode = 0,
        NewSendingMode = 1,
        EditReceivingMode = 2,
        EditSendingMode = 3,
    };

    explicit EditAddressDialog(Mode mode, QWidget* parent = nullptr);
    ~EditAddressDialog() override;

    // Borrowed; without one nothing is saved and OK keeps the dialog open.
    void setModel(AddressTableModel* model);
    // Fills the fields from the model's row (edit modes).
    void loadRow(int row);
    // Presets the address of a new sending entry.
    void setAddress(const QString& address);
    // The address of the entry after an accepted run.
    QString getAddress() const { return address; }

public Q_SLOTS:
    void accept() override;

private:
    bool saveCurrentRow();

    std::unique_ptr<Ui::EditAddressDialog> ui;
    QDataWidgetMapper* mapper;
    Mode mode;
    AddressTableModel* model = nullptr;
    QString address;
};

#endif // CORVANE_QT_PAGES_EDITADDRESSDIALOG_H
