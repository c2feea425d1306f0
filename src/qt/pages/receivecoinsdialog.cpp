/*
 * Runs the form that makes payment requests and the table of earlier ones. The form becomes a
 * SendCoinsRecipient, which is shown in a window of its own and then added to the recent requests
 * table; the form is emptied in between. The table side works from the view's selection: showing,
 * removing and copying all start by reading the selected rows. setModel() must come first, because
 * until then the view has no selection model, and the handlers that need one return early.
 */
#include "qt/pages/receivecoinsdialog.h"
#include "ui_receivecoinsdialog.h"

#include "qt/models/addresstablemodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "qt/models/recentrequeststablemodel.h"
#include "qt/models/sendcoinsrecipient.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/addressbookpage.h"
#include "qt/pages/receiverequestdialog.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/util/tableviewlastcolumnresizingfixer.h"
#include "qt/util/widgetreport.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>

#include <vector>

namespace {

// Widths of the requests table, in pixels.
const int DATE_COLUMN_WIDTH = 130;
const int LABEL_COLUMN_WIDTH = 120;
// Both the amount column's starting width and the first of the two minimums given to the resizing
// fixer.
const int AMOUNT_MINIMUM_COLUMN_WIDTH = 180;
const int MINIMUM_COLUMN_WIDTH = 130;

} // namespace

ReceiveCoinsDialog::ReceiveCoinsDialog(const PlatformStyle* platformStyleIn, const Config* configIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReceiveCoinsDialog>()), platformStyle(platformStyleIn), config(configIn)
{
    // setupUi() also connects the slots named on_<widget>_<signal>, which is why those have no
    // connect() here. Renaming such a slot or its widget breaks the link without a compile error.
    ui->setupUi(this);
    // The unit selector sits between the amount and the message.
    QWidget::setTabOrder(ui->reqAmount->setupTabChain(ui->reqLabel), ui->reqMessage);

    const std::pair<QPushButton*, const char*> vButtons[] = {{ui->clearButton, ":/icons/remove"},
                                                             {ui->receiveButton, ":/icons/receiving_addresses"},
                                                             {ui->showRequestButton, ":/icons/edit"},
                                                             {ui->removeRequestButton, ":/icons/remove"}};
    for (const auto& button : vButtons) {
        // Where the style shows no button images, an empty icon is set, which also clears one that
        // the form may have given the button.
        button.first->setIcon(platformStyle->showsButtonImages() ? platformStyle->SingleColorIcon(button.second)
                                                                 : QIcon());
    }

    contextMenu = new QMenu(this);
    contextMenu->addAction(tr("Copy URI"), this, &ReceiveCoinsDialog::copyURI);
    contextMenu->addAction(tr("Copy label"), this, &ReceiveCoinsDialog::copyLabel);
    contextMenu->addAction(tr("Copy message"), this, &ReceiveCoinsDialog::copyMessage);
    contextMenu->addAction(tr("Copy amount"), this, &ReceiveCoinsDialog::copyAmount);

    // The view emits this signal only while its context menu policy is Qt::CustomContextMenu.
    connect(ui->recentRequestsView, &QWidget::customContextMenuRequested, this, &ReceiveCoinsDialog::showMenu);
    connect(ui->clearButton, &QPushButton::clicked, this, &ReceiveCoinsDialog::clear);

    widgetReport = WidgetReport::fromEnvironment("ReceiveCoinsDialog", this);
    if (widgetReport) {
        widgetReport->watchByName(
            {ui->reqLabel, ui->reqAmount, ui->reqMessage, ui->receiveButton, ui->recentRequestsView});
        for (QLineEdit* edit : {ui->reqLabel, ui->reqMessage})
            connect(edit, &QLineEdit::textChanged, widgetReport, &WidgetReport::changed);
    }
}

// Defaulted here and not in the header because the unique_ptr needs the complete Ui type, which
// only ui_receivecoinsdialog.h provides.
ReceiveCoinsDialog::~ReceiveCoinsDialog() = default;

void ReceiveCoinsDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    // Without options only the pointer is stored: the view gets no model and no resizing fixer is
    // made.
    if (!model || !model->getOptionsModel()) return;

    RecentRequestsTableModel* requests = model->getRecentRequestsTableModel();
    requests->sort(RecentRequestsTableModel::Date, Qt::DescendingOrder);
    connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &ReceiveCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();

    QTableView* tableView = ui->recentRequestsView;
    tableView->verticalHeader()->hide();
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView->setModel(requests);
    if (widgetReport) widgetReport->watchModel(requests);
    tableView->setAlternatingRowColors(true);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Removing takes the first selected row and the number selected: the rows must be one unbroken range.
    tableView->setSelectionMode(QAbstractItemView::ContiguousSelection);
    tableView->setColumnWidth(RecentRequestsTableModel::Date, DATE_COLUMN_WIDTH);
    tableView->setColumnWidth(RecentRequestsTableModel::Label, LABEL_COLUMN_WIDTH);
    tableView->setColumnWidth(RecentRequestsTableModel::Amount, AMOUNT_MINIMUM_COLUMN_WIDTH);

    // This has to follow the view's setModel(), which installs a new selection model; before that
    // call there is none to connect to.
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReceiveCoinsDialog::recentRequestsView_selectionChanged);

    columnResizingFixer = new GUIUtil::TableViewLastColumnResizingFixer(tableView, AMOUNT_MINIMUM_COLUMN_WIDTH,
                                                                        MINIMUM_COLUMN_WIDTH, this);
}

void ReceiveCoinsDialog::clear()
{
    ui->reqAmount->clear();
    ui->reqLabel->setText("");
    ui->reqMessage->setText("");
    ui->reuseAddress->setChecked(false);
    // Clearing the amount field selects its first unit: back to the display unit.
    updateDisplayUnit();
}

// Escape arrives here through QDialog::keyPressEvent(). The base version would hide the dialog;
// this one empties the form and leaves it on screen.
void ReceiveCoinsDialog::reject() { clear(); }

// Like reject(), this does not call the base class, so the dialog neither closes nor sets a
// result.
void ReceiveCoinsDialog::accept() { clear(); }

void ReceiveCoinsDialog::updateDisplayUnit()
{
    // clear() can run before a model is attached; the amount field then keeps the unit it has.
    if (model && model->getOptionsModel()) ui->reqAmount->setDisplayUnit(model->getOptionsModel()->getDisplayUnit());
}

// Reached from the button and from Return in keyPressEvent(), so the checks stand here and not in
// the callers. An early return leaves the form as the user filled it; only a finished request
// clears it.
void ReceiveCoinsDialog::on_receiveButton_clicked()
{
    if (!model || !model->getOptionsModel() || !model->getAddressTableModel() ||
        !model->getRecentRequestsTableModel()) {
        return;
    }
    AddressTableModel* addresses = model->getAddressTableModel();

    QString address;
    QString label = ui->reqLabel->text();
    if (ui->reuseAddress->isChecked()) {
        AddressBookPage dlg(platformStyle, AddressBookPage::SelectMode, AddressBookPage::ReceiveTab, this);
        dlg.setModel(addresses);
        // Cancelling the address choice ends the whole request, with no new address made in its
        // place.
        if (!dlg.exec()) return;
        address = dlg.selectedAddress();
        // A label typed here is for this request only: the book keeps its own.
        if (label.isEmpty()) label = addresses->labelForAddress(address);
    } else {
        // An empty return means that no address was made; reportNoAddress() then reads the cause
        // from the table's editResult().
        address = addresses->addRow(AddressTableModel::Receive, label, "");
    }
    // A request without an address would show a code nobody can pay and could not be stored: say why instead,
    // and keep the form for another try.
    if (address.isEmpty()) {
        reportNoAddress();
        return;
    }

    // A copy of the form taken before clear() empties it; the dialog and the table both work from
    // this copy.
    const SendCoinsRecipient info(address, label, ui->reqAmount->value(), ui->reqMessage->text());
    ReceiveRequestDialog* dialog = new ReceiveRequestDialog(config, this);
    // show() returns at once and the window outlives this call, so it frees itself on closing.
    // Otherwise each request would leave a hidden child until the page goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModel(model->getOptionsModel());
    dialog->setInfo(info);
    dialog->show();
    clear();

    model->getRecentRequestsTableModel()->addNewRequest(info);
}

// The caller must have checked the model and its address table. Every result other than a failed
// unlock is reported as failed key generation.
void ReceiveCoinsDialog::reportNoAddress()
{
    // The address editor's own words for the same failures.
    const QString text = model->getAddressTableModel()->editResult() == AddressTableModel::EditUnlockFailed
                             ? tr("Could not unlock wallet.")
                             : tr("New key generation failed.");
    QMessageBox::critical(this, tr("Request payment"), text, QMessageBox::Ok, QMessageBox::Ok);
}

