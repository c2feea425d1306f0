/*
 * Lets the user choose which wallet outputs a payment spends and shows what the choice comes to.
 * The choice is held in one coin control object shared by the whole process: viewItemChanged
 * writes ticks into it, and updateView reads them back whenever it rebuilds the rows. updateLabels
 * has Summarise turn that choice and the static pay amounts into size, fee and change, then writes
 * them to labels it finds by name, so another form can use it too. Bulk changes disable the tree
 * first, which tells viewItemChanged to leave the labels until the end. Nothing is listed until
 * setModel supplies a wallet model.
 */
#include "qt/pages/coincontroldialog.h"
#include "ui_coincontroldialog.h"

#include "interfaces/coincontrol.h"
#include "interfaces/wallet.h"
#include "key/dstencode.h"
#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "qt/models/addresstablemodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/walletmodel.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/platformstyle.h"
#include "qt/util/widgetreport.h"
#include "qt/widgets/ccoincontrolwidgetitem.h"
#include "qt/widgets/coincontroltreewidget.h"
#include "script/standard.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTreeWidgetItem>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace {

// Lives as long as the process, so a choice of outputs survives the dialog that made it and is
// ticked again when another one fills its tree.
interfaces::CCoinControl g_coinControl;

// Marks an estimate; the clipboard copies of the labels drop it.
const QString ASYMP_UTF8 = QString::fromUtf8("\xE2\x89\x88");

constexpr int COLUMN_CHECKBOX = CoinControlTreeWidget::COLUMN_CHECKBOX;
constexpr int COLUMN_AMOUNT = CoinControlTreeWidget::COLUMN_AMOUNT;
constexpr int COLUMN_LABEL = CoinControlTreeWidget::COLUMN_LABEL;
constexpr int COLUMN_ADDRESS = CoinControlTreeWidget::COLUMN_ADDRESS;
constexpr int COLUMN_DATE = CoinControlTreeWidget::COLUMN_DATE;
constexpr int COLUMN_CONFIRMATIONS = CoinControlTreeWidget::COLUMN_CONFIRMATIONS;
constexpr int COLUMN_TXHASH = CoinControlTreeWidget::COLUMN_TXHASH;
constexpr int COLUMN_VOUT_INDEX = CoinControlTreeWidget::COLUMN_VOUT_INDEX;

// copyAmount strips this character as well as plain spaces, so that a grouped amount is copied as
// bare digits and can be pasted into a number field.
const QChar THIN_SPACE(0x2009);

// Address rows have no transaction id.
bool IsOutputRow(const QTreeWidgetItem* item) { return item->text(COLUMN_TXHASH).length() == 64; }

// Rebuilds the output's identity from the two hidden columns. Meant for rows that pass
// IsOutputRow: an address row has neither text and would give an outpoint that names no output.
COutPoint RowOutPoint(const QTreeWidgetItem* item)
{
    return COutPoint(uint256S(item->text(COLUMN_TXHASH).toStdString()), item->text(COLUMN_VOUT_INDEX).toUInt());
}

// In tree mode an output row leaves out what its address row shows.
QString TextOrParents(const QTreeWidgetItem* item, int column)
{
    if (item->text(column).isEmpty() && item->parent()) return item->parent()->text(column);
    return item->text(column);
}

// The number of a summary label without its unit.
QString CutAtSpace(const QString& text) { return text.left(text.indexOf(' ')); }

// Estimated sizes of what a payment adds: an input spending a compressed or an uncompressed key, an output, and
// the transaction's fixed part.
constexpr unsigned int INPUT_BYTES = 148;
// The 32 bytes above INPUT_BYTES are the difference between an uncompressed public key of 65 bytes
// and a compressed one of 33.
constexpr unsigned int INPUT_BYTES_UNCOMPRESSED = 180;
constexpr unsigned int OUTPUT_BYTES = 34;
constexpr unsigned int TX_OVERHEAD_BYTES = 10;
// Change this large is never dust at any sensible relay fee, so it is not tested.
constexpr CAmount MIN_CHANGE = 1000000;

// The output a recipient or the change would get, for the dust test: the size of a pay-to-key-hash output.
CTxOut DummyOutput(CAmount nValue) { return CTxOut(nValue, CScript() << std::vector<unsigned char>(24, 0)); }

// Estimates one input from the kind of key its script pays to. The larger size is used only when
// the wallet can supply the public key and its length shows it uncompressed; a script without a
// key hash, or a key the wallet does not have, counts as the compressed size.
unsigned int InputBytes(WalletModel& model, const CTxOut& txout)
{
    CTxDestination dest;
    if (ExtractDestination(txout.scriptPubKey, dest)) {
        if (const CKeyID* keyID = boost::get<CKeyID>(&dest)) {
            CPubKey pubkey;
            if (model.getPubKey(*keyID, pubkey) && pubkey.size() == CPubKey::PUBLIC_KEY_SIZE) {
                return INPUT_BYTES_UNCOMPRESSED;
            }
        }
    }
    return INPUT_BYTES;
}

