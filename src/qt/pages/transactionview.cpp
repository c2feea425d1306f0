/*
 * Shows the wallet's transactions in a table under a row of filters, with a context menu, CSV
 * export and jumping to a given transaction. The constructor builds the widgets and connects them;
 * setModel later puts a TransactionFilterProxy between the wallet's table and the view. Each
 * filter field passes its value to that proxy, and the menu's actions read the view's selection
 * through roles of the model. Sorting is held back at first, so code that depends on the order of
 * rows calls sortRows before it reads them.
 */
#include "qt/pages/transactionview.h"

#include "interfaces/wallet.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/transactionfilterproxy.h"
#include "qt/models/transactionrecord.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/editaddressdialog.h"
#include "qt/pages/transactiondescdialog.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/csvmodelwriter.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/util/tableviewlastcolumnresizingfixer.h"
#include "qt/util/widgetreport.h"
#include "util/ui_interface.h"
#include "util/uint256.h"

#include <algorithm>

#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalMapper>
#include <QStyle>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The date column's width at start: at least nLeast, and wide enough that no date is cut short, which with the
// fonts of many desktops a two-digit day and the time are in the table's own width. The widest text of the date
// format over every month, and the margins the style gives a cell's text on either side.
int DateColumnWidth(const QTableView* view, int nLeast)
{
    // Measures with the view's own font, so the result follows the desktop's font and size.
    const QFontMetrics metrics(view->font());
    int nWidest = 0;
    // Day 28 exists in every month, so each sample is a valid date, and the day, hour and minute
    // all take two digits.
    for (int nMonth = 1; nMonth <= 12; nMonth++)
        nWidest = std::max(nWidest, metrics.horizontalAdvance(
                                        GUIUtil::dateTimeStr(QDateTime(QDate(2026, nMonth, 28), QTime(23, 58)))));
    // One margin on each side plus 4 pixels to spare. With a widest text of 110 and a style margin
    // of 2, nMargin is 3 and the sum 110 + 6 + 4 = 120; an nLeast of 100 gives 120, one of 130
    // gives 130.
    const int nMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return std::max(nLeast, nWidest + 2 * nMargin + 4);
}

// The text is a marked literal, translated when the choice is filled; the mask becomes the item's
// data, which chooseType hands to the proxy.
struct TypeEntry {
    const char* text;
    uint32_t mask;
};

// The type choice: each entry's mask has bit t set for TransactionRecord::RecordType t.
const TypeEntry TYPE_ENTRIES[] = {
    {QT_TRANSLATE_NOOP("TransactionView", "All"), TransactionFilterProxy::ALL_TYPES},
    {QT_TRANSLATE_NOOP("TransactionView", "Received with"),
     TransactionFilterProxy::TYPE(TransactionRecord::ReceivedWithAddress) |
         TransactionFilterProxy::TYPE(TransactionRecord::ReceivedFromOther)},
    {QT_TRANSLATE_NOOP("TransactionView", "Sent to"), TransactionFilterProxy::TYPE(TransactionRecord::SentToAddress) |
                                                          TransactionFilterProxy::TYPE(TransactionRecord::SentToOther)},
    {QT_TRANSLATE_NOOP("TransactionView", "To yourself"),
     TransactionFilterProxy::TYPE(TransactionRecord::PaymentToSelf)},
    {QT_TRANSLATE_NOOP("TransactionView", "Mined"), TransactionFilterProxy::TYPE(TransactionRecord::Mined)},
    {QT_TRANSLATE_NOOP("TransactionView", "Other"), TransactionFilterProxy::TYPE(TransactionRecord::Other)},
};

// Indexed by the date choices' enum values: createFilterRow uses the same i for the text and for
// the item's data. The order here must therefore follow the enum, or a label would select another
// entry's range.
const char* const DATE_TEXTS[] = {
    QT_TRANSLATE_NOOP("TransactionView", "All"),        QT_TRANSLATE_NOOP("TransactionView", "Today"),
    QT_TRANSLATE_NOOP("TransactionView", "This week"),  QT_TRANSLATE_NOOP("TransactionView", "This month"),
    QT_TRANSLATE_NOOP("TransactionView", "Last month"), QT_TRANSLATE_NOOP("TransactionView", "This year"),
    QT_TRANSLATE_NOOP("TransactionView", "Range..."),
};

