/*
 * Runs the form for one recipient, switching between an editable page and two read-only payment
 * request pages. The stored recipient steers it: once its payment request is initialized, validate
 * accepts without looking at the fields and getValue hands the stored recipient back, while
 * otherwise both work from the editable widgets. Text set in the address field, by typing or by
 * code, also pulls in the address book's label. Removing the entry and using the available balance
 * are passed on as signals carrying the entry itself.
 */
#include "qt/pages/sendcoinsentry.h"
#include "ui_sendcoinsentry.h"

#include "interfaces/wallet.h"
#include "key/config.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/addressbookpage.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/util/widgetreport.h"
#include "qt/widgets/fieldsetup.h"

#include <QApplication>
#include <QClipboard>

SendCoinsEntry::SendCoinsEntry(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QStackedWidget(parent), ui(std::make_unique<Ui::SendCoinsEntry>()), platformStyle(platformStyleIn)
{
    // Besides building the widgets, setupUi connects the on_payTo_textChanged,
    // on_addressBookButton_clicked and on_pasteButton_clicked slots by name. Renaming a widget or
    // such a slot breaks the link without a compile error.
    ui->setupUi(this);

    ui->addressBookButton->setIcon(platformStyle->SingleColorIcon(":/icons/address-book"));
    ui->pasteButton->setIcon(platformStyle->SingleColorIcon(":/icons/editpaste"));
    for (QToolButton* button : {ui->deleteButton, ui->deleteButton_is, ui->deleteButton_s})
        button->setIcon(platformStyle->SingleColorIcon(":/icons/remove"));

    ui->messageTextLabel->setToolTip(
        tr("A message that was attached to the %1 URI which will be stored with the transaction for your reference. "
           "Note: This message will not be sent over the Corvane network.")
            .arg(GUIUtil::corvaneURIScheme(GetConfig())));

    // The editable page stays in front until setValue brings in a payment request.
    setCurrentWidget(ui->SendCoins);

    if (platformStyle->usesExtraSpacing()) ui->payToLayout->setSpacing(4);
    ui->addAsLabel->setPlaceholderText(tr("Enter a label for this address to add it to your address book"));

    GUIUtil::setupAddressWidget(ui->payTo, this);
    ui->payTo_is->setFont(GUIUtil::fixedPitchFont());

    connect(ui->payAmount, &CorvaneAmountField::valueChanged, this, &SendCoinsEntry::payAmountChanged);
    connect(ui->checkboxSubtractFeeFromAmount, &QCheckBox::toggled, this,
            &SendCoinsEntry::subtractFeeFromAmountChanged);
    // Each page has its own delete button, and the three share one slot, so removal works the same
    // whichever page is showing.
    for (QToolButton* button : {ui->deleteButton, ui->deleteButton_is, ui->deleteButton_s})
        connect(button, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->useAvailableBalanceButton, &QPushButton::clicked, this, &SendCoinsEntry::useAvailableBalanceClicked);

    widgetReport = WidgetReport::fromEnvironment("SendCoinsEntry", this);
    if (widgetReport) {
        // After the plain page's fields, the pages of a payment request: the merchant's name or the address, and the
        // request's memo.
        widgetReport->watchByName(
            {ui->payTo, ui->payAmount, ui->payTo_s, ui->memoTextLabel_s, ui->payTo_is, ui->memoTextLabel_is});
        // Covers changes to the editable address. Filling a request page leaves payTo alone, so
        // setValue reports that itself.
        connect(ui->payTo, &QLineEdit::textChanged, widgetReport, &WidgetReport::changed);
    }
}

// Defaulted here rather than in the header, because unique_ptr needs the complete
// Ui::SendCoinsEntry to delete it and the header only forward-declares it.
SendCoinsEntry::~SendCoinsEntry() = default;

void SendCoinsEntry::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model && model->getOptionsModel()) {
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &SendCoinsEntry::updateDisplayUnit);
    }
    // Must follow the assignment of model: clear ends in updateDisplayUnit, which reads the unit
    // from the new model's options. With a null model the fields are still emptied and the unit is
    // left alone.
    clear();
}

