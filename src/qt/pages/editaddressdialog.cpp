#include "qt/pages/editaddressdialog.h"
#include "ui_editaddressdialog.h"

#include "qt/models/addresstablemodel.h"
#include "qt/widgets/fieldsetup.h"

#include <QDataWidgetMapper>
#include <QMessageBox>

namespace {

struct ModeInfo {
    const char* title;
    bool fAddressEditable; // receiving addresses come from the wallet's keys
};

const ModeInfo MODES[] = {
    /* NewReceivingMode */ {QT_TRANSLATE_NOOP("EditAddressDialog", "New receiving address"), false},
    /* NewSendingMode */ {QT_TRANSLATE_NOOP("EditAddressDialog", "New sending address"), true},
    /* EditReceivingMode */ {QT_TRANSLATE_NOOP("EditAddressDialog", "Edit receiving address"), false},
    /* EditSendingMode */ {QT_TRANSLATE_NOOP("EditAddressDialog", "Edit sending address"), true},
};

using MessageBoxFn = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&,
                                                     QMessageBox::StandardButtons, QMessageBox::StandardButton);

// The box a refused entry ends in, by what the model said: a warning for what the user can correct, an error for
// what went wrong in the wallet. The other results (no change at all) close nothing and say nothing.

struct EditFailure {
    AddressTableModel::EditResult result;
    MessageBoxFn show; // QMessageBox::warning or QMessageBox::critical
    const char* text;
    bool fNamesAddress; // the text's %1 is the address entered
};

const EditFailure EDIT_FAILURES[] = {
    {AddressTableModel::EditInvalidAddress, &QMessageBox::warning,
     QT_TRANSLATE_NOOP("EditAddressDialog", "The entered address \"%1\" is not a valid Corvane address."), true},
    {AddressTableModel::EditDuplicateAddress, &QMessageBox::warning,
     QT_TRANSLATE_NOOP("EditAddressDialog", "The entered address \"%1\" is already in the address book."), true},
    {AddressTableModel::EditUnlockFailed, &QMessageBox::critical,
     QT_TRANSLATE_NOOP("EditAddressDialog", "Could not unlock wallet."), false},
    {AddressTableModel::EditKeyGenerationFailed, &QMessageBox::critical,
     QT_TRANSLATE_NOOP("EditAddressDialog", "New key generation failed."), false},
};

} // namespace

EditAddressDialog::EditAddressDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::EditAddressDialog>()), mapper(new QDataWidgetMapper(this)), mode(modeIn)
{
    ui->setupUi(this);
    GUIUtil::setupAddressWidget(ui->addressEdit, this);

    setWindowTitle(tr(MODES[mode].title));
    ui->addressEdit->setEnabled(MODES[mode].fAddressEditable);

    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
}

EditAddressDialog::~EditAddressDialog() = default;

void EditAddressDialog::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model) return;

    mapper->setModel(model);
    mapper->addMapping(ui->labelEdit, AddressTableModel::LabelColumn);
    mapper->addMapping(ui->addressEdit, AddressTableModel::AddressColumn);
}

void EditAddressDialog::loadRow(int row) { mapper->setCurrentIndex(row); }

void EditAddressDialog::setAddress(const QString& addressIn)
{
    address = addressIn;
    ui->addressEdit->setText(addressIn);
}

bool EditAddressDialog::saveCurrentRow()
{
    if (!model) return false;

    switch (mode) {
    case NewReceivingMode:
    case NewSendingMode:
        address = model->addRow(mode == NewSendingMode ? AddressTableModel::Send : AddressTableModel::Receive,
                                ui->labelEdit->text(), ui->addressEdit->text());
        break;
    case EditReceivingMode:
    case EditSendingMode:
        // The mapper writes the label first, then the address; the model keeps what it refuses unwritten.
        if (mapper->submit()) address = ui->addressEdit->text();
        break;
    }
    return !address.isEmpty();
}

void EditAddressDialog::accept()
{
    if (!model) return;

    if (saveCurrentRow()) {
        QDialog::accept();
        return;
    }

    const AddressTableModel::EditResult result = model->editResult();
    for (const EditFailure& failure : EDIT_FAILURES) {
        if (failure.result != result) continue;
        QString text = tr(failure.text);
        if (failure.fNamesAddress) text = text.arg(ui->addressEdit->text());
        failure.show(this, windowTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
}
