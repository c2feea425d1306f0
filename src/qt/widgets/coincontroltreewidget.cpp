#include "qt/widgets/coincontroltreewidget.h"

#include <QDialog>
#include <QKeyEvent>

CoinControlTreeWidget::CoinControlTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void CoinControlTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        if (QTreeWidgetItem* item = currentItem()) {
            // A partially checked address row becomes checked, like an unchecked one.
            item->setCheckState(COLUMN_CHECKBOX,
                                item->checkState(COLUMN_CHECKBOX) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    } else if (event->key() == Qt::Key_Escape) {
        // Closing with Escape keeps the selection, as OK does: the dialog has nothing to cancel. Taken here, so that
        // the dialog's own Escape handling does not turn the result into a rejection.
        event->accept();
        if (QDialog* dialog = qobject_cast<QDialog*>(parentWidget())) dialog->done(QDialog::Accepted);
    } else {
        QTreeWidget::keyPressEvent(event);
    }
}
