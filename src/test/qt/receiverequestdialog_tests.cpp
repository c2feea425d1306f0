// The payment request dialog: the summary and the QR code of a request (the code read back with zbarimg, when
// installed, to the very URI the summary links), the length limit of a URI in a code, the address re-encoded into
// the form on show, the copy buttons, a change of display unit, and the QR label without a picture.
#include "qt/pages/receiverequestdialog.h"

#include "qt/models/optionsmodel.h"
#include "qt/models/paymenturi.h"
#include "qt/util/corvaneunits.h"
#include "qt/widgets/qrimagewidget.h"
#include "test/qt/fakenode.h"
#include "test/qt/netconfig.h"
#include "test/qt/qttest_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using qttest::NetConfig;

namespace {

struct Dialog {
    ReceiveRequestDialog dlg;
    QRImageWidget* qr;
    QTextEdit* summary;
    QPushButton* saveAs;
    Dialog(const Config& config, OptionsModel* model, const SendCoinsRecipient& info) : dlg(&config)
    {
        qr = dlg.findChild<QRImageWidget*>("lblQRCode");
        summary = dlg.findChild<QTextEdit*>("outUri");
        saveAs = dlg.findChild<QPushButton*>("btnSaveAs");
        dlg.setModel(model);
        dlg.setInfo(info);
    }
    void click(const char* name) { QTest::mouseClick(dlg.findChild<QPushButton*>(name), Qt::LeftButton); }
};

// What zbarimg reads from the image; empty when it reads no code.
QString Decode(const QImage& image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qr.png");
    if (!image.save(path)) return QString();
    QProcess zbar;
    zbar.start("zbarimg", {"--raw", "-q", "--nodbus", "-Sbinary", path});
    if (!zbar.waitForFinished(60000)) return QString();
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n')) out.chop(1);
    return QString::fromUtf8(out);
}

// A message that makes the URI exactly nLength characters long.
QString MessageForLength(const Config& config, SendCoinsRecipient info, int nLength)
{
    info.message.clear();
    const int nBase = GUIUtil::formatCorvaneURI(config, info).size() + int(QString("?message=").size());
    return QString(nLength - nBase, 'x');
}

} // namespace

class ReceiveRequestDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<qttest::FakeNode> m_node;
    std::unique_ptr<OptionsModel> m_options;

