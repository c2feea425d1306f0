/*
 * Signs a text with the key behind an address and checks such signatures, one tab for each. Both
 * paths first turn the address field into a key ID through readKeyID; signing then unlocks the
 * wallet and asks it for the signature, while verifying recovers a public key from message and
 * signature and compares its ID with the address's. Each handler stops at the first failure and
 * puts the reason on its tab's status line. An event filter on the fields clears that line when
 * the user returns to one.
 */
#include "qt/pages/signverifymessagedialog.h"
#include "ui_signverifymessagedialog.h"

#include "interfaces/message.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/pubkey.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/addressbookpage.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/util/widgetreport.h"
#include "qt/widgets/fieldsetup.h"
#include "script/standard.h"
#include "util/utilstrencodings.h"

#include <QApplication>
#include <QClipboard>

#include <string>
#include <vector>

namespace {

const QString STYLE_FAILURE = QStringLiteral("QLabel { color: red; }");
const QString STYLE_SUCCESS = QStringLiteral("QLabel { color: green; }");

// The status line under either tab: red for what went wrong, green for the verdict the user asked for.
void ShowFailure(QLabel* statusLabel, const QString& text)
{
    // One label serves both verdicts, so the colour is set with each text; otherwise an error
    // could appear in the green of an earlier success.
    statusLabel->setStyleSheet(STYLE_FAILURE);
    statusLabel->setText(text);
}

void ShowSuccess(QLabel* statusLabel, const QString& text)
{
    statusLabel->setStyleSheet(STYLE_SUCCESS);
    statusLabel->setText(text);
}

// A one-sentence verdict, kept from wrapping.
QString OneLine(const QString& text) { return QString("<nobr>") + text + QString("</nobr>"); }

} // namespace

SignVerifyMessageDialog::SignVerifyMessageDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SignVerifyMessageDialog>()), platformStyle(platformStyleIn)
{
    // Must come first: it creates the widgets used below and connects the on_<object>_<signal>
    // slots by name. Renaming a widget in the form or a slot here breaks that connection without a
    // compile error.
    ui->setupUi(this);

    // Whatever the style says of images on buttons: most of these buttons have no text.
    ui->addressBookButton_SM->setIcon(platformStyle->SingleColorIcon(":/icons/address-book"));
    ui->pasteButton_SM->setIcon(platformStyle->SingleColorIcon(":/icons/editpaste"));
    ui->copySignatureButton_SM->setIcon(platformStyle->SingleColorIcon(":/icons/editcopy"));
    ui->signMessageButton_SM->setIcon(platformStyle->SingleColorIcon(":/icons/edit"));
    ui->clearButton_SM->setIcon(platformStyle->SingleColorIcon(":/icons/remove"));
    ui->addressBookButton_VM->setIcon(platformStyle->SingleColorIcon(":/icons/address-book"));
    ui->verifyMessageButton_VM->setIcon(platformStyle->SingleColorIcon(":/icons/transaction_0"));
    ui->clearButton_VM->setIcon(platformStyle->SingleColorIcon(":/icons/remove"));

    ui->signatureOut_SM->setPlaceholderText(tr("Click \"Sign Message\" to generate signature"));

    GUIUtil::setupAddressWidget(ui->addressIn_SM, this);
    GUIUtil::setupAddressWidget(ui->addressIn_VM, this);

    // The filter sits on the fields and not on the buttons, so pressing a button does not reach
    // eventFilter and its handler's verdict stays until the user goes back to a field.
    ui->addressIn_SM->installEventFilter(this);
    ui->messageIn_SM->installEventFilter(this);
    ui->signatureOut_SM->installEventFilter(this);
    ui->addressIn_VM->installEventFilter(this);
    ui->messageIn_VM->installEventFilter(this);
    ui->signatureIn_VM->installEventFilter(this);

    ui->signatureOut_SM->setFont(GUIUtil::fixedPitchFont());
    ui->signatureIn_VM->setFont(GUIUtil::fixedPitchFont());

    widgetReport = WidgetReport::fromEnvironment("SignVerifyMessageDialog", this);
    if (widgetReport) {
        widgetReport->watchByName({ui->tabWidget, ui->addressIn_SM, ui->messageIn_SM, ui->signatureOut_SM,
                                   ui->signMessageButton_SM, ui->statusLabel_SM, ui->addressIn_VM, ui->messageIn_VM,
                                   ui->signatureIn_VM, ui->verifyMessageButton_VM, ui->statusLabel_VM});
        // The casts give the list one element type: the validated fields derive from QLineEdit,
        // and a braced list of mixed pointer types would not compile.
        for (QLineEdit* edit : {static_cast<QLineEdit*>(ui->addressIn_SM), ui->signatureOut_SM,
                                static_cast<QLineEdit*>(ui->addressIn_VM), static_cast<QLineEdit*>(ui->signatureIn_VM)})
            connect(edit, &QLineEdit::textChanged, widgetReport, &WidgetReport::changed);
        for (QPlainTextEdit* edit : {ui->messageIn_SM, ui->messageIn_VM})
            connect(edit, &QPlainTextEdit::textChanged, widgetReport, &WidgetReport::changed);
        connect(ui->tabWidget, &QTabWidget::currentChanged, widgetReport, &WidgetReport::changed);
        // After the handlers connected by name: the status lines have no change signal of their own.
        for (QPushButton* button :
             {ui->signMessageButton_SM, ui->clearButton_SM, ui->verifyMessageButton_VM, ui->clearButton_VM})
            connect(button, &QPushButton::clicked, widgetReport, &WidgetReport::changed);
    }
}

