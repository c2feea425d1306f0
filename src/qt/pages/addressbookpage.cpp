/*
 * Shows one half of the wallet's address table, sending or receiving, either to pick an address or
 * to manage the entries. The constructor sets up what depends on tab and mode; setModel then puts
 * a sorting and filtering proxy between the shared model and the table, so rows in the view are
 * proxy rows and need mapping before they are used on the model. Buttons and context menu act on
 * the table's selection. Closing passes through done, which keeps the selected address for the
 * caller.
 */
#include "qt/pages/addressbookpage.h"
#include "ui_addressbookpage.h"

#include "qt/models/addresstablemodel.h"
#include "qt/pages/editaddressdialog.h"
#include "qt/util/csvmodelwriter.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"

#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>

namespace {

// What a page shows and offers, by tab and mode.
struct TabInfo {
    // The texts are only marked for translation here and translated by tr when a page is built,
    // since the table is initialised before any language is known to it.
    const char* selectTitle;
    const char* editTitle;
    const char* explanation;
    bool fCanDelete; // receiving entries belong to the wallet's keys and stay
};

// Indexed directly by the page's tab value, so the entries must stay in the order of the Tabs
// enumerators.
const TabInfo TABS[] = {
    /* SendTab */ {QT_TRANSLATE_NOOP("AddressBookPage", "Choose the address to send coins to"),
                   QT_TRANSLATE_NOOP("AddressBookPage", "Sending addresses"),
                   QT_TRANSLATE_NOOP("AddressBookPage",
                                     "These are your Corvane addresses for sending payments. Always check the amount "
                                     "and the receiving address before sending coins."),
                   true},
    /* ReceiveTab */
    {QT_TRANSLATE_NOOP("AddressBookPage", "Choose the address to receive coins with"),
     QT_TRANSLATE_NOOP("AddressBookPage", "Receiving addresses"),
     QT_TRANSLATE_NOOP("AddressBookPage", "These are your Corvane addresses for receiving payments. It is recommended "
                                          "to use a new receiving address for each transaction."),
     false},
};

} // namespace

AddressBookPage::AddressBookPage(const PlatformStyle* platformStyle, Mode modeIn, Tabs tabIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AddressBookPage>()), mode(modeIn), tab(tabIn)
{
    // Besides building the widgets, this connects the slots named on_object_signal to the widgets
    // of those names, which is why the new, copy, delete and export buttons have no connect call
    // below. Renaming a widget or such a slot breaks the link without a compile error.
    ui->setupUi(this);

    const bool fIcons = platformStyle->showsButtonImages();
    ui->newAddress->setIcon(fIcons ? platformStyle->SingleColorIcon(":/icons/add") : QIcon());
    ui->copyAddress->setIcon(fIcons ? platformStyle->SingleColorIcon(":/icons/editcopy") : QIcon());
    ui->deleteAddress->setIcon(fIcons ? platformStyle->SingleColorIcon(":/icons/remove") : QIcon());
    ui->exportButton->setIcon(fIcons ? platformStyle->SingleColorIcon(":/icons/export") : QIcon());

    const TabInfo& info = TABS[tab];
    switch (mode) {
    case SelectMode:
        setWindowTitle(tr(info.selectTitle));
        // Double-clicking picks the row here, so the table's edit triggers are turned off;
        // otherwise the same gesture could open a cell editor.
        connect(ui->tableView, &QTableView::doubleClicked, this, &QDialog::accept);
        ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->tableView->setFocus();
        ui->closeButton->setText(tr("C&hoose"));
        ui->exportButton->hide();
        break;
    case EditMode:
        // The table's own edit triggers write through the model.
        setWindowTitle(tr(info.editTitle));
        break;
    }
    ui->labelExplanation->setText(tr(info.explanation));
    ui->deleteAddress->setVisible(info.fCanDelete);

    contextMenu = new QMenu(this);
    contextMenu->addAction(tr("&Copy Address"), this, &AddressBookPage::on_copyAddress_clicked);
    contextMenu->addAction(tr("Copy &Label"), this, &AddressBookPage::onCopyLabelAction);
    contextMenu->addAction(tr("&Edit"), this, &AddressBookPage::onEditAction);
    // A member, for the selection to enable; a book that cannot delete leaves it out of the menu.
    deleteAction = new QAction(ui->deleteAddress->text(), this);
    connect(deleteAction, &QAction::triggered, this, &AddressBookPage::on_deleteAddress_clicked);
    if (info.fCanDelete) contextMenu->addAction(deleteAction);
    contextMenu->addSeparator();

    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &AddressBookPage::contextualMenu);
    // The button accepts in both modes; done turns that into a rejection when there is no address
    // to return.
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

AddressBookPage::~AddressBookPage() = default;