bool SendCoinsEntry::validate()
{
    if (!model) return false;
    // The payment server checked the request when it took it in.
    if (currentRecipient.paymentRequest.IsInitialized()) return true;

    // The result is kept instead of returning at once, so a bad address and a bad amount are both
    // marked in one pass.
    const bool fAddressValid = model->validateAddress(ui->payTo->text());
    if (!fAddressValid) ui->payTo->setValid(false);

    // The amount field marks its own text; what it reads must also be worth sending.
    const bool fAmountValid = ui->payAmount->validate();
    const CAmount amount = ui->payAmount->value();
    // A value of 0 or less fails here whatever the field's own check said.
    if (amount <= 0) {
        ui->payAmount->setValid(false);
        return false;
    }
    if (!fAmountValid || !fAddressValid) return false;

    // An output too small to be relayed would leave the payment stuck: treated like no amount.
    if (GUIUtil::isDust(model->getWallet().getMinRelayFee(), ui->payTo->text(), amount)) {
        ui->payAmount->setValid(false);
        return false;
    }
    return true;
}

SendCoinsRecipient SendCoinsEntry::getValue()
{
    // A payment request is paid exactly as the merchant asked.
    if (currentRecipient.paymentRequest.IsInitialized()) return currentRecipient;

    // Overwrites the stored recipient field by field, so members without a widget here, such as
    // authenticatedMerchant, keep what setValue gave them. Nothing is checked, hence validate
    // comes first.
    currentRecipient.address = ui->payTo->text();
    currentRecipient.label = ui->addAsLabel->text();
    currentRecipient.amount = ui->payAmount->value();
    currentRecipient.message = ui->messageTextLabel->text();
    currentRecipient.fSubtractFeeFromAmount = ui->checkboxSubtractFeeFromAmount->checkState() == Qt::Checked;
    return currentRecipient;
}

void SendCoinsEntry::setValue(const SendCoinsRecipient& value)
{
    // Stored before any widget is touched, since the choice of page below and later calls to
    // validate and getValue depend on it.
    currentRecipient = value;

    if (currentRecipient.paymentRequest.IsInitialized()) {
        // An empty merchant name selects the unauthenticated page, which shows the address;
        // otherwise the name is shown in the address's place.
        if (currentRecipient.authenticatedMerchant.isEmpty()) {
            ui->payTo_is->setText(currentRecipient.address);
            ui->memoTextLabel_is->setText(currentRecipient.message);
            ui->payAmount_is->setValue(currentRecipient.amount);
            ui->payAmount_is->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_UnauthenticatedPaymentRequest);
        } else {
            ui->payTo_s->setText(currentRecipient.authenticatedMerchant);
            ui->memoTextLabel_s->setText(currentRecipient.message);
            ui->payAmount_s->setValue(currentRecipient.amount);
            ui->payAmount_s->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_AuthenticatedPaymentRequest);
        }
        if (widgetReport) widgetReport->changed();
        return;
    }

    const bool fHasMessage = !currentRecipient.message.isEmpty();
    ui->messageTextLabel->setText(currentRecipient.message);
    ui->messageTextLabel->setVisible(fHasMessage);
    ui->messageLabel->setVisible(fHasMessage);

    // The address book's label comes in with the address; a label the recipient brings wins over it.
    ui->addAsLabel->clear();
    // When this changes the text, on_payTo_textChanged runs before setText returns and may fill
    // the label. With "Rent" in the address book, a recipient labelled "Flat" ends up as "Flat",
    // and one without a label as "Rent".
    ui->payTo->setText(currentRecipient.address);
    if (!currentRecipient.label.isEmpty()) ui->addAsLabel->setText(currentRecipient.label);
    ui->payAmount->setValue(currentRecipient.amount);
}

void SendCoinsEntry::setAddress(const QString& address)
{
    ui->payTo->setText(address);
    ui->payAmount->setFocus();
}

void SendCoinsEntry::setAmount(const CAmount& amount) { ui->payAmount->setValue(amount); }

