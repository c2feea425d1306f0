/*
 * Puts together a payment from the recipient entries on the page, has the user confirm it and
 * hands it to the wallet model. The constructor builds one entry and restores the fee settings
 * without a wallet; setModel then supplies the model, connects the fee controls and pushes their
 * restored state into the wallet. Edits to entries, fee controls and change address end in
 * coinControlUpdateLabels or updateGlobalFeeVariables, which write to the wallet and to the static
 * members of CoinControlDialog, state shared with that dialog. A send goes through validation,
 * unlocking, preparation, confirmation and commit, and pasted recipients are refused until it
 * ends.
 */
#include "qt/pages/sendcoinsdialog.h"
#include "ui_sendcoinsdialog.h"

#include "interfaces/coincontrol.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/clientmodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/sendcoinsrecipient.h"
#include "qt/models/walletmodeltransaction.h"
#include "qt/pages/coincontroldialog.h"
#include "qt/pages/sendcoinsentry.h"
#include "qt/pages/sendcoinsresult.h"
#include "qt/pages/sendconfirmationdialog.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/util/widgetreport.h"
#include "qt/widgets/fieldsetup.h"
#include "script/standard.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// Seconds the confirmation box keeps its Yes button disabled.
const int SEND_CONFIRM_DELAY = 3;
// The smart fee's slider runs from this many blocks (its left end) down to one
// (its right end); a custom fee leaves the confirmation target here.
const int SMART_FEE_MAX_TARGET = 25;
// The custom fee of a first start, in mirells per kilobyte.
const qint64 DEFAULT_CUSTOM_FEE = 10000;
// The prefix of approximate figures, which clipboard copies drop.
const QString ASYMP = QString::fromUtf8("\u2248");

// The label's text up to its first blank: the number without its unit.
QString NumberOf(const QLabel* label)
{
    // Without a blank, indexOf gives -1 and left(-1) returns the whole text, so a label holding a
    // bare number is copied in full. A text of "0.25", a blank and a unit gives "0.25".
    const QString text = label->text();
    return text.left(text.indexOf(' '));
}

} // namespace

// Works without any model: the entry added here gets a null one and setModel passes the real one
// on later. The send button has no connect call because setupUi connects on_sendButton_clicked by
// its name; renaming the slot or the button would silently break sending.
SendCoinsDialog::SendCoinsDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SendCoinsDialog>()), platformStyle(platformStyleIn)
{
    ui->setupUi(this);

    if (!platformStyle->showsButtonImages()) {
        ui->addButton->setIcon(QIcon());
        ui->clearButton->setIcon(QIcon());
        ui->sendButton->setIcon(QIcon());
    } else {
        ui->addButton->setIcon(platformStyle->SingleColorIcon(":/icons/add"));
        ui->clearButton->setIcon(platformStyle->SingleColorIcon(":/icons/remove"));
        ui->sendButton->setIcon(platformStyle->SingleColorIcon(":/icons/send"));
    }

    GUIUtil::setupAddressWidget(ui->lineEditCoinControlChange, this);

    addEntry();

    connect(ui->addButton, &QPushButton::clicked, this, &SendCoinsDialog::addEntry);
    connect(ui->clearButton, &QPushButton::clicked, this, &SendCoinsDialog::clear);
    connect(ui->pushButtonCoinControl, &QPushButton::clicked, this, &SendCoinsDialog::coinControlButtonClicked);
    connect(ui->checkBoxCoinControlChange, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlChangeChecked);
    connect(ui->lineEditCoinControlChange, &QLineEdit::textEdited, this, &SendCoinsDialog::coinControlChangeEdited);

    // A right click on a coin-control figure offers to copy it.
    const struct {
        const char* text;
        void (SendCoinsDialog::*slot)();
        QLabel* label;
    } clipboardActions[] = {
        {QT_TR_NOOP("Copy quantity"), &SendCoinsDialog::coinControlClipboardQuantity, ui->labelCoinControlQuantity},
        {QT_TR_NOOP("Copy amount"), &SendCoinsDialog::coinControlClipboardAmount, ui->labelCoinControlAmount},
        {QT_TR_NOOP("Copy fee"), &SendCoinsDialog::coinControlClipboardFee, ui->labelCoinControlFee},
        {QT_TR_NOOP("Copy after fee"), &SendCoinsDialog::coinControlClipboardAfterFee, ui->labelCoinControlAfterFee},
        {QT_TR_NOOP("Copy bytes"), &SendCoinsDialog::coinControlClipboardBytes, ui->labelCoinControlBytes},
        {QT_TR_NOOP("Copy dust"), &SendCoinsDialog::coinControlClipboardLowOutput, ui->labelCoinControlLowOutput},
        {QT_TR_NOOP("Copy change"), &SendCoinsDialog::coinControlClipboardChange, ui->labelCoinControlChange},
    };
    // QT_TR_NOOP only marks the texts for the translators, and the translation happens in tr()
    // here. The actions belong to the dialog, so they live as long as the labels that show them.
    for (const auto& item : clipboardActions) {
        QAction* action = new QAction(tr(item.text), this);
        connect(action, &QAction::triggered, this, item.slot);
        item.label->addAction(action);
    }

    // Restores the stored fee choice while nothing listens to those controls yet, so no
    // half-restored state reaches a wallet. connectFeeSection makes the connections once a model
    // is there.
    setupFeeSection();

    widgetReport = WidgetReport::fromEnvironment("SendCoinsDialog", this);
    if (widgetReport) {
        widgetReport->watchByName({ui->frameCoinControl, ui->pushButtonCoinControl, ui->labelCoinControlQuantity,
                                   ui->labelCoinControlAmount, ui->labelCoinControlFee, ui->labelCoinControlAfterFee,
                                   ui->labelCoinControlChange, ui->sendButton, ui->frameFee, ui->frameFeeSelection,
                                   ui->buttonMinimizeFee, ui->buttonChooseFee, ui->labelFeeMinimized, ui->radioSmartFee,
                                   ui->radioCustomFee, ui->radioCustomPerKilobyte, ui->radioCustomAtLeast,
                                   ui->sliderSmartFee, ui->checkBoxMinimumFee});
    }
}

