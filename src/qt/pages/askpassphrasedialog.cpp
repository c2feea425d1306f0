#include "qt/pages/askpassphrasedialog.h"

#include "qt/models/walletmodel.h"
#include "support/cleanse.h"

#include "ui_askpassphrasedialog.h"

#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A field's text as a passphrase: UTF-8, up to its first NUL. The UTF-8 copy Qt makes on the way is wiped too.
SecureString ReadPassphrase(const QLineEdit* edit)
{
    SecureString strPassphrase;
    strPassphrase.reserve(AskPassphraseDialog::MAX_PASSPHRASE_SIZE);
    QByteArray utf8 = edit->text().toUtf8();
    strPassphrase.assign(utf8.constData());
    memory_cleanse(utf8.data(), utf8.size());
    return strPassphrase;
}

// What each mode asks for, by the Mode value: the window title, the text above the fields, and which fields are
// shown (the first holds the old or current passphrase, the other two the new one twice). OK stays disabled until
// every field shown has text.
struct ModeInfo {
    const char* title;
    const char* warning;
    bool fOldPassphrase;
    bool fNewPassphrase;
};

const ModeInfo MODES[] = {
    // EncryptMode
    {QT_TRANSLATE_NOOP("AskPassphraseDialog", "Encrypt wallet"),
     QT_TRANSLATE_NOOP("AskPassphraseDialog",
                       "Enter the new passphrase to the wallet.<br/>Please use a passphrase of <b>ten "
                       "or more random characters</b>, or <b>eight or more words</b>."),
     false, true},
    // UnlockMode
    {QT_TRANSLATE_NOOP("AskPassphraseDialog", "Unlock wallet"),
     QT_TRANSLATE_NOOP("AskPassphraseDialog", "This operation needs your wallet passphrase to unlock the wallet."),
     true, false},
    // UnlockForStakingMode
    {QT_TRANSLATE_NOOP("AskPassphraseDialog", "Unlock wallet"),
     QT_TRANSLATE_NOOP("AskPassphraseDialog", "This operation needs your wallet passphrase to unlock the wallet."),
     true, false},
    // ChangePassMode
    {QT_TRANSLATE_NOOP("AskPassphraseDialog", "Change passphrase"),
     QT_TRANSLATE_NOOP("AskPassphraseDialog", "Enter the old passphrase and new passphrase to the wallet."), true,
     true},
    // DecryptMode
    {QT_TRANSLATE_NOOP("AskPassphraseDialog", "Decrypt wallet"),
     QT_TRANSLATE_NOOP("AskPassphraseDialog", "This operation needs your wallet passphrase to decrypt the wallet."),
     true, false},
};

} // namespace

AskPassphraseDialog::AskPassphraseDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AskPassphraseDialog>()), mode(modeIn)
{
    ui->setupUi(this);

    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        edit->setMinimumSize(edit->sizeHint());
        edit->setMaxLength(MAX_PASSPHRASE_SIZE);
        edit->installEventFilter(this);
    }

    // Shown only by the unlock modes, which set it themselves.
    ui->stakingCheckBox->setChecked(false);
    ui->stakingCheckBox->hide();

    const ModeInfo& info = MODES[mode];
    setWindowTitle(tr(info.title));
    ui->warningLabel->setText(tr(info.warning));
    if (!info.fOldPassphrase) {
        ui->passLabel1->hide();
        ui->passEdit1->hide();
    }
    if (!info.fNewPassphrase) {
        ui->passLabel2->hide();
        ui->passEdit2->hide();
        ui->passLabel3->hide();
        ui->passEdit3->hide();
    }
    if (mode == UnlockMode || mode == UnlockForStakingMode) {
        ui->stakingCheckBox->setChecked(mode == UnlockForStakingMode);
        ui->stakingCheckBox->show();
    }

    textChanged();
    connect(ui->toggleShowPasswordButton, &QCheckBox::toggled, this, &AskPassphraseDialog::toggleShowPassword);
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3})
        connect(edit, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
}

AskPassphraseDialog::~AskPassphraseDialog() { secureClearPassFields(); }

void AskPassphraseDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    // The staking-only state of the last unlock, for a mode that keeps the box hidden.
    if (model && mode != UnlockMode && mode != UnlockForStakingMode) {
        ui->stakingCheckBox->setChecked(model->isUnlockStakingOnly());
    }
}

void AskPassphraseDialog::accept()
{
    if (!model) return;

    // The fields are emptied before anything else happens, whatever the outcome.
    const SecureString oldpass = ReadPassphrase(ui->passEdit1);
    const SecureString newpass1 = ReadPassphrase(ui->passEdit2);
    const SecureString newpass2 = ReadPassphrase(ui->passEdit3);
    secureClearPassFields();

    switch (mode) {
    case EncryptMode:
        acceptEncrypt(newpass1, newpass2);
        break;
    case ChangePassMode:
        acceptChange(oldpass, newpass1, newpass2);
        break;
    case DecryptMode:
        acceptDecrypt(oldpass);
        break;
    case UnlockMode:
    case UnlockForStakingMode:
        acceptUnlock(oldpass);
        break;
    }
}

