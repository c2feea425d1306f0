/*
 * Fills the dialog from two roles of the given row, the transaction ID for the title and the HTML
 * for the body; the index is not kept.
 */
#include "qt/pages/transactiondescdialog.h"

#include "qt/models/transactiontablemodel.h"
#include "ui_transactiondescdialog.h"

TransactionDescDialog::TransactionDescDialog(const QModelIndex& idx, QWidget* parent)
    : QDialog(parent), ui(new Ui::TransactionDescDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("Details for %1").arg(idx.data(TransactionTableModel::TxIdTextRole).toString()));
    ui->detailText->setHtml(idx.data(TransactionTableModel::DetailsHtmlRole).toString());
}

TransactionDescDialog::~TransactionDescDialog() = default;