// The form's widgets are still alive in the destructor's body, which is why the fee settings can
// be read from them here; the QWidget base deletes them only afterwards.
SendCoinsDialog::~SendCoinsDialog() { storeFeeSection(); }

// Null is accepted and just stored. A new block can change the fee estimate, hence the connection
// to the smart fee's label.
void SendCoinsDialog::setClientModel(ClientModel* clientModelIn)
{
    clientModel = clientModelIn;
    if (clientModel) connect(clientModel, &ClientModel::numBlocksChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
}

// A null model, or one without options, is stored and the rest is skipped; the slots that need a
// model test for it themselves. Otherwise the order matters: the entries made before the model
// came receive it first, then the amounts are shown in the right unit, and the fee controls are
// connected last.
void SendCoinsDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (!model || !model->getOptionsModel()) return;
    OptionsModel* options = model->getOptionsModel();

    for (SendCoinsEntry* entry : entryList())
        entry->setModel(model);

    // The page shows the spendable balance only: updateDisplayUnit reads and shows it, in one wait for the wallet
    // rather than one for each of the nine amounts.
    connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance);
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();

    // Connected after updateDisplayUnit, and Qt calls slots in the order of their connection, so
    // the balance and fee texts already have the new unit when the coin-control labels are
    // renewed.
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(options, &OptionsModel::coinControlFeaturesChanged, this, &SendCoinsDialog::coinControlFeatureChanged);
    ui->frameCoinControl->setVisible(options->getCoinControlFeatures());
    coinControlUpdateLabels();

    connectFeeSection();
}

// The entries in the order of the layout, which is also the order of the recipients in a payment.
// An entry that removeEntry has hidden stays in the layout until its deferred deletion, so callers
// that add up amounts have to skip hidden ones.
QList<SendCoinsEntry*> SendCoinsDialog::entryList() const
{
    QList<SendCoinsEntry*> list;
    for (int i = 0; i < ui->entries->count(); ++i)
        if (SendCoinsEntry* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) list << entry;
    return list;
}

// Falls back to unit 0 without a model, so amounts can be formatted at any time.
int SendCoinsDialog::displayUnit() const
{
    return model && model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : 0;
}

// Sends what the entries hold. Each early return after the paste flag has been cleared must set it
// again, or the page would refuse pasted recipients and payment requests from then on.
void SendCoinsDialog::on_sendButton_clicked()
{
    if (!model || !model->getOptionsModel()) return;

    // Every entry is validated, so that each invalid one shows its marks.
    QList<SendCoinsRecipient> recipients;
    bool fValid = true;
    for (SendCoinsEntry* entry : entryList()) {
        if (entry->validate()) {
            recipients.append(entry->getValue());
        } else {
            fValid = false;
        }
    }
    if (!fValid || recipients.isEmpty()) return;

    // The confirmation box runs an event loop of its own, in which a payment request can arrive.
    // With the flag off it can't add or fill an entry, so the page keeps matching the transaction
    // being confirmed.
    acceptsPastedRecipients = false;
    // Kept to the end of the send: the wallet is locked again only once it is
    // over.
    WalletModel::UnlockContext ctx(model->requestUnlock());
    // The wallet stayed locked, for instance because the user cancelled. Nothing is reported and
    // the entries stay as they are for another try.
    if (!ctx.isValid()) {
        acceptsPastedRecipients = true;
        return;
    }

    WalletModelTransaction currentTransaction(recipients);
    const bool fCoinControl = model->getOptionsModel()->getCoinControlFeatures();
    // With the coin-control feature off a null pointer is passed, so neither picked coins nor a
    // custom change address or minimum total fee left in the shared object can affect this
    // payment.
    const WalletModel::SendCoinsReturn prepareStatus =
        model->prepareTransaction(currentTransaction, fCoinControl ? CoinControlDialog::coinControl : nullptr);
    // Called before the status is tested, as it does nothing for a status that has no text. The
    // formatted fee appears only in those texts that ask for a fee argument.
    processSendCoinsReturn(prepareStatus,
                           CorvaneUnits::formatWithUnit(displayUnit(), currentTransaction.getTransactionFee()));
    if (prepareStatus.status != WalletModel::SendOk) {
        acceptsPastedRecipients = true;
        return;
    }

    SendConfirmationDialog confirmationDialog(tr("Confirm send coins"), confirmationText(currentTransaction),
                                              SEND_CONFIRM_DELAY, this);
    // Cancelling or closing the box counts as no. The prepared transaction is dropped with this
    // function, while the entries keep what was typed.
    if (confirmationDialog.exec() != QMessageBox::Yes) {
        acceptsPastedRecipients = true;
        return;
    }

    const WalletModel::SendCoinsReturn sendStatus = model->sendCoins(currentTransaction);
    processSendCoinsReturn(sendStatus);
    // Only a successful send empties the page; after a failure the entries remain for correction.
    // The picked coins are now spent, so the selection is dropped too, and the labels are renewed
    // once more because accept() refreshed them while the old selection still stood.
    if (sendStatus.status == WalletModel::SendOk) {
        accept();
        CoinControlDialog::coinControl->UnSelectAll();
        coinControlUpdateLabels();
    }
    acceptsPastedRecipients = true;
}