void AskPassphraseDialog::acceptEncrypt(const SecureString& newpass1, const SecureString& newpass2)
{
    if (newpass1.empty() || newpass2.empty()) return;
    const QMessageBox::StandardButton retval = QMessageBox::question(
        this, tr("Confirm wallet encryption"),
        tr("Warning: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL OF YOUR CORVANES</b>!") +
            "<br><br>" + tr("Are you sure you wish to encrypt your wallet?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (retval != QMessageBox::Yes) {
        QDialog::reject();
        return;
    }
    if (!newPassphrasesMatch(newpass1, newpass2)) return;
    if (!model->setWalletEncrypted(true, newpass1)) {
        QMessageBox::critical(this, tr("Wallet encryption failed"),
                              tr("Wallet encryption failed due to an internal error. Your wallet was not encrypted."));
        QDialog::accept();
        return;
    }
    QMessageBox::warning(
        this, tr("Wallet encrypted"),
        "<qt>" +
            tr("%1 will close now to finish the encryption process. Remember that encrypting your wallet cannot "
               "fully protect your corvanes from being stolen by malware infecting your computer.")
                .arg(tr("Corvane")) +
            "<br><br><b>" +
            tr("IMPORTANT: Any previous backups you have made of your wallet file should be replaced with the newly "
               "generated, encrypted wallet file. For security reasons, previous backups of the unencrypted wallet "
               "file will become useless as soon as you start using the new, encrypted wallet.") +
            "</b></qt>");
    // The node must restart to run on the encrypted wallet: the application shuts it down as after Exit.
    QApplication::quit();
    QDialog::accept();
}

void AskPassphraseDialog::acceptChange(const SecureString& oldpass, const SecureString& newpass1,
                                       const SecureString& newpass2)
{
    if (!newPassphrasesMatch(newpass1, newpass2)) return;
    if (!model->changePassphrase(oldpass, newpass1)) {
        showWrongPassphrase(tr("Wallet encryption failed"));
        return;
    }
    QMessageBox::information(this, tr("Wallet encrypted"), tr("Wallet passphrase was successfully changed."));
    QDialog::accept();
}

void AskPassphraseDialog::acceptDecrypt(const SecureString& oldpass)
{
    // The wallet model refuses every decryption, so this always ends in the box.
    if (model->setWalletEncrypted(false, oldpass)) {
        QDialog::accept();
        return;
    }
    showWrongPassphrase(tr("Wallet decryption failed"));
}

void AskPassphraseDialog::acceptUnlock(const SecureString& oldpass)
{
    if (!model->setWalletLocked(false, oldpass, ui->stakingCheckBox->isChecked())) {
        showWrongPassphrase(tr("Wallet unlock failed"));
        return;
    }
    QDialog::accept();
}

bool AskPassphraseDialog::newPassphrasesMatch(const SecureString& newpass1, const SecureString& newpass2)
{
    if (newpass1 == newpass2) return true;
    QMessageBox::critical(this, tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
    return false;
}

void AskPassphraseDialog::showWrongPassphrase(const QString& title)
{
    QMessageBox::critical(this, title, tr("The passphrase entered for the wallet decryption was incorrect."));
}

void AskPassphraseDialog::textChanged()
{
    const ModeInfo& info = MODES[mode];
    const bool fAcceptable =
        (!info.fOldPassphrase || !ui->passEdit1->text().isEmpty()) &&
        (!info.fNewPassphrase || (!ui->passEdit2->text().isEmpty() && !ui->passEdit3->text().isEmpty()));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(fAcceptable);
}

void AskPassphraseDialog::setCapsLock(bool fOn)
{
    fCapsLock = fOn;
    ui->capsLabel->setText(fCapsLock ? tr("Warning: The Caps Lock key is on!") : QString());
}

bool AskPassphraseDialog::event(QEvent* event)
{
    // Caps Lock pressed while no field has the focus, or ignored by the focused field, comes here.
    if (event->type() == QEvent::KeyPress) {
        const QKeyEvent* ke = static_cast<QKeyEvent*>(event);
        setCapsLock(ke->key() == Qt::Key_CapsLock ? !fCapsLock : fCapsLock);
    }
    return QDialog::event(event);
}

bool AskPassphraseDialog::eventFilter(QObject* object, QEvent* event)
{
    // Caps Lock is on when a letter comes out in the case that Shift would not give it. The key's state itself
    // cannot be read portably, so the letters typed are the evidence.
    if (event->type() == QEvent::KeyPress) {
        const QKeyEvent* ke = static_cast<QKeyEvent*>(event);
        const QString str = ke->text();
        if (!str.isEmpty()) {
            const QChar ch = str.at(0);
            const bool fShift = (ke->modifiers() & Qt::ShiftModifier) != 0;
            if ((fShift && ch >= 'a' && ch <= 'z') || (!fShift && ch >= 'A' && ch <= 'Z')) {
                setCapsLock(true);
            } else if (ch.isLetter()) {
                setCapsLock(false);
            }
        }
    }
    return QDialog::eventFilter(object, event);
}

void AskPassphraseDialog::toggleShowPassword(bool show)
{
    ui->toggleShowPasswordButton->setDown(show);
    const QLineEdit::EchoMode echoMode = show ? QLineEdit::Normal : QLineEdit::Password;
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3})
        edit->setEchoMode(echoMode);
}

void AskPassphraseDialog::secureClearPassFields()
{
    // Overwritten before they are cleared, so the old text's buffer holds blanks when it is freed.
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        edit->setText(QString(" ").repeated(edit->text().size()));
        edit->clear();
    }
}