// In local time, QDateTime's default, so the day limits are those of the user's clock.
QDateTime Midnight(const QDate& date) { return QDateTime(date, QTime(0, 0)); }

} // namespace

TransactionView::TransactionView(const PlatformStyle* platformStyle, QWidget* parent) : QWidget(parent)
{
    // The filter row comes first, because it creates the fields that are watched and connected
    // further down. Its layout has no parent until addLayout takes it over.
    const bool fExtra = platformStyle->usesExtraSpacing();
    QHBoxLayout* hlayout = createFilterRow(platformStyle);

    QVBoxLayout* vlayout = new QVBoxLayout(this);
    vlayout->setContentsMargins(0, 0, 0, 0);
    vlayout->setSpacing(0);

    QTableView* view = new QTableView(this);
    vlayout->addLayout(hlayout);
    vlayout->addWidget(createDateRangeWidget());
    vlayout->addWidget(view);
    vlayout->setSpacing(0);
    // The filter row ends where the table's scroll bar begins, so its fields line up with the columns below.
    const int nWidth = view->verticalScrollBar()->sizeHint().width();
    hlayout->addSpacing(fExtra ? nWidth + 2 : nWidth);
    // Shown even when few rows need it, so the space reserved for it in the filter row stays
    // right.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab then leaves the table for the next widget instead of walking from cell to cell.
    view->setTabKeyNavigation(false);
    // With this policy the view emits customContextMenuRequested, connected below to
    // contextualMenu, rather than handling the menu itself.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the table's key presses before the table does, which Ctrl+C depends on.
    view->installEventFilter(this);
    transactionView = view;
    widgetReport = WidgetReport::fromEnvironment("TransactionView", this);
    if (widgetReport) {
        widgetReport->watch("transactionView", view);
        widgetReport->watch("search", addressWidget);
    }

    createContextMenu();

    // Carries one string per menu action: a triggered action reaches openThirdPartyTxUrl with the
    // address template that setModel mapped to it.
    mapperThirdPartyTxUrls = new QSignalMapper(this);

    connect(mapperThirdPartyTxUrls, &QSignalMapper::mappedString, this, &TransactionView::openThirdPartyTxUrl);
    // The choices use activated, which fires when the user picks an entry, even the current one
    // again, but not when code sets the index. The two text fields use textChanged, so they filter
    // with each keystroke.
    connect(dateWidget, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseDate);
    connect(typeWidget, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseType);
    connect(watchOnlyWidget, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseWatchonly);
    connect(addressWidget, &QLineEdit::textChanged, this, &TransactionView::changedPrefix);
    connect(amountWidget, &QLineEdit::textChanged, this, &TransactionView::changedAmount);

    // Passed on as this widget's own signal; nothing is opened here.
    connect(view, &QTableView::doubleClicked, this, &TransactionView::doubleClicked);
    connect(view, &QTableView::customContextMenuRequested, this, &TransactionView::contextualMenu);
}

