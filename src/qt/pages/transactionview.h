// TransactionView: the wallet's transaction history. A row of filters (watch-only, date preset or range, type, a
// search text, a minimum amount) over a sortable table of the wallet's transactions, a context menu that copies a
// row's data, edits its address's label, shows its details, abandons it or opens it on an external page, and an
// export of the shown rows as CSV. Lives on the wallet view's history page; GUI thread only.
#ifndef CORVANE_QT_PAGES_TRANSACTIONVIEW_H
#define CORVANE_QT_PAGES_TRANSACTIONVIEW_H

#include <QModelIndex>
#include <QString>
#include <QWidget>

class PlatformStyle;
class TransactionFilterProxy;
class WalletModel;
class WidgetReport;
class QAction;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QSignalMapper;
class QTableView;

namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}

class TransactionView : public QWidget
{
    Q_OBJECT

public:
    explicit TransactionView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    // Called once, by the wallet view; the model is borrowed and outlives the view's use of it.
    void setModel(WalletModel* model);

    // The date presets, as the date choice's item data.
    enum DateEnum {
        All,
        Today,
        ThisWeek,
        ThisMonth,
        LastMonth,
        ThisYear,
        Range,
    };

    // The table's column widths at start, and the least any column may shrink to.
    enum ColumnWidths {
        STATUS_COLUMN_WIDTH = 30,
        WATCHONLY_COLUMN_WIDTH = 23,
        DATE_COLUMN_WIDTH = 120,
        TYPE_COLUMN_WIDTH = 113,
        AMOUNT_MINIMUM_COLUMN_WIDTH = 120,
        MINIMUM_COLUMN_WIDTH = 23,
    };

protected:
    // Ctrl+C on the table copies the selected row's one-line summary.
    bool eventFilter(QObject* obj, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The first showing runs the sort by date that waited for it.
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    void doubleClicked(const QModelIndex& index);
    // Style: CClientUIInterface::MessageBoxFlags.
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    void chooseDate(int idx);
    void chooseType(int idx);
    void chooseWatchonly(int idx);
    void changedPrefix(const QString& prefix);
    void changedAmount(const QString& amount);
    void exportClicked();
    // idx is of the transaction table; a row the filters hide cannot be brought into view.
    void focusTransaction(const QModelIndex& idx);
    // The details dialog of the selected transaction, which the wallet view opens on a double click.
    void showDetails();

private Q_SLOTS:
    void contextualMenu(const QPoint& point);
    void dateRangeChanged();
    void copyAddress();
    void editLabel();
    void copyLabel();
    void copyAmount();
    void copyTxID();
    void copyTxHex();
    void copyTxPlainText();
    void openThirdPartyTxUrl(const QString& url);
    void updateWatchOnlyColumn(bool fHaveWatchOnly);
    void abandonTx();

private:
    QHBoxLayout* createFilterRow(const PlatformStyle* platformStyle);
    QWidget* createDateRangeWidget();
    void createContextMenu();
    // Before anything reads the rows' order: runs the filter's held sort.
    void sortRows();

    WalletModel* model = nullptr;
    TransactionFilterProxy* transactionProxyModel = nullptr; // made by setModel
    QTableView* transactionView;

    QComboBox* watchOnlyWidget;
    QComboBox* dateWidget;
    QComboBox* typeWidget;
    QLineEdit* addressWidget;
    QLineEdit* amountWidget;

    QFrame* dateRangeWidget;
    QDateTimeEdit* dateFrom;
    QDateTimeEdit* dateTo;

    QMenu* contextMenu;
    QAction* abandonAction;
    QAction* editLabelAction;
    QSignalMapper* mapperThirdPartyTxUrls;

    GUIUtil::TableViewLastColumnResizingFixer* columnResizingFixer = nullptr; // made by setModel
    // The table's rows for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_TRANSACTIONVIEW_H
