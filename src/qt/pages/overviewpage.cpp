#include "qt/pages/overviewpage.h"

#include "qt/models/clientmodel.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/recenttransactionsproxy.h"
#include "qt/models/transactiontablemodel.h"
#include "qt/models/walletmodel.h"
#include "qt/pages/txviewdelegate.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/platformstyle.h"
#include "qt/util/widgetreport.h"
#include "ui_overviewpage.h"

#include <QIcon>

OverviewPage::OverviewPage(const PlatformStyle* platformStyle, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::OverviewPage>()), txdelegate(new TxViewDelegate(platformStyle, this))
{
    ui->setupUi(this);

    // The warning keeps its colours when a button is disabled. The form gives the two buttons no icon of their own:
    // loading the file once more for it, only to replace it here, took nearly half of the form's set-up.
    QIcon icon = platformStyle->SingleColorIcon(":/icons/warning");
    icon.addPixmap(icon.pixmap(QSize(64, 64), QIcon::Normal), QIcon::Disabled);
    ui->labelTransactionsStatus->setIcon(icon);
    ui->labelWalletStatus->setIcon(icon);

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(TxViewDelegate::ICON_SIZE, TxViewDelegate::ICON_SIZE));
    ui->listTransactions->setMinimumHeight(NUM_ITEMS * (TxViewDelegate::ICON_SIZE + 2));
    ui->listTransactions->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    // Until the node reports that it caught up, the figures may be stale.
    showOutOfSyncWarning(true);
    connect(ui->labelWalletStatus, &QPushButton::clicked, this, &OverviewPage::handleOutOfSyncWarningClicks);
    connect(ui->labelTransactionsStatus, &QPushButton::clicked, this, &OverviewPage::handleOutOfSyncWarningClicks);

    widgetReport = WidgetReport::fromEnvironment("OverviewPage", this);
    if (widgetReport) {
        widgetReport->watchByName({ui->labelBalance, ui->labelUnconfirmed, ui->labelImmature, ui->labelStake,
                                   ui->labelTotal, ui->listTransactions});
    }
}

OverviewPage::~OverviewPage() = default;

void OverviewPage::handleTransactionClicked(const QModelIndex& index)
{
    if (filter) Q_EMIT transactionClicked(filter->mapToSource(index));
}

void OverviewPage::handleOutOfSyncWarningClicks() { Q_EMIT outOfSyncWarningClicked(); }

void OverviewPage::setBalance(const interfaces::WalletBalances& b)
{
    currentBalances = b;

    const OptionsModel* options = walletModel ? walletModel->getOptionsModel() : nullptr;
    const int unit = options ? options->getDisplayUnit() : CorvaneUnits::CORV;
    const auto format = [unit](const CAmount& amount) {
        return CorvaneUnits::formatWithUnit(unit, amount, false, CorvaneUnits::AlwaysSeparators);
    };
    ui->labelBalance->setText(format(b.nBalance));
    ui->labelUnconfirmed->setText(format(b.nUnconfirmed));
    ui->labelImmature->setText(format(b.nImmature));
    ui->labelStake->setText(format(b.nStake));
    ui->labelTotal->setText(format(b.nBalance + b.nUnconfirmed + b.nImmature + b.nStake));
    ui->labelWatchAvailable->setText(format(b.nWatchOnlyBalance));
    ui->labelWatchPending->setText(format(b.nWatchOnlyUnconfirmed));
    ui->labelWatchImmature->setText(format(b.nWatchOnlyImmature));
    ui->labelWatchStake->setText(format(b.nWatchOnlyStake));
    ui->labelWatchTotal->setText(
        format(b.nWatchOnlyBalance + b.nWatchOnlyUnconfirmed + b.nWatchOnlyImmature + b.nWatchOnlyStake));
    ui->labelDonations->setText(QString::number(b.nDonationPercentage) + QString("% of stake rewards"));

    // Rows that would only show zeros stay hidden; a watch-only amount that is not zero shows its row too.
    const bool showImmature = b.nImmature != 0 || b.nWatchOnlyImmature != 0;
    const bool showStake = b.nStake != 0 || b.nWatchOnlyStake != 0;
    const bool showDonations = b.nDonationPercentage != 0;
    ui->labelImmature->setVisible(showImmature);
    ui->labelImmatureText->setVisible(showImmature);
    ui->labelWatchImmature->setVisible(b.nWatchOnlyImmature != 0);
    ui->labelStake->setVisible(showStake);
    ui->labelStakeText->setVisible(showStake);
    ui->labelWatchStake->setVisible(b.nWatchOnlyStake != 0);
    ui->labelDonations->setVisible(showDonations);
    ui->labelDonationsText->setVisible(showDonations);
    // Labels announce no change of their text.
    if (widgetReport) widgetReport->changed();
}

void OverviewPage::updateWatchOnlyLabels(bool showWatchOnly)
{
    ui->labelSpendable->setVisible(showWatchOnly);
    ui->labelWatchonly->setVisible(showWatchOnly);
    ui->lineWatchBalance->setVisible(showWatchOnly);
    ui->labelWatchAvailable->setVisible(showWatchOnly);
    ui->labelWatchPending->setVisible(showWatchOnly);
    ui->labelWatchTotal->setVisible(showWatchOnly);

    // Shown again, these keep what the last balance decided.
    if (!showWatchOnly) {
        ui->labelWatchImmature->hide();
        ui->labelWatchStake->hide();
    }
}

void OverviewPage::setClientModel(ClientModel* model)
{
    clientModel = model;
    if (!model) return;
    connect(model, &ClientModel::alertsChanged, this, &OverviewPage::updateAlerts);
    updateAlerts(model->getStatusBarWarnings());
}

void OverviewPage::setWalletModel(WalletModel* model)
{
    walletModel = model;
    if (model && model->getOptionsModel()) {
        // The newest transactions first; conflicted ones are left out.
        auto newFilter = std::make_unique<RecentTransactionsProxy>(NUM_ITEMS);
        newFilter->setSourceModel(model->getTransactionTableModel());

        ui->listTransactions->setModel(newFilter.get());
        ui->listTransactions->setModelColumn(TransactionTableModel::AddressColumn);
        // The list no longer looks at the old filter, which can go now.
        filter = std::move(newFilter);
        if (widgetReport) widgetReport->watchModel(filter.get());

        // One read of the wallet for every figure: each read walks the whole history.
        setBalance(model->getBalances());
        connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);

        updateWatchOnlyLabels(model->haveWatchOnly());
        connect(model, &WalletModel::notifyWatchonlyChanged, this, &OverviewPage::updateWatchOnlyLabels);
    }

    // The delegate takes the unit now, whatever the model.
    updateDisplayUnit();
}

void OverviewPage::updateDisplayUnit()
{
    if (!walletModel || !walletModel->getOptionsModel()) return;
    if (currentBalances) setBalance(*currentBalances);
    txdelegate->unit = walletModel->getOptionsModel()->getDisplayUnit();
    ui->listTransactions->update();
}

void OverviewPage::updateAlerts(const QString& warnings)
{
    ui->labelAlerts->setVisible(!warnings.isEmpty());
    ui->labelAlerts->setText(warnings);
}

void OverviewPage::showOutOfSyncWarning(bool fShow)
{
    ui->labelWalletStatus->setVisible(fShow);
    ui->labelTransactionsStatus->setVisible(fShow);
}