// Defined here, where the generated Ui class is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
SignVerifyMessageDialog::~SignVerifyMessageDialog() = default;

// Only the pointer is stored; the handlers that use the wallet or the address book test it for
// null at each click.
void SignVerifyMessageDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void SignVerifyMessageDialog::setAddress_SM(const QString& address)
{
    ui->addressIn_SM->setText(address);
    ui->messageIn_SM->setFocus();
}

void SignVerifyMessageDialog::setAddress_VM(const QString& address)
{
    ui->addressIn_VM->setText(address);
    ui->messageIn_VM->setFocus();
}

void SignVerifyMessageDialog::showTab_SM(bool fShow)
{
    // Index 0 is the sign tab and 1 the verify tab. eventFilter relies on the same numbers, so
    // reordering the tabs in the form means changing both places.
    ui->tabWidget->setCurrentIndex(0);
    if (fShow) show();
}

void SignVerifyMessageDialog::showTab_VM(bool fShow)
{
    ui->tabWidget->setCurrentIndex(1);
    if (fShow) show();
}

void SignVerifyMessageDialog::on_addressBookButton_SM_clicked()
{
    // Offers the receiving addresses, since signing needs a private key of this wallet; the verify
    // tab offers the sending ones. A cancelled choice leaves the field as it was.
    if (!model || !model->getAddressTableModel()) return;
    AddressBookPage dlg(platformStyle, AddressBookPage::SelectMode, AddressBookPage::ReceiveTab, this);
    dlg.setModel(model->getAddressTableModel());
    if (dlg.exec()) setAddress_SM(dlg.selectedAddress());
}

void SignVerifyMessageDialog::on_pasteButton_SM_clicked() { setAddress_SM(QApplication::clipboard()->text()); }

void SignVerifyMessageDialog::on_signMessageButton_SM_clicked()
{
    if (!model) return;

    // No old signature may stay next to a new error.
    ui->signatureOut_SM->clear();

    // The address is checked before the unlock is requested, so a mistyped one ends here without
    // the wallet being unlocked for nothing.
    CKeyID keyID;
    if (!readKeyID(ui->addressIn_SM, ui->statusLabel_SM, keyID)) return;

    // Relocks, when the unlock was made for this signature, as the handler returns.
    WalletModel::UnlockContext ctx(model->requestUnlock());
    // The context is a named local, so the unlock lasts through signMessage below; a temporary
    // would end before the key is used.
    if (!ctx.isValid()) {
        ShowFailure(ui->statusLabel_SM, tr("Wallet unlock was cancelled."));
        return;
    }

    // The message goes in as the UTF-8 bytes of the plain text. The verify handler converts its
    // field in the same way, and the two must stay alike, or a signature made here would fail
    // there.
    std::vector<unsigned char> vchSig;
    const interfaces::Wallet::SignMessageResult result =
        model->getWallet().signMessage(keyID, ui->messageIn_SM->document()->toPlainText().toStdString(), vchSig);
    if (result == interfaces::Wallet::SignMessageResult::NoKey) {
        ShowFailure(ui->statusLabel_SM, tr("Private key for the entered address is not available."));
        return;
    }
    // Any other result than OK ends here, so the signature is read only after a success.
    if (result != interfaces::Wallet::SignMessageResult::OK) {
        ShowFailure(ui->statusLabel_SM, OneLine(tr("Message signing failed.")));
        return;
    }

    ShowSuccess(ui->statusLabel_SM, OneLine(tr("Message signed.")));
    ui->signatureOut_SM->setText(QString::fromStdString(EncodeBase64(vchSig.data(), vchSig.size())));
}

void SignVerifyMessageDialog::on_copySignatureButton_SM_clicked()
{
    GUIUtil::setClipboard(ui->signatureOut_SM->text());
}

