// The pictures the windows load by resource name: each one the main window, its status bar and the splash screen
// ask for must exist and draw something, so that a misspelt alias shows here rather than as a blank button.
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
        const char* const icons[] = {// actions of the main window
                                     "overview", "send", "receiving_addresses", "history", "quit", "about", "about_qt",
                                     "options", "lock_closed", "lock_open", "key", "filesave", "edit", "verify",
                                     "debugwindow", "address-book", "open", "info",
                                     // status bar
                                     "connect_0", "connect_1", "connect_2", "connect_3", "connect_4", "synced",
                                     "staking_on", "staking_off", "hd_enabled", "hd_disabled", "warning",
                                     // application, tray and splash
                                     "corvane"};
        for (const char* icon : icons)
            QTest::newRow(icon) << QString(":/icons/%1").arg(icon);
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
