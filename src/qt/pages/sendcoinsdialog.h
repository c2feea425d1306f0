// SendCoinsDialog: the wallet's send page. It holds the recipient entries
// (never fewer than one), the coin-control section, the fee section and the
// send, clear and add buttons. A send validates every entry, has the wallet
// unlocked, lets the wallet model prepare the payment, asks for confirmation
// with a box whose Yes button waits three seconds, commits, and clears the
// page. The wallet view makes it without a parent, places it in its stack and
// forwards addresses and payment requests to it. The fee section stores its
// choice in the GUI settings when the page is destroyed and writes it to the
// wallet's fee variables whenever it changes. GUI thread only.
#ifndef CORVANE_QT_PAGES_SENDCOINSDIALOG_H
#define CORVANE_QT_PAGES_SENDCOINSDIALOG_H

#include "primitives/amount.h"
#include "qt/models/walletmodel.h"

#include <QDialog>
#include <QString>

#include <memory>

class ClientModel;
class PlatformStyle;
class QButtonGroup;
class SendCoinsEntry;
class SendCoinsRecipient;
class WalletModelTransaction;
class WidgetReport;

namespace Ui {
class SendCoinsDialog;
}

class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    // The style is borrowed and outlives the page.
    explicit SendCoinsDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~SendCoinsDialog() override;

    // Both borrowed, either may be null; new blocks refresh the smart-fee
    // figures.
    void setClientModel(ClientModel* clientModel);
    void setModel(WalletModel* model);

    // Tab order from prev through every entry to the send, clear and add buttons;
    // returns the add button.
    QWidget* setupTabChain(QWidget* prev);

    // The single empty entry takes the address, or else a new entry does.
    void setAddress(const QString& address);
    // As setAddress, with the whole recipient; dropped while a send is under way.
    void pasteEntry(const SendCoinsRecipient& recipient);
    // A payment URI or a checked payment request for the page: false when it was
    // dropped because a send is under way, true when an entry took it.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);

Q_SIGNALS:
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    // Every entry goes; one empty entry takes their place.
    void clear();
    void reject() override;
    void accept() override;
    SendCoinsEntry* addEntry();
    void updateTabsAndLabels();
    // Shows the spendable balance; the other amounts are not shown.
    void setBalance(const interfaces::WalletBalances& balances);

private Q_SLOTS:
    void on_sendButton_clicked();
    void removeEntry(SendCoinsEntry* entry);
    void useAvailableBalance(SendCoinsEntry* entry);
    void updateDisplayUnit();
    void coinControlFeatureChanged(bool checked);
    void coinControlButtonClicked();
    void coinControlChangeChecked(int state);
    void coinControlChangeEdited(const QString& text);
    void coinControlUpdateLabels();
    void coinControlClipboardQuantity();
    void coinControlClipboardAmount();
    void coinControlClipboardFee();
    void coinControlClipboardAfterFee();
    void coinControlClipboardBytes();
    void coinControlClipboardLowOutput();
    void coinControlClipboardChange();
    // The fee section.
    void setMinimumFee();
    void updateFeeSectionControls();
    void updateMinFeeLabel();
    void updateSmartFeeLabel();
    void updateGlobalFeeVariables();

private:
    // Reports a preparation or commit outcome through message; msgArg fills the
    // fee into the texts that name it.
    void processSendCoinsReturn(const WalletModel::SendCoinsReturn& sendCoinsReturn, const QString& msgArg = QString());
    // The question of the confirmation box for a prepared payment, in rich text.
    QString confirmationText(const WalletModelTransaction& transaction) const;
    // The entries in the layout, in order, hidden ones (removed, not yet deleted)
    // included.
    QList<SendCoinsEntry*> entryList() const;
    // The single empty entry, or else a new one: where an address or recipient
    // from outside goes.
    SendCoinsEntry* pasteTarget();
    // The fee section: its choice read from the settings, wired to the wallet
    // model, and stored again.
    void setupFeeSection();
    void connectFeeSection();
    void storeFeeSection();
    void minimizeFeeSection(bool fMinimize);
    // The collapsed section's line: the fee the choice gives, as the open section shows it.
    void updateFeeMinimizedLabel();
    // The display unit of the wallet model's options; 0 without them.
    int displayUnit() const;

    std::unique_ptr<Ui::SendCoinsDialog> ui;
    ClientModel* clientModel = nullptr;
    WalletModel* model = nullptr;
    // False from the unlock request of a validated send until that send ends:
    // recipients pasted then are dropped.
    bool acceptsPastedRecipients = true;
    bool feeSectionCollapsed = true;
    const PlatformStyle* platformStyle;
    // The fee policy (smart 0, custom 1) and the custom kind (per kilobyte 0,
    // total at least 1); children.
    QButtonGroup* groupFee;
    QButtonGroup* groupCustomFee;
    // The coin-control section and the send button for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_SENDCOINSDIALOG_H