void SignVerifyMessageDialog::on_clearButton_SM_clicked()
{
    ui->addressIn_SM->clear();
    ui->messageIn_SM->clear();
    ui->signatureOut_SM->clear();
    ui->statusLabel_SM->clear();

    ui->addressIn_SM->setFocus();
}

void SignVerifyMessageDialog::on_addressBookButton_VM_clicked()
{
    // The address book comes from the wallet model, so without one this button does nothing, while
    // verifying a typed address still works.
    if (!model || !model->getAddressTableModel()) return;
    AddressBookPage dlg(platformStyle, AddressBookPage::SelectMode, AddressBookPage::SendTab, this);
    dlg.setModel(model->getAddressTableModel());
    if (dlg.exec()) setAddress_VM(dlg.selectedAddress());
}

void SignVerifyMessageDialog::on_verifyMessageButton_VM_clicked()
{
    CKeyID keyID;
    if (!readKeyID(ui->addressIn_VM, ui->statusLabel_VM, keyID)) return;

    // Set by the decoder when the text is not proper base64. The temporary string lives to the end
    // of the statement, so the pointer passed in is good for the call.
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64(ui->signatureIn_VM->text().toStdString().c_str(), &fInvalid);
    if (fInvalid) {
        ui->signatureIn_VM->setValid(false);
        ShowFailure(ui->statusLabel_VM, tr("The signature could not be decoded.") + QString(" ") +
                                            tr("Please check the signature and try again."));
        return;
    }

    // Recovery fails when no public key can be derived from the hash and the signature, for
    // instance when the decoded bytes are not 65 long. Succeeding proves little by itself: a
    // changed message usually still yields a key, just a different one.
    CPubKey pubkey;
    if (!pubkey.RecoverCompact(interfaces::MessageHash(ui->messageIn_VM->document()->toPlainText().toStdString()),
                               vchSig)) {
        ui->signatureIn_VM->setValid(false);
        ShowFailure(ui->statusLabel_VM, tr("The signature did not match the message digest.") + QString(" ") +
                                            tr("Please check the signature and try again."));
        return;
    }

    // This comparison is the real check: the recovered key must hash to the ID in the address. A
    // wrong address or an altered message normally shows up here as a mismatch.
    if (!(CTxDestination(pubkey.GetID()) == CTxDestination(keyID))) {
        ShowFailure(ui->statusLabel_VM, OneLine(tr("Message verification failed.")));
        return;
    }

    ShowSuccess(ui->statusLabel_VM, OneLine(tr("Message verified.")));
}

bool SignVerifyMessageDialog::readKeyID(QValidatedLineEdit* addressIn, QLabel* statusLabel, CKeyID& keyID)
{
    const CTxDestination destination = DecodeDestination(addressIn->text().toStdString());
    if (!IsValidDestination(destination)) {
        ShowFailure(statusLabel, tr("The entered address is invalid.") + QString(" ") +
                                     tr("Please check the address and try again."));
        return false;
    }
    // The pointer form of boost::get returns null instead of throwing when the destination holds
    // another type, such as a script hash. Such an address is valid but has no single key to sign
    // with or compare to.
    const CKeyID* pKeyID = boost::get<CKeyID>(&destination);
    if (!pKeyID) {
        addressIn->setValid(false);
        ShowFailure(statusLabel, tr("The entered address does not refer to a key.") + QString(" ") +
                                     tr("Please check the address and try again."));
        return false;
    }
    // Copied out, because pKeyID points into the local destination. On failure keyID is left
    // untouched, so callers must not use it after a false return.
    keyID = *pKeyID;
    return true;
}

void SignVerifyMessageDialog::on_clearButton_VM_clicked()
{
    ui->addressIn_VM->clear();
    ui->signatureIn_VM->clear();
    ui->messageIn_VM->clear();
    ui->statusLabel_VM->clear();

    ui->addressIn_VM->setFocus();
}

bool SignVerifyMessageDialog::eventFilter(QObject* object, QEvent* event)
{
    // Handles both events because a field can be entered by mouse or by keyboard. Only the current
    // tab's status is cleared; the other tab keeps its verdict.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (ui->tabWidget->currentIndex() == 0) {
            ui->statusLabel_SM->clear();
            // Selected whole, ready to be copied.
            if (object == ui->signatureOut_SM) {
                // The event is consumed: passed on, a mouse press would place the cursor and drop
                // the selection just made.
                ui->signatureOut_SM->selectAll();
                return true;
            }
        } else if (ui->tabWidget->currentIndex() == 1) {
            ui->statusLabel_VM->clear();
        }
    }
    return QDialog::eventFilter(object, event);
}