// The row of filters above the table; the caller adds the space that lines it up with the table's columns.
QHBoxLayout* TransactionView::createFilterRow(const PlatformStyle* platformStyle)
{
    const bool fExtra = platformStyle->usesExtraSpacing();
    const int nChoiceWidth = fExtra ? 121 : 120;

    QHBoxLayout* hlayout = new QHBoxLayout();
    hlayout->setContentsMargins(0, 0, 0, 0);
    if (fExtra) {
        hlayout->setSpacing(5);
        hlayout->addSpacing(26);
    } else {
        hlayout->setSpacing(0);
        hlayout->addSpacing(23);
    }

    // The entries are told apart by icon and carry the filter value as item data, so
    // chooseWatchonly does not depend on their position.
    watchOnlyWidget = new QComboBox(this);
    watchOnlyWidget->setFixedWidth(24);
    watchOnlyWidget->addItem("", TransactionFilterProxy::WatchOnlyAll);
    watchOnlyWidget->addItem(platformStyle->SingleColorIcon(":/icons/eye_plus"), "",
                             TransactionFilterProxy::WatchOnlyOnly);
    watchOnlyWidget->addItem(platformStyle->SingleColorIcon(":/icons/eye_minus"), "",
                             TransactionFilterProxy::WatchOnlyExcluded);
    hlayout->addWidget(watchOnlyWidget);

    dateWidget = new QComboBox(this);
    dateWidget->setFixedWidth(nChoiceWidth);
    // Runs up to and including Range, which must stay the last value of the enum for all choices
    // to be listed.
    for (int i = 0; i <= Range; ++i)
        dateWidget->addItem(tr(DATE_TEXTS[i]), i);
    hlayout->addWidget(dateWidget);

    typeWidget = new QComboBox(this);
    typeWidget->setFixedWidth(nChoiceWidth);
    for (const TypeEntry& entry : TYPE_ENTRIES)
        typeWidget->addItem(tr(entry.text), entry.mask);
    hlayout->addWidget(typeWidget);

    addressWidget = new QLineEdit(this);
    addressWidget->setPlaceholderText(tr("Enter address or label to search"));
    hlayout->addWidget(addressWidget);

    amountWidget = new QLineEdit(this);
    amountWidget->setPlaceholderText(tr("Min amount"));
    amountWidget->setFixedWidth(fExtra ? 97 : 100);
    // Limits what can be typed to numbers from 0 to 1e20 with up to 8 decimals. Unfinished input
    // such as an empty field still emits textChanged, so changedAmount has to parse the text
    // itself.
    amountWidget->setValidator(new QDoubleValidator(0, 1e20, 8, this));
    hlayout->addWidget(amountWidget);

    return hlayout;
}

void TransactionView::createContextMenu()
{
    // The actions take no row: each handler reads the table's selection when it runs, not the row
    // that was under the pointer.
    contextMenu = new QMenu(this);
    contextMenu->addAction(tr("Copy address"), this, &TransactionView::copyAddress);
    contextMenu->addAction(tr("Copy label"), this, &TransactionView::copyLabel);
    contextMenu->addAction(tr("Copy amount"), this, &TransactionView::copyAmount);
    contextMenu->addAction(tr("Copy transaction ID"), this, &TransactionView::copyTxID);
    contextMenu->addAction(tr("Copy raw transaction"), this, &TransactionView::copyTxHex);
    contextMenu->addAction(tr("Copy full transaction details"), this, &TransactionView::copyTxPlainText);
    contextMenu->addAction(tr("Show transaction details"), this, &TransactionView::showDetails);
    contextMenu->addSeparator();
    // Kept in a field, because contextualMenu enables or disables it for the selected transaction
    // before each popup.
    abandonAction = contextMenu->addAction(tr("Abandon transaction"), this, &TransactionView::abandonTx);
    editLabelAction = contextMenu->addAction(tr("Edit label"), this, &TransactionView::editLabel);
}

