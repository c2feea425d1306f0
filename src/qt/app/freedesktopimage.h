// A picture as the desktop's notification service takes it in the "icon_data" hint: width, height, row stride,
// alpha flag, bits per sample, channel count and the RGBA bytes, the D-Bus structure (iiibiiay). A value type; the
// notificator builds one per notification in the GUI thread.
#ifndef CORVANE_QT_APP_FREEDESKTOPIMAGE_H
#define CORVANE_QT_APP_FREEDESKTOPIMAGE_H

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QMetaType>
#include <QVariant>

class FreedesktopImage
{
public:
    FreedesktopImage() {}
    // The picture converted to 32-bit ARGB, its pixels in row order as red, green, blue, alpha bytes.
    explicit FreedesktopImage(const QImage& img);

    // Registers the type with Qt's meta types and its bus operators, once, and returns its id.
    static int metaType();

    // The picture as a variant that the bus marshals as (iiibiiay).
    static QVariant toVariant(const QImage& img);

    int width = 0;
    int height = 0;
    int stride = 0;
    bool hasAlpha = false;
    int channels = 0;
    int bitsPerSample = 0;
    QByteArray image;

    friend QDBusArgument& operator<<(QDBusArgument& a, const FreedesktopImage& i);
    friend const QDBusArgument& operator>>(const QDBusArgument& a, FreedesktopImage& i);
};

Q_DECLARE_METATYPE(FreedesktopImage)

#endif // CORVANE_QT_APP_FREEDESKTOPIMAGE_H