// Builds the question as HTML: the recipients, the fee if there is one, then the total in the
// display unit and in the other units. The first "%1" stays open until the last line, so text
// appended in between must have its own place-holders filled before it is added.
QString SendCoinsDialog::confirmationText(const WalletModelTransaction& transaction) const
{
    const int unit = displayUnit();
    QStringList formatted;
    for (const SendCoinsRecipient& rcp : transaction.getRecipients()) {
        const QString amount = "<b>" + CorvaneUnits::formatHtmlWithUnit(unit, rcp.amount) + "</b>";
        const QString address = "<span style='font-family: monospace;'>" + rcp.address + "</span>";
        // Three cases: an ordinary payment shows its label, if any, with the address; a payment
        // request with an authenticated merchant shows the merchant's name instead of the address;
        // one without shows the bare address. Labels and merchant names are free text and are
        // escaped. The two-argument arg() fills both places in one pass, so a "%2" inside a label
        // stays as typed.
        if (!rcp.paymentRequest.IsInitialized()) {
            if (!rcp.label.isEmpty()) {
                formatted << tr("%1 to %2").arg(amount, GUIUtil::HtmlEscape(rcp.label)) + QString(" (%1)").arg(address);
            } else {
                formatted << tr("%1 to %2").arg(amount, address);
            }
        } else if (!rcp.authenticatedMerchant.isEmpty()) {
            formatted << tr("%1 to %2").arg(amount, GUIUtil::HtmlEscape(rcp.authenticatedMerchant));
        } else {
            formatted << tr("%1 to %2").arg(amount, address);
        }
    }

    QString question = tr("Are you sure you want to send?") + "<br /><br />%1";
    const CAmount nFee = transaction.getTransactionFee();
    // A payment without a fee gets no fee line. The size is in units of 1000 bytes: 226 bytes are
    // shown as 0.226 kB.
    if (nFee > 0) {
        question += "<hr /><span style='color:#aa0000;'>" + CorvaneUnits::formatHtmlWithUnit(unit, nFee) + "</span> " +
                    tr("added as transaction fee") + " (" +
                    QString::number(double(transaction.getTransactionSize()) / 1000.0, 'g', 6) + " kB)";
    }
    question += "<hr />";

    // The fee is added here, so the figure is what the recipients' total and the fee come to
    // together.
    const CAmount nTotal = transaction.getTotalTransactionAmount() + nFee;
    QStringList alternativeUnits;
    for (const CorvaneUnits::Unit u : CorvaneUnits::availableUnits())
        if (u != unit) alternativeUnits << CorvaneUnits::formatHtmlWithUnit(u, nTotal);
    question += tr("Total Amount %1").arg(CorvaneUnits::formatHtmlWithUnit(unit, nTotal));
    // arg() replaces the lowest-numbered place-holder it finds, so the lone "%2" takes the list of
    // other units.
    question += QString("<span style='font-size:10pt;font-weight:normal;'><br />(=%2)</span>")
                    .arg(alternativeUnits.join(" " + tr("or") + "<br />"));
    // Filled last, so that nothing a recipient brings is read as a place-holder.
    return question.arg(formatted.join("<br />"));
}

