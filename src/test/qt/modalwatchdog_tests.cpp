// The watchdog that ends a test stuck in an unanswered modal window: each kind of window is got out of its exec()
// with a failure of the test that waited, and a window left standing by one test function is gone in the next.
#include "test/qt/modalwatchdog.h"

#include "test/qt/qttest_registry.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A dialog that ignores Escape and Cancel, as one does while it works.
class RefusingDialog : public QDialog
{
public:
    void reject() override {}
};

using Make = std::function<QWidget*()>;
using Exec = std::function<void(QWidget*)>;

} // namespace

Q_DECLARE_METATYPE(Exec)
Q_DECLARE_METATYPE(Make)

class ModalWatchdogTests : public QObject
{
    Q_OBJECT

    // Left standing by leavesAWindowStanding for the next test function.
    QPointer<QDialog> m_left;
    // Poll for the window left behind without ever taking it for stuck.
    qttest::ModalWatchdog m_slowWatchdog{3600 * 1000};

private Q_SLOTS:
    void stuckWindowFailsItsTestAndGoes_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<Exec>("exec");
        QTest::newRow("message box") << Make([] {
            return new QMessageBox(QMessageBox::Warning, "Stuck", "Nobody answers", QMessageBox::Ok);
        }) << Exec([](QWidget* w) { static_cast<QMessageBox*>(w)->exec(); });
        QTest::newRow("dialog refusing to be rejected")
            << Make([] { return new RefusingDialog; }) << Exec([](QWidget* w) { static_cast<QDialog*>(w)->exec(); });
        QTest::newRow("popup menu") << Make([] {
            auto* menu = new QMenu;
            menu->addAction("Entry");
            return menu;
        }) << Exec([](QWidget* w) { static_cast<QMenu*>(w)->exec(QPoint(10, 10)); });
    }
    void stuckWindowFailsItsTestAndGoes()
    {
        QFETCH(Make, make);
        QFETCH(Exec, exec);
        std::unique_ptr<QWidget> window(make());
        qttest::ModalWatchdog watchdog(200);
        QEXPECT_FAIL("", "nothing answers the window", Continue);
        // Returns only because the watchdog ended it.
        exec(window.get());
        QVERIFY(!window->isVisible());
    }

    void leavesAWindowStanding()
    {
        m_left = new QDialog;
        m_left->setAttribute(Qt::WA_DeleteOnClose);
        m_left->setWindowModality(Qt::ApplicationModal);
        m_left->show();
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(m_left.data()));
        // Long enough for the watchdog to see it in this test function.
        QTest::qWait(3 * qttest::ModalWatchdog::POLL_MS);
    }
    void windowLeftStandingIsGone()
    {
        QVERIFY(m_left);
        QTRY_VERIFY_WITH_TIMEOUT(!m_left || !m_left->isVisible(), 5000);
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(nullptr));
        delete m_left;
    }
};

CORVANE_QT_TEST(ModalWatchdogTests)
#include "modalwatchdog_tests.moc"
