/*
 * Orders two rows by the tree's current sort column, comparing three columns as 64-bit numbers,
 * since as text "10" would sort before "9".
 */
#include "qt/widgets/ccoincontrolwidgetitem.h"

#include "qt/widgets/coincontroltreewidget.h"

bool CCoinControlWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    // An item in no tree is compared by column 0.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == CoinControlTreeWidget::COLUMN_AMOUNT || column == CoinControlTreeWidget::COLUMN_DATE ||
        column == CoinControlTreeWidget::COLUMN_CONFIRMATIONS) {
        // A row without a number (an address row's date) counts as 0.
        return data(column, Qt::UserRole).toLongLong() < other.data(column, Qt::UserRole).toLongLong();
    }
    return QTreeWidgetItem::operator<(other);
}