// What the chosen outputs come to for the pay amounts.
struct Summary {
    // Counts only the outputs still unspent; one found spent is left out of this and of nAmount.
    unsigned int nQuantity = 0;
    CAmount nAmount = 0;
    unsigned int nBytes = 0;
    // Includes change too small to keep, when that is given up to the fee.
    CAmount nPayFee = 0;
    // The chosen amount less the fee, held at zero when the fee is larger.
    CAmount nAfterFee = 0;
    // Negative when the chosen outputs do not cover the payment; updateLabels shows the
    // insufficient funds label on that sign alone.
    CAmount nChange = 0;
    CAmount nPayAmount = 0;
    // Concerns the recipients' amounts; change that is dust does not set it.
    bool fDust = false;
};

// Estimates the transaction in order: pay amounts, chosen outputs, size, fee from that size, then
// change. It is not a pure calculation, since outputs found spent are also removed from
// coinControl.
Summary Summarise(WalletModel& model, interfaces::CCoinControl& coinControl, const QList<CAmount>& payAmounts,
                  bool fSubtractFeeFromAmount)
{
    interfaces::Wallet& wallet = model.getWallet();
    const CFeeRate minRelayFee = wallet.getMinRelayFee();
    Summary s;

    for (const CAmount amount : payAmounts) {
        s.nPayAmount += amount;
        // A zero amount, such as a recipient not filled in yet, adds nothing and is not reported
        // as dust. One dust amount sets the flag for the whole payment.
        if (amount > 0 && DummyOutput(amount).IsDust(minRelayFee)) s.fDust = true;
    }

    std::vector<COutPoint> vOutpoints;
    coinControl.ListSelected(vOutpoints);
    // The chosen outputs and whether each is spent, read in one turn of the worker.
    std::vector<interfaces::WalletCoin> vCoins;
    // Runs parallel to vCoins, not to vOutpoints: entry i tells about vCoins[i]. Both are filled
    // inside the call below through references and read straight after it, so the call has to
    // finish before it returns.
    std::vector<bool> vSpent;
    model.callWallet([&] {
        model.getOutputs(vOutpoints, vCoins);
        for (const interfaces::WalletCoin& coin : vCoins)
            vSpent.push_back(model.isSpent(coin.outpoint));
    });
    unsigned int nBytesInputs = 0;
    for (size_t i = 0; i < vCoins.size(); i++) {
        const interfaces::WalletCoin& coin = vCoins[i];
        // Spent from elsewhere since it was chosen (another window, the console): no longer choosable.
        if (vSpent[i]) {
            coinControl.UnSelect(coin.outpoint);
            continue;
        }
        s.nQuantity++;
        s.nAmount += coin.txout.nValue;
        nBytesInputs += InputBytes(model, coin.txout);
    }
    // With nothing chosen, the pay amount and the dust flag are already set, while size, fee and
    // change stay zero. The dust warning therefore still works, and no shortage is reported before
    // a first output is ticked.
    if (s.nQuantity == 0) return s;

    // One output per recipient and always one for the change.
    const unsigned int nOutputs = payAmounts.isEmpty() ? 2 : payAmounts.size() + 1;
    // Two compressed inputs and one recipient give 2 * 148 + 2 * 34 + 10 = 374 bytes. Without
    // recipients the same two outputs are assumed, so the estimate does not jump when the first
    // one is entered.
    s.nBytes = nBytesInputs + nOutputs * OUTPUT_BYTES + TX_OVERHEAD_BYTES;
    // When the recipients bear the fee and ask for exactly what was chosen, no change can remain.
    // Its output is dropped before the fee is computed, so one input and one recipient are charged
    // for 148 + 34 + 10 = 192 bytes instead of 226.
    const bool fExact = fSubtractFeeFromAmount && s.nAmount == s.nPayAmount;
    if (fExact) s.nBytes -= OUTPUT_BYTES;

    s.nPayFee = wallet.getMinFee(s.nBytes);
    // The user's minimum only raises a fee that is already above zero; a fee of zero stays zero.
    if (s.nPayFee > 0 && coinControl.nMinimumTotalFee > s.nPayFee) s.nPayFee = coinControl.nMinimumTotalFee;

    if (s.nPayAmount > 0) {
        // Choosing 100000 to pay 90000 with a fee of 2260 leaves 7740. If the recipients bear the
        // fee, it comes out of their 90000 and the change is the full 10000.
        s.nChange = s.nAmount - s.nPayAmount;
        if (!fSubtractFeeFromAmount) s.nChange -= s.nPayFee;
        if (s.nChange > 0 && s.nChange < MIN_CHANGE) {
            const CTxOut change = DummyOutput(s.nChange);
            if (change.IsDust(minRelayFee)) {
                if (fSubtractFeeFromAmount) {
                    // The recipients pay the fee: the change is kept and brought up to what may be relayed.
                    s.nChange = change.GetDustThreshold(minRelayFee);
                } else {
                    // Change not worth an output of its own goes to the fee: with a fee of 2260
                    // and change of 300 that counts as dust, the fee becomes 2560 and the change
                    // zero.
                    s.nPayFee += s.nChange;
                    s.nChange = 0;
                }
            }
        }
        // Takes back the bytes reserved for a change output that will not exist. The fee was set
        // from the larger size and is not computed again. When the recipients bear the fee, zero
        // change means the exact case above, which has already dropped these bytes, so taking them
        // here would count them twice.
        if (s.nChange == 0 && !fSubtractFeeFromAmount) s.nBytes -= OUTPUT_BYTES;
    }
    s.nAfterFee = std::max<CAmount>(s.nAmount - s.nPayFee, 0);
    return s;
}

} // namespace

