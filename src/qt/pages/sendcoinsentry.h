// SendCoinsEntry: one recipient of the send page, in one of three forms: the editable form of a normal payment
// (address, label, amount, subtract-fee box, the message of a payment URI), or the read-only form of a payment
// request from outside, one for a merchant that is not authenticated and one for an authenticated merchant. It keeps
// the recipient it shows; the send page reads it after validate, fills it, and does the work its buttons ask for.
// Made and deleted by the send page; GUI thread only.
#ifndef CORVANE_QT_PAGES_SENDCOINSENTRY_H
#define CORVANE_QT_PAGES_SENDCOINSENTRY_H

#include "primitives/amount.h"
#include "qt/models/sendcoinsrecipient.h"

#include <QStackedWidget>
#include <QString>

#include <memory>

class PlatformStyle;
class WalletModel;
class WidgetReport;

namespace Ui {
class SendCoinsEntry;
}

class SendCoinsEntry : public QStackedWidget
{
    Q_OBJECT

public:
    // The style is borrowed and outlives the entry.
    SendCoinsEntry(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~SendCoinsEntry() override;

    // Borrowed, may be null; the entry is cleared.
    void setModel(WalletModel* model);
    // Whether the entry may be sent; marks the fields that are wrong. A payment request is taken as it is.
    bool validate();
    // The recipient as the form has it now; a payment request's as it was given.
    SendCoinsRecipient getValue();
    // Shows the recipient: a payment request on its own page, anything else on the normal form.
    void setValue(const SendCoinsRecipient& value);
    // Fills the address and moves on to the amount.
    void setAddress(const QString& address);
    void setAmount(const CAmount& amount);
    // No address on any of the three pages.
    bool isClear();
    void setFocus();
    // Chains the entry's fields after prev in the page's tab order; returns the last one.
    QWidget* setupTabChain(QWidget* prev);

public Q_SLOTS:
    // Empties the fields of all three pages; the page shown and the recipient stay.
    void clear();
    void checkSubtractFeeFromAmount();

Q_SIGNALS:
    void removeEntry(SendCoinsEntry* entry);
    void useAvailableBalance(SendCoinsEntry* entry);
    void payAmountChanged();
    void subtractFeeFromAmountChanged();

private Q_SLOTS:
    void deleteClicked();
    void useAvailableBalanceClicked();
    void on_payTo_textChanged(const QString& address);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();
    void updateDisplayUnit();

private:
    // Fills the label from the address book when the address has one there; says whether it did.
    bool updateLabel(const QString& address);

    // The recipient last given by setValue or last read by getValue.
    SendCoinsRecipient currentRecipient;
    std::unique_ptr<Ui::SendCoinsEntry> ui;
    WalletModel* model = nullptr;
    const PlatformStyle* platformStyle;
    // The recipient's fields for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_SENDCOINSENTRY_H
