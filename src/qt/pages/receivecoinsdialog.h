// ReceiveCoinsDialog: the receive page of the wallet view. Its upper half is a form for a new payment request (an
// optional label, amount and message, on a new receiving address or one used before); "&Request payment" shows the
// request in a payment request dialog and keeps it in the list of recent requests, which fills the lower half with
// buttons and a context menu to show a stored request again, copy its parts or remove it. When no address can be had
// (the wallet stayed locked, or no new key could be made) the page says why and keeps what was typed. Created once
// by the wallet view; GUI thread only.
#ifndef CORVANE_QT_PAGES_RECEIVECOINSDIALOG_H
#define CORVANE_QT_PAGES_RECEIVECOINSDIALOG_H

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>
#include <QPoint>

#include <memory>

class Config;
class PlatformStyle;
class QKeyEvent;
class QMenu;
class QResizeEvent;
class WalletModel;
class WidgetReport;

namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}

namespace Ui {
class ReceiveCoinsDialog;
}

class ReceiveCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    // The style and the configuration are borrowed and outlive the page.
    ReceiveCoinsDialog(const PlatformStyle* platformStyle, const Config* config, QWidget* parent = nullptr);
    ~ReceiveCoinsDialog() override;

    // Borrowed; until a model with an options model is given, the list is empty and every action does nothing.
    void setModel(WalletModel* model);

public Q_SLOTS:
    void clear();
    // The page is not closed like a dialog: both only empty the form.
    void reject() override;
    void accept() override;

protected:
    // Return in one of the form's fields requests the payment, as the button does.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void on_receiveButton_clicked();
    void on_showRequestButton_clicked();
    void on_removeRequestButton_clicked();
    void on_recentRequestsView_doubleClicked(const QModelIndex& index);
    void recentRequestsView_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void updateDisplayUnit();
    void showMenu(const QPoint& point);
    void copyURI();
    void copyLabel();
    void copyMessage();
    void copyAmount();

private:
    // The first selected row (column 0), or an invalid index.
    QModelIndex selectedRow();
    // The selected row's cell of the column, as stored (EditRole), to the clipboard.
    void copyColumnToClipboard(int column);
    // Shows a stored request in a dialog of its own that deletes itself when closed.
    void showRequest(int row);
    // Tells the user why the address table model gave no address for a request.
    void reportNoAddress();

    std::unique_ptr<Ui::ReceiveCoinsDialog> ui;
    GUIUtil::TableViewLastColumnResizingFixer* columnResizingFixer = nullptr;
    WalletModel* model = nullptr;
    QMenu* contextMenu;
    const PlatformStyle* platformStyle;
    const Config* config;
    // The form and the list for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_RECEIVECOINSDIALOG_H
