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

} // namespace

EditAddressDialog::EditAddressDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::EditAddressDialog), mapper(new QDataWidgetMapper(this)), mode(modeIn)
{
    ui->setupUi(this);
    GUIUtil::setupAddressWidget(ui->addressEdit, this);

    setWindowTitle(tr(MODES[mode].title));
    ui->addressEdit->setEnabled(MODES[mode].fAddressEditable);

    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
}

EditAddressDialog::~EditAddressDialog() { delete ui; }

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

    switch (model->editResult()) {
    case AddressTableModel::EditOk:
    case AddressTableModel::EditNoChanges:
        break;
    case AddressTableModel::EditInvalidAddress:
        QMessageBox::warning(
            this, windowTitle(),
            tr("The entered address \"%1\" is not a valid Corvane address.").arg(ui->addressEdit->text()),
            QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditDuplicateAddress:
        QMessageBox::warning(
            this, windowTitle(),
            tr("The entered address \"%1\" is already in the address book.").arg(ui->addressEdit->text()),
            QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditUnlockFailed:
        QMessageBox::critical(this, windowTitle(), tr("Could not unlock wallet."), QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditKeyGenerationFailed:
        QMessageBox::critical(this, windowTitle(), tr("New key generation failed."), QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}
