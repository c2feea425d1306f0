#include "qt/app/notificator.h"

#include "qt/app/freedesktopimage.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVariant>
#include <QVariantMap>

namespace {
// Requested size of the picture sent with a notification; an icon with only smaller pictures sends a smaller one.
const int FREEDESKTOP_NOTIFICATION_ICON_SIZE = 128;

// How a class of notification looks: the picture sent to the desktop's service when the caller gives none, and the
// tray balloon's icon.
struct ClassLook {
    Notificator::Class cls;
    QStyle::StandardPixmap pixmap;
    QSystemTrayIcon::MessageIcon trayIcon;
};

const ClassLook CLASS_LOOKS[] = {
    {Notificator::Information, QStyle::SP_MessageBoxInformation, QSystemTrayIcon::Information},
    {Notificator::Warning, QStyle::SP_MessageBoxWarning, QSystemTrayIcon::Warning},
    {Notificator::Critical, QStyle::SP_MessageBoxCritical, QSystemTrayIcon::Critical},
};

// A value outside the enumeration gets a question mark, and no icon in the tray.
ClassLook LookOf(Notificator::Class cls)
{
    for (const ClassLook& look : CLASS_LOOKS) {
        if (look.cls == cls) return look;
    }
    return {cls, QStyle::SP_MessageBoxQuestion, QSystemTrayIcon::NoIcon};
}
} // namespace

Notificator::Notificator(const QString& programNameIn, QSystemTrayIcon* trayIconIn, QWidget* parentIn)
    : QObject(parentIn), parent(parentIn), programName(programNameIn), mode(None), trayIcon(trayIconIn)
{
    if (trayIcon && trayIcon->supportsMessages()) mode = QSystemTray;
    // The desktop's service wins over the tray icon when both are there.
    interface = std::make_unique<QDBusInterface>("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                 "org.freedesktop.Notifications", QDBusConnection::sessionBus());
    if (interface->isValid()) mode = Freedesktop;
}

Notificator::~Notificator() {}

void Notificator::notifyDBus(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout)
{
    const QIcon tmpicon = icon.isNull() ? QApplication::style()->standardIcon(LookOf(cls).pixmap) : icon;
    const QImage image =
        tmpicon
            .pixmap(FREEDESKTOP_NOTIFICATION_ICON_SIZE, FREEDESKTOP_NOTIFICATION_ICON_SIZE, QIcon::Normal, QIcon::Off)
            .toImage();

    QVariantMap hints;
    hints["icon_data"] = FreedesktopImage::toVariant(image);

    // The argument types are the service's signature susssasa{sv}i.
    QList<QVariant> args;
    args.append(programName);                     // application name
    args.append(0U);                              // id of a notification to replace: none
    args.append(QString());                       // application icon: the picture travels in the hints
    args.append(title);                           // summary
    args.append(text);                            // body
    args.append(QStringList());                   // actions: none
    args.append(hints);                           // hints
    args.append(static_cast<int>(millisTimeout)); // expiry time-out in ms

    // Not waiting for the reply: a service that fails is not noticed, and nothing else is tried.
    interface->callWithArgumentList(QDBus::NoBlock, "Notify", args);
}

void Notificator::notifySystray(Class cls, const QString& title, const QString& text, const QIcon& icon,
                                int millisTimeout)
{
    trayIcon->showMessage(title, text, LookOf(cls).trayIcon, millisTimeout);
}

void Notificator::notify(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout)
{
    switch (mode) {
    case Freedesktop:
        notifyDBus(cls, title, text, icon, millisTimeout);
        break;
    case QSystemTray:
        notifySystray(cls, title, text, icon, millisTimeout);
        break;
    default:
        if (cls == Critical) {
            // Fall back to a message box for critical notifications.
            QMessageBox::critical(parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
        }
        break;
    }
}