private Q_SLOTS:
    void initTestCase()
    {
        SelectParams("regtest");
        m_node = std::make_unique<qttest::FakeNode>();
    }
    void init() { m_options = std::make_unique<OptionsModel>(*m_node); }
    void cleanup() { m_options.reset(); }

    // The code holds the URI the summary links, non-ASCII text included, and the picture keeps its size.
    void qrCodeReadsBack_data()
    {
        QTest::addColumn<bool>("cashAddr");
        QTest::addColumn<qlonglong>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::newRow("address only") << false << 0LL << ""
                                      << "";
        QTest::newRow("everything") << false << 150000000LL << "café <&>"
                                    << "for the ünicorn";
        QTest::newRow("cash address") << true << 1LL << "shop"
                                      << "";
    }
    void qrCodeReadsBack()
    {
        QFETCH(bool, cashAddr);
        QFETCH(qlonglong, amount);
        QFETCH(QString, label);
        QFETCH(QString, message);
        const NetConfig config("regtest", cashAddr);
        Dialog d(config, m_options.get(), SendCoinsRecipient(config.address(7), label, amount, message));
        const QString uri =
            GUIUtil::formatCorvaneURI(config, SendCoinsRecipient(config.address(7), label, amount, message));
        QVERIFY(d.summary->toPlainText().contains("URI: " + uri + "\n"));
        QVERIFY(d.summary->toHtml().contains("href=\"" + uri.toHtmlEscaped() + "\""));
        const QImage image = d.qr->exportImage();
        QCOMPARE(image.size(), QSize(350, 370));
        QVERIFY(d.saveAs->isEnabled());
        if (QStandardPaths::findExecutable("zbarimg").isEmpty()) QSKIP("zbarimg (zbar-tools) is not installed");
        QCOMPARE(Decode(image), uri);

        d.click("btnCopyURI");
        QCOMPARE(QApplication::clipboard()->text(), uri);
        d.click("btnCopyAddress");
        QCOMPARE(QApplication::clipboard()->text(), config.address(7));
    }

    // 255 characters still make a code, 256 the message; the summary stays either way.
    void uriLengthLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fCode");
        QTest::newRow("255") << 255 << true;
        QTest::newRow("256") << 256 << false;
    }
    void uriLengthLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, fCode);
        const NetConfig config("regtest", false);
        SendCoinsRecipient info(config.address(3), "", 0, "");
        info.message = MessageForLength(config, info, length);
        QCOMPARE(GUIUtil::formatCorvaneURI(config, info).size(), length);
        Dialog d(config, m_options.get(), info);
        QCOMPARE(!d.qr->exportImage().isNull(), fCode);
        QCOMPARE(d.saveAs->isEnabled(), fCode);
        QCOMPARE(d.qr->text(),
                 fCode ? QString() : QString("Resulting URI too long, try to reduce the text for label / message."));
        QVERIFY(d.summary->toPlainText().contains("Message: " + info.message));
    }

    // A stored address is shown in the form on show; the summary has only the lines the request fills.
    void summaryAndEncoding_data()
    {
        QTest::addColumn<bool>("storedCash");
        QTest::addColumn<bool>("shownCash");
        QTest::newRow("Base58 shown as cash address") << false << true;
        QTest::newRow("cash address shown as Base58") << true << false;
    }
    void summaryAndEncoding()
    {
        QFETCH(bool, storedCash);
        QFETCH(bool, shownCash);
        const NetConfig stored("regtest", storedCash);
        const NetConfig shown("regtest", shownCash);
        QCOMPARE(ToCurrentEncoding(stored.address(9), shown), shown.address(9));
        Dialog d(shown, m_options.get(), SendCoinsRecipient(stored.address(9), "", 0, ""));
        QCOMPARE(d.dlg.windowTitle(), "Request payment to " + shown.address(9));
        QCOMPARE(d.summary->toPlainText(),
                 "Payment information\nURI: " +
                     GUIUtil::formatCorvaneURI(shown, SendCoinsRecipient(shown.address(9), "", 0, "")) +
                     "\nAddress: " + shown.address(9) + "\n");
        d.click("btnCopyAddress");
        QCOMPARE(QApplication::clipboard()->text(), shown.address(9));
    }

    void undecodableAddressUnchanged()
    {
        const NetConfig config("regtest", true);
        QCOMPARE(ToCurrentEncoding("not an address", config), QString("not an address"));
        QCOMPARE(ToCurrentEncoding(QString(), config), QString());
    }

    // The Amount line follows the display unit while the dialog is open; the URI keeps whole coins.
    void displayUnitChange()
    {
        const NetConfig config("regtest", false);
        Dialog d(config, m_options.get(), SendCoinsRecipient(config.address(1), "L", 150000000, ""));
        QVERIFY(d.summary->toPlainText().contains("Amount: 1.50000000 CORV"));
        QCOMPARE(d.dlg.windowTitle(), QString("Request payment to L"));
        m_options->setDisplayUnit(CorvaneUnits::mCORV);
        QVERIFY(d.summary->toPlainText().contains(QRegularExpression("Amount: 1\\W?500\\.00000 mCORV\n")));
        QVERIFY(d.summary->toPlainText().contains("amount=1.5"));
    }

    // Without a picture the label offers nothing: no menu, no copy, no save dialog.
    void noPictureNoActions()
    {
        const NetConfig config("regtest", false);
        SendCoinsRecipient info(config.address(2), "", 0, "");
        info.message = MessageForLength(config, info, 300);
        Dialog d(config, m_options.get(), info);
        QVERIFY(d.qr->exportImage().isNull());
        QApplication::clipboard()->setText("kept");
        d.qr->copyImage();
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
        bool fOpened = false;
        QTimer::singleShot(0, [&fOpened] {
            if (QApplication::activePopupWidget()) {
                fOpened = true;
                QApplication::activePopupWidget()->close();
            }
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), d.qr->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(d.qr, &menuEvent);
        QCoreApplication::processEvents();
        QVERIFY(!fOpened);
        d.qr->saveImage(); // would block on a file dialog if it opened one
    }

    // No options model: nothing is rendered.
    void withoutModel()
    {
        const NetConfig config("regtest", false);
        Dialog d(config, nullptr, SendCoinsRecipient(config.address(1), "", 0, ""));
        QVERIFY(d.qr->exportImage().isNull());
        QVERIFY(d.summary->toPlainText().isEmpty());
    }
};

CORVANE_QT_TEST(ReceiveRequestDialogTests)
#include "receiverequestdialog_tests.moc"
