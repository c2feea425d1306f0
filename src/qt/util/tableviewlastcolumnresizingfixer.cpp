/*
 * Widths are worked out as a budget: when a section is resized, the last column is recomputed as
 * the header's width minus the other columns, the column before it gives way if that overflows,
 * and finally the resized column itself is cut back. A change in the header's geometry is absorbed
 * by the second-to-last column. Neither handler runs until the first stretchColumnWidth call
 * connects the signals.
 */
#include "qt/util/tableviewlastcolumnresizingfixer.h"

#include <QTableView>

#include <algorithm>

namespace GUIUtil {

// The header must already have at least two sections, since the count is taken once and both
// trailing indexes come from it.
TableViewLastColumnResizingFixer::TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth,
                                                                   int allColsMinimumWidth, QObject* parent)
    : QObject(parent), tableView(table), lastColumnMinimumWidth(lastColMinimumWidth),
      allColumnsMinimumWidth(allColsMinimumWidth), columnCount(table->horizontalHeader()->count())
{
    // Set in the body because lastColumnIndex is declared before columnCount: an initialiser would
    // read the count before it is set.
    lastColumnIndex = columnCount - 1;
    secondToLastColumnIndex = columnCount - 2;
    tableView->horizontalHeader()->setMinimumSectionSize(allColumnsMinimumWidth);
    setViewHeaderResizeMode(secondToLastColumnIndex, QHeaderView::Interactive);
    setViewHeaderResizeMode(lastColumnIndex, QHeaderView::Interactive);
}

// Call only after disconnectViewHeadersSignals, as a second connection would run each handler
// twice per signal.
void TableViewLastColumnResizingFixer::connectViewHeadersSignals()
{
    QHeaderView* header = tableView->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &TableViewLastColumnResizingFixer::on_sectionResized);
    connect(header, &QHeaderView::geometriesChanged, this, &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

// Our own resizing must not come back to us as if the user had dragged a column.
void TableViewLastColumnResizingFixer::disconnectViewHeadersSignals()
{
    QHeaderView* header = tableView->horizontalHeader();
    disconnect(header, &QHeaderView::sectionResized, this, &TableViewLastColumnResizingFixer::on_sectionResized);
    disconnect(header, &QHeaderView::geometriesChanged, this, &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

void TableViewLastColumnResizingFixer::setViewHeaderResizeMode(int logicalIndex, QHeaderView::ResizeMode resizeMode)
{
    tableView->horizontalHeader()->setSectionResizeMode(logicalIndex, resizeMode);
}

void TableViewLastColumnResizingFixer::resizeColumn(int nColumnIndex, int width)
{
    tableView->setColumnWidth(nColumnIndex, width);
    tableView->horizontalHeader()->resizeSection(nColumnIndex, width);
}

int TableViewLastColumnResizingFixer::getColumnsWidth()
{
    int nColumnsWidthSum = 0;
    for (int i = 0; i < columnCount; i++)
        nColumnsWidthSum += tableView->horizontalHeader()->sectionSize(i);
    return nColumnsWidthSum;
}

// The last column's minimum is the floor for whichever column is asked about, so the total can
// still exceed the header.
int TableViewLastColumnResizingFixer::getAvailableWidthForColumn(int column)
{
    const int nTableWidth = tableView->horizontalHeader()->width();
    // Not laid out yet: nothing to share.
    if (nTableWidth <= 0) return lastColumnMinimumWidth;
    const int nOtherColsWidth = getColumnsWidth() - tableView->horizontalHeader()->sectionSize(column);
    return std::max(lastColumnMinimumWidth, nTableWidth - nOtherColsWidth);
}

void TableViewLastColumnResizingFixer::adjustTableColumnsWidth()
{
    disconnectViewHeadersSignals();
    resizeColumn(lastColumnIndex, getAvailableWidthForColumn(lastColumnIndex));
    connectViewHeadersSignals();

    // The last column is at its minimum and the columns still overflow: the one before it gives way.
    if (getColumnsWidth() > tableView->horizontalHeader()->width()) {
        // With a header of 800, columns of 500 and 200 and a last-column minimum of 120, the total
        // is 820 and this column drops to 180. The signals are connected again, so
        // on_sectionResized is re-entered; that ends once the widths stop changing.
        resizeColumn(secondToLastColumnIndex, getAvailableWidthForColumn(secondToLastColumnIndex));
    }
}

void TableViewLastColumnResizingFixer::stretchColumnWidth(int column)
{
    disconnectViewHeadersSignals();
    resizeColumn(column, getAvailableWidthForColumn(column));
    connectViewHeadersSignals();
}

void TableViewLastColumnResizingFixer::on_sectionResized(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    adjustTableColumnsWidth();
    // Measured after the trailing columns have shrunk: a first column dragged to 700 of 800, with
    // two others now at 120, is cut back to 560.
    const int remainingWidth = getAvailableWidthForColumn(logicalIndex);
    if (newSize > remainingWidth) resizeColumn(logicalIndex, remainingWidth);
}

void TableViewLastColumnResizingFixer::on_geometriesChanged()
{
    if (getColumnsWidth() - tableView->horizontalHeader()->width() != 0) {
        disconnectViewHeadersSignals();
        resizeColumn(secondToLastColumnIndex, getAvailableWidthForColumn(secondToLastColumnIndex));
        connectViewHeadersSignals();
    }
}

} // namespace GUIUtil
