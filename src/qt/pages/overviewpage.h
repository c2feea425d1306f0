// OverviewPage: the first page of the wallet view. It shows the wallet's balances (spendable, and a watch-only
// column while the wallet watches scripts) in the display unit, the share of stake rewards donated, the five most
// recent transactions, the node's alerts, and two warnings that the figures may be stale while the node is still
// synchronising. It only displays: nothing here writes to the wallet. GUI thread only.
#ifndef CORVANE_QT_PAGES_OVERVIEWPAGE_H
#define CORVANE_QT_PAGES_OVERVIEWPAGE_H

#include "primitives/amount.h"

#include <QModelIndex>
#include <QWidget>

#include <memory>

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
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& stake, const CAmount& watchOnlyBalance, const CAmount& watchUnconfBalance,
                    const CAmount& watchImmatureBalance, const CAmount& watchOnlyStake,
                    unsigned int nDonationPercentage);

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
    Ui::OverviewPage* ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    // What setBalance showed last; a balance of -1 means nothing was shown yet.
    CAmount currentBalance = -1;
    CAmount currentUnconfirmedBalance = -1;
    CAmount currentImmatureBalance = -1;
    CAmount currentStake = -1;
    CAmount currentWatchOnlyBalance = -1;
    CAmount currentWatchUnconfBalance = -1;
    CAmount currentWatchImmatureBalance = -1;
    CAmount currentWatchOnlyStake = -1;
    unsigned int nCurrentDonationPercentage = 0;

    TxViewDelegate* txdelegate; // a child of the page
    std::unique_ptr<RecentTransactionsProxy> filter;
    // The balances and the recent list for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_OVERVIEWPAGE_H
