// Ends a test that waits in a modal window nobody answers: a modal dialog, message box or popup menu that stands for
// longer than its limit fails the running test function and is rejected, so its exec() returns and the test runs to
// its end instead of sitting there until the CTest time-out; one that an earlier test function left standing is
// closed as soon as it is seen. The test runner makes one for the whole run; GUI thread only. Its timer fires in every
// event loop, the nested one of an exec() too.
#ifndef CORVANE_TEST_QT_MODALWATCHDOG_H
#define CORVANE_TEST_QT_MODALWATCHDOG_H

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace qttest {

class ModalWatchdog
{
public:
    // Far beyond what any answer a test schedules takes, even on a loaded machine, and far below the time-outs.
    static constexpr int STUCK_MS = 30000;
    static constexpr int POLL_MS = 100;

    explicit ModalWatchdog(int nStuckMs = STUCK_MS) : m_nStuckMs(nStuckMs)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(POLL_MS);
    }

private:
    static QWidget* StandingWindow()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        return QApplication::activeModalWidget();
    }

    static QByteArray CurrentTest()
    {
        const char* name = QTest::currentTestFunction();
        const char* tag = QTest::currentDataTag();
        return QByteArray(name ? name : "") + "/" + QByteArray(tag ? tag : "");
    }

    static QString Describe(const QWidget* window)
    {
        const auto* box = qobject_cast<const QMessageBox*>(window);
        return QString("%1 \"%2\"%3")
            .arg(window->metaObject()->className(), window->windowTitle(), box ? ": " + box->text() : QString());
    }

    // Asks the window to go the way its user could; one that refuses is hidden, which also ends its exec().
    void dismiss(QWidget* window)
    {
        if (m_nDismissals++ > 0) {
            window->hide();
        } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            window->close();
        }
    }

    void poll()
    {
        QWidget* window = StandingWindow();
        if (!window) {
            m_window = nullptr;
            return;
        }
        const QByteArray test = CurrentTest();
        if (window != m_window) {
            m_window = window;
            m_test = test;
            m_nDismissals = 0;
            m_since.start();
            return;
        }
        if (test != m_test) {
            qWarning("%s left standing by %s, closed", qPrintable(Describe(window)), m_test.constData());
            dismiss(window);
            return;
        }
        if (m_since.elapsed() < m_nStuckMs) return;
        const QString strMessage =
            QString("%1 stood unanswered for %2 ms and was rejected").arg(Describe(window)).arg(m_since.elapsed());
        if (m_nDismissals == 0 && QTest::currentTestFunction()) {
            // As a failed check of the test's own, so that an expected failure is taken as one.
            QTest::qVerify(false, "the modal window answered", qPrintable(strMessage), __FILE__, __LINE__);
        } else {
            qWarning("%s", qPrintable(strMessage));
        }
        dismiss(window);
        m_since.start();
    }

    const int m_nStuckMs;
    QTimer m_timer;
    QPointer<QWidget> m_window; // the modal or popup window seen standing at the last poll
    QByteArray m_test;          // the test function (and data row) in which it was first seen
    QElapsedTimer m_since;
    int m_nDismissals = 0;
};

} // namespace qttest

#endif // CORVANE_TEST_QT_MODALWATCHDOG_H