// Turns a status into a message for the user through the table of result texts; a status missing
// from the table is passed over silently. The table entry also says what its "%1" stands for: the
// caller's msgArg or the wallet's maximum fee, which is shown as 0 without a model.
void SendCoinsDialog::processSendCoinsReturn(const WalletModel::SendCoinsReturn& sendCoinsReturn, const QString& msgArg)
{
    const SendCoinsResultText* entry = FindSendCoinsResultText(sendCoinsReturn.status);
    if (!entry) return;
    QString text = tr(entry->text);
    switch (entry->argument) {
    case SendCoinsResultText::NoArgument:
        break;
    case SendCoinsResultText::FeeArgument:
        text = text.arg(msgArg);
        break;
    case SendCoinsResultText::MaxFeeArgument:
        text = text.arg(CorvaneUnits::formatWithUnit(displayUnit(), model ? model->getWallet().getMaxTxFee() : 0));
        break;
    }
    Q_EMIT message(tr("Send Coins"), text, entry->style);
}

// Leaves exactly one fresh entry. takeAt hands over the layout item, which must be deleted here,
// while the widget itself goes by deleteLater because one of its own signals may still be running.
// Since the old entries have left the layout, entryList no longer finds them when addEntry
// refreshes the labels.
void SendCoinsDialog::clear()
{
    while (ui->entries->count()) {
        QLayoutItem* item = ui->entries->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    addEntry();
    updateTabsAndLabels();
}

// QDialog calls this on Escape. As the base method is not called, the page is emptied rather than
// closed.
void SendCoinsDialog::reject() { clear(); }

void SendCoinsDialog::accept() { clear(); }

// Appends an empty entry, focuses it and scrolls to it. The model may still be null here; setModel
// catches up on such entries. Changes to its amount or to its fee option renew the coin-control
// labels, whose figures depend on both.
SendCoinsEntry* SendCoinsDialog::addEntry()
{
    SendCoinsEntry* entry = new SendCoinsEntry(platformStyle, this);
    entry->setModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);
    connect(entry, &SendCoinsEntry::useAvailableBalance, this, &SendCoinsDialog::useAvailableBalance);
    connect(entry, &SendCoinsEntry::payAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(entry, &SendCoinsEntry::subtractFeeFromAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);

    entry->clear();
    entry->setFocus();
    // The new entry in view: the contents take their new size first.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    // Lets pending layout and resize events run, so that maximum() below already covers the new
    // entry; otherwise the view could stop short of it. Other waiting events are handled here as
    // well, so callers must be ready for slots running in the middle of addEntry.
    QCoreApplication::processEvents();
    if (QScrollBar* bar = ui->scrollArea->verticalScrollBar()) bar->setSliderPosition(bar->maximum());

    updateTabsAndLabels();
    return entry;
}

void SendCoinsDialog::updateTabsAndLabels()
{
    setupTabChain(nullptr);
    coinControlUpdateLabels();
}

// Hiding comes first: until the deferred deletion the entry is still in the layout, and being
// hidden is what keeps its amount out of the sums. It can't be deleted directly, since this slot
// answers a signal of the entry itself.
void SendCoinsDialog::removeEntry(SendCoinsEntry* entry)
{
    entry->hide();
    // The page never has no entry.
    if (ui->entries->count() == 1) addEntry();
    entry->deleteLater();
    updateTabsAndLabels();
}

// Links the entries in layout order, then send, clear and add. It returns the last widget of the
// chain, so that a caller can carry on from there; it must run again after an entry is added or
// removed.
QWidget* SendCoinsDialog::setupTabChain(QWidget* prev)
{
    for (SendCoinsEntry* entry : entryList())
        prev = entry->setupTabChain(prev);
    QWidget::setTabOrder(prev, ui->sendButton);
    QWidget::setTabOrder(ui->sendButton, ui->clearButton);
    QWidget::setTabOrder(ui->clearButton, ui->addButton);
    return ui->addButton;
}

// Reuses the entry only if it is the sole one and untouched; a page with one filled entry gets a
// second, so nothing typed is overwritten.
SendCoinsEntry* SendCoinsDialog::pasteTarget()
{
    if (ui->entries->count() == 1) {
        SendCoinsEntry* first = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(0)->widget());
        if (first && first->isClear()) return first;
    }
    return addEntry();
}

void SendCoinsDialog::setAddress(const QString& address) { pasteTarget()->setAddress(address); }

// During a send the recipient is dropped without notice; a caller that has to know uses
// handlePaymentRequest.
void SendCoinsDialog::pasteEntry(const SendCoinsRecipient& recipient)
{
    if (!acceptsPastedRecipients) return;
    pasteTarget()->setValue(recipient);
    updateTabsAndLabels();
}

bool SendCoinsDialog::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    // The payment server has checked the request; only a send under way keeps it
    // out, and the caller learns so.
    if (!acceptsPastedRecipients) return false;
    // pasteEntry tests the same flag but returns nothing, which is why it is tested above first.
    pasteEntry(recipient);
    return true;
}

void SendCoinsDialog::setBalance(const interfaces::WalletBalances& balances)
{
    if (model && model->getOptionsModel())
        ui->labelBalance->setText(CorvaneUnits::formatWithUnit(displayUnit(), balances.nBalance));
}

