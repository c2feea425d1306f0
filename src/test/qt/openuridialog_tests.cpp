// The open-URI dialog: only a payment URI of the configured scheme closes it, anything else colours the field until
// it is edited; a picked request file becomes a URI whose "r" item is the file's URL.
#include "qt/pages/openuridialog.h"

#include "qt/models/paymenturi.h"
#include "qt/widgets/qvalidatedlineedit.h"
#include "test/qt/modalanswers.h"
#include "test/qt/netconfig.h"
#include "test/qt/qttest_registry.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using qttest::NetConfig;

namespace {

const char* const INVALID_STYLE = "background:#FF8080";

QValidatedLineEdit* UriEdit(OpenURIDialog& dlg) { return dlg.findChild<QValidatedLineEdit*>("uriEdit"); }

void PressOk(OpenURIDialog& dlg)
{
    dlg.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class OpenURIDialogTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void form()
    {
        const NetConfig config("test", true);
        OpenURIDialog dlg(&config);
        QCOMPARE(dlg.windowTitle(), QString("Open URI"));
        QCOMPARE(dlg.size(), QSize(564, 109));
        // The hint stays "corvane:" on a network whose cash-address prefix differs.
        QCOMPARE(UriEdit(dlg)->placeholderText(), QString("corvane:"));
        QPushButton* file = dlg.findChild<QPushButton*>("selectFileButton");
        QCOMPARE(file->text(), QString(QChar(0x2026)));
        QCOMPARE(file->toolTip(), QString("Select payment request file"));
        QVERIFY(!file->autoDefault());
    }

    // Each row: the configuration, the text typed and whether OK closes the dialog.
    void accept_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("cashAddr");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const QString addr = NetConfig("main", false).address(0x11);
        QTest::newRow("URI with amount") << "main" << false << "corvane:" + addr + "?amount=1.5" << true;
        QTest::newRow("no address, only r") << "main" << false << "corvane:?r=file%3A%2F%2F%2Ftmp%2Fx" << true;
        QTest::newRow("cash address") << "test" << true << NetConfig("test", true).address(0x12) << true;
        QTest::newRow("legacy scheme while cash addresses are on") << "test" << true << "corvane:" + addr << false;
        QTest::newRow("bad amount") << "main" << false << "corvane:" + addr + "?amount=x" << false;
        QTest::newRow("unknown req- key") << "main" << false << "corvane:" + addr + "?req-x=1" << false;
        QTest::newRow("another scheme") << "main" << false << "bitcoin:" + addr << false;
        QTest::newRow("empty") << "main" << false << "" << false;
    }
    void accept()
    {
        QFETCH(QString, network);
        QFETCH(bool, cashAddr);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const NetConfig config(network.toStdString(), cashAddr);
        OpenURIDialog dlg(&config);
        dlg.show();
        QTest::keyClicks(UriEdit(dlg), text);
        PressOk(dlg);
        QCOMPARE(dlg.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dlg.isVisible(), !accepted);
        QCOMPARE(dlg.getURI(), text);
        QCOMPARE(UriEdit(dlg)->styleSheet(), accepted ? QString() : QString(INVALID_STYLE));
        if (!accepted) {
            // Typing takes the colour away.
            QTest::keyClicks(UriEdit(dlg), "x");
            QCOMPARE(UriEdit(dlg)->styleSheet(), QString());
        }
    }

    // The chosen file becomes the network's scheme, ":?r=" and its percent-encoded file URL, which OK accepts;
    // cancelling the chooser leaves the field as it was.
    void selectFile()
    {
        const NetConfig config("test", true);
        OpenURIDialog dlg(&config);
        dlg.show();
        const QString path = dir.filePath("a request & more.req");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly)); // the chooser only takes a file that exists
        file.close();
        {
            qttest::ModalAnswers answers;
            answers.then<QFileDialog>([path](QFileDialog* fileDlg) {
                QCOMPARE(fileDlg->windowTitle(), QString("Select payment request file to open"));
                fileDlg->selectFile(path);
                static_cast<QDialog*>(fileDlg)->accept(); // protected in QFileDialog
            });
            QTest::mouseClick(dlg.findChild<QPushButton*>("selectFileButton"), Qt::LeftButton);
            QVERIFY(answers.done());
        }
        const QString expected =
            "corvtest:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromLocalFile(path).toString()));
        QCOMPARE(dlg.getURI(), expected);
        QVERIFY(expected.contains("file%3A%2F%2F%2F"));

        {
            qttest::ModalAnswers answers;
            answers.then<QFileDialog>([](QFileDialog* fileDlg) { fileDlg->reject(); });
            QTest::mouseClick(dlg.findChild<QPushButton*>("selectFileButton"), Qt::LeftButton);
            QVERIFY(answers.done());
        }
        QCOMPARE(dlg.getURI(), expected);

        PressOk(dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
};

CORVANE_QT_TEST(OpenURIDialogTests)

#include "openuridialog_tests.moc"
