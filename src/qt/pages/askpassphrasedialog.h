// AskPassphraseDialog: the modal window that asks for wallet passphrases and then encrypts the wallet, unlocks it
// (fully or for staking only), changes its passphrase or, asked to decrypt, refuses. It warns while Caps Lock seems
// to be on, can show what was typed, and wipes the typed passphrases from its fields as soon as it has read them.
// Made for one run by its caller and used only from the GUI thread.
#ifndef CORVANE_QT_PAGES_ASKPASSPHRASEDIALOG_H
#define CORVANE_QT_PAGES_ASKPASSPHRASEDIALOG_H

#include "support/allocators/secure.h"

#include <QDialog>

#include <memory>

class WalletModel;

namespace Ui {
class AskPassphraseDialog;
}

class AskPassphraseDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        EncryptMode = 0,          // ask the new passphrase twice, then encrypt
        UnlockMode = 1,           // ask the passphrase, then unlock
        UnlockForStakingMode = 2, // as UnlockMode, with the staking-only box ticked
        ChangePassMode = 3,       // ask the old passphrase and the new one twice
        DecryptMode = 4,          // ask the passphrase; the wallet refuses to decrypt
    };

    // The longest passphrase a field takes, in characters.
    static const int MAX_PASSPHRASE_SIZE = 1024;

    explicit AskPassphraseDialog(Mode mode, QWidget* parent = nullptr);
    ~AskPassphraseDialog() override;

    // Borrowed; without one, OK does nothing.
    void setModel(WalletModel* model);

    void accept() override;

private Q_SLOTS:
    void textChanged();
    void secureClearPassFields();
    void toggleShowPassword(bool show);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void acceptEncrypt(const SecureString& newpass1, const SecureString& newpass2);
    void acceptChange(const SecureString& oldpass, const SecureString& newpass1, const SecureString& newpass2);
    void acceptDecrypt(const SecureString& oldpass);
    void acceptUnlock(const SecureString& oldpass);
    // False, after a box saying so, when the two entries of the new passphrase differ.
    bool newPassphrasesMatch(const SecureString& newpass1, const SecureString& newpass2);
    // The box of a refused passphrase, under the title of what failed.
    void showWrongPassphrase(const QString& title);
    void setCapsLock(bool fOn);

    std::unique_ptr<Ui::AskPassphraseDialog> ui;
    const Mode mode;
    WalletModel* model = nullptr;
    bool fCapsLock = false;
};

#endif // CORVANE_QT_PAGES_ASKPASSPHRASEDIALOG_H