// Shows the amounts of the page again in the current unit. updateSmartFeeLabel also renews the
// collapsed fee line, so that needs no call of its own.
void SendCoinsDialog::updateDisplayUnit()
{
    if (!model || !model->getOptionsModel()) return;
    setBalance(model->getBalances());
    ui->customFee->setDisplayUnit(displayUnit());
    updateMinFeeLabel();
    updateSmartFeeLabel();
}

// Gives one entry whatever the others leave over. With a balance of 10 and other entries asking
// for 3 and 4 it gets 3; if they ask for 12 the rest is negative and it gets 0.
void SendCoinsDialog::useAvailableBalance(SendCoinsEntry* entry)
{
    if (!model || !model->getOptionsModel()) return;
    interfaces::CCoinControl coinControl;
    // Works on a copy of the shared selection. With the feature off a default object is used, so
    // the balance isn't narrowed to coins picked earlier.
    if (model->getOptionsModel()->getCoinControlFeatures()) coinControl = *CoinControlDialog::coinControl;

    // What the other recipients on show ask for is not available to this one.
    CAmount amount = model->getBalance(&coinControl);
    for (SendCoinsEntry* other : entryList())
        if (other != entry && !other->isHidden()) amount -= other->getValue().amount;

    // Taking the whole rest leaves nothing over for the fee, so the fee has to come out of this
    // amount. With nothing left the option stays as the user set it.
    if (amount > 0) {
        entry->checkSubtractFeeFromAmount();
        entry->setAmount(amount);
    } else {
        entry->setAmount(0);
    }
}

// Coin control.

void SendCoinsDialog::coinControlFeatureChanged(bool checked)
{
    // Follows a change of the option while the page exists; setModel sets the same visibility at
    // the start.
    ui->frameCoinControl->setVisible(checked);
    // Switched off, nothing chosen by hand may linger into the next payment.
    if (!checked && model) CoinControlDialog::coinControl->SetNull();
    coinControlUpdateLabels();
}

// The selection is kept in a static member of CoinControlDialog, so nothing is handed back when
// the modal dialog closes; the labels simply read it again.
void SendCoinsDialog::coinControlButtonClicked()
{
    CoinControlDialog dlg(platformStyle);
    dlg.setModel(model);
    dlg.exec();
    coinControlUpdateLabels();
}

// Unticking drops the change address but leaves its text in the field. Ticking again checks that
// text as if just typed, which can bring up the question about a foreign address once more.
void SendCoinsDialog::coinControlChangeChecked(int state)
{
    if (state == Qt::Unchecked) {
        CoinControlDialog::coinControl->destChange = CNoDestination();
        ui->labelCoinControlChangeLabel->clear();
    } else {
        coinControlChangeEdited(ui->lineEditCoinControlChange->text());
    }
    ui->lineEditCoinControlChange->setEnabled(state == Qt::Checked);
}

// Checks the change address at each edit. The stored destination is cleared first and set again
// only for an accepted address, so a half-typed or invalid text means no custom change address.
void SendCoinsDialog::coinControlChangeEdited(const QString& text)
{
    if (!model || !model->getAddressTableModel()) return;
    QLabel* label = ui->labelCoinControlChangeLabel;
    CoinControlDialog::coinControl->destChange = CNoDestination();
    label->setStyleSheet("QLabel{color:red;}");

    const CTxDestination dest = DecodeDestination(text.toStdString());
    if (text.isEmpty()) {
        label->setText("");
    } else if (!IsValidDestination(dest)) {
        label->setText(tr("Warning: Invalid Corvane address"));
    } else if (!model->IsSpendable(dest)) {
        label->setText(tr("Warning: Unknown change address"));
        // A valid address outside this wallet needs consent, with Cancel as the default so that a
        // stray Enter doesn't accept it. After Yes the red warning stays on show.
        const QMessageBox::StandardButton answer =
            QMessageBox::question(this, tr("Confirm custom change address"),
                                  tr("The address you selected for change is not part of this wallet. "
                                     "Any or all funds in your wallet may "
                                     "be sent to this address. Are you sure?"),
                                  QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) {
            CoinControlDialog::coinControl->destChange = dest;
        } else {
            // setText does not emit textEdited, so emptying the field doesn't call this slot
            // again.
            ui->lineEditCoinControlChange->setText("");
            label->setStyleSheet("QLabel{color:black;}");
            label->setText("");
        }
    } else {
        label->setStyleSheet("QLabel{color:black;}");
        const QString associatedLabel = model->getAddressTableModel()->labelForAddress(text);
        label->setText(associatedLabel.isEmpty() ? tr("(no label)") : associatedLabel);
        CoinControlDialog::coinControl->destChange = dest;
    }
}