// These static members belong to no single dialog. The code here only reads payAmounts and
// fSubtractFeeFromAmount, so they have to hold the current payment before updateLabels runs, or
// the summary describes another one.
interfaces::CCoinControl* CoinControlDialog::coinControl = &g_coinControl;
QList<CAmount> CoinControlDialog::payAmounts;
bool CoinControlDialog::fSubtractFeeFromAmount = false;

// Builds the menus, connects the signals and restores the saved layout. The model is still unset
// here, so restoring the tree mode or the sort order lists nothing; the rows come with setModel.
CoinControlDialog::CoinControlDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::CoinControlDialog), platformStyle(platformStyleIn)
{
    ui->setupUi(this);

    // The tree's context menu, with the actions whose state depends on the row kept.
    struct MenuEntry {
        const char* pszText;
        void (CoinControlDialog::*slot)();
        // Where to keep the action for showMenu to enable or disable later; null for an action
        // that suits both kinds of row.
        QAction** ppAction;
    };
    const MenuEntry menuEntries[] = {
        {QT_TR_NOOP("Copy address"), &CoinControlDialog::copyAddress, nullptr},
        {QT_TR_NOOP("Copy label"), &CoinControlDialog::copyLabel, nullptr},
        {QT_TR_NOOP("Copy amount"), &CoinControlDialog::copyAmount, nullptr},
        {QT_TR_NOOP("Copy transaction ID"), &CoinControlDialog::copyTransactionHash, &copyTransactionHashAction},
        {QT_TR_NOOP("Lock unspent"), &CoinControlDialog::lockCoin, &lockAction},
        {QT_TR_NOOP("Unlock unspent"), &CoinControlDialog::unlockCoin, &unlockAction},
    };
    contextMenu = new QMenu(this);
    for (const MenuEntry& entry : menuEntries) {
        QAction* action = new QAction(tr(entry.pszText), this);
        if (entry.slot == &CoinControlDialog::lockCoin) contextMenu->addSeparator();
        contextMenu->addAction(action);
        connect(action, &QAction::triggered, this, entry.slot);
        if (entry.ppAction) *entry.ppAction = action;
    }
    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this, &CoinControlDialog::showMenu);

    // A right click on a summary value offers to copy it.
    struct ClipboardEntry {
        const char* pszText;
        QLabel* label;
        void (CoinControlDialog::*slot)();
    };
    const ClipboardEntry clipboardEntries[] = {
        {QT_TR_NOOP("Copy quantity"), ui->labelCoinControlQuantity, &CoinControlDialog::clipboardQuantity},
        {QT_TR_NOOP("Copy amount"), ui->labelCoinControlAmount, &CoinControlDialog::clipboardAmount},
        {QT_TR_NOOP("Copy fee"), ui->labelCoinControlFee, &CoinControlDialog::clipboardFee},
        {QT_TR_NOOP("Copy after fee"), ui->labelCoinControlAfterFee, &CoinControlDialog::clipboardAfterFee},
        {QT_TR_NOOP("Copy bytes"), ui->labelCoinControlBytes, &CoinControlDialog::clipboardBytes},
        {QT_TR_NOOP("Copy dust"), ui->labelCoinControlLowOutput, &CoinControlDialog::clipboardLowOutput},
        {QT_TR_NOOP("Copy change"), ui->labelCoinControlChange, &CoinControlDialog::clipboardChange},
    };
    for (const ClipboardEntry& entry : clipboardEntries) {
        QAction* action = new QAction(tr(entry.pszText), this);
        connect(action, &QAction::triggered, this, entry.slot);
        entry.label->addAction(action);
    }

    connect(ui->radioTreeMode, &QRadioButton::toggled, this, &CoinControlDialog::radioTreeMode);
    connect(ui->radioListMode, &QRadioButton::toggled, this, &CoinControlDialog::radioListMode);
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &CoinControlDialog::viewItemChanged);
    ui->treeWidget->header()->setSectionsClickable(true);
    connect(ui->treeWidget->header(), &QHeaderView::sectionClicked, this, &CoinControlDialog::headerSectionClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &CoinControlDialog::buttonBoxClicked);
    connect(ui->pushButtonSelectAll, &QPushButton::clicked, this, &CoinControlDialog::buttonSelectAllClicked);

    ui->treeWidget->headerItem()->setText(COLUMN_CHECKBOX, QString());
    // The position in this array is the column number, so the widths must follow if the columns
    // are ever reordered.
    const int columnWidths[] = {84, 110, 190, 320, 130, 110};
    for (int column = 0; column < int(std::size(columnWidths)); column++)
        ui->treeWidget->setColumnWidth(column, columnWidths[column]);
    // They name the output of a row; the user has the context menu to copy them.
    ui->treeWidget->setColumnHidden(COLUMN_TXHASH, true);
    ui->treeWidget->setColumnHidden(COLUMN_VOUT_INDEX, true);

    sortView(COLUMN_AMOUNT, Qt::DescendingOrder);

    QSettings settings;
    // The stored value is true for list mode, so only a stored false switches to the tree. With
    // nothing stored, the form's own default stands.
    if (settings.contains("nCoinControlMode") && !settings.value("nCoinControlMode").toBool()) {
        ui->radioTreeMode->click();
    }
    // Both keys are needed: a column without its order, or the reverse, leaves the descending sort
    // by amount set above.
    if (settings.contains("nCoinControlSortColumn") && settings.contains("nCoinControlSortOrder")) {
        sortView(settings.value("nCoinControlSortColumn").toInt(),
                 Qt::SortOrder(settings.value("nCoinControlSortOrder").toInt()));
    }

    widgetReport = WidgetReport::fromEnvironment("CoinControlDialog", this);
    if (widgetReport) {
        widgetReport->watchByName({ui->treeWidget, ui->labelCoinControlQuantity, ui->labelCoinControlAmount,
                                   ui->labelCoinControlFee, ui->labelCoinControlAfterFee, ui->labelCoinControlBytes,
                                   ui->labelCoinControlChange, ui->buttonBox});
        // A check changes the summary at once (viewItemChanged), before the report's next write.
        widgetReport->watchModel(ui->treeWidget->model());
    }
}

