// Desktop notifications against a notification service of the test's own, on a private session bus: the arguments
// of the Notify call as the service receives them, the picture's layout, and the fallbacks without a service.
#include "qt/app/freedesktopimage.h"
#include "qt/app/notificator.h"
#include "test/qt/qttest_registry.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// One Notify call as it arrived.
struct ReceivedNotify {
    QString signature;
    QString appName;
    uint replacesId = 99;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QStringList hintKeys;
    QString imageSignature;
    FreedesktopImage image;
    int expireTimeout = 0;
};

} // namespace

// The service's object; it lives in a thread of its own, because the notificator's constructor waits on the bus for
// the service's self-description while the GUI thread is blocked.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<ReceivedNotify> received()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }

public Q_SLOTS:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout)
    {
        ReceivedNotify call;
        call.signature = message().signature();
        call.appName = app_name;
        call.replacesId = replaces_id;
        call.appIcon = app_icon;
        call.summary = summary;
        call.body = body;
        call.actions = actions;
        call.hintKeys = hints.keys();
        const QDBusArgument image = hints.value("icon_data").value<QDBusArgument>();
        call.imageSignature = image.currentSignature();
        image >> call.image;
        call.expireTimeout = expire_timeout;
        QMutexLocker lock(&mutex);
        calls.append(call);
        return static_cast<uint>(calls.size());
    }

private:
    QMutex mutex;
    QList<ReceivedNotify> calls;
};

class NotificatorTests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QProcess busDaemon;
    QString busAddress;
    QThread serviceThread;
    FakeNotificationService* service = nullptr;
    // Set once the service answers on the bus: without it a notificator falls back to message boxes.
    bool fServiceUp = false;

    // Accepts the next message box that opens and tells whether one did.
    static void acceptMessageBoxSoon(bool* pfShown)
    {
        QTimer::singleShot(0, [pfShown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *pfShown = true;
                box->accept();
            }
        });
    }

    void startService()
    {
        service = new FakeNotificationService;
        service->moveToThread(&serviceThread);
        QDBusConnection serviceBus = QDBusConnection::connectToBus(busAddress, "fake-notification-service");
        QVERIFY(serviceBus.isConnected());
        QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", service, QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));
        fServiceUp = true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A bus of the test's own, that starts no services: nothing of the machine's desktop answers on it.
        const QString config = dir.filePath("bus.conf");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(dir.path())
                       .toUtf8());
        file.close();
        busDaemon.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + config});
        if (!busDaemon.waitForStarted(10000)) QSKIP("dbus-daemon is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(busDaemon.canReadLine(), 10000);
        busAddress = QString::fromUtf8(busDaemon.readLine()).trimmed();
        QVERIFY(!busAddress.isEmpty());
        // Before the first use of the session bus, which Qt connects once per process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8());
        serviceThread.start();
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("fake-notification-service");
        serviceThread.quit();
        serviceThread.wait();
        delete service;
        if (busDaemon.state() != QProcess::NotRunning) {
            busDaemon.terminate();
            if (!busDaemon.waitForFinished(5000)) busDaemon.kill();
        }
    }

    // Runs before the service exists on the bus.
    void withoutServiceOnlyCriticalShows()
    {
        QWidget parent;
        Notificator notificator("Corvane-Qt-test", nullptr, &parent);
        QCOMPARE(notificator.getMode(), Notificator::None);
        bool fShown = false;
        acceptMessageBoxSoon(&fShown);
        notificator.notify(Notificator::Critical, "Title", "Critical text");
        QVERIFY(fShown);
        for (Notificator::Class cls : {Notificator::Information, Notificator::Warning}) {
            fShown = false;
            acceptMessageBoxSoon(&fShown);
            notificator.notify(cls, "Title", "Dropped text");
            QTest::qWait(50);
            QVERIFY(!fShown);
        }
    }

    void notifyCallsTheService()
    {
        startService();
        QVERIFY(fServiceUp);
        QWidget parent;
        Notificator notificator("Corvane-Qt-test", nullptr, &parent);
        QCOMPARE(notificator.getMode(), Notificator::Freedesktop);

        QImage picture(128, 128, QImage::Format_ARGB32);
        picture.fill(qRgba(10, 20, 30, 255));
        picture.setPixel(1, 0, qRgba(200, 100, 50, 255));
        picture.setPixel(2, 0, qRgba(0, 0, 0, 0));
        notificator.notify(Notificator::Warning, "A title", "Some text\nover two lines",
                           QIcon(QPixmap::fromImage(picture)), 7000);
        QTRY_COMPARE(service->received().size(), 1);

        const ReceivedNotify call = service->received().at(0);
        QCOMPARE(call.signature, QString("susssasa{sv}i"));
        QCOMPARE(call.appName, QString("Corvane-Qt-test"));
        QCOMPARE(call.replacesId, 0U);
        QCOMPARE(call.appIcon, QString());
        QCOMPARE(call.summary, QString("A title"));
        QCOMPARE(call.body, QString("Some text\nover two lines"));
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.hintKeys, QStringList{"icon_data"});
        QCOMPARE(call.expireTimeout, 7000);

        QCOMPARE(call.imageSignature, QString("(iiibiiay)"));
        QCOMPARE(call.image.width, 128);
        QCOMPARE(call.image.height, 128);
        QCOMPARE(call.image.stride, 512);
        QCOMPARE(call.image.hasAlpha, true);
        QCOMPARE(call.image.bitsPerSample, 8);
        QCOMPARE(call.image.channels, 4);
        QCOMPARE(call.image.image.size(), 65536);
        // Red, green, blue, alpha, pixel by pixel in row order.
        QCOMPARE(call.image.image.left(8), QByteArray("\x0a\x14\x1e\xff\xc8\x64\x32\xff", 8));
        QCOMPARE(call.image.image.at(11), '\0');
    }

    void withoutIconTheClassIconIsSent()
    {
        if (!fServiceUp) QSKIP("needs the service of notifyCallsTheService");
        QWidget parent;
        Notificator notificator("Corvane-Qt-test", nullptr, &parent);
        // A notificator that did not find the service would show a critical message box instead.
        QCOMPARE(notificator.getMode(), Notificator::Freedesktop);
        const int nBefore = service->received().size();
        notificator.notify(Notificator::Critical, "Error", "text");
        QTRY_COMPARE(service->received().size(), nBefore + 1);
        const FreedesktopImage sent = service->received().last().image;

        const QImage expected = QApplication::style()
                                    ->standardIcon(QStyle::SP_MessageBoxCritical)
                                    .pixmap(128, 128)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!expected.isNull());
        QCOMPARE(sent.width, expected.width());
        QCOMPARE(sent.height, expected.height());
        QCOMPARE(sent.image, FreedesktopImage(expected).image);
    }
};

CORVANE_QT_TEST(NotificatorTests)
#include "notificator_tests.moc"
