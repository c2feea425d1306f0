// The help and about windows and the notice shown while the node shuts down. HelpMessageDialog shows the version
// with the licence (about mode) or with the option reference (command-line options mode), and also gives the plain
// text that corvane-qt prints for -help and -version. ShutdownWindow cannot be closed by the user; its owner deletes
// it. Both live on the GUI thread.
#ifndef CORVANE_QT_APP_UTILITYDIALOG_H
#define CORVANE_QT_APP_UTILITYDIALOG_H

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class HelpMessageDialog;
}

class HelpMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpMessageDialog(QWidget* parent, bool about);
    ~HelpMessageDialog();

    // Writes the plain text and a line break to standard output.
    void printToConsole();
    // This platform prints; the dialog is not shown.
    void showOrPrint();

private Q_SLOTS:
    void on_okButton_accepted();

private:
    void setupAbout(const QString& version);
    void setupOptions(const QString& version);

    std::unique_ptr<Ui::HelpMessageDialog> ui;
    // What printToConsole writes.
    QString text;
};

class ShutdownWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ShutdownWindow(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    // Shows the notice centred on window, with its title; null (showing nothing) when window is null. The caller
    // owns the result.
    static QWidget* showShutdownWindow(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;
};

#endif // CORVANE_QT_APP_UTILITYDIALOG_H
