// OptionsDialog: the modal window in which the user edits the options model's settings. The widgets are filled from
// the model when it is attached and written back only on OK; the proxy fields are checked before OK may be pressed.
// The main window makes one per use and destroys it afterwards. GUI thread only.
#ifndef CORVANE_QT_PAGES_OPTIONSDIALOG_H
#define CORVANE_QT_PAGES_OPTIONSDIALOG_H

#include <QDialog>

#include <memory>

class OptionsModel;
class WidgetReport;

QT_BEGIN_NAMESPACE
class QDataWidgetMapper;
QT_END_NAMESPACE

namespace Ui {
class OptionsDialog;
}

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // How long a passing restart warning stays, in milliseconds.
    static const int RESTART_WARNING_MS = 10000;

    // Without a wallet the Wallet tab is left out (its rows are still written back on OK).
    explicit OptionsDialog(QWidget* parent, bool enableWallet);
    ~OptionsDialog() override;

    // Borrowed; must outlive the dialog. Fills the widgets from it.
    void setModel(OptionsModel* model);

private Q_SLOTS:
    // Asks, then clears the stored settings and asks the node to shut down (the main window then quits), since
    // cleared settings take effect only at the next start.
    void on_resetButton_clicked();
    void on_openCorvaneConfButton_clicked();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_hideTrayIcon_stateChanged(int fState);

public Q_SLOTS:
    void setOkButtonState(bool fState);
    // A persistent warning stays; any other clears after RESTART_WARNING_MS.
    void showRestartWarning(bool fPersistent = false);
    void clearStatusLabel();
    void updateProxyValidationState();
    // Ticks the networks that the running node reaches through the proxy written in the default proxy fields.
    void updateDefaultProxyNets();

private:
    std::unique_ptr<Ui::OptionsDialog> ui;
    OptionsModel* model = nullptr;
    QDataWidgetMapper* mapper = nullptr; // a child of the dialog
    // The dialog's state for the tests; null unless they ask for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_OPTIONSDIALOG_H