QWidget* TransactionView::createDateRangeWidget()
{
    // Made without a parent; the constructor's addWidget gives it one, which then owns it together
    // with the layout and fields inside.
    dateRangeWidget = new QFrame();
    dateRangeWidget->setFrameStyle(QFrame::Panel | QFrame::Raised);
    dateRangeWidget->setContentsMargins(1, 1, 1, 1);
    QHBoxLayout* layout = new QHBoxLayout(dateRangeWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(23);
    layout->addWidget(new QLabel(tr("Range:")));

    dateFrom = new QDateTimeEdit(this);
    dateFrom->setDisplayFormat("dd/MM/yy");
    dateFrom->setCalendarPopup(true);
    dateFrom->setMinimumWidth(100);
    // The range starts out as the last week: on 15 March the fields read 8 March and 15 March.
    dateFrom->setDate(QDate::currentDate().addDays(-7));
    layout->addWidget(dateFrom);
    layout->addWidget(new QLabel(tr("to")));

    dateTo = new QDateTimeEdit(this);
    dateTo->setDisplayFormat("dd/MM/yy");
    dateTo->setCalendarPopup(true);
    dateTo->setMinimumWidth(100);
    dateTo->setDate(QDate::currentDate());
    layout->addWidget(dateTo);
    layout->addStretch();

    // Hidden until chooseDate is called for the Range entry.
    dateRangeWidget->setVisible(false);

    // Connected after the starting dates are set, so setting them does not call dateRangeChanged.
    connect(dateFrom, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    connect(dateTo, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    return dateRangeWidget;
}

void TransactionView::setModel(WalletModel* modelIn)
{
    model = modelIn;
    // Everything below reads from the wallet model, so without one the table stays as it is.
    if (!model) return;

    // From here on the filter slots take effect; they return early while this pointer is null. The
    // proxy is a child of this widget, which deletes it.
    transactionProxyModel = new TransactionFilterProxy(this);
    transactionProxyModel->setSourceModel(model->getTransactionTableModel());
    // Rows are filtered and placed again as the wallet's table changes, not just when the user
    // alters a filter.
    transactionProxyModel->setDynamicSortFilter(true);
    transactionProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    transactionProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Compares the values the model gives for editing instead of the displayed texts, whose order
    // need not be that of the values, as with dates written day first.
    transactionProxyModel->setSortRole(Qt::EditRole);
    // The history page is behind the overview when the window opens: sorting every row by date waits until the
    // page is shown or something else first needs the rows' order (sortRows).
    transactionProxyModel->deferSort();

    transactionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden before the model comes, so that no row count asks the header for its size: a shown vertical header
    // measures the numbers of a hundred rows at each end.
    transactionView->verticalHeader()->hide();
    // This also creates the view's selection model, for which the menu handlers test before they
    // read a selection.
    transactionView->setModel(transactionProxyModel);
    if (widgetReport) {
        // The report may be written while the page is still hidden, so the held sort runs first
        // and the reported rows are in their final order.
        widgetReport->watchModel(transactionProxyModel);
        connect(widgetReport, &WidgetReport::aboutToWrite, this, &TransactionView::sortRows);
    }
    transactionView->setAlternatingRowColors(true);
    transactionView->setSelectionBehavior(QAbstractItemView::SelectRows);
    transactionView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Enabling sorting sorts by the header's indicator at once: by the status column, which would compute every
    // row's status, unless the indicator names the date first.
    transactionView->horizontalHeader()->setSortIndicator(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    transactionView->setSortingEnabled(true);
    transactionView->sortByColumn(TransactionTableModel::DateColumn, Qt::DescendingOrder);

    // Widths belong to the header's sections, which exist only once the view has a model, so they
    // are set after setModel.
    transactionView->setColumnWidth(TransactionTableModel::StatusColumn, STATUS_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::WatchOnlyColumn, WATCHONLY_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::DateColumn,
                                    DateColumnWidth(transactionView, DATE_COLUMN_WIDTH));
    transactionView->setColumnWidth(TransactionTableModel::TypeColumn, TYPE_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::AmountColumn, AMOUNT_MINIMUM_COLUMN_WIDTH);

    // Made after the widths are set. resizeEvent tests this pointer, since the widget can be
    // resized before any model arrives.
    columnResizingFixer = new GUIUtil::TableViewLastColumnResizingFixer(transactionView, AMOUNT_MINIMUM_COLUMN_WIDTH,
                                                                        MINIMUM_COLUMN_WIDTH, this);

    if (OptionsModel* options = model->getOptionsModel()) {
        // The option holds templates separated by "|", and empty parts are dropped: "a||b" gives
        // two entries to look at.
        const QStringList listUrls = options->getThirdPartyTxUrls().split("|", Qt::SkipEmptyParts, Qt::CaseSensitive);
        for (int i = 0; i < listUrls.size(); ++i) {
            const QString strUrl = listUrls[i].trimmed();
            // The host serves as the menu text. A part from which strict parsing gets no host
            // makes no entry.
            const QString host = QUrl(strUrl, QUrl::StrictMode).host(QUrl::FullyDecoded);
            if (host.isEmpty()) continue;
            QAction* thirdPartyTxUrlAction = new QAction(host, this);
            // The separator comes only with an entry made from the first part.
            if (i == 0) contextMenu->addSeparator();
            contextMenu->addAction(thirdPartyTxUrlAction);
            connect(thirdPartyTxUrlAction, &QAction::triggered, mapperThirdPartyTxUrls,
                    QOverload<>::of(&QSignalMapper::map));
            // The template is stored unfilled, since the transaction is known only when the action
            // is triggered.
            mapperThirdPartyTxUrls->setMapping(thirdPartyTxUrlAction, strUrl);
        }
    }

    // Sets the present state by hand, as the signal connected next reports only later changes.
    updateWatchOnlyColumn(model->haveWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &TransactionView::updateWatchOnlyColumn);
}

void TransactionView::chooseDate(int idx)
{
    if (!transactionProxyModel) return;
    const QDate current = QDate::currentDate();
    // Hidden for each choice first; the Range case alone shows it again.
    dateRangeWidget->setVisible(false);
    switch (dateWidget->itemData(idx).toInt()) {
    case All:
        transactionProxyModel->setDateRange(TransactionFilterProxy::MIN_DATE, TransactionFilterProxy::MAX_DATE);
        break;
    case Today:
        transactionProxyModel->setDateRange(Midnight(current), TransactionFilterProxy::MAX_DATE);
        break;
    case ThisWeek: {
        // Weeks start on Monday, day 1.
        const QDate startOfWeek = current.addDays(-(current.dayOfWeek() - 1));
        transactionProxyModel->setDateRange(Midnight(startOfWeek), TransactionFilterProxy::MAX_DATE);
    } break;
    case ThisMonth:
        transactionProxyModel->setDateRange(Midnight(QDate(current.year(), current.month(), 1)),
                                            TransactionFilterProxy::MAX_DATE);
        break;
    case LastMonth: {
        // Counted from the first of the month, so the step back also crosses a year correctly: on
        // 10 January 2026 the limits are 1 December 2025 and 1 January 2026.
        const QDate thisMonth(current.year(), current.month(), 1);
        transactionProxyModel->setDateRange(Midnight(thisMonth.addMonths(-1)), Midnight(thisMonth));
    } break;
    case ThisYear:
        transactionProxyModel->setDateRange(Midnight(QDate(current.year(), 1, 1)), TransactionFilterProxy::MAX_DATE);
        break;
    case Range:
        // Showing the fields changes no date and so emits no signal; the range they hold has to be
        // applied by the direct call.
        dateRangeWidget->setVisible(true);
        dateRangeChanged();
        break;
    }
}

void TransactionView::chooseType(int idx)
{
    if (!transactionProxyModel) return;
    // Reads the mask from the entry's data, so the types shown depend on TYPE_ENTRIES and not on
    // the entry's position.
    transactionProxyModel->setTypeFilter(typeWidget->itemData(idx).toUInt());
}

void TransactionView::chooseWatchonly(int idx)
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setWatchOnlyFilter(
        TransactionFilterProxy::WatchOnlyFilter(watchOnlyWidget->itemData(idx).toInt()));
}

void TransactionView::changedPrefix(const QString& prefix)
{
    if (!transactionProxyModel) return;
    transactionProxyModel->setAddressPrefix(prefix);
}

void TransactionView::changedAmount(const QString& amount)
{
    if (!transactionProxyModel) return;
    // The text is read in the unit the user has chosen for display, or in CORV when there are no
    // options; the same digits mean another minimum in another unit.
    CAmount amount_parsed = 0;
    const int unit = model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : CorvaneUnits::CORV;
    // Text that is not an amount of the display unit (an empty field, too many decimals) sets no minimum.
    if (!CorvaneUnits::parse(unit, amount, &amount_parsed)) amount_parsed = 0;
    transactionProxyModel->setMinAmount(amount_parsed);
}

void TransactionView::exportClicked()
{
    if (!model) return;
    const QString filename = GUIUtil::getSaveFileName(this, tr("Export Transaction History"), QString(),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    // A null name means that the user closed the file dialog without choosing, which is not
    // reported as an error.
    if (filename.isNull()) return;

    // The page may never have been shown, in which case its sort is still held; without this call
    // the rows would be written unsorted.
    sortRows();
    CSVModelWriter writer(filename);
    // The filter, so that the file holds the rows shown, in the order shown.
    writer.setModel(transactionProxyModel);
    // Column 0 with a role asks for a value of the whole row, whatever the table's columns show.
    // The watch-only column is added just for wallets that have such addresses, so the number of
    // columns in the file varies.
    writer.addColumn(tr("Confirmed"), 0, TransactionTableModel::CountsForBalanceRole);
    if (model->haveWatchOnly()) writer.addColumn(tr("Watch-only"), TransactionTableModel::WatchOnlyColumn);
    writer.addColumn(tr("Date"), 0, TransactionTableModel::RecordDateRole);
    writer.addColumn(tr("Type"), TransactionTableModel::TypeColumn, Qt::EditRole);
    writer.addColumn(tr("Label"), 0, TransactionTableModel::AddressLabelRole);
    writer.addColumn(tr("Address"), 0, TransactionTableModel::AddressTextRole);
    const int unit = model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : CorvaneUnits::CORV;
    writer.addColumn(CorvaneUnits::getAmountColumnTitle(unit), 0, TransactionTableModel::AmountTextRole);
    writer.addColumn(tr("ID"), 0, TransactionTableModel::TxIdTextRole);

    // The outcome is emitted as a message, for a failure as well as a success; this widget opens
    // no box of its own.
    if (!writer.write()) {
        Q_EMIT message(tr("Exporting Failed"),
                       tr("There was an error trying to save the transaction history to %1.").arg(filename),
                       CClientUIInterface::MSG_ERROR);
    } else {
        Q_EMIT message(tr("Exporting Successful"),
                       tr("The transaction history was successfully saved to %1.").arg(filename),
                       CClientUIInterface::MSG_INFORMATION);
    }
}

void TransactionView::contextualMenu(const QPoint& point)
{
    if (!model || !transactionView->selectionModel()) return;
    // The point is in the view's coordinates, as indexAt expects; the popup below needs a screen
    // position and takes the cursor's.
    const QModelIndex index = transactionView->indexAt(point);
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows(0);
    if (selection.empty()) return;

    // With several rows selected the first in the list decides, and abandonTx acts on that same
    // first row, so the two must keep choosing alike.
    const uint256 hash = uint256S(selection.at(0).data(TransactionTableModel::TxHashTextRole).toString().toStdString());
    abandonAction->setEnabled(model->transactionCanBeAbandoned(hash));

    // A click on the empty area below the rows opens no menu, even while rows are selected.
    if (index.isValid()) contextMenu->popup(QCursor::pos());
}

void TransactionView::abandonTx()
{
    if (!model || !transactionView->selectionModel()) return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows(0);
    if (selection.empty()) return;

    // The text is kept because it is used twice: parsed to a uint256 for the wallet, and as it is
    // for the table model's update.
    const QString hashQStr = selection.at(0).data(TransactionTableModel::TxHashTextRole).toString();
    model->abandonTransaction(uint256S(hashQStr.toStdString()));
    // The row's status changes now rather than at the next notification.
    model->getTransactionTableModel()->updateTransaction(hashQStr, int(interfaces::TxChange::Updated));
}

// The copy handlers differ only in the role they pass along with column 0 of the view.
void TransactionView::copyAddress()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::AddressTextRole);
}

void TransactionView::copyLabel()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::AddressLabelRole);
}