// Saves the layout that the constructor reads back. The chosen outputs are not saved here; they
// remain in the shared coin control object.
CoinControlDialog::~CoinControlDialog()
{
    QSettings settings;
    settings.setValue("nCoinControlMode", ui->radioListMode->isChecked());
    settings.setValue("nCoinControlSortColumn", sortColumn);
    settings.setValue("nCoinControlSortOrder", int(sortOrder));
}

// The labels come last because updateView takes locked outputs out of the choice, and the sums
// must not include them. A null model, or one lacking its options or address table, leaves the
// dialog as it was.
void CoinControlDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model && model->getOptionsModel() && model->getAddressTableModel()) {
        updateView();
        updateLabelLocked();
        updateLabels(model, this);
    }
}

// Ticks take effect as they are made, so accepting only closes the dialog and has no choice to
// hand over. Buttons of other roles are ignored here.
void CoinControlDialog::buttonBoxClicked(QAbstractButton* button)
{
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole) done(QDialog::Accepted);
}

// Works as a toggle: if even one top-level row is fully or partly ticked, everything is cleared;
// otherwise everything is ticked. With three addresses of which one has a single output chosen,
// the first click clears and the second selects all. In tree mode the tick on an address row
// spreads to its outputs, and viewItemChanged records each of them.
void CoinControlDialog::buttonSelectAllClicked()
{
    QTreeWidget* tree = ui->treeWidget;
    Qt::CheckState state = Qt::Checked;
    for (int i = 0; i < tree->topLevelItemCount(); i++) {
        if (tree->topLevelItem(i)->checkState(COLUMN_CHECKBOX) != Qt::Unchecked) {
            state = Qt::Unchecked;
            break;
        }
    }
    // Disabled, the tree's check changes leave the labels alone: they are computed once at the end.
    tree->setEnabled(false);
    for (int i = 0; i < tree->topLevelItemCount(); i++) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->checkState(COLUMN_CHECKBOX) != state) item->setCheckState(COLUMN_CHECKBOX, state);
    }
    tree->setEnabled(true);
    // Outputs chosen earlier that the tree no longer shows go as well.
    if (state == Qt::Unchecked) coinControl->UnSelectAll();
    updateLabels(model, this);
}

