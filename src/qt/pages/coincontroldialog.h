// CoinControlDialog: the window in which the user picks by hand the outputs a payment spends, locks outputs against
// automatic selection, and sees what the chosen outputs add up to. The choice is not the dialog's: it lives in the
// static coin-control state below for the whole run, which the send page shares, and the send page fills its own
// copy of the summary labels with updateLabels. The send page opens the dialog modally and destroys it afterwards;
// the dialog keeps its mode and sort in the settings. GUI thread only, statics included.
#ifndef CORVANE_QT_PAGES_COINCONTROLDIALOG_H
#define CORVANE_QT_PAGES_COINCONTROLDIALOG_H

#include "primitives/amount.h"

#include <QDialog>
#include <QList>
#include <QPoint>

#include <memory>

class PlatformStyle;
class QAbstractButton;
class QAction;
class QMenu;
class QTreeWidgetItem;
class WalletModel;
class WidgetReport;

namespace interfaces {
class CCoinControl;
} // namespace interfaces

namespace Ui {
class CoinControlDialog;
}

class CoinControlDialog : public QDialog
{
    Q_OBJECT

public:
    // The platform style is borrowed and must outlive the dialog.
    explicit CoinControlDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~CoinControlDialog() override;

    // The model is borrowed. Fills the tree and the labels when the model has its options and address models.
    void setModel(WalletModel* model);

    // Computes quantity, amount, bytes, fee, amount after fee, dust and change of the chosen outputs for the pay
    // amounts, and writes them into the labels of that name among dialog's children (this dialog's or the send
    // page's). Chosen outputs found spent drop out of the selection here. Nothing happens without a model.
    static void updateLabels(WalletModel* model, QDialog* dialog);

    // The process's one coin control: the chosen outputs, the change destination and the fee floor of the next
    // payment. Made at static initialisation and never freed.
    static interfaces::CCoinControl* coinControl;
    // The amounts of the send page's visible recipients, written by the send page before each label update.
    static QList<CAmount> payAmounts;
    // At least one visible recipient pays the fee out of its amount; written by the send page.
    static bool fSubtractFeeFromAmount;

private:
    // Refills the tree from the wallet's coins in the chosen mode.
    void updateView();
    // Sorts the tree and shows the sort in the header; the order is kept for the next fill.
    void sortView(int column, Qt::SortOrder order);
    // The lock icon, the disabled state and the selection of a locked output's row.
    void setRowLocked(QTreeWidgetItem* item, bool fLocked);

    std::unique_ptr<Ui::CoinControlDialog> ui;
    WalletModel* model = nullptr;
    int sortColumn;
    Qt::SortOrder sortOrder;

    QMenu* contextMenu;
    QTreeWidgetItem* contextMenuItem = nullptr; // the row the context menu was opened on
    QAction* copyTransactionHashAction;
    QAction* lockAction;
    QAction* unlockAction;

    const PlatformStyle* platformStyle;
    // The tree and the summary for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;

private Q_SLOTS:
    void showMenu(const QPoint& point);
    void copyAmount();
    void copyLabel();
    void copyAddress();
    void copyTransactionHash();
    void lockCoin();
    void unlockCoin();
    void clipboardQuantity();
    void clipboardAmount();
    void clipboardFee();
    void clipboardAfterFee();
    void clipboardBytes();
    void clipboardLowOutput();
    void clipboardChange();
    void radioTreeMode(bool checked);
    void radioListMode(bool checked);
    void viewItemChanged(QTreeWidgetItem* item, int column);
    void headerSectionClicked(int logicalIndex);
    void buttonBoxClicked(QAbstractButton* button);
    void buttonSelectAllClicked();
    void updateLabelLocked();
};

#endif // CORVANE_QT_PAGES_COINCONTROLDIALOG_H
