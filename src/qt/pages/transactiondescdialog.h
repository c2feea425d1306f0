// TransactionDescDialog: the details of one wallet transaction as HTML, read-only, fixed when the dialog is made.
// The history opens one per request without a parent; it deletes itself when closed. GUI thread only.
#ifndef CORVANE_QT_PAGES_TRANSACTIONDESCDIALOG_H
#define CORVANE_QT_PAGES_TRANSACTIONDESCDIALOG_H

#include <QDialog>
#include <QModelIndex>

#include <memory>

namespace Ui {
class TransactionDescDialog;
}

class TransactionDescDialog : public QDialog
{
    Q_OBJECT

public:
    // idx: a row of the transaction table or of a proxy over it.
    explicit TransactionDescDialog(const QModelIndex& idx, QWidget* parent = nullptr);
    ~TransactionDescDialog() override;

private:
    std::unique_ptr<Ui::TransactionDescDialog> ui;
};

#endif // CORVANE_QT_PAGES_TRANSACTIONDESCDIALOG_H
