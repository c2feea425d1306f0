// TransactionDesc: the details page of one wallet transaction, seen through one of its rows, as rich text: status,
// date, sender and receiver, amounts, notes, id, messages and the verified merchant of a payment request, the
// maturity notice of generated coins and, with -debug, the raw transaction and its inputs. Keeps no state; it is a
// QObject only for the translation context of its texts. Used from the GUI thread.
#ifndef CORVANE_QT_MODELS_TRANSACTIONDESC_H
#define CORVANE_QT_MODELS_TRANSACTIONDESC_H

#include "interfaces/wallettx.h"

#include <QObject>
#include <QString>

class TransactionRecord;

class TransactionDesc : public QObject
{
    Q_OBJECT

public:
    // Every label, address, note and message on the page is escaped: labels reach the address book from payment
    // URIs, so markup in one must show as text.
    static QString toHTML(const interfaces::WalletTxDetails& details, const TransactionRecord& rec, int unit);

private:
    TransactionDesc() {}

    static QString FormatTxStatus(const interfaces::WalletTxDetails& details);
    // The page's sections, each as rich text.
    static QString StatusHTML(const interfaces::WalletTxDetails& details);
    static QString PartiesHTML(const interfaces::WalletTxDetails& details, const TransactionRecord& rec);
    static QString AmountsHTML(const interfaces::WalletTxDetails& details, int unit);
    static QString OwnDebitsAndCreditsHTML(const interfaces::WalletTxDetails& details, int unit);
    static QString PaymentHTML(const interfaces::WalletTxDetails& details, int unit, ownershiptype fromMe);
    static QString NotesHTML(const interfaces::WalletTxDetails& details, const TransactionRecord& rec);
    static QString DebugHTML(const interfaces::WalletTxDetails& details, int unit);
};

#endif // CORVANE_QT_MODELS_TRANSACTIONDESC_H