void TransactionView::copyAmount()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::AmountTextRole);
}

void TransactionView::copyTxID() { GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::TxIdTextRole); }

void TransactionView::copyTxHex() { GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::RawTxHexRole); }

// Serves the menu and, through eventFilter, Ctrl+C in the table.
void TransactionView::copyTxPlainText()
{
    GUIUtil::copyEntryData(transactionView, 0, TransactionTableModel::SummaryTextRole);
}

void TransactionView::editLabel()
{
    if (!transactionView->selectionModel() || !model) return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows();
    AddressTableModel* addressBook = model->getAddressTableModel();
    if (selection.empty() || !addressBook) return;
    // Of several selected rows only the first is edited. A transaction without an address has
    // nothing to attach a label to, so the handler stops.
    const QString address = selection.at(0).data(TransactionTableModel::AddressTextRole).toString();
    if (address.isEmpty()) return;

    // Gives the address's row in the address book, or -1 when it is not there; the two cases open
    // the dialog in different modes.
    const int idx = addressBook->lookupAddress(address);
    if (idx != -1) {
        // An address the book knows: its own entry, as receiving or sending, is what the user edits.
        const QString type =
            addressBook->index(idx, AddressTableModel::LabelColumn).data(AddressTableModel::EntryTypeRole).toString();
        EditAddressDialog dlg(type == AddressTableModel::Receive ? EditAddressDialog::EditReceivingMode
                                                                 : EditAddressDialog::EditSendingMode,
                              this);
        dlg.setModel(addressBook);
        dlg.loadRow(idx);
        dlg.exec();
    } else {
        // Not in the book yet: a new sending entry with the address filled in, so only the label is left to give.
        EditAddressDialog dlg(EditAddressDialog::NewSendingMode, this);
        dlg.setModel(addressBook);
        dlg.setAddress(address);
        dlg.exec();
    }
}