bool SendCoinsEntry::isClear()
{
    // Only the address fields count: an entry with an amount or label but no address is still
    // clear.
    return ui->payTo->text().isEmpty() && ui->payTo_is->text().isEmpty() && ui->payTo_s->text().isEmpty();
}

void SendCoinsEntry::setFocus() { ui->payTo->setFocus(); }

QWidget* SendCoinsEntry::setupTabChain(QWidget* prev)
{
    QWidget::setTabOrder(prev, ui->payTo);
    QWidget::setTabOrder(ui->payTo, ui->addAsLabel);
    // The amount field chains its own inner widgets and returns the last of them, from which the
    // chain goes on.
    QWidget* afterAmount = ui->payAmount->setupTabChain(ui->addAsLabel);
    QWidget::setTabOrder(afterAmount, ui->checkboxSubtractFeeFromAmount);
    QWidget::setTabOrder(ui->checkboxSubtractFeeFromAmount, ui->addressBookButton);
    QWidget::setTabOrder(ui->addressBookButton, ui->pasteButton);
    QWidget::setTabOrder(ui->pasteButton, ui->deleteButton);
    // The caller passes this as prev to whatever follows the entry.
    return ui->deleteButton;
}

void SendCoinsEntry::clear()
{
    // Emptied before the label, because the change triggers a label lookup whose result must not
    // survive the clearing.
    ui->payTo->clear();
    ui->addAsLabel->clear();
    ui->payAmount->clear();
    ui->checkboxSubtractFeeFromAmount->setCheckState(Qt::Unchecked);
    ui->messageTextLabel->clear();
    ui->messageTextLabel->hide();
    ui->messageLabel->hide();

    ui->payTo_is->clear();
    ui->memoTextLabel_is->clear();
    ui->payAmount_is->clear();

    ui->payTo_s->clear();
    ui->memoTextLabel_s->clear();
    ui->payAmount_s->clear();

    // The amount fields' own clear went back to the first unit.
    updateDisplayUnit();
}

// Emits toggled if the box was unchecked, so subtractFeeFromAmountChanged goes out just as for a
// click.
void SendCoinsEntry::checkSubtractFeeFromAmount() { ui->checkboxSubtractFeeFromAmount->setChecked(true); }

void SendCoinsEntry::deleteClicked() { Q_EMIT removeEntry(this); }

void SendCoinsEntry::useAvailableBalanceClicked() { Q_EMIT useAvailableBalance(this); }

void SendCoinsEntry::on_payTo_textChanged(const QString& address) { updateLabel(address); }

void SendCoinsEntry::on_addressBookButton_clicked()
{
    if (!model) return;
    AddressBookPage dlg(platformStyle, AddressBookPage::SelectMode, AddressBookPage::SendTab, this);
    dlg.setModel(model->getAddressTableModel());
    // Cancelling the dialog gives 0 and leaves address and focus as they were.
    if (dlg.exec()) {
        ui->payTo->setText(dlg.selectedAddress());
        ui->payAmount->setFocus();
    }
}

void SendCoinsEntry::on_pasteButton_clicked() { ui->payTo->setText(QApplication::clipboard()->text()); }

void SendCoinsEntry::updateDisplayUnit()
{
    if (!model || !model->getOptionsModel()) return;
    const int unit = model->getOptionsModel()->getDisplayUnit();
    // The hidden pages are updated too, so setValue can switch pages without setting the unit
    // again.
    ui->payAmount->setDisplayUnit(unit);
    ui->payAmount_is->setDisplayUnit(unit);
    ui->payAmount_s->setDisplayUnit(unit);
}

bool SendCoinsEntry::updateLabel(const QString& address)
{
    if (!model) return false;
    const QString associatedLabel = model->getAddressTableModel()->labelForAddress(address);
    // An unknown address leaves the label as it is, so a label typed by the user survives further
    // edits to the address until one matches a labelled entry.
    if (associatedLabel.isEmpty()) return false;
    ui->addAsLabel->setText(associatedLabel);
    return true;
}
