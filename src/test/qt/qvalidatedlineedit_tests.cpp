// The validated line edit: when a text is judged (focus out, enabling) and by which validators, what clears the red
// background, and that the style sheet is set only on a change of validity.
#include "qt/widgets/qvalidatedlineedit.h"
#include "test/qt/qttest_registry.h"

#include <QApplication>
#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QTest>
#include <QValidator>

namespace {

// A check validator with a fixed answer that counts how often it is asked.
class FixedValidator : public QValidator
{
public:
    explicit FixedValidator(State state) : state(state) {}
    State validate(QString&, int&) const override
    {
        nCalls++;
        return state;
    }
    State state;
    mutable int nCalls = 0;
};

void SendFocus(QWidget* w, QEvent::Type type)
{
    QFocusEvent evt(type, Qt::TabFocusReason);
    QApplication::sendEvent(w, &evt);
}

bool ShownRed(const QValidatedLineEdit& edit) { return !edit.styleSheet().isEmpty(); }

// A field whose check validator refuses its text, judged once so that it shows red.
struct RefusedField {
    QValidatedLineEdit edit;
    FixedValidator checker{QValidator::Invalid};
    RefusedField()
    {
        edit.setCheckValidator(&checker);
        edit.setText("bad");
        SendFocus(&edit, QEvent::FocusOut);
    }
};

} // namespace

Q_DECLARE_METATYPE(QValidator::State)

class QValidatedLineEditTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void focusOutJudges_data()
    {
        // ownValidator: a three-digit pattern, or none. check: the check validator's answer, -1 for none.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fOwnValidator");
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("fValid");
        QTest::newRow("empty beats a refusing check") << "" << true << int(QValidator::Invalid) << true;
        QTest::newRow("no validators") << "anything" << false << -1 << true;
        QTest::newRow("own accepts, no check") << "123" << true << -1 << true;
        QTest::newRow("own and check accept") << "123" << true << int(QValidator::Acceptable) << true;
        QTest::newRow("check intermediate") << "123" << true << int(QValidator::Intermediate) << false;
        QTest::newRow("check invalid") << "123" << true << int(QValidator::Invalid) << false;
        QTest::newRow("own intermediate, check accepts") << "12" << true << int(QValidator::Acceptable) << false;
        QTest::newRow("own invalid") << "abc" << true << -1 << false;
    }
    void focusOutJudges()
    {
        QFETCH(QString, text);
        QFETCH(bool, fOwnValidator);
        QFETCH(int, check);
        QFETCH(bool, fValid);
        QValidatedLineEdit edit;
        QRegularExpressionValidator own(QRegularExpression("\\d{3}"));
        if (fOwnValidator) edit.setValidator(&own);
        FixedValidator checker(check < 0 ? QValidator::Acceptable : QValidator::State(check));
        if (check >= 0) edit.setCheckValidator(&checker);
        edit.setText(text); // not filtered by the own validator, as a program's setText is not

        QSignalSpy spy(&edit, &QValidatedLineEdit::validationDidChange);
        SendFocus(&edit, QEvent::FocusOut);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].value<QValidatedLineEdit*>(), &edit);
        QCOMPARE(ShownRed(edit), !fValid);
        if (fValid)
            QCOMPARE(edit.styleSheet(), QString());
        else
            QCOMPARE(edit.styleSheet(), QString("background:#FF8080"));
    }

    void typingAndFocusInClearTheRedWithoutJudging()
    {
        RefusedField f;
        QVERIFY(ShownRed(f.edit));
        const int nCallsBefore = f.checker.nCalls;

        QSignalSpy spy(&f.edit, &QValidatedLineEdit::validationDidChange);
        QTest::keyClick(&f.edit, Qt::Key_X);
        QCOMPARE(f.edit.text(), QString("badx"));
        QVERIFY(!ShownRed(f.edit));
        QCOMPARE(f.checker.nCalls, nCallsBefore);
        QCOMPARE(spy.count(), 0);

        SendFocus(&f.edit, QEvent::FocusOut);
        QVERIFY(ShownRed(f.edit));
        QCOMPARE(spy.count(), 1);
        SendFocus(&f.edit, QEvent::FocusIn);
        QVERIFY(!ShownRed(f.edit));
        QCOMPARE(spy.count(), 1);
    }

    void clearEmptiesAndMarksValid()
    {
        // Already empty, so the line edit's own clear changes no text and only the widget's own step clears the red.
        QValidatedLineEdit edit;
        edit.setValid(false);
        edit.clear();
        QVERIFY(edit.text().isEmpty());
        QVERIFY(!ShownRed(edit));
        QVERIFY(edit.isValid());
    }

    void isValidAsksTheCheckValidatorFirst()
    {
        QValidatedLineEdit edit;
        QRegularExpressionValidator own(QRegularExpression("\\d{3}"));
        edit.setValidator(&own);
        FixedValidator checker(QValidator::Acceptable);
        edit.setCheckValidator(&checker);
        edit.setText("12");
        SendFocus(&edit, QEvent::FocusOut);
        QVERIFY(ShownRed(edit));
        // Shown red by the own validator, yet the check validator's acceptance wins.
        QVERIFY(edit.isValid());
        checker.state = QValidator::Intermediate;
        QVERIFY(!edit.isValid());

        // An empty field refused by the check validator falls back to the flag, which is true.
        edit.clear();
        SendFocus(&edit, QEvent::FocusOut);
        QVERIFY(!ShownRed(edit));
        QVERIFY(edit.isValid());
    }

    void disablingClearsTheRedAndEnablingJudges()
    {
        RefusedField f;
        QVERIFY(ShownRed(f.edit));

        QSignalSpy spy(&f.edit, &QValidatedLineEdit::validationDidChange);
        f.edit.setEnabled(false);
        QVERIFY(!f.edit.isEnabled());
        QVERIFY(!ShownRed(f.edit));
        QCOMPARE(spy.count(), 0);
        const int nCallsBefore = f.checker.nCalls;
        QVERIFY(f.edit.isValid()); // the check validator refuses, so the flag answers
        QCOMPARE(f.checker.nCalls, nCallsBefore + 1);

        f.edit.setEnabled(true);
        QVERIFY(f.edit.isEnabled());
        QVERIFY(ShownRed(f.edit));
        QCOMPARE(spy.count(), 1);
    }

    void styleSheetIsSetOnlyOnAChange()
    {
        QValidatedLineEdit edit;
        edit.setStyleSheet("color:blue"); // the flag is still true: setValid(true) must leave this alone
        edit.setValid(true);
        QCOMPARE(edit.styleSheet(), QString("color:blue"));
        edit.setValid(false);
        QCOMPARE(edit.styleSheet(), QString("background:#FF8080"));
        edit.setStyleSheet("color:blue");
        edit.setValid(false);
        QCOMPARE(edit.styleSheet(), QString("color:blue"));
        edit.setValid(true);
        QCOMPARE(edit.styleSheet(), QString());
    }
};

CORVANE_QT_TEST(QValidatedLineEditTests)
#include "qvalidatedlineedit_tests.moc"
