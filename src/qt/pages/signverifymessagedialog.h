// SignVerifyMessageDialog: proves control of an address by signing a text with the address's key (the sign tab,
// which needs the wallet), and checks such a proof against an address (the verify tab, which needs none). A
// signature is the base64 text of a 65-byte compact signature, from which the signer's public key is recovered.
// The wallet view makes one for each request, deleted when closed. GUI thread only.
#ifndef CORVANE_QT_PAGES_SIGNVERIFYMESSAGEDIALOG_H
#define CORVANE_QT_PAGES_SIGNVERIFYMESSAGEDIALOG_H

#include <QDialog>

#include <memory>

class CKeyID;
class PlatformStyle;
class QLabel;
class QValidatedLineEdit;
class WalletModel;
class WidgetReport;

namespace Ui {
class SignVerifyMessageDialog;
}

class SignVerifyMessageDialog : public QDialog
{
    Q_OBJECT

public:
    // The style is borrowed and outlives the dialog.
    SignVerifyMessageDialog(const PlatformStyle* platformStyle, QWidget* parent);
    ~SignVerifyMessageDialog() override;

    // Borrowed; without one the sign tab signs nothing.
    void setModel(WalletModel* model);
    // Puts the address into the tab's address field and moves on to its message.
    void setAddress_SM(const QString& address);
    void setAddress_VM(const QString& address);

    // Selects the tab; with fShow also shows the dialog.
    void showTab_SM(bool fShow);
    void showTab_VM(bool fShow);

protected:
    // A click into or a focus on a field clears the tab's status line; the sign tab's signature selects itself.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    // sign message
    void on_addressBookButton_SM_clicked();
    void on_pasteButton_SM_clicked();
    void on_signMessageButton_SM_clicked();
    void on_copySignatureButton_SM_clicked();
    void on_clearButton_SM_clicked();
    // verify message
    void on_addressBookButton_VM_clicked();
    void on_verifyMessageButton_VM_clicked();
    void on_clearButton_VM_clicked();

private:
    // The key an address field names, for either tab; false, with the reason on the tab's status line, when the
    // field holds no address or one that is not a key's.
    bool readKeyID(QValidatedLineEdit* addressIn, QLabel* statusLabel, CKeyID& keyID);

    std::unique_ptr<Ui::SignVerifyMessageDialog> ui;
    WalletModel* model = nullptr;
    const PlatformStyle* platformStyle;
    // The functional tests' view of the fields and status lines; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_SIGNVERIFYMESSAGEDIALOG_H