void TransactionView::showDetails()
{
    if (!transactionView->selectionModel()) return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows();
    if (selection.empty()) return;
    // Not modal and without a parent, so that several can be open beside the main window.
    TransactionDescDialog* dlg = new TransactionDescDialog(selection.at(0));
    // With no parent to delete it, the dialog would otherwise stay in memory after being closed.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
}

void TransactionView::openThirdPartyTxUrl(const QString& url)
{
    if (!transactionView->selectionModel()) return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows(0);
    if (selection.empty()) return;
    const QString hash = selection.at(0).data(TransactionTableModel::TxHashTextRole).toString();
    // Works on a copy, as url is const, and fills in each %s: a template ending in "tx/%s" with
    // the hash "ab12" opens an address ending in "tx/ab12".
    QDesktopServices::openUrl(QUrl::fromUserInput(QString(url).replace("%s", hash)));
}

// Called when either field changes and when Range is chosen. From 3 March to 5 March it passes
// midnight of 3 March and midnight of 6 March.
void TransactionView::dateRangeChanged()
{
    if (!transactionProxyModel) return;
    // The whole of the last day counts.
    transactionProxyModel->setDateRange(Midnight(dateFrom->date()), Midnight(dateTo->date().addDays(1)));
}

void TransactionView::focusTransaction(const QModelIndex& idx)
{
    // idx belongs to the wallet's transaction table, not to the proxy, hence the mapping below.
    if (!transactionProxyModel) return;
    // Sorted before mapping: a sort run afterwards would move the row away from the position
    // scrolled to. A transaction hidden by the filters maps to an invalid index, and the view then
    // scrolls nowhere.
    sortRows();
    const QModelIndex targetIdx = transactionProxyModel->mapFromSource(idx);
    transactionView->scrollTo(targetIdx);
    transactionView->setCurrentIndex(targetIdx);
    transactionView->setFocus();
}

