/*
 * Lets the dialog close only on a text that parses as a payment URI, and turns a picked file into
 * such a URI; both take the scheme from the configuration.
 */
#include "qt/pages/openuridialog.h"

#include "qt/models/paymenturi.h"
#include "qt/models/sendcoinsrecipient.h"
#include "qt/util/guiutil.h"
#include "ui_openuridialog.h"

#include <QUrl>

OpenURIDialog::OpenURIDialog(const Config* config, QWidget* parent)
    : QDialog(parent), ui(new Ui::OpenURIDialog), config(config)
{
    ui->setupUi(this);
    // Fixed, whatever the network's cash-address prefix: it only hints at what a URI looks like.
    ui->uriEdit->setPlaceholderText("corvane:");
}

OpenURIDialog::~OpenURIDialog() = default;

QString OpenURIDialog::getURI() const { return ui->uriEdit->text(); }

void OpenURIDialog::accept()
{
    // Filled by the parser and then dropped; the caller reads the text itself through getURI.
    SendCoinsRecipient rcp;
    if (GUIUtil::parseCorvaneURI(GUIUtil::corvaneURIScheme(*config), getURI(), &rcp)) {
        QDialog::accept();
    } else {
        ui->uriEdit->setValid(false);
    }
}

void OpenURIDialog::on_selectFileButton_clicked()
{
    const QString filename = GUIUtil::getOpenFileName(this, tr("Select payment request file to open"), "", "", nullptr);
    if (filename.isEmpty()) return;
    const QUrl fileUri = QUrl::fromLocalFile(filename);
    // Encoding the whole file URL keeps an & in a path inside the r item: /tmp/a&b gives
    // r=file%3A%2F%2F%2Ftmp%2Fa%26b.
    ui->uriEdit->setText(GUIUtil::corvaneURIScheme(*config) +
                         ":?r=" + QString::fromLatin1(QUrl::toPercentEncoding(fileUri.toString())));
}
