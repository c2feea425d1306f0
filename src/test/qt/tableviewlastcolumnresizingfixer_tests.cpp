// The last-column fixer on a shown table of four columns: stretching the last column, the columns filling the
// header exactly whichever column the user resizes, and a table narrower than the columns' minimums.
#include "qt/util/tableviewlastcolumnresizingfixer.h"
#include "test/qt/qttest_registry.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

constexpr int COLUMNS = 4;
constexpr int LAST_MIN = 60;
constexpr int ALL_MIN = 30;
constexpr int START_WIDTH = 80; // of every column but the last

int ColumnsWidth(const QTableView& table)
{
    int n = 0;
    for (int i = 0; i < COLUMNS; i++)
        n += table.horizontalHeader()->sectionSize(i);
    return n;
}

// A shown table whose first columns are START_WIDTH wide, with its fixer.
struct Fixture {
    QStandardItemModel model{3, COLUMNS};
    QTableView table;
    GUIUtil::TableViewLastColumnResizingFixer* fixer = nullptr;

    Fixture()
    {
        table.setModel(&model);
        fixer = new GUIUtil::TableViewLastColumnResizingFixer(&table, LAST_MIN, ALL_MIN, &table);
        for (int i = 0; i < COLUMNS - 1; i++)
            table.setColumnWidth(i, START_WIDTH);
        table.resize(500, 200);
        table.show();
    }
    int headerWidth() const { return table.horizontalHeader()->width(); }
};

} // namespace

class TableViewLastColumnResizingFixerTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction()
    {
        QStandardItemModel model(1, COLUMNS);
        QTableView table;
        table.setModel(&model);
        table.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        GUIUtil::TableViewLastColumnResizingFixer fixer(&table, LAST_MIN, ALL_MIN, nullptr);
        QHeaderView* header = table.horizontalHeader();
        QCOMPARE(header->minimumSectionSize(), ALL_MIN);
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(header->sectionResizeMode(COLUMNS - 2), QHeaderView::Interactive);
        QCOMPARE(header->sectionResizeMode(COLUMNS - 1), QHeaderView::Interactive);
    }

    void stretchFillsTheFreeWidth()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.table));
        QTRY_VERIFY(f.headerWidth() > 3 * START_WIDTH + LAST_MIN);
        f.fixer->stretchColumnWidth(COLUMNS - 1);
        QCOMPARE(f.table.horizontalHeader()->sectionSize(COLUMNS - 1), f.headerWidth() - 3 * START_WIDTH);
        QCOMPARE(ColumnsWidth(f.table), f.headerWidth());
    }

    void resizedColumnsFillTheHeader_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("size");
        QTest::newRow("first widened past the free space") << 0 << 1000;
        QTest::newRow("second-to-last widened past the free space") << COLUMNS - 2 << 1000;
        QTest::newRow("first narrowed") << 0 << 40;
        QTest::newRow("last narrowed") << COLUMNS - 1 << 10;
        QTest::newRow("last widened") << COLUMNS - 1 << 1000;
    }
    void resizedColumnsFillTheHeader()
    {
        QFETCH(int, column);
        QFETCH(int, size);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.table));
        QTRY_VERIFY(f.headerWidth() > 3 * START_WIDTH + LAST_MIN);
        f.fixer->stretchColumnWidth(COLUMNS - 1); // from here on the fixer follows the header
        // As a drag of the section's edge by the user does.
        f.table.horizontalHeader()->resizeSection(column, size);
        QCOMPARE(ColumnsWidth(f.table), f.headerWidth());
        QVERIFY(f.table.horizontalHeader()->sectionSize(COLUMNS - 1) >= LAST_MIN);
    }

    void narrowTableKeepsTheLastMinimumAndScrolls()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.table));
        f.fixer->stretchColumnWidth(COLUMNS - 1);
        f.table.resize(150, 200);
        QTRY_VERIFY(f.headerWidth() < 150);
        f.fixer->stretchColumnWidth(COLUMNS - 1); // what the owner's resize handling calls
        QCOMPARE(f.table.horizontalHeader()->sectionSize(COLUMNS - 1), LAST_MIN);
        QVERIFY(ColumnsWidth(f.table) > f.headerWidth());
        QTRY_VERIFY(f.table.horizontalScrollBar()->maximum() > 0);
    }
};

CORVANE_QT_TEST(TableViewLastColumnResizingFixerTests)
#include "tableviewlastcolumnresizingfixer_tests.moc"
