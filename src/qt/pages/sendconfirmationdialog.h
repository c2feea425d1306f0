// SendConfirmationDialog: the question box that asks whether to send a prepared payment. Its Yes button stays
// disabled, counting down the seconds, until the given time has passed, so that a hasty Enter cannot confirm a
// payment unread; Cancel is the default. Run modally by the send page and destroyed after; GUI thread only.
#ifndef CORVANE_QT_PAGES_SENDCONFIRMATIONDIALOG_H
#define CORVANE_QT_PAGES_SENDCONFIRMATIONDIALOG_H

#include <QMessageBox>
#include <QString>
#include <QTimer>

class QAbstractButton;
class WidgetReport;

class SendConfirmationDialog : public QMessageBox
{
    Q_OBJECT

public:
    // The text may hold HTML. secDelay is how long Yes stays disabled once the box opens.
    SendConfirmationDialog(const QString& title, const QString& text, int secDelay, QWidget* parent);
    // Starts the countdown, then runs the box modally: QMessageBox::Yes, or Cancel when the user declined.
    int exec() override;

private Q_SLOTS:
    void countDown();
    void updateYesButton();

private:
    QAbstractButton* confirmButton; // the box's Yes button, owned by the box
    QTimer countdownTimer;          // one tick a second while secondsLeft is above 0
    int secondsLeft;
    // Yes and, as notes, each of its states for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_SENDCONFIRMATIONDIALOG_H
