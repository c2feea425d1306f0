#include "qt/pages/sendconfirmationdialog.h"

#include <QAbstractButton>
#include <QPushButton>

SendConfirmationDialog::SendConfirmationDialog(const QString& title, const QString& text, int secDelay, QWidget* parent)
    : QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Cancel, parent,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      secondsLeft(secDelay)
{
    setDefaultButton(QMessageBox::Cancel);
    confirmButton = button(QMessageBox::Yes);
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
}
