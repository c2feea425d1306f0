// The pictures the windows load by resource name: each one the main window, its status bar, the splash screen, the
// debug window and the wallet pages ask for must exist and draw something, so that a misspelt alias shows here rather
// than as a blank button.
#include "test/qt/qttest_registry.h"

#include <QImage>
#include <QTest>

class ResourceTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesExist_data()
    {
        QTest::addColumn<QString>("name");
        // By the windows that ask for them, blank-separated.
        const char* const icons[] = {
            "overview send receiving_addresses history quit about about_qt options lock_closed lock_open key filesave "
            "edit verify debugwindow address-book open info", // main window
            "connect_0 connect_1 connect_2 connect_3 connect_4 synced staking_on staking_off hd_enabled hd_disabled "
            "warning",                                                                     // status bar
            "corvane",                                                                     // tray, splash
            "export fontbigger fontsmaller prompticon remove tx_inout tx_input tx_output", // other pages
            "transaction_0 transaction_1 transaction_2 transaction_3 transaction_4 transaction_5 "
            "transaction_confirmed transaction_conflicted transaction_abandoned eye tx_mined", // transaction list
        };
        for (const char* group : icons) {
            for (const QString& icon : QString(group).split(' '))
                QTest::newRow(qPrintable(icon)) << QString(":/icons/%1").arg(icon);
        }
        for (int frame = 0; frame < 36; frame++) {
            const QString name = QString(":/movies/spinner-%1").arg(frame, 3, 10, QChar('0'));
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void picturesExist()
    {
        QFETCH(QString, name);
        const QImage img = QImage(name).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!img.isNull(), qPrintable(name));
        QVERIFY(img.width() >= 128 && img.height() == img.width());
        // Something is drawn: not every pixel is transparent.
        bool fDrawn = false;
        for (int y = 0; y < img.height() && !fDrawn; y++)
            for (int x = 0; x < img.width() && !fDrawn; x++)
                fDrawn = qAlpha(img.pixel(x, y)) != 0;
        QVERIFY(fDrawn);
    }
};

CORVANE_QT_TEST(ResourceTests)
#include "resources_tests.moc"
