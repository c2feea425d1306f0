// OverviewPage: the first page of the wallet view. It shows the wallet's balances (spendable, and a watch-only
// column while the wallet watches scripts) in the display unit, the share of stake rewards donated, the five most
// recent transactions, the node's alerts, and two warnings that the figures may be stale while the node is still
// synchronising. It only displays: nothing here writes to the wallet. GUI thread only.
#ifndef CORVANE_QT_PAGES_OVERVIEWPAGE_H
#define CORVANE_QT_PAGES_OVERVIEWPAGE_H

#include "interfaces/wallet.h"
#include "primitives/amount.h"

#include <QModelIndex>
#include <QWidget>

#include <memory>
#include <optional>

class ClientModel;
class PlatformStyle;
class RecentTransactionsProxy;
class TxViewDelegate;
class WalletModel;
class WidgetReport;

namespace Ui {
class OverviewPage;
}

class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    // The number of recent transactions the page lists.
    static const int NUM_ITEMS = 5;

    // The style is borrowed and outlives the page.
    explicit OverviewPage(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~OverviewPage() override;

    // Both borrowed and may be null; the page shows placeholders until it has a wallet model with options.
    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);
    void showOutOfSyncWarning(bool fShow);

public Q_SLOTS:
    void setBalance(const interfaces::WalletBalances& balances);

Q_SIGNALS:
    // The index is in the transaction table itself, so that a view under other filters can find the same row.
    void transactionClicked(const QModelIndex& index);
    void outOfSyncWarningClicked();

private Q_SLOTS:
    void updateDisplayUnit();
    void handleTransactionClicked(const QModelIndex& index);
    void updateAlerts(const QString& warnings);
    void updateWatchOnlyLabels(bool showWatchOnly);
    void handleOutOfSyncWarningClicks();

private:
    std::unique_ptr<Ui::OverviewPage> ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    // What setBalance showed last; none before the first.
    std::optional<interfaces::WalletBalances> currentBalances;

    TxViewDelegate* txdelegate; // a child of the page
    std::unique_ptr<RecentTransactionsProxy> filter;
    // The balances and the recent list for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_OVERVIEWPAGE_H