// Remembers the row for the menu's slots, which run while exec blocks. Locking and unlocking do
// not check what kind of row they get, so disabling them here is what keeps them off address rows,
// which name no output.
void CoinControlDialog::showMenu(const QPoint& point)
{
    QTreeWidgetItem* item = ui->treeWidget->itemAt(point);
    if (!item || !model) return;
    contextMenuItem = item;
    if (IsOutputRow(item)) {
        copyTransactionHashAction->setEnabled(true);
        const bool fLocked = model->isLockedCoin(RowOutPoint(item).hash, RowOutPoint(item).n);
        lockAction->setEnabled(!fLocked);
        unlockAction->setEnabled(fLocked);
    } else {
        copyTransactionHashAction->setEnabled(false);
        lockAction->setEnabled(false);
        unlockAction->setEnabled(false);
    }
    contextMenu->exec(QCursor::pos());
}

void CoinControlDialog::copyAmount()
{
    if (!contextMenuItem) return;
    GUIUtil::setClipboard(contextMenuItem->text(COLUMN_AMOUNT).remove(' ').remove(THIN_SPACE));
}

void CoinControlDialog::copyLabel()
{
    if (!contextMenuItem) return;
    GUIUtil::setClipboard(TextOrParents(contextMenuItem, COLUMN_LABEL));
}

void CoinControlDialog::copyAddress()
{
    if (!contextMenuItem) return;
    GUIUtil::setClipboard(TextOrParents(contextMenuItem, COLUMN_ADDRESS));
}

void CoinControlDialog::copyTransactionHash()
{
    if (!contextMenuItem) return;
    GUIUtil::setClipboard(contextMenuItem->text(COLUMN_TXHASH));
}

void CoinControlDialog::lockCoin()
{
    if (!contextMenuItem) return;
    // Unchecking takes it out of the selection and updates the labels.
    if (contextMenuItem->checkState(COLUMN_CHECKBOX) == Qt::Checked) {
        contextMenuItem->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
    }
    COutPoint outpoint = RowOutPoint(contextMenuItem);
    model->lockCoin(outpoint);
    // Follows the wallet call so that the row shows the new state without a rebuild of the tree,
    // which would collapse expanded addresses and lose the scroll position.
    setRowLocked(contextMenuItem, true);
    updateLabelLocked();
}

void CoinControlDialog::unlockCoin()
{
    if (!contextMenuItem) return;
    COutPoint outpoint = RowOutPoint(contextMenuItem);
    model->unlockCoin(outpoint);
    setRowLocked(contextMenuItem, false);
    updateLabelLocked();
}

// Changes only the look of the row and whether it can be ticked; the wallet's lock is set by the
// callers. The icon sits in the check box column, so setting it also runs viewItemChanged, which
// merely unselects an unticked output once more.
void CoinControlDialog::setRowLocked(QTreeWidgetItem* item, bool fLocked)
{
    item->setDisabled(fLocked);
    item->setIcon(COLUMN_CHECKBOX, fLocked ? platformStyle->SingleColorIcon(":/icons/lock_closed") : QIcon());
}

void CoinControlDialog::clipboardQuantity() { GUIUtil::setClipboard(ui->labelCoinControlQuantity->text()); }

// The sum of the chosen outputs is exact and has no estimate mark, so only the unit needs cutting.
void CoinControlDialog::clipboardAmount() { GUIUtil::setClipboard(CutAtSpace(ui->labelCoinControlAmount->text())); }

// Drops the unit and then the estimate mark, leaving a plain number to paste; a label without the
// mark passes through unchanged.
void CoinControlDialog::clipboardFee()
{
    GUIUtil::setClipboard(CutAtSpace(ui->labelCoinControlFee->text()).remove(ASYMP_UTF8));
}

void CoinControlDialog::clipboardAfterFee()
{
    GUIUtil::setClipboard(CutAtSpace(ui->labelCoinControlAfterFee->text()).remove(ASYMP_UTF8));
}

// This label carries no unit, so there is no space to cut at, only the estimate mark to drop.
void CoinControlDialog::clipboardBytes()
{
    GUIUtil::setClipboard(ui->labelCoinControlBytes->text().remove(ASYMP_UTF8));
}

void CoinControlDialog::clipboardLowOutput() { GUIUtil::setClipboard(ui->labelCoinControlLowOutput->text()); }

void CoinControlDialog::clipboardChange()
{
    GUIUtil::setClipboard(CutAtSpace(ui->labelCoinControlChange->text()).remove(ASYMP_UTF8));
}

// Keeps the stored column and order, the rows and the header's arrow in step. The stored pair is
// what updateView sorts new rows by and what the destructor saves, so sorting the tree directly
// would let them drift apart.
void CoinControlDialog::sortView(int column, Qt::SortOrder order)
{
    sortColumn = column;
    sortOrder = order;
    ui->treeWidget->sortItems(column, order);
    ui->treeWidget->header()->setSortIndicator(sortColumn, sortOrder);
}