void AddressBookPage::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model) return;

    // The model holds both kinds of entries. The filter compares the type string read through
    // EntryTypeRole, not the visible label, so each page keeps only its own tab's rows.
    proxyModel = new QSortFilterProxyModel(this);
    proxyModel->setSourceModel(model);
    // Rows are sorted and filtered again as the data changes, so a renamed entry moves to its new
    // place. Row numbers should therefore not be kept across changes.
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterRole(AddressTableModel::EntryTypeRole);
    proxyModel->setFilterKeyColumn(AddressTableModel::LabelColumn);
    // Hidden entries carry no type and pass neither filter.
    proxyModel->setFilterFixedString(tab == SendTab ? AddressTableModel::Send : AddressTableModel::Receive);

    ui->tableView->setModel(proxyModel);
    ui->tableView->sortByColumn(AddressTableModel::LabelColumn, Qt::AscendingOrder);
    // The header has its sections only once the table has a model, so the resize modes come after
    // setModel.
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::LabelColumn, QHeaderView::Stretch);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::AddressColumn,
                                                            QHeaderView::ResizeToContents);

    // The view creates its selection model when it is given a model, so this connection cannot be
    // made in the constructor.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookPage::selectionChanged);
    // Connected after the proxy took its source, so the proxy has handled an insertion before
    // selectNewAddress asks it to map the new row.
    connect(model, &AddressTableModel::rowsInserted, this, &AddressBookPage::selectNewAddress);

    // Nothing is selected yet, so this first call starts the copy and delete buttons disabled.
    selectionChanged();
}

void AddressBookPage::on_copyAddress_clicked()
{
    GUIUtil::copyEntryData(ui->tableView, AddressTableModel::AddressColumn);
}

void AddressBookPage::onCopyLabelAction() { GUIUtil::copyEntryData(ui->tableView, AddressTableModel::LabelColumn); }

void AddressBookPage::onEditAction()
{
    if (!model || !ui->tableView->selectionModel()) return;
    const QModelIndexList indexes = ui->tableView->selectionModel()->selectedRows();
    if (indexes.isEmpty()) return;

    EditAddressDialog dlg(tab == SendTab ? EditAddressDialog::EditSendingMode : EditAddressDialog::EditReceivingMode,
                          this);
    dlg.setModel(model);
    // The dialog works on the source model while the selection gives proxy rows: the first row
    // shown may be row 7 of the model, and loading row 0 would edit another entry.
    dlg.loadRow(proxyModel->mapToSource(indexes.at(0)).row());
    dlg.exec();
}

void AddressBookPage::on_newAddress_clicked()
{
    if (!model) return;

    EditAddressDialog dlg(tab == SendTab ? EditAddressDialog::NewSendingMode : EditAddressDialog::NewReceivingMode,
                          this);
    dlg.setModel(model);
    // Remembered only when the dialog was accepted; selectNewAddress compares it with rows
    // inserted from then on.
    if (dlg.exec()) newAddressToSelect = dlg.getAddress();
}

void AddressBookPage::on_deleteAddress_clicked()
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel()) return;
    const QModelIndexList indexes = table->selectionModel()->selectedRows();
    // The row goes once the wallet announces the deletion; the model refuses receiving rows.
    if (!indexes.isEmpty()) table->model()->removeRow(indexes.at(0).row());
}

void AddressBookPage::selectionChanged()
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel()) return;

    if (table->selectionModel()->hasSelection()) {
        const bool fCanDelete = TABS[tab].fCanDelete;
        ui->deleteAddress->setEnabled(fCanDelete);
        ui->deleteAddress->setVisible(fCanDelete);
        deleteAction->setEnabled(fCanDelete);
        ui->copyAddress->setEnabled(true);
    } else {
        ui->deleteAddress->setEnabled(false);
        ui->copyAddress->setEnabled(false);
    }
}

// Accepting and rejecting both end here. The selected address is stored even when the dialog is
// rejected, so the result code, not the stored address, tells whether the user chose it.
void AddressBookPage::done(int retval)
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel() || !table->model()) return;

    // One row at most can be selected: the last one read stands.
    for (const QModelIndex& index : table->selectionModel()->selectedRows(AddressTableModel::AddressColumn)) {
        returnValue = table->model()->data(index, Qt::DisplayRole).toString();
    }
    if (returnValue.isEmpty()) retval = Rejected;
    QDialog::done(retval);
}

void AddressBookPage::on_exportButton_clicked()
{
    const QString filename = GUIUtil::getSaveFileName(this, tr("Export Address List"), QString(),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    if (filename.isNull()) return;

    CSVModelWriter writer(filename);
    // Only the rows of this tab, in the order shown.
    writer.setModel(proxyModel);
    // The column titles are not passed through tr, so the exported header is the same in every
    // language.
    writer.addColumn("Label", AddressTableModel::LabelColumn, Qt::EditRole);
    writer.addColumn("Address", AddressTableModel::AddressColumn, Qt::EditRole);

    if (!writer.write()) {
        QMessageBox::critical(
            this, tr("Exporting Failed"),
            tr("There was an error trying to save the address list to %1. Please try again.").arg(filename));
    }
}

void AddressBookPage::contextualMenu(const QPoint& point)
{
    // The point only decides whether a row was hit; empty space opens no menu. It is relative to
    // the table, so the menu is placed at the cursor's screen position instead.
    if (ui->tableView->indexAt(point).isValid()) contextMenu->exec(QCursor::pos());
}

// Moves the selection to an address just created from this page once its row appears. begin is a
// source row; an entry belonging to the other tab is filtered out and maps to an invalid index.
void AddressBookPage::selectNewAddress(const QModelIndex& parent, int begin, int end)
{
    (void)end;
    const QModelIndex idx = proxyModel->mapFromSource(model->index(begin, AddressTableModel::AddressColumn, parent));
    if (idx.isValid() && idx.data(Qt::EditRole).toString() == newAddressToSelect) {
        ui->tableView->setFocus();
        ui->tableView->selectRow(idx.row());
        // Forgotten after the first match, so later insertions leave the user's selection alone.
        newAddressToSelect.clear();
    }
}
