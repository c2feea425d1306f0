// The send page's confirmation box: its question, buttons and default, the Yes button disabled and counting down
// for the given seconds and enabled after the last, and the answers exec returns. The countdown is driven by its
// slot, one call a second's tick, so no test waits on the clock.
#include "qt/pages/sendconfirmationdialog.h"

#include "test/qt/modalanswers.h"
#include "test/qt/qttest_registry.h"

#include <QAbstractButton>
#include <QMetaMethod>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

void Tick(SendConfirmationDialog* dlg)
{
    // As the dialog's timer does once a second.
    QTimer* timer = dlg->findChild<QTimer*>("countdownTimer");
    if (!timer || !QMetaMethod::fromSignal(&QTimer::timeout).invoke(timer)) qFatal("no countdown timer");
}

} // namespace

class SendConfirmationDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionAndButtons()
    {
        SendConfirmationDialog dlg("Confirm send coins", "Are you <b>sure</b>?", 3, nullptr);
        QCOMPARE(dlg.windowTitle(), QString("Confirm send coins"));
        QCOMPARE(dlg.text(), QString("Are you <b>sure</b>?"));
        QCOMPARE(dlg.icon(), QMessageBox::Question);
        QCOMPARE(dlg.standardButtons(), QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(dlg.defaultButton(), dlg.button(QMessageBox::Cancel));
        QVERIFY(dlg.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    }

    // Yes reads Yes (3), Yes (2), Yes (1) while disabled, then Yes, enabled; more ticks change nothing.
    void countdownEnablesYes()
    {
        SendConfirmationDialog dlg("t", "q", 3, nullptr);
        QAbstractButton* yes = dlg.button(QMessageBox::Yes);
        for (int nLeft = 3; nLeft > 0; nLeft--) {
            QCOMPARE(yes->text(), QString("Yes (%1)").arg(nLeft));
            QVERIFY(!yes->isEnabled());
            Tick(&dlg);
        }
        QCOMPARE(yes->text(), QString("Yes"));
        QVERIFY(yes->isEnabled());
        Tick(&dlg);
        QCOMPARE(yes->text(), QString("Yes"));
        QVERIFY(yes->isEnabled());

        // No delay at all: usable at once.
        SendConfirmationDialog now("t", "q", 0, nullptr);
        QVERIFY(now.button(QMessageBox::Yes)->isEnabled());
        QCOMPARE(now.button(QMessageBox::Yes)->text(), QString("Yes"));
    }

    // A click on the disabled Yes does nothing; Yes once enabled answers Yes; Cancel and Escape answer Cancel at
    // any time.
    void execAnswers()
    {
        {
            SendConfirmationDialog dlg("t", "q", 3, nullptr);
            qttest::ModalAnswers answers;
            answers.then<SendConfirmationDialog>([](SendConfirmationDialog* d) {
                d->button(QMessageBox::Yes)->click();
                QVERIFY(d->isVisible());
                for (int i = 0; i < 3; i++)
                    Tick(d);
                d->button(QMessageBox::Yes)->click();
            });
            QCOMPARE(dlg.exec(), int(QMessageBox::Yes));
            QVERIFY(answers.done());
        }
        {
            SendConfirmationDialog dlg("t", "q", 3, nullptr);
            qttest::ModalAnswers answers;
            answers.box(QMessageBox::Cancel);
            QCOMPARE(dlg.exec(), int(QMessageBox::Cancel));
        }
        {
            SendConfirmationDialog dlg("t", "q", 3, nullptr);
            qttest::ModalAnswers answers;
            answers.then<SendConfirmationDialog>([](SendConfirmationDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
            QCOMPARE(dlg.exec(), int(QMessageBox::Cancel));
        }
    }
};

CORVANE_QT_TEST(SendConfirmationDialogTests)
#include "sendconfirmationdialog_tests.moc"