void CoinControlDialog::headerSectionClicked(int logicalIndex)
{
    if (logicalIndex == COLUMN_CHECKBOX) {
        // The check boxes do not sort; the header's own flip of the indicator is undone.
        ui->treeWidget->header()->setSortIndicator(sortColumn, sortOrder);
        return;
    }
    // A second click on the same column reverses it. From amount descending, clicking the amount
    // gives ascending; clicking the label then starts at ascending, and the date after it at
    // descending.
    if (logicalIndex == sortColumn) {
        sortOrder = sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        sortColumn = logicalIndex;
        // Texts read best from A, numbers from the largest.
        sortOrder =
            sortColumn == COLUMN_LABEL || sortColumn == COLUMN_ADDRESS ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    sortView(sortColumn, sortOrder);
}

// A switch of mode toggles both radio buttons, one off and one on. Acting only on the one turned
// on rebuilds the tree once, and the model test covers the click made in the constructor.
void CoinControlDialog::radioTreeMode(bool checked)
{
    if (checked && model) updateView();
}

void CoinControlDialog::radioListMode(bool checked)
{
    if (checked && model) updateView();
}

// Carries a tick from the tree to coinControl, whether it came from the user, from an address row
// spreading to its outputs, or from code. Setting a check state in here calls this method again
// for the same row, so the nested call does the unselecting of a locked output.
void CoinControlDialog::viewItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != COLUMN_CHECKBOX) return;
    if (IsOutputRow(item)) {
        const COutPoint outpoint = RowOutPoint(item);
        // Anything but unchecked counts as chosen, so a partly checked output is selected as well.
        if (item->checkState(COLUMN_CHECKBOX) == Qt::Unchecked) {
            coinControl->UnSelect(outpoint);
        } else if (item->isDisabled()) {
            // A locked output checked along with its address row: it cannot be chosen.
            item->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
        } else {
            coinControl->Select(outpoint);
        }
        // While the tree is filled or everything is (un)selected, the labels wait for the end.
        if (ui->treeWidget->isEnabled()) updateLabels(model, this);
    } else if (item->childCount() > 0) {
        // Output rows are not tristate, so a partly checked first output is taken as the address
        // row's own state pushed down to it. Ticking the address row fully then spreads a full
        // tick to its outputs.
        if (item->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked &&
            item->child(0)->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked) {
            item->setCheckState(COLUMN_CHECKBOX, Qt::Checked);
        }
    }
}

// Counts all locked outputs the model lists, not just rows of the tree, and hides the label when
// there are none.
void CoinControlDialog::updateLabelLocked()
{
    if (!model) return;
    std::vector<COutPoint> vOutpts;
    model->listLockedCoins(vOutpts);
    if (!vOutpts.empty()) {
        ui->labelLocked->setText(tr("(%1 locked)").arg(vOutpts.size()));
        ui->labelLocked->setVisible(true);
    } else {
        ui->labelLocked->setVisible(false);
    }
}

