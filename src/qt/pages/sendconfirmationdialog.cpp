#include "qt/pages/sendconfirmationdialog.h"

#include "qt/util/widgetreport.h"

#include <QAbstractButton>
#include <QPushButton>

SendConfirmationDialog::SendConfirmationDialog(const QString& title, const QString& text, int secDelay, QWidget* parent)
    : QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Cancel, parent,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      countdownTimer(this), secondsLeft(secDelay)
{
    // Named, so that a test can tick the countdown without waiting a second for each step.
    countdownTimer.setObjectName("countdownTimer");
    setDefaultButton(QMessageBox::Cancel);
    confirmButton = button(QMessageBox::Yes);
    widgetReport = WidgetReport::fromEnvironment("SendConfirmationDialog", this);
    if (widgetReport) widgetReport->watch("yes", confirmButton);
    updateYesButton();
    connect(&countdownTimer, &QTimer::timeout, this, &SendConfirmationDialog::countDown);
}

int SendConfirmationDialog::exec()
{
    updateYesButton();
    countdownTimer.start(1000);
    return QMessageBox::exec();
}

void SendConfirmationDialog::countDown()
{
    secondsLeft--;
    updateYesButton();
    if (secondsLeft <= 0) countdownTimer.stop();
}

void SendConfirmationDialog::updateYesButton()
{
    if (secondsLeft > 0) {
        confirmButton->setEnabled(false);
        confirmButton->setText(tr("Yes") + " (" + QString::number(secondsLeft) + ")");
    } else {
        confirmButton->setEnabled(true);
        confirmButton->setText(tr("Yes"));
    }
    // Each state as it is shown: a countdown is a sequence a single report could miss.
    if (widgetReport) {
        widgetReport->note("yes", confirmButton->text() + (confirmButton->isEnabled() ? ", enabled" : ", disabled"));
    }
}