void TransactionView::updateWatchOnlyColumn(bool fHaveWatchOnly)
{
    // The filter choice and the column appear and vanish together, so neither is offered for a
    // wallet without watch-only addresses.
    watchOnlyWidget->setVisible(fHaveWatchOnly);
    transactionView->setColumnHidden(TransactionTableModel::WatchOnlyColumn, !fHaveWatchOnly);
}

void TransactionView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first; then the address column takes up the width gained or lost.
    QWidget::resizeEvent(event);
    if (columnResizingFixer) columnResizingFixer->stretchColumnWidth(TransactionTableModel::AddressColumn);
}

void TransactionView::showEvent(QShowEvent* event)
{
    // Before the base class handles the event, so the rows are in order when the page first
    // appears.
    sortRows();
    QWidget::showEvent(event);
}

void TransactionView::sortRows()
{
    // Counterpart of deferSort in setModel. Showing the page, exporting, focusing a transaction
    // and writing the test report all come through here, without checking whether a sort is still
    // held; before setModel it does nothing.
    if (transactionProxyModel) transactionProxyModel->runHeldSort();
}

bool TransactionView::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == transactionView && event->type() == QEvent::KeyPress) {
        QKeyEvent* ke = static_cast<QKeyEvent*>(event);
        // Only Ctrl is tested, so Ctrl+Shift+C matches too. Returning true keeps the key from the
        // table, whose own copy would put just the current cell's text on the clipboard.
        if (ke->key() == Qt::Key_C && ke->modifiers().testFlag(Qt::ControlModifier)) {
            copyTxPlainText();
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}
