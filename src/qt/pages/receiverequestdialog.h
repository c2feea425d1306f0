// ReceiveRequestDialog: one payment request as the payer should see it: a summary with the payment URI as a link, the
// URI as a QR code with the address printed under it, and buttons to copy the URI or the address and to save the
// picture. The address is shown in the form the configuration currently displays. The receive page opens one,
// not modal, for each request it shows (constructor, setModel, setInfo, show). GUI thread only.
#ifndef CORVANE_QT_PAGES_RECEIVEREQUESTDIALOG_H
#define CORVANE_QT_PAGES_RECEIVEREQUESTDIALOG_H

#include "qt/models/sendcoinsrecipient.h"

#include <QDialog>
#include <QString>

#include <memory>

class Config;
class OptionsModel;
class WidgetReport;

namespace Ui {
class ReceiveRequestDialog;
}

// The address re-encoded in the form the configuration displays (cash address or Base58Check); a text that no
// decoder of the configuration's network accepts comes back unchanged.
QString ToCurrentEncoding(const QString& addr, const Config& config);

class ReceiveRequestDialog : public QDialog
{
    Q_OBJECT

public:
    // The configuration is borrowed and outlives the dialog.
    explicit ReceiveRequestDialog(const Config* config, QWidget* parent = nullptr);
    ~ReceiveRequestDialog() override;

    // Borrowed; the dialog renders only once it has one, and again on each change of the display unit.
    void setModel(OptionsModel* model);
    void setInfo(const SendCoinsRecipient& info);

private Q_SLOTS:
    void on_btnCopyURI_clicked();
    void on_btnCopyAddress_clicked();
    void update();

private:
    std::unique_ptr<Ui::ReceiveRequestDialog> ui;
    OptionsModel* model = nullptr;
    SendCoinsRecipient info;
    const Config* config;
    // The summary and the picture for the functional tests; null unless they asked for it.
    WidgetReport* widgetReport = nullptr;
};

#endif // CORVANE_QT_PAGES_RECEIVEREQUESTDIALOG_H