// Checks nothing itself: callers make sure that the model and its table exist. The view sits
// directly on the requests table with no proxy between, so a view row is also a table row.
void ReceiveCoinsDialog::showRequest(int row)
{
    const RecentRequestsTableModel* requests = model->getRecentRequestsTableModel();
    ReceiveRequestDialog* dialog = new ReceiveRequestDialog(config, this);
    dialog->setModel(model->getOptionsModel());
    dialog->setInfo(requests->entry(row).recipient);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ReceiveCoinsDialog::on_recentRequestsView_doubleClicked(const QModelIndex& index)
{
    if (!model || !model->getRecentRequestsTableModel() || !index.isValid()) return;
    showRequest(index.row());
}

void ReceiveCoinsDialog::recentRequestsView_selectionChanged(const QItemSelection& selected,
                                                             const QItemSelection& deselected)
{
    (void)selected;
    (void)deselected;
    // The arguments describe only the change. Dropping one of three selected rows reports one
    // deselected and none selected, though two remain, so the whole selection is read again.
    const QItemSelectionModel* selection = ui->recentRequestsView->selectionModel();
    const bool fEnable = selection && !selection->selectedRows().isEmpty();
    ui->showRequestButton->setEnabled(fEnable);
    ui->removeRequestButton->setEnabled(fEnable);
}

void ReceiveCoinsDialog::on_showRequestButton_clicked()
{
    if (!model || !model->getRecentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) return;
    // One dialog for each selected row.
    for (const QModelIndex& index : ui->recentRequestsView->selectionModel()->selectedRows())
        showRequest(index.row());
}

void ReceiveCoinsDialog::on_removeRequestButton_clicked()
{
    if (!model || !model->getRecentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) return;
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    if (selection.empty()) return;
    // The selection is contiguous: it starts at the first selected row.
    const QModelIndex first = selection.at(0);
    // With rows 2 to 4 selected this is removeRows(2, 3, parent). A single call avoids the
    // shifting row numbers that removal one by one would bring.
    model->getRecentRequestsTableModel()->removeRows(first.row(), selection.length(), first.parent());
}

void ReceiveCoinsDialog::keyPressEvent(QKeyEvent* event)
{
    // Only Return: the keypad's Enter is left to the dialog's own handling.
    if (event->key() == Qt::Key_Return) {
        // May be null when no child has had the focus, hence the test before isAncestorOf().
        QWidget* focused = focusWidget();
        // The amount field hands its focus to the spin box inside it.
        if (focused && (focused == ui->reqLabel || focused == ui->reqMessage || ui->reqAmount->isAncestorOf(focused) ||
                        focused == ui->reqAmount)) {
            // Ignoring the event lets it go on to the parent widget. Returning below skips
            // QDialog::keyPressEvent(), which would click the default button as well.
            event->ignore();
            on_receiveButton_clicked();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ReceiveCoinsDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can come before setModel() has made the fixer. Afterwards the message column is the
    // one that adapts to the new width.
    if (columnResizingFixer) columnResizingFixer->stretchColumnWidth(RecentRequestsTableModel::Message);
}

// The common start of the menu and the copy actions. An invalid index stands for no model or no
// selection; of several selected rows only the first counts.
QModelIndex ReceiveCoinsDialog::selectedRow()
{
    if (!model || !model->getRecentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) {
        return QModelIndex();
    }
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    if (selection.empty()) return QModelIndex();
    return selection.at(0);
}

// selectedRows() gives indexes in column 0, so sibling() moves along the same row to the wanted
// column.
void ReceiveCoinsDialog::copyColumnToClipboard(int column)
{
    const QModelIndex firstIndex = selectedRow();
    if (!firstIndex.isValid()) return;
    // The stored text: an empty label stays empty, and the amount has no grouping and no unit.
    GUIUtil::setClipboard(model->getRecentRequestsTableModel()
                              ->data(firstIndex.sibling(firstIndex.row(), column), Qt::EditRole)
                              .toString());
}

void ReceiveCoinsDialog::showMenu(const QPoint& point)
{
    (void)point;
    if (!selectedRow().isValid()) return;
    // exec() needs a global position, while the signal's point is relative to the view, so the
    // cursor's own position is used.
    contextMenu->exec(QCursor::pos());
}

void ReceiveCoinsDialog::copyURI()
{
    const QModelIndex sel = selectedRow();
    if (!sel.isValid()) return;
    // The address as stored, not re-encoded as the request dialog shows it.
    const RecentRequestsTableModel* const requests = model->getRecentRequestsTableModel();
    // The configuration is dereferenced here, so the pointer given to the constructor must be
    // valid and not null.
    GUIUtil::setClipboard(GUIUtil::formatCorvaneURI(*config, requests->entry(sel.row()).recipient));
}

void ReceiveCoinsDialog::copyLabel() { copyColumnToClipboard(RecentRequestsTableModel::Label); }

void ReceiveCoinsDialog::copyMessage() { copyColumnToClipboard(RecentRequestsTableModel::Message); }

void ReceiveCoinsDialog::copyAmount() { copyColumnToClipboard(RecentRequestsTableModel::Amount); }