// Rebuilds all rows from the wallet. Tree mode puts a row per address with its outputs below it;
// list mode puts the outputs at the top level. The ticks are restored from coinControl, so
// switching modes keeps the choice.
void CoinControlDialog::updateView()
{
    if (!model || !model->getOptionsModel() || !model->getAddressTableModel()) return;
    const bool fTreeMode = ui->radioTreeMode->isChecked();
    QTreeWidget* tree = ui->treeWidget;
    // The rows go: a context menu opens on a row of the new tree only.
    contextMenuItem = nullptr;
    // Deletes the rows but not the choice, which coinControl holds.
    tree->clear();
    // Disabled, the check states set below leave the labels alone.
    tree->setEnabled(false);
    tree->setAlternatingRowColors(!fTreeMode);
    const Qt::ItemFlags flgCheckbox = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    const Qt::ItemFlags flgTristate = flgCheckbox | Qt::ItemIsAutoTristate;
    const int nDisplayUnit = model->getOptionsModel()->getDisplayUnit();
    AddressTableModel* addressTable = model->getAddressTableModel();
    const QIcon lockIcon = platformStyle->SingleColorIcon(":/icons/lock_closed");

    // The outputs and the locked ones in one turn of the worker, rather than asking the wallet about each output.
    std::map<QString, std::vector<interfaces::WalletCoin>> mapCoins;
    std::vector<COutPoint> vLocked;
    model->callWallet([&] {
        model->listCoins(mapCoins);
        model->listLockedCoins(vLocked);
    });
    const std::set<COutPoint> setLocked(vLocked.begin(), vLocked.end());
    for (const auto& coins : mapCoins) {
        const QString& sWalletAddress = coins.first;
        QString sWalletLabel = addressTable->labelForAddress(sWalletAddress);
        if (sWalletLabel.isEmpty()) sWalletLabel = tr("(no label)");

        CCoinControlWidgetItem* itemWalletAddress = nullptr;
        if (fTreeMode) {
            itemWalletAddress = new CCoinControlWidgetItem(tree);
            itemWalletAddress->setFlags(flgTristate);
            // Done before the row has outputs: on a tristate row the state spreads to the
            // children, and clearing them later would unselect outputs the user had chosen.
            itemWalletAddress->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
            itemWalletAddress->setText(COLUMN_LABEL, sWalletLabel);
            itemWalletAddress->setText(COLUMN_ADDRESS, sWalletAddress);
        }

        CAmount nSum = 0;
        for (const interfaces::WalletCoin& coin : coins.second) {
            nSum += coin.txout.nValue;
            CCoinControlWidgetItem* itemOutput =
                fTreeMode ? new CCoinControlWidgetItem(itemWalletAddress) : new CCoinControlWidgetItem(tree);
            itemOutput->setFlags(flgCheckbox);
            // Must come before the transaction id is set. Without the id, viewItemChanged does not
            // take the row for an output and ignores this change; with it, the same call would
            // unselect an output chosen earlier.
            itemOutput->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);

            QString sAddress;
            CTxDestination dest;
            if (ExtractDestination(coin.txout.scriptPubKey, dest)) {
                sAddress = QString::fromStdString(EncodeDestination(dest));
                // In tree mode the address row shows it already.
                if (!fTreeMode || sAddress != sWalletAddress) itemOutput->setText(COLUMN_ADDRESS, sAddress);
            }
            if (sAddress != sWalletAddress) {
                // Change that came back to another address (or a script without one) is listed under the
                // address its coins came from.
                itemOutput->setToolTip(COLUMN_LABEL, tr("change from %1 (%2)").arg(sWalletLabel, sWalletAddress));
                itemOutput->setText(COLUMN_LABEL, tr("(change)"));
            } else if (!fTreeMode) {
                const QString sLabel = addressTable->labelForAddress(sAddress);
                itemOutput->setText(COLUMN_LABEL, sLabel.isEmpty() ? tr("(no label)") : sLabel);
            }

            itemOutput->setText(COLUMN_AMOUNT, CorvaneUnits::format(nDisplayUnit, coin.txout.nValue));
            // The plain number is kept beside the text because formatted text does not order by
            // value: as text, "10" comes before "9". The date and the confirmations get the same
            // treatment.
            itemOutput->setData(COLUMN_AMOUNT, Qt::UserRole, QVariant(qlonglong(coin.txout.nValue)));
            itemOutput->setText(COLUMN_DATE, GUIUtil::dateTimeStr(coin.nTime));
            itemOutput->setData(COLUMN_DATE, Qt::UserRole, QVariant(qlonglong(coin.nTime)));
            itemOutput->setText(COLUMN_CONFIRMATIONS, QString::number(coin.nDepth));
            itemOutput->setData(COLUMN_CONFIRMATIONS, Qt::UserRole, QVariant(qlonglong(coin.nDepth)));
            itemOutput->setText(COLUMN_TXHASH, QString::fromStdString(coin.outpoint.hash.GetHex()));
            itemOutput->setText(COLUMN_VOUT_INDEX, QString::number(coin.outpoint.n));

            // Removing a locked output from the choice before the test below keeps its row
            // unticked, even if it was chosen before it was locked.
            if (setLocked.count(coin.outpoint)) {
                coinControl->UnSelect(coin.outpoint);
                itemOutput->setDisabled(true);
                itemOutput->setIcon(COLUMN_CHECKBOX, lockIcon);
            }
            // Needs the transaction id and output index already in the row, since viewItemChanged
            // reads them back to select the output, here one that is selected already.
            if (coinControl->IsSelected(coin.outpoint)) itemOutput->setCheckState(COLUMN_CHECKBOX, Qt::Checked);
        }

        if (fTreeMode) {
            // The address row gets its number of outputs, such as "(3)", and their sum, which is
            // complete only after the loop over them.
            itemWalletAddress->setText(COLUMN_CHECKBOX, "(" + QString::number(coins.second.size()) + ")");
            itemWalletAddress->setText(COLUMN_AMOUNT, CorvaneUnits::format(nDisplayUnit, nSum));
            itemWalletAddress->setData(COLUMN_AMOUNT, Qt::UserRole, QVariant(qlonglong(nSum)));
        }
    }

    // Show at once which addresses have only some of their outputs chosen.
    if (fTreeMode) {
        // An address row's state follows from its outputs: some ticked and some not makes it
        // partly checked. Rows with all or none chosen stay collapsed, as their own box tells
        // everything.
        for (int i = 0; i < tree->topLevelItemCount(); i++) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            if (item->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked) item->setExpanded(true);
        }
    }

    // The new rows arrive in the order of the wallet's map, so the column and order in use are
    // applied again before the tree is enabled.
    sortView(sortColumn, sortOrder);
    tree->setEnabled(true);
}

