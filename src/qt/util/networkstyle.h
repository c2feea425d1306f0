// The look of one network: the application name (which also names the settings store), the application icon tinted
// for the network, a 256 x 256 copy of it for the tray and the windows, and the suffix of window titles. Built once by
// the entry point after the network is selected; read by the splash screen and the main window, in the GUI thread.
#ifndef CORVANE_QT_UTIL_NETWORKSTYLE_H
#define CORVANE_QT_UTIL_NETWORKSTYLE_H

#include <QIcon>
#include <QImage>
#include <QString>

class NetworkStyle
{
public:
    // The style of a network identifier ("main", "test", "regtest", compared case-sensitively), owned by the
    // caller; null for any other identifier.
    static NetworkStyle* instantiate(const QString& networkId);

    const QString& applicationName() const { return appName; }
    const QIcon& applicationIcon() const { return appIcon; }
    const QIcon& trayWindowIcon() const { return trayAndWindowIcon; }
    const QString& titleSuffix() const { return titleAddText; }

    // Adds iconColorHueShift to every pixel's hue (modulo 360) and takes iconColorSaturationReduction from its
    // saturation where the saturation exceeds it; alpha and lightness stay. Grey pixels have no hue and stay grey.
    static void tintImage(QImage& img, int iconColorHueShift, int iconColorSaturationReduction);

private:
    NetworkStyle(const QString& appName, int iconColorHueShift, int iconColorSaturationReduction,
                 const char* titleAddText);

    QString appName;
    QIcon appIcon;
    QIcon trayAndWindowIcon;
    QString titleAddText;
};

#endif // CORVANE_QT_UTIL_NETWORKSTYLE_H
