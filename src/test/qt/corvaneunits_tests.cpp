// Amount texts in the three display units: decimals, signs, digit grouping and unknown units.
#include "qt/util/corvaneunits.h"

#include "test/qt/qttest_registry.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <limits>

class CorvaneUnitsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listModelRows()
    {
        CorvaneUnits units;
        QAbstractItemModelTester tester(&units, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(units.rowCount(), 3);
        const QModelIndex milli = units.index(1, 0);
        QCOMPARE(units.data(milli, Qt::DisplayRole).toString(), QString("mCORV"));
        QCOMPARE(units.data(milli, Qt::EditRole).toString(), QString("mCORV"));
        QCOMPARE(units.data(milli, Qt::ToolTipRole).toString(), QString::fromUtf8("Milli-Corvanes (1 / 1\u2009000)"));
        QCOMPARE(units.data(milli, CorvaneUnits::UnitRole).toInt(), 1);
        QCOMPARE(units.data(units.index(2, 0), Qt::ToolTipRole).toString(),
                 QString::fromUtf8("Micro-Corvanes (1 / 1\u2009000\u2009000)"));
        QVERIFY(!units.data(milli, Qt::DecorationRole).isValid());
        QVERIFY(!units.data(units.index(3, 0), Qt::DisplayRole).isValid());
    }

    void format_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("separators");
        QTest::addColumn<QString>("text");
        const QString thin = QString(QChar(0x2009));
        const int none = CorvaneUnits::NoSeparators, standard = CorvaneUnits::StandardSeparators,
                  always = CorvaneUnits::AlwaysSeparators;
        QTest::newRow("zero CORV") << 0 << 0LL << false << standard << "0.00000000";
        QTest::newRow("zero mCORV") << 1 << 0LL << false << standard << "0.00000";
        QTest::newRow("zero μCORV") << 2 << 0LL << false << standard << "0.00";
        QTest::newRow("unknown unit") << 7 << 5LL << false << standard << "";
        QTest::newRow("plus sign") << 0 << 100000000LL << true << standard << "+1.00000000";
        QTest::newRow("zero never signed") << 0 << 0LL << true << standard << "0.00000000";
        QTest::newRow("negative μCORV") << 2 << -5LL << true << standard << "-0.05";
        QTest::newRow("four digits stay whole") << 0 << 123456789012LL << false << standard << "1234.56789012";
        QTest::newRow("always groups four") << 0 << 123456789012LL << false << always << "1" + thin + "234.56789012";
        QTest::newRow("standard groups eight")
            << 0 << 1234567890000000LL << false << standard << "12" + thin + "345" + thin + "678.90000000";
        QTest::newRow("no separators") << 0 << 1234567890000000LL << false << none << "12345678.90000000";
        QTest::newRow("most negative amount")
            << 0 << std::numeric_limits<qlonglong>::min() << false << none << "-92233720368.54775808";
    }
    void format()
    {
        QFETCH(int, unit);
        QFETCH(qlonglong, amount);
        QFETCH(bool, plus);
        QFETCH(int, separators);
        QTEST(CorvaneUnits::format(unit, amount, plus, CorvaneUnits::SeparatorStyle(separators)), "text");
    }

    void formatWithUnit()
    {
        QCOMPARE(CorvaneUnits::formatWithUnit(2, 12345), QString::fromUtf8("123.45 μCORV"));
        QCOMPARE(CorvaneUnits::formatWithUnit(0, 150000000, true), QString("+1.50000000 CORV"));
        QCOMPARE(CorvaneUnits::name(-1), QString("???"));
    }
};

CORVANE_QT_TEST(CorvaneUnitsTests)

#include "corvaneunits_tests.moc"
