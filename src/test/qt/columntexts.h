// Reading a model the way a table view shows it, in the graphical wallet's tests: the texts of one column, top row
// first, so that a test compares a whole column (or joins it into one line) against what it expects.
#ifndef CORVANE_TEST_QT_COLUMNTEXTS_H
#define CORVANE_TEST_QT_COLUMNTEXTS_H

#include <QAbstractItemModel>
#include <QStringList>

namespace qttest {

inline QStringList ColumnTexts(const QAbstractItemModel& model, int column, int role = Qt::DisplayRole)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data(role).toString();
    return texts;
}

} // namespace qttest

#endif // CORVANE_TEST_QT_COLUMNTEXTS_H
