// Amount texts in the three display units and back: decimals, signs, digit grouping, the strict reading of typed
// amounts, the rich-text form and unknown units.
#include "qt/util/corvaneunits.h"

#include "test/qt/qttest_registry.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QTest>

#include <limits>

// Apart from listModelRows, which needs a model instance, the cases call static functions of
// CorvaneUnits. A slot whose name ends in _data fills the table for the slot named without that
// ending, which Qt Test then runs once for each row.
class CorvaneUnitsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listModelRows()
    {
        CorvaneUnits units;
        // The tester inspects the model by itself as soon as it is attached; in this mode a broken
        // model rule fails the running test instead of only being logged.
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
        // Row 3 is one past the last unit, so data() has to answer with an invalid QVariant there
        // and not reach beyond the three rows.
        QVERIFY(!units.data(units.index(3, 0), Qt::DisplayRole).isValid());
    }

    // Amounts are whole numbers of the smallest step, and the unit only decides where the point
    // goes: 8 decimals for unit 0, 5 for unit 1 and 2 for unit 2.
    void format_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("separators");
        QTest::addColumn<QString>("text");
        const QString thin = QString(QChar(0x2009));
        // The styles go into the table as plain int, matching the column's type; format() turns
        // them back into SeparatorStyle.
        const int none = CorvaneUnits::NoSeparators, standard = CorvaneUnits::StandardSeparators,
                  always = CorvaneUnits::AlwaysSeparators;
        QTest::newRow("zero CORV") << 0 << 0LL << false << standard << "0.00000000";
        QTest::newRow("zero mCORV") << 1 << 0LL << false << standard << "0.00000";
        QTest::newRow("zero μCORV") << 2 << 0LL << false << standard << "0.00";
        QTest::newRow("unknown unit") << 7 << 5LL << false << standard << "";
        QTest::newRow("plus sign") << 0 << 100000000LL << true << standard << "+1.00000000";
        QTest::newRow("zero never signed") << 0 << 0LL << true << standard << "0.00000000";
        // The whole part is 0 here, so the sign has to come from the amount itself: 5 is padded to
        // 0.05 and then gets its minus, while the requested plus changes nothing.
        QTest::newRow("negative μCORV") << 2 << -5LL << true << standard << "-0.05";
        // 123456789012 divided by 100000000 is 1234, remainder 56789012. The standard style leaves
        // a whole part of four digits ungrouped; the next row groups the same amount.
        QTest::newRow("four digits stay whole") << 0 << 123456789012LL << false << standard << "1234.56789012";
        QTest::newRow("always groups four") << 0 << 123456789012LL << false << always << "1" + thin + "234.56789012";
        QTest::newRow("standard groups eight")
            << 0 << 1234567890000000LL << false << standard << "12" + thin + "345" + thin + "678.90000000";
        QTest::newRow("no separators") << 0 << 1234567890000000LL << false << none << "12345678.90000000";
        // The magnitude of this amount, 9223372036854775808, is one more than a signed 64-bit
        // integer can hold, so the row fails if the formatter simply negates the amount as a
        // signed number.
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
        // Units just outside 0 to 2 must still give defined answers: the placeholder name and
        // description, no decimals, and a factor of 100000000 instead of 0.
        QCOMPARE(CorvaneUnits::name(-1), QString("???"));
        QCOMPARE(CorvaneUnits::description(3), QString("???"));
        QCOMPARE(CorvaneUnits::factor(-1), qint64(100000000));
        QCOMPARE(CorvaneUnits::decimals(3), 0);
    }

    void formatHtmlWithUnit()
    {
        const QString gap = "<span style='white-space: nowrap; font-size: 6pt'> </span>";
        // The whole part is 1234567, so two separators are due, and each becomes a span with a
        // smaller font. The outer span keeps the number and its unit on one line.
        QCOMPARE(CorvaneUnits::formatHtmlWithUnit(0, 123456789012345LL, false, CorvaneUnits::StandardSeparators),
                 "<span style='white-space: nowrap;'>1" + gap + "234" + gap + "567.89012345 CORV</span>");
        QCOMPARE(CorvaneUnits::formatHtmlWithUnit(1, -5, false, CorvaneUnits::StandardSeparators),
                 QString("<span style='white-space: nowrap;'>-0.00005 mCORV</span>"));
    }

    void parse_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("amount"); // what the output holds afterwards; it starts at -7
        // Equal to the value parse() puts in the output beforehand, so these rows prove that a
        // refusal at this stage writes nothing.
        const qlonglong untouched = -7;
        QTest::newRow("decimal") << 0 << "1.5" << true << 150000000LL;
        QTest::newRow("no decimals after point") << 0 << "1." << true << 100000000LL;
        QTest::newRow("no whole part") << 0 << ".5" << true << 50000000LL;
        QTest::newRow("blank grouping") << 0 << "1 000" << true << 100000000000LL;
        QTest::newRow("thin-space grouping") << 0 << QString("1\u2009000") << true << 100000000000LL;
        QTest::newRow("mCORV") << 1 << "0.00001" << true << 1LL;
        QTest::newRow("μCORV") << 2 << "12.34" << true << 1234LL;
        QTest::newRow("negative") << 0 << "-1.5" << true << -150000000LL;
        // A lone blank is read as 0, while the empty text further down is refused: the two inputs
        // are not the same case.
        QTest::newRow("only a blank") << 0 << " " << true << 0LL;
        // Ten whole digits and eight decimals make 18 digits, the most that is accepted.
        QTest::newRow("eighteen digits") << 0 << "9999999999.99999999" << true << 999999999999999999LL;
        QTest::newRow("eighteen, decimals filled in") << 0 << "9999999999" << true << 999999999900000000LL;
        // Eleven whole digits and eight filled-in decimals make 19. The value, 10 to the power of
        // 18, would still fit into 64 bits, so the limit is on the digits and not on the value.
        QTest::newRow("nineteen digits") << 0 << "10000000000" << false << untouched;
        QTest::newRow("nine decimals") << 0 << "0.123456789" << false << untouched;
        QTest::newRow("too fine for μCORV") << 2 << "0.001" << false << untouched;
        QTest::newRow("two points") << 0 << "1.2.3" << false << untouched;
        QTest::newRow("empty") << 0 << "" << false << untouched;
        QTest::newRow("unknown unit") << 5 << "1" << false << untouched;
        QTest::newRow("negative unit") << -1 << "1" << false << untouched;
        // Refused only by the number conversion, which stores its 0.
        QTest::newRow("comma") << 0 << "1,5" << false << 0LL;
        QTest::newRow("letters") << 0 << "abc" << false << 0LL;
        QTest::newRow("second sign") << 0 << "--1" << false << 0LL;
        QTest::newRow("tab is no blank") << 0 << "1\t2" << false << 0LL;
    }
    void parse()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        // Set afresh for each row, so that a stored 0 can be told from an output that was left
        // alone.
        CAmount amount = -7;
        QTEST(CorvaneUnits::parse(unit, text, &amount), "ok");
        QTEST(qlonglong(amount), "amount");
        // A null output is allowed and changes nothing about the answer.
        QTEST(CorvaneUnits::parse(unit, text, nullptr), "ok");
    }

    void titlesAndBounds()
    {
        QCOMPARE(CorvaneUnits::getAmountColumnTitle(0), QString("Amount (CORV)"));
        QCOMPARE(CorvaneUnits::getAmountColumnTitle(1), QString("Amount (mCORV)"));
        QCOMPARE(CorvaneUnits::getAmountColumnTitle(9), QString("Amount"));
        QCOMPARE(CorvaneUnits::maxMoney(), CAmount(9223372036854775807LL));
    }

    // Amounts are the same text whatever the user's locale: a German one writes 1,5 and groups with points.
    void independentOfLocale()
    {
        // Copies the current default locale, so it has to be taken before the default is replaced.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString thin = QString(QChar(0x2009));
        QCOMPARE(CorvaneUnits::format(0, 123456789012LL, false, CorvaneUnits::AlwaysSeparators),
                 "1" + thin + "234.56789012");
        QCOMPARE(CorvaneUnits::formatWithUnit(1, 150000), QString("1.50000 mCORV"));
        CAmount amount = 0;
        QVERIFY(CorvaneUnits::parse(0, "1.5", &amount));
        QCOMPARE(amount, CAmount(150000000));
        // Under the German locale 1,5 would be a valid number, and the next text would be a
        // grouped million; both must still be refused.
        QVERIFY(!CorvaneUnits::parse(0, "1,5", &amount));
        QVERIFY(!CorvaneUnits::parse(0, "1.000.000", &amount));
        // The default locale belongs to the whole process, so later tests would otherwise run
        // under the German one.
        QLocale::setDefault(previous);
    }
};

CORVANE_QT_TEST(CorvaneUnitsTests)

#include "corvaneunits_tests.moc"
