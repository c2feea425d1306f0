// CoinControlTreeWidget: the tree of the coin control dialog, listing the wallet's outputs under the addresses that
// received them or as a flat list. It adds the keyboard of the dialog: Space toggles the current row's check box,
// Escape closes the dialog as accepted. Its parent must be the dialog. GUI thread only.
#ifndef CORVANE_QT_WIDGETS_COINCONTROLTREEWIDGET_H
#define CORVANE_QT_WIDGETS_COINCONTROLTREEWIDGET_H

#include <QTreeWidget>

class QKeyEvent;

class CoinControlTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    // The columns. Amount, date and confirmations carry their value as a number under Qt::UserRole, which sorts
    // them; the transaction id and output index are hidden and name the output of a row: a row is an output row
    // exactly when its transaction id column holds the 64 hex digits of one.
    enum Column {
        COLUMN_CHECKBOX = 0,
        COLUMN_AMOUNT = 1,
        COLUMN_LABEL = 2,
        COLUMN_ADDRESS = 3,
        COLUMN_DATE = 4,
        COLUMN_CONFIRMATIONS = 5,
        COLUMN_TXHASH = 6,
        COLUMN_VOUT_INDEX = 7,
    };

    explicit CoinControlTreeWidget(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif // CORVANE_QT_WIDGETS_COINCONTROLTREEWIDGET_H
