// GUIUtil::TableViewLastColumnResizingFixer: keeps the last column of a table view filling exactly the width the
// other columns leave free, while the user can still resize every column and never push the columns past the
// table's width. The view is borrowed; GUI thread only. The owner calls stretchColumnWidth from its resize handling.
#ifndef CORVANE_QT_UTIL_TABLEVIEWLASTCOLUMNRESIZINGFIXER_H
#define CORVANE_QT_UTIL_TABLEVIEWLASTCOLUMNRESIZINGFIXER_H

#include <QHeaderView>
#include <QObject>

class QTableView;

namespace GUIUtil {

class TableViewLastColumnResizingFixer : public QObject
{
    Q_OBJECT

public:
    // The column count is read from the view's header now; the header's signals are followed from the first
    // stretchColumnWidth on.
    TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth, int allColsMinimumWidth,
                                     QObject* parent);
    // Gives the column all the width the other columns leave free.
    void stretchColumnWidth(int column);

private Q_SLOTS:
    void on_sectionResized(int logicalIndex, int oldSize, int newSize);
    void on_geometriesChanged();

private:
    void connectViewHeadersSignals();
    void disconnectViewHeadersSignals();
    void setViewHeaderResizeMode(int logicalIndex, QHeaderView::ResizeMode resizeMode);
    void resizeColumn(int nColumnIndex, int width);
    int getColumnsWidth();
    int getAvailableWidthForColumn(int column);
    void adjustTableColumnsWidth();

    QTableView* const tableView;
    const int lastColumnMinimumWidth;
    const int allColumnsMinimumWidth;
    int lastColumnIndex;
    const int columnCount;
    int secondToLastColumnIndex;
};

} // namespace GUIUtil

#endif // CORVANE_QT_UTIL_TABLEVIEWLASTCOLUMNRESIZINGFIXER_H
