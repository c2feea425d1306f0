/*
 * Turns a network identifier into a ready set of name, icons and title suffix. instantiate finds
 * the table row and passes it to the private constructor, which loads one picture, tints it
 * through tintImage if the row asks for it, and makes both icons from the result. The application
 * object must exist first, as pixmaps need it, and translators must be installed, as the suffix is
 * translated once.
 */
#include "qt/util/networkstyle.h"

#include <QCoreApplication>
#include <QPixmap>

namespace {

struct NetworkStyleRow {
    const char* networkId;
    const char* appName;
    int iconColorHueShift;
    int iconColorSaturationReduction;
    const char* titleAddText;
};

// Test networks share one application name, hence one settings store.
const NetworkStyleRow network_styles[] = {
    {"main", "Corvane-Qt", 0, 0, ""},
    {"test", "Corvane-Qt-testnet", 70, 30, QT_TRANSLATE_NOOP("SplashScreen", "[testnet]")},
    {"regtest", "Corvane-Qt-testnet", 160, 30, QT_TRANSLATE_NOOP("SplashScreen", "[regtest]")},
};

} // namespace

NetworkStyle::NetworkStyle(const QString& appNameIn, int iconColorHueShift, int iconColorSaturationReduction,
                           const char* titleAddTextIn)
    : appName(appNameIn), titleAddText(QCoreApplication::translate("SplashScreen", titleAddTextIn))
{
    QPixmap pixmap(":/icons/corvane");
    // The main network keeps the picture as drawn.
    if (iconColorHueShift != 0 && iconColorSaturationReduction != 0) {
        QImage img = pixmap.toImage();
        tintImage(img, iconColorHueShift, iconColorSaturationReduction);
        pixmap.convertFromImage(img);
    }
    appIcon = QIcon(pixmap);
    // Scaled from the tinted pixmap, so both icons show the network's colour.
    trayAndWindowIcon = QIcon(pixmap.scaled(QSize(256, 256), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void NetworkStyle::tintImage(QImage& img, int iconColorHueShift, int iconColorSaturationReduction)
{
    // One QRgb per pixel, with colours not premultiplied by alpha, is what the loop below reads
    // and writes.
    if (img.format() != QImage::Format_ARGB32) img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); y++) {
        QRgb* scanLine = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); x++) {
            const QRgb rgb = scanLine[x];
            int h, s, l;
            QColor(rgb).getHsl(&h, &s, &l);
            // getHsl gives -1 for a grey pixel; with saturation 0 the hue it is given back does not show.
            h = ((h + iconColorHueShift) % 360 + 360) % 360;
            // A hue of 300 shifted by 70 wraps to 10. With a reduction of 30, saturation 31
            // becomes 1 while 30 stays 30, so it never goes negative.
            if (s > iconColorSaturationReduction) s -= iconColorSaturationReduction;
            QColor colour;
            colour.setHsl(h, s, l, qAlpha(rgb));
            scanLine[x] = colour.rgba();
        }
    }
}

NetworkStyle* NetworkStyle::instantiate(const QString& networkId)
{
    for (const NetworkStyleRow& row : network_styles) {
        if (networkId == QLatin1String(row.networkId))
            return new NetworkStyle(QString::fromLatin1(row.appName), row.iconColorHueShift,
                                    row.iconColorSaturationReduction, row.titleAddText);
    }
    return nullptr;
}