// Uses only its arguments and the static members, so it can fill any dialog whose labels carry the
// expected names. The parameter named model hides the member of that name.
void CoinControlDialog::updateLabels(WalletModel* model, QDialog* dialog)
{
    if (!model) return;
    const Summary s = Summarise(*model, *coinControl, payAmounts, fSubtractFeeFromAmount);
    const int nDisplayUnit = model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : 0;

    const bool fPaying = s.nPayAmount > 0;
    // A fee the user fixed with the minimum total fee is exact; one computed from the estimated size is not.
    const bool fApprox = s.nPayFee > 0 && coinControl->nMinimumTotalFee < s.nPayFee;
    // With a minimum of 10000, a computed fee of 2260 is raised to 10000 and shown as exact, while
    // a computed fee of 22600 stays above the minimum and gets the mark.
    const QString approx = fApprox ? ASYMP_UTF8 : QString();
    // Change is an estimate only when an estimated fee is taken out of it. If the recipients bear
    // the fee, it is the chosen amount less the pay amount and gets no mark.
    const QString approxChange = fApprox && s.nChange > 0 && !fSubtractFeeFromAmount ? ASYMP_UTF8 : QString();
    // The fee for one byte, for example 2260 / 226 = 10: what the fee moves by when an input turns
    // out a byte longer or shorter. An empty choice has a size of zero and must not be divided by.
    const double dFeeVary = s.nBytes != 0 ? double(s.nPayFee) / s.nBytes : 0;
    const QString toolTipVary = tr("Can vary +/- %1 mirell(s) per input.").arg(dFeeVary);
    const QString toolTipDust =
        tr("This label turns red if any recipient receives an amount smaller than the current dust threshold.");

    // The value labels; each caption is named after its value label with "Text" appended. The send page's form
    // carries the same names, and a label a form lacks is left out.
    struct LabelRow {
        // The object name to look up, so renaming a label in a form silently stops its updates.
        const char* pszName;
        QString text;
        QString toolTip;      // null: the label keeps its own
        bool fCaptionToolTip; // the caption shows the value label's tool tip
        bool fOnlyWhenPaying; // enabled, with its caption, only while there is something to pay
    };
    const LabelRow rows[] = {
        {"labelCoinControlQuantity", QString::number(s.nQuantity), QString(), false, false},
        {"labelCoinControlAmount", CorvaneUnits::formatWithUnit(nDisplayUnit, s.nAmount), QString(), false, false},
        {"labelCoinControlFee", approx + CorvaneUnits::formatWithUnit(nDisplayUnit, s.nPayFee), toolTipVary, true,
         false},
        {"labelCoinControlAfterFee", approx + CorvaneUnits::formatWithUnit(nDisplayUnit, s.nAfterFee), toolTipVary,
         true, false},
        {"labelCoinControlBytes", (s.nBytes > 0 ? ASYMP_UTF8 : QString()) + QString::number(s.nBytes), QString(), true,
         false},
        {"labelCoinControlLowOutput", s.fDust ? tr("yes") : tr("no"), toolTipDust, true, true},
        {"labelCoinControlChange", approxChange + CorvaneUnits::formatWithUnit(nDisplayUnit, s.nChange), toolTipVary,
         true, true},
    };
    for (const LabelRow& row : rows) {
        QLabel* value = dialog->findChild<QLabel*>(row.pszName);
        QLabel* caption = dialog->findChild<QLabel*>(QString(row.pszName) + "Text");
        if (value) {
            value->setText(row.text);
            if (!row.toolTip.isNull()) value->setToolTip(row.toolTip);
            if (row.fOnlyWhenPaying) value->setEnabled(fPaying);
        }
        if (caption) {
            // Runs after the value label got its own tool tip, so the caption copies the current
            // text.
            if (row.fCaptionToolTip && value) caption->setToolTip(value->toolTip());
            if (row.fOnlyWhenPaying) caption->setEnabled(fPaying);
        }
    }
    if (QLabel* dust = dialog->findChild<QLabel*>("labelCoinControlLowOutput")) {
        // The empty style sheet removes the red again once no recipient is below the threshold.
        dust->setStyleSheet(s.fDust ? "color:red;" : "");
    }

    if (QLabel* insuffFunds = dialog->findChild<QLabel*>("labelCoinControlInsuffFunds")) {
        // Choosing 50000 to pay 49900 with a fee of 226 gives a change of -126 and shows the
        // label. With nothing chosen or nothing to pay, the change is zero and it stays hidden.
        insuffFunds->setVisible(s.nChange < 0);
    }
}
