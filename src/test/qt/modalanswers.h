// Answers the modal windows a test makes come up, in the order the test expects them: each step waits until the
// active modal widget is one it takes (a message box, a passphrase dialog, a file dialog, ...), notes its title
// and text, and acts on it. The steps run from single-shot timers, so they also run inside the nested event loop
// of a modal window that an earlier step opened. GUI thread only.
#ifndef CORVANE_TEST_QT_MODALANSWERS_H
#define CORVANE_TEST_QT_MODALANSWERS_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace qttest {

class ModalAnswers
{
public:
    using Match = std::function<bool(QWidget*)>;
    using Act = std::function<void(QWidget*)>;

    // Titles and texts (a message box's text; empty for other windows) of the windows answered, in order.
    QStringList titles;
    QStringList texts;
    QList<int> icons; // a message box's icon; -1 for other windows

    // A window of type T, acted on with act.
    template <typename T> ModalAnswers& then(std::function<void(T*)> act)
    {
        m_steps.push_back({[](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                           [act](QWidget* w) { act(qobject_cast<T*>(w)); }});
        schedule();
        return *this;
    }
    // A message box, answered with its button.
    ModalAnswers& box(QMessageBox::StandardButton button)
    {
        return then<QMessageBox>([button](QMessageBox* b) { b->button(button)->click(); });
    }
    // Any modal window that comes up is closed and noted, for tests that expect none.
    ModalAnswers& closeAny()
    {
        m_fCloseAny = true;
        schedule();
        return *this;
    }
    bool done() const { return m_steps.empty(); }

private:
    struct Step {
        Match match;
        Act act;
    };

    void schedule()
    {
        if (m_fScheduled) return;
        m_fScheduled = true;
        QObject* context = m_context.get();
        QTimer::singleShot(1, context, [this] {
            m_fScheduled = false;
            poll();
        });
    }

    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (w && !m_steps.empty() && m_steps.front().match(w)) {
            Step step = m_steps.front();
            m_steps.pop_front();
            note(w);
            // Whatever the step opens runs its own loop inside act: the next poll must already be on its way.
            schedule();
            step.act(w);
            return;
        }
        if (w && m_steps.empty() && m_fCloseAny) {
            note(w);
            w->close();
        }
        if (!m_steps.empty() || m_fCloseAny) schedule();
    }

    void note(QWidget* w)
    {
        titles << w->windowTitle();
        QMessageBox* mbox = qobject_cast<QMessageBox*>(w);
        texts << (mbox ? mbox->text() : QString());
        icons << (mbox ? int(mbox->icon()) : -1);
    }

    std::deque<Step> m_steps;
    bool m_fScheduled = false;
    bool m_fCloseAny = false;
    // Owns the pending timers: they die with the answers.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace qttest

#endif // CORVANE_TEST_QT_MODALANSWERS_H