// Brings the coin-control frame and the shared payment amounts in line with the entries. It is the
// common end of most changes on the page, so it has to cope with a missing model and may run
// several times for one action.
void SendCoinsDialog::coinControlUpdateLabels()
{
    // Written on the next turn of the event loop, after the labels below have their texts.
    if (widgetReport) widgetReport->changed();
    if (!model || !model->getOptionsModel()) return;
    // A minimum total fee belongs to coin control, so its button disappears with the feature.
    // updateFeeMinimizedLabel relies on this visibility to tell which fee text to show.
    if (!model->getOptionsModel()->getCoinControlFeatures()) {
        ui->radioCustomAtLeast->setVisible(false);
        return;
    }
    const bool fChosen = CoinControlDialog::coinControl->HasSelected();
    ui->radioCustomAtLeast->setVisible(true);
    // The same condition as in updateFeeSectionControls: custom fee chosen, "required fee only"
    // not ticked and coins picked by hand. A change to one has to be made in the other.
    ui->radioCustomAtLeast->setEnabled(ui->radioCustomFee->isChecked() && !ui->checkBoxMinimumFee->isChecked() &&
                                       fChosen);

    // Rebuilt from nothing on each call, so removed entries leave no trace: entries of 1 and 2
    // plus a hidden one of 5 give the list 1, 2. A single entry that subtracts the fee sets the
    // flag for the whole payment.
    CoinControlDialog::payAmounts.clear();
    CoinControlDialog::fSubtractFeeFromAmount = false;
    for (SendCoinsEntry* entry : entryList()) {
        if (entry->isHidden()) continue;
        const SendCoinsRecipient rcp = entry->getValue();
        CoinControlDialog::payAmounts.append(rcp.amount);
        if (rcp.fSubtractFeeFromAmount) CoinControlDialog::fSubtractFeeFromAmount = true;
    }

    // Figures are worked out only for coins picked by hand. Otherwise a note about automatic
    // selection takes their place, and the warning about insufficient funds is hidden as it may
    // date from an earlier selection.
    if (fChosen) {
        CoinControlDialog::updateLabels(model, this);
        ui->labelCoinControlAutomaticallySelected->hide();
        ui->widgetCoinControl->show();
    } else {
        ui->labelCoinControlAutomaticallySelected->show();
        ui->widgetCoinControl->hide();
        ui->labelCoinControlInsuffFunds->hide();
    }
}

void SendCoinsDialog::coinControlClipboardQuantity() { GUIUtil::setClipboard(ui->labelCoinControlQuantity->text()); }

void SendCoinsDialog::coinControlClipboardAmount() { GUIUtil::setClipboard(NumberOf(ui->labelCoinControlAmount)); }

void SendCoinsDialog::coinControlClipboardFee()
{
    // Drops both the unit and the sign for approximate figures, so the clipboard holds a plain
    // number that can be pasted into an amount field.
    GUIUtil::setClipboard(NumberOf(ui->labelCoinControlFee).remove(ASYMP));
}

void SendCoinsDialog::coinControlClipboardAfterFee()
{
    GUIUtil::setClipboard(NumberOf(ui->labelCoinControlAfterFee).remove(ASYMP));
}

void SendCoinsDialog::coinControlClipboardBytes()
{
    // The whole text is taken here rather than the part before a blank; only the approximation
    // sign has to go.
    GUIUtil::setClipboard(ui->labelCoinControlBytes->text().remove(ASYMP));
}

void SendCoinsDialog::coinControlClipboardLowOutput() { GUIUtil::setClipboard(ui->labelCoinControlLowOutput->text()); }

void SendCoinsDialog::coinControlClipboardChange()
{
    GUIUtil::setClipboard(NumberOf(ui->labelCoinControlChange).remove(ASYMP));
}

// The fee section.

