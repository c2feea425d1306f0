// Short notifications outside the main window (incoming transactions, the node's messages): through the desktop's
// notification service on the session bus when there is one, else as balloon messages of the tray icon, else, for
// critical ones only, a message box. Made by the main window with its tray icon; GUI thread only. It never logs a
// notification's text: a text marked secure may be handed to no log, and none is kept here.
#ifndef CORVANE_QT_APP_NOTIFICATOR_H
#define CORVANE_QT_APP_NOTIFICATOR_H

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QDBusInterface;
class QSystemTrayIcon;
class QWidget;

class Notificator : public QObject
{
    Q_OBJECT

public:
    // trayIcon is borrowed and may be null; parent owns the notificator and the fallback message box.
    Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent);
    ~Notificator() override;

    enum Class {
        Information, // an informational message
        Warning,     // the user should be warned
        Critical     // an error that needs the user's attention
    };

    // How notifications are delivered, chosen once by the constructor.
    enum Mode {
        None,        // critical notifications as a message box, the others dropped
        Freedesktop, // the notification service on the session bus
        QSystemTray  // the tray icon's balloon messages
    };
    Mode getMode() const { return mode; }

public Q_SLOTS:
    // Shows a notification for millisTimeout ms (the service or the tray may choose otherwise). A null icon stands
    // for the style's standard icon of the class.
    void notify(Class cls, const QString& title, const QString& text, const QIcon& icon = QIcon(),
                int millisTimeout = 10000);

private:
    void notifyDBus(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout);
    void notifySystray(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout);

    QWidget* parent;
    QString programName;
    Mode mode;
    QSystemTrayIcon* trayIcon;
    std::unique_ptr<QDBusInterface> interface;
};

#endif // CORVANE_QT_APP_NOTIFICATOR_H
