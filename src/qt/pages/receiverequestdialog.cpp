/*
 * Renders a payment request as an HTML summary and a QR picture of its URI. setModel and setInfo
 * both end in update(), which rebuilds everything from the stored request, the configuration and
 * the model's display unit. Until a model is set update() returns at once, so the two setters may
 * come in either order. The copy buttons work from the stored request and need neither model nor
 * picture.
 */
#include "qt/pages/receiverequestdialog.h"
#include "ui_receiverequestdialog.h"

#include "key/config.h"
#include "key/dstencode.h"
#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "qt/util/corvaneunits.h"
#include "qt/util/guiutil.h"
#include "qt/util/widgetreport.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <qrencode.h>

#include <vector>

namespace {

// Longer URIs make codes too dense for a phone's camera to read from a screen.
const int MAX_URI_LENGTH = 255;
// The picture: the code scaled to a square, with room below for the address.
const int QR_IMAGE_SIZE = 350;
const int QR_IMAGE_HEIGHT = 370;
// The address is drawn upwards from this row, 8 pixels above the lower edge of 370. The code ends
// at row 350, so one line of 10 or 12 pixels fits between.
const int QR_ADDRESS_BOTTOM = 362;
// The white border around the modules that readers need to find the code.
const int QR_QUIET_ZONE = 4;

} // namespace

QString ToCurrentEncoding(const QString& addr, const Config& config)
{
    const std::string strAddr = addr.toStdString();
    const CChainParams& params = config.GetChainParams();
    // Tested first, so that a text which does not decode is handed back instead of being
    // re-encoded.
    if (!IsValidDestinationString(strAddr, params)) return addr;
    return QString::fromStdString(EncodeDestination(DecodeDestination(strAddr, params), params, config));
}

ReceiveRequestDialog::ReceiveRequestDialog(const Config* configIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReceiveRequestDialog>()), config(configIn)
{
    // Also connects the on_<object>_<signal> slots by name, so renaming a copy button in the form
    // cuts it off from its slot.
    ui->setupUi(this);
    connect(ui->btnSaveAs, &QPushButton::clicked, ui->lblQRCode, &QRImageWidget::saveImage);

    widgetReport = WidgetReport::fromEnvironment("ReceiveRequestDialog", this);
    if (widgetReport) {
        // The save button is enabled exactly while the picture is shown, which the report follows by itself.
        widgetReport->watchByName({ui->outUri, ui->lblQRCode, ui->btnSaveAs});
        connect(ui->outUri, &QTextEdit::textChanged, widgetReport, &WidgetReport::changed);
    }
}

ReceiveRequestDialog::~ReceiveRequestDialog() = default;

void ReceiveRequestDialog::setModel(OptionsModel* modelIn)
{
    model = modelIn;
    if (model) connect(model, &OptionsModel::displayUnitChanged, this, &ReceiveRequestDialog::update);
    update();
}

void ReceiveRequestDialog::setInfo(const SendCoinsRecipient& infoIn)
{
    info = infoIn;
    info.address = ToCurrentEncoding(info.address, *config);
    update();
}

// Hides QWidget::update(): a call in this class rebuilds the contents rather than scheduling a
// repaint.
void ReceiveRequestDialog::update()
{
    if (!model) return;
    QString target = info.label;
    if (target.isEmpty()) target = info.address;
    setWindowTitle(tr("Request payment to %1").arg(target));

    const QString uri = GUIUtil::formatCorvaneURI(*config, info);
    // Disabled first because the three early returns below leave no picture to save.
    ui->btnSaveAs->setEnabled(false);
    QString html;
    html += "<html><font face='verdana, arial, helvetica, sans-serif'>";
    html += "<b>" + tr("Payment information") + "</b><br>";
    html += "<b>" + tr("URI") + "</b>: ";
    html += "<a href=\"" + uri + "\">" + GUIUtil::HtmlEscape(uri) + "</a><br>";
    html += "<b>" + tr("Address") + "</b>: " + GUIUtil::HtmlEscape(info.address) + "<br>";
    if (info.amount) {
        html += "<b>" + tr("Amount") + "</b>: " +
                CorvaneUnits::formatHtmlWithUnit(model->getDisplayUnit(), info.amount, false,
                                                 CorvaneUnits::StandardSeparators) +
                "<br>";
    }
    if (!info.label.isEmpty()) html += "<b>" + tr("Label") + "</b>: " + GUIUtil::HtmlEscape(info.label) + "<br>";
    if (!info.message.isEmpty()) {
        html += "<b>" + tr("Message") + "</b>: " + GUIUtil::HtmlEscape(info.message) + "<br>";
    }
    ui->outUri->setText(html);

    // Cash addresses are longer: a smaller size keeps them within the picture's width.
    const int nAddressPixels = config->UseCashAddrEncoding() ? 10 : 12;

    ui->lblQRCode->setText("");
    if (uri.isEmpty()) return;
    if (uri.length() > MAX_URI_LENGTH) {
        ui->lblQRCode->setText(tr("Resulting URI too long, try to reduce the text for label / message."));
        return;
    }
    // Version 0 lets the library pick the smallest symbol that fits, and the final 1 keeps upper
    // and lower case apart. The result belongs to this method until QRcode_free.
    QRcode* code = QRcode_encodeString(uri.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) {
        ui->lblQRCode->setText(tr("Error encoding URI into QR Code."));
        return;
    }
    // One pixel per module: a code 29 modules wide gives an image of 29 + 2 * 4 = 37 pixels a
    // side.
    QImage qrImage(code->width + 2 * QR_QUIET_ZONE, code->width + 2 * QR_QUIET_ZONE, QImage::Format_RGB32);
    qrImage.fill(0xffffff);
    const unsigned char* p = code->data;
    for (int y = 0; y < code->width; y++) {
        for (int x = 0; x < code->width; x++) {
            // Only the lowest bit of a byte is the module's colour, 1 for black.
            qrImage.setPixel(x + QR_QUIET_ZONE, y + QR_QUIET_ZONE, ((*p & 1) ? 0x0 : 0xffffff));
            p++;
        }
    }
    QRcode_free(code);

    QImage qrAddrImage(QR_IMAGE_SIZE, QR_IMAGE_HEIGHT, QImage::Format_RGB32);
    qrAddrImage.fill(0xffffff);
    {
        // The inner block ends the painter before the image is converted to a pixmap.
        QPainter painter(&qrAddrImage);
        // The default fast scaling does not smooth, which keeps the module edges sharp.
        painter.drawImage(0, 0, qrImage.scaled(QR_IMAGE_SIZE, QR_IMAGE_SIZE));
        QFont font = GUIUtil::fixedPitchFont();
        font.setPixelSize(nAddressPixels);
        painter.setFont(font);
        QRect paddedRect = qrAddrImage.rect();
        paddedRect.setHeight(QR_ADDRESS_BOTTOM);
        painter.drawText(paddedRect, Qt::AlignBottom | Qt::AlignCenter, info.address);
    }

    ui->lblQRCode->setPixmap(QPixmap::fromImage(qrAddrImage));
    ui->btnSaveAs->setEnabled(true);
}

void ReceiveRequestDialog::on_btnCopyURI_clicked() { GUIUtil::setClipboard(GUIUtil::formatCorvaneURI(*config, info)); }

void ReceiveRequestDialog::on_btnCopyAddress_clicked() { GUIUtil::setClipboard(info.address); }