void SendCoinsDialog::setupFeeSection()
{
    // A store that has a custom fee but no radio keys yet comes from before the
    // smart fee: it keeps paying that fee as a total. These two rules read the
    // fee before its own default is written.
    QSettings settings;
    // A store with only a fee of 20000 gets both radio keys set to 1, which selects the custom fee
    // as a total. An empty store gets 0 for both, the smart fee, and the default fee is written
    // further down. Reading this after that default would make each new store look like an old
    // one.
    const bool fStoredFee = settings.contains("nTransactionFee") && settings.value("nTransactionFee").toLongLong() > 0;
    if (!settings.contains("fFeeSectionMinimized")) settings.setValue("fFeeSectionMinimized", true);
    if (!settings.contains("nFeeRadio") && fStoredFee) settings.setValue("nFeeRadio", 1);
    if (!settings.contains("nFeeRadio")) settings.setValue("nFeeRadio", 0);
    if (!settings.contains("nCustomFeeRadio") && fStoredFee) settings.setValue("nCustomFeeRadio", 1);
    if (!settings.contains("nCustomFeeRadio")) settings.setValue("nCustomFeeRadio", 0);
    if (!settings.contains("nSmartFeeSliderPosition")) settings.setValue("nSmartFeeSliderPosition", 0);
    if (!settings.contains("nTransactionFee")) settings.setValue("nTransactionFee", DEFAULT_CUSTOM_FEE);
    if (!settings.contains("fPayOnlyMinFee")) settings.setValue("fPayOnlyMinFee", false);

    groupFee = new QButtonGroup(this);
    groupFee->addButton(ui->radioSmartFee, 0);
    groupFee->addButton(ui->radioCustomFee, 1);
    // The groups know only the ids 0 and 1, and button() returns null for others, so a stored
    // number is first reduced to one of the two.
    groupFee->button(settings.value("nFeeRadio").toInt() > 0 ? 1 : 0)->setChecked(true);
    groupCustomFee = new QButtonGroup(this);
    groupCustomFee->addButton(ui->radioCustomPerKilobyte, 0);
    groupCustomFee->addButton(ui->radioCustomAtLeast, 1);
    groupCustomFee->button(settings.value("nCustomFeeRadio").toInt() > 0 ? 1 : 0)->setChecked(true);

    ui->sliderSmartFee->setValue(settings.value("nSmartFeeSliderPosition").toInt());
    ui->customFee->setValue(settings.value("nTransactionFee").toLongLong());
    ui->checkBoxMinimumFee->setChecked(settings.value("fPayOnlyMinFee").toBool());
    minimizeFeeSection(settings.value("fFeeSectionMinimized").toBool());
    // The user opens and closes the choice; the state is stored with the rest of the section.
    connect(ui->buttonChooseFee, &QPushButton::clicked, this, [this] { minimizeFeeSection(false); });
    connect(ui->buttonMinimizeFee, &QPushButton::clicked, this, [this] { minimizeFeeSection(true); });
}

// Needs the model, as it asks the wallet for the required fee. Slots of one signal run in the
// order connected: controls first, then the wallet's fee values, then the coin-control labels,
// which thus see the new fee.
void SendCoinsDialog::connectFeeSection()
{
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    // buttonClicked(int) is deprecated; the button overload comes with the same
    // clicks.
    const auto buttonClicked = QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked);
    connect(groupFee, buttonClicked, this, &SendCoinsDialog::updateFeeSectionControls);
    connect(groupFee, buttonClicked, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(groupFee, buttonClicked, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(groupCustomFee, buttonClicked, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(groupCustomFee, buttonClicked, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->customFee, &CorvaneAmountField::valueChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->customFee, &CorvaneAmountField::valueChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    // setMinimumFee has to come first, so that the slots after it read the amount and radio button
    // it sets. It changes the radio button by setChecked, which emits no buttonClicked, so the
    // group connections above don't cover this case.
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::setMinimumFee);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateFeeSectionControls);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    ui->customFee->setSingleStep(model->getWallet().getRequiredFee(1000));

    // The stored settings were restored before any connection existed, so the first update is made
    // by hand; the last call puts the restored fee choice into the wallet.
    updateFeeSectionControls();
    updateMinFeeLabel();
    updateSmartFeeLabel();
    updateGlobalFeeVariables();
}

// Counterpart of setupFeeSection: same keys, and the radio ids are the 0 and 1 given to the groups
// there.
void SendCoinsDialog::storeFeeSection()
{
    QSettings settings;
    settings.setValue("fFeeSectionMinimized", feeSectionCollapsed);
    settings.setValue("nFeeRadio", groupFee->checkedId());
    settings.setValue("nCustomFeeRadio", groupCustomFee->checkedId());
    settings.setValue("nSmartFeeSliderPosition", ui->sliderSmartFee->value());
    settings.setValue("nTransactionFee", qint64(ui->customFee->value()));
    settings.setValue("fPayOnlyMinFee", ui->checkBoxMinimumFee->isChecked());
}

void SendCoinsDialog::minimizeFeeSection(bool fMinimize)
{
    // Collapsed, the frame keeps one line: the fee in use and the button that opens the choice again.
    ui->labelFeeMinimized->setVisible(fMinimize);
    ui->buttonChooseFee->setVisible(fMinimize);
    ui->buttonMinimizeFee->setVisible(!fMinimize);
    ui->frameFeeSelection->setVisible(!fMinimize);
    // Kept as a flag because isVisible() is also false when the whole page is not on show, which
    // would store the wrong state.
    feeSectionCollapsed = fMinimize;
}

// For the smart fee the text is copied from labelSmartFee, so that label must be up to date before
// this is called; updateSmartFeeLabel therefore calls it at its end. The total applies only while
// its button can be seen; otherwise the same amount is shown as a rate.
void SendCoinsDialog::updateFeeMinimizedLabel()
{
    if (!model || !model->getOptionsModel()) return;
    if (ui->radioSmartFee->isChecked()) {
        ui->labelFeeMinimized->setText(ui->labelSmartFee->text());
    } else if (ui->radioCustomAtLeast->isChecked() && ui->radioCustomAtLeast->isVisible()) {
        ui->labelFeeMinimized->setText(
            tr("total at least %1").arg(CorvaneUnits::formatWithUnit(displayUnit(), ui->customFee->value())));
    } else {
        ui->labelFeeMinimized->setText(CorvaneUnits::formatWithUnit(displayUnit(), ui->customFee->value()) + "/kB");
    }
}

// Runs on ticking and on unticking, so after unticking the user starts from the required fee
// instead of the former amount. The required fee is taken for 1000 bytes, a rate, hence the
// per-kilobyte button.
void SendCoinsDialog::setMinimumFee()
{
    ui->radioCustomPerKilobyte->setChecked(true);
    if (model) ui->customFee->setValue(model->getWallet().getRequiredFee(1000));
}

// Greys out what the current choice doesn't use. With the custom fee chosen and "required fee
// only" ticked, just that box and its warning stay enabled, as amount and kind of fee are then
// fixed.
void SendCoinsDialog::updateFeeSectionControls()
{
    const bool fSmart = ui->radioSmartFee->isChecked();
    const bool fCustom = ui->radioCustomFee->isChecked();
    const bool fFreeCustom = fCustom && !ui->checkBoxMinimumFee->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->sliderSmartFee, ui->labelSmartFee, ui->labelSmartFee2, ui->labelSmartFee3,
                                         ui->labelFeeEstimation, ui->labelSmartFeeNormal, ui->labelSmartFeeFast})
        w->setEnabled(fSmart);
    ui->checkBoxMinimumFee->setEnabled(fCustom);
    ui->labelMinFeeWarning->setEnabled(fCustom);
    ui->radioCustomPerKilobyte->setEnabled(fFreeCustom);
    ui->customFee->setEnabled(fFreeCustom);
    ui->radioCustomAtLeast->setEnabled(fFreeCustom && CoinControlDialog::coinControl->HasSelected());
}

