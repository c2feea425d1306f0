// The amount field: keystrokes it takes and refuses (a comma is the point), stepping and its clamps, the unit switch
// that keeps the amount, the rewrite when editing ends, validity and its red mark, read-only and clear.
#include "qt/widgets/corvaneamountfield.h"

#include "qt/util/corvaneunits.h"
#include "qt/widgets/qvaluecombobox.h"
#include "test/qt/qttest_registry.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString THIN_SPACE = QString(QChar(0x2009));

struct Field {
    CorvaneAmountField field;
    QAbstractSpinBox* spin;
    QLineEdit* edit;
    QValueComboBox* unit;
    Field()
    {
        spin = field.findChild<QAbstractSpinBox*>();
        edit = spin->findChild<QLineEdit*>();
        unit = field.findChild<QValueComboBox*>();
        field.show();
        spin->setFocus();
    }
    QString text() const { return edit->text(); }
    bool canStep(QAbstractSpinBox::StepEnabledFlag flag) const
    {
        // stepEnabled is protected: the arrow keys act only when it allows them.
        const QString before = text();
        QSignalSpy spy(&field, &CorvaneAmountField::valueChanged);
        QTest::keyClick(spin, flag == QAbstractSpinBox::StepUpEnabled ? Qt::Key_Up : Qt::Key_Down);
        const bool fStepped = spy.count() > 0;
        edit->setText(before);
        return fStepped;
    }
};

} // namespace

Q_DECLARE_METATYPE(QAbstractSpinBox::StepEnabledFlag)

class CorvaneAmountFieldTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }

    // What the field shows after the keys are typed one by one (refused keys leave no trace), and what it reads.
    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("comma for a point") << "1,5"
                                           << "1.5" << true << 150000000LL;
        QTest::newRow("letter refused") << "1a2"
                                        << "12" << true << 1200000000LL;
        QTest::newRow("second point refused") << "1.2.3"
                                              << "1.23" << true << 123000000LL;
        QTest::newRow("ninth decimal refused") << "0.123456789"
                                               << "0.12345678" << true << 12345678LL;
        QTest::newRow("minus alone taken, then refused") << "-5"
                                                         << "-" << true << 0LL;
        QTest::newRow("eleventh whole digit refused") << "123456789012"
                                                      << "1234567890" << true << 123456789000000000LL;
        QTest::newRow("nothing") << ""
                                 << "" << false << 0LL;
    }
    void typing()
    {
        QFETCH(QString, keys);
        Field f;
        QSignalSpy spy(&f.field, &CorvaneAmountField::valueChanged);
        QTest::keyClicks(f.spin, keys);
        QTEST(f.text(), "text");
        bool valid = true;
        const CAmount value = f.field.value(&valid);
        QTEST(valid, "valid");
        QTEST(qlonglong(value), "value");
        QCOMPARE(spy.count(), f.text().size()); // one per key taken
    }

    // Steps from a start text with a single step: the text then shown, and which steps it then allows.
    void stepping_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<qlonglong>("step");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canUp");
        QTest::addColumn<bool>("canDown");
        const qlonglong dflt = 100000;
        QTest::newRow("up from empty") << "" << dflt << int(Qt::Key_Up) << "0.00100000" << true << true;
        QTest::newRow("down clamps at 0") << "0.0005" << dflt << int(Qt::Key_Down) << "0.00000000" << true << false;
        QTest::newRow("page up is ten steps") << "1" << dflt << int(Qt::Key_PageUp) << "1.01000000" << true << true;
        // The largest amount is shown, but it has more digits than an amount text may have: it reads as no
        // amount, so no further step is allowed either way.
        QTest::newRow("up clamps at the maximum")
            << "1" << qlonglong(CorvaneUnits::maxMoney()) << int(Qt::Key_Up)
            << CorvaneUnits::format(CorvaneUnits::CORV, CorvaneUnits::maxMoney(), false, CorvaneUnits::AlwaysSeparators)
            << false << false;
    }
    void stepping()
    {
        QFETCH(QString, start);
        QFETCH(qlonglong, step);
        QFETCH(int, key);
        Field f;
        f.field.setSingleStep(step);
        f.edit->setText(start);
        QSignalSpy spy(&f.field, &CorvaneAmountField::valueChanged);
        QTest::keyClick(f.spin, Qt::Key(key));
        QCOMPARE(spy.count(), 1);
        QTEST(f.text(), "text");
        QTEST(f.canStep(QAbstractSpinBox::StepUpEnabled), "canUp");
        QTEST(f.canStep(QAbstractSpinBox::StepDownEnabled), "canDown");
    }

    void stepRules()
    {
        Field f;
        QVERIFY(f.canStep(QAbstractSpinBox::StepUpEnabled)); // empty: up only
        QVERIFY(!f.canStep(QAbstractSpinBox::StepDownEnabled));
        f.field.setSingleStep(5);
        f.field.setValue(10);
        QTest::keyClick(f.spin, Qt::Key_Down);
        QCOMPARE(f.field.value(), CAmount(5));
        f.field.setReadOnly(true);
        QVERIFY(!f.canStep(QAbstractSpinBox::StepUpEnabled));
        QVERIFY(!f.canStep(QAbstractSpinBox::StepDownEnabled));
        f.field.setDisplayUnit(CorvaneUnits::uCORV); // the unit still switches
        QCOMPARE(f.unit->value().toInt(), int(CorvaneUnits::uCORV));
        QCOMPARE(f.field.value(), CAmount(5));
    }

    // The amount in mirells survives every unit switch and comes back in every unit as it went in.
    void unitRoundTrip_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("CORV") << int(CorvaneUnits::CORV) << 123456789012LL << "1" + THIN_SPACE + "234.56789012";
        QTest::newRow("mCORV, 1 CORV") << int(CorvaneUnits::mCORV) << 100000000LL << "1" + THIN_SPACE + "000.00000";
        QTest::newRow("uCORV") << int(CorvaneUnits::uCORV) << 1LL << "0.01";
        QTest::newRow("largest readable in uCORV") << int(CorvaneUnits::uCORV) << 99999999999999999LL
                                                   << QString("999 999 999 999 999.99").replace(' ', THIN_SPACE);
    }
    void unitRoundTrip()
    {
        QFETCH(int, unit);
        QFETCH(qlonglong, amount);
        Field f;
        f.field.setValue(amount);
        QSignalSpy spy(&f.field, &CorvaneAmountField::valueChanged);
        f.field.setDisplayUnit(unit);
        QCOMPARE(spy.count(), unit == CorvaneUnits::CORV ? 0 : 1);
        QTEST(f.text(), "text");
        QCOMPARE(qlonglong(f.field.value()), amount);
        f.edit->setText(f.text()); // read back from the text alone
        QCOMPARE(qlonglong(f.field.value()), amount);
        f.field.setDisplayUnit(CorvaneUnits::CORV);
        QCOMPARE(qlonglong(f.field.value()), amount);
        QCOMPARE(f.field.property("value").toLongLong(), amount); // the user property reads the same
    }

    void unitSwitchDropsNonAmounts()
    {
        Field f;
        for (const QString& start : {QString(), QString("-")}) {
            f.edit->setText(start);
            f.field.setDisplayUnit(CorvaneUnits::CORV);
            f.field.setDisplayUnit(CorvaneUnits::mCORV);
            QCOMPARE(f.text(), start == "-" ? QString("0.00000") : QString()); // a lone minus is zero
        }
        f.field.setDisplayUnit(CorvaneUnits::CORV);
        f.edit->setText("5");
        f.unit->setCurrentIndex(2); // the selector itself
        QCOMPARE(f.field.value(), CAmount(500000000));
        QCOMPARE(f.unit->toolTip(), CorvaneUnits::description(CorvaneUnits::uCORV));
    }

    // Leaving the field rewrites a valid text in the unit's full form without announcing a change.
    void fixupOnLeaving()
    {
        Field f;
        QTest::keyClicks(f.spin, "1234.5");
        QSignalSpy spy(&f.field, &CorvaneAmountField::valueChanged);
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(f.spin, &focusOut);
        QCOMPARE(f.text(), "1" + THIN_SPACE + "234.50000000");
        QCOMPARE(spy.count(), 0);
    }

    void validityAndClear()
    {
        Field f;
        QVERIFY(!f.field.validate());
        QCOMPARE(f.spin->styleSheet(), QString("background:#FF8080"));
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(f.spin, &focusIn); // the field gets the focus again
        QCOMPARE(f.spin->styleSheet(), QString());

        f.field.setDisplayUnit(CorvaneUnits::mCORV);
        f.field.setValue(7);
        QVERIFY(f.field.validate());
        QSignalSpy spy(&f.field, &CorvaneAmountField::valueChanged);
        f.field.clear();
        QCOMPARE(f.text(), QString());
        QCOMPARE(f.unit->currentIndex(), 0);
        QCOMPARE(spy.count(), 0);

        f.field.setEnabled(false);
        QVERIFY(f.field.isEnabled());
        QVERIFY(!f.spin->isEnabled() && !f.unit->isEnabled());

        QLineEdit before;
        QCOMPARE(f.field.setupTabChain(&before), static_cast<QWidget*>(f.unit));
    }
};

CORVANE_QT_TEST(CorvaneAmountFieldTests)
#include "corvaneamountfield_tests.moc"