void SendCoinsDialog::updateMinFeeLabel()
{
    if (!model || !model->getOptionsModel()) return;
    ui->checkBoxMinimumFee->setText(
        tr("Pay only the required fee of %1")
            .arg(CorvaneUnits::formatWithUnit(displayUnit(), model->getWallet().getRequiredFee(1000)) + "/kB"));
}

// Shows the rate expected for the slider's target: position 0 asks for 25 blocks, position 24 for
// 1. The figure never falls below the required fee: an estimate of 800 with 1000 required is shown
// as 1000.
void SendCoinsDialog::updateSmartFeeLabel()
{
    if (!model || !model->getOptionsModel()) return;
    const int nBlocksToConfirm = SMART_FEE_MAX_TARGET - ui->sliderSmartFee->value();
    // Starts as the wanted target; the estimate can put another number of blocks here, and that
    // one is shown to the user.
    int nFoundAtBlocks = nBlocksToConfirm;
    const CFeeRate feeRate = model->getWallet().estimateSmartFee(nBlocksToConfirm, &nFoundAtBlocks);
    const CAmount nRequired = model->getWallet().getRequiredFee(1000);
    if (feeRate <= CFeeRate(0)) {
        // No estimate yet: what the wallet would pay without one.
        const CAmount nFallback = model->getWallet().getFallbackFee().GetFee(1000);
        ui->labelSmartFee->setText(CorvaneUnits::formatWithUnit(displayUnit(), std::max(nFallback, nRequired)) + "/kB");
        // This extra label is shown only while the figure is the fallback rather than an estimate,
        // and the block count is blanked as there is none to give.
        ui->labelSmartFee2->show();
        ui->labelFeeEstimation->setText("");
    } else {
        ui->labelSmartFee->setText(
            CorvaneUnits::formatWithUnit(displayUnit(), std::max(feeRate.GetFee(1000), nRequired)) + "/kB");
        ui->labelSmartFee2->hide();
        ui->labelFeeEstimation->setText(tr("Estimated to begin confirmation within %n block(s).", "", nFoundAtBlocks));
    }
    updateFeeMinimizedLabel();
}

// Carries the fee choice on the page over to the wallet and the shared coin control. Each branch
// sets all three values, so nothing of the other mode stays in force after a switch.
void SendCoinsDialog::updateGlobalFeeVariables()
{
    if (!model) return;
    interfaces::Wallet& wallet = model->getWallet();
    if (ui->radioSmartFee->isChecked()) {
        wallet.setTxConfirmTarget(SMART_FEE_MAX_TARGET - ui->sliderSmartFee->value());
        // Clears a custom rate set earlier, which would otherwise remain beside the confirmation
        // target.
        wallet.setPayTxFee(CFeeRate(0));
        CoinControlDialog::coinControl->nMinimumTotalFee = 0;
    } else {
        wallet.setTxConfirmTarget(SMART_FEE_MAX_TARGET);
        wallet.setPayTxFee(CFeeRate(ui->customFee->value()));
        // Also while "total at least" is hidden with coin control off: it then
        // reaches no payment.
        CoinControlDialog::coinControl->nMinimumTotalFee =
            ui->radioCustomAtLeast->isChecked() ? ui->customFee->value() : 0;
    }
    updateFeeMinimizedLabel();
}
