/*
 * Chooses per platform how icons are drawn and recolours them to fit the palette. instantiate
 * picks a table row, and the constructor reads the palette once, so the application object must
 * exist by then. The icon methods then build a key from colour and source and go through
 * Recoloured, which keeps finished icons and makes one only on a miss. The recolouring itself ends
 * in MakeSingleColorImage, which replaces the colour and keeps the shape held in the alpha
 * channel.
 */
#include "qt/util/platformstyle.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>

#include <cstdlib>

namespace {

struct PlatformStyleRow {
    const char* platformId;
    bool imagesOnButtons;
    bool colorizeIcons;
    bool useExtraSpacing;
};

const PlatformStyleRow platform_styles[] = {
    {"macosx", false, true, true},
    {"windows", true, false, false},
    {"other", true, true, false},
};

// The size at which icons that list no sizes of their own (SVG) are recoloured.
const int RECOLOUR_SIZE = 256;

QImage ColorizedImageFromFile(const QString& filename, const QColor& colour)
{
    QImage img(filename);
    PlatformStyle::MakeSingleColorImage(img, colour);
    return img;
}

QIcon ColorizedIconFromFile(const QString& filename, const QColor& colour)
{
    return QIcon(QPixmap::fromImage(ColorizedImageFromFile(filename, colour)));
}

// An icon's cache key names its pictures: a changed icon gets a new key, and keys are never reused.
QString IconSource(const QIcon& icon) { return QStringLiteral("#") + QString::number(icon.cacheKey()); }

} // namespace

PlatformStyle::PlatformStyle(const QString& nameIn, bool imagesOnButtonsIn, bool colorizeIconsIn,
                             bool useExtraSpacingIn)
    : name(nameIn), imagesOnButtons(imagesOnButtonsIn), colorizeIcons(colorizeIconsIn),
      useExtraSpacing(useExtraSpacingIn), singleColor(0, 0, 0), textColor(0, 0, 0)
{
    const QPalette palette = QApplication::palette();
    if (colorizeIcons) {
        const QColor colorHighlightBg(palette.color(QPalette::Highlight));
        const QColor colorHighlightFg(palette.color(QPalette::HighlightedText));
        const QColor colorText(palette.color(QPalette::WindowText));
        // With text at lightness 0, a highlight at 120 and highlighted text at 255, the distances
        // are 120 and 255 and the highlight wins. With light text at 255 they are 135 and 0, so
        // the highlighted text's colour is taken, as it also is on a tie.
        const int colorTextLightness = colorText.lightness();
        // Of the two highlight colours the one nearer the text's lightness, so that icons stand out from the window
        // as its text does: on a light window the highlight, not the white of highlighted text.
        if (std::abs(colorHighlightBg.lightness() - colorTextLightness) <
            std::abs(colorHighlightFg.lightness() - colorTextLightness))
            singleColor = colorHighlightBg;
        else
            singleColor = colorHighlightFg;
    }
    textColor = palette.color(QPalette::WindowText);
}

void PlatformStyle::MakeSingleColorImage(QImage& img, const QColor& colour)
{
    // Gives every pixel an alpha value and the QRgb layout used below. An image that failed to
    // load stays null with height 0, and the loop does nothing.
    img = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = colour.rgb();
    for (int y = img.height() - 1; y >= 0; y--) {
        QRgb* scanLine = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = img.width() - 1; x >= 0; x--)
            scanLine[x] = qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), qAlpha(scanLine[x]));
    }
}

QIcon PlatformStyle::ColorizeIcon(const QIcon& ico, const QColor& colour)
{
    // Each listed size is recoloured on its own, so small pictures drawn by hand are not replaced
    // by scaled ones. Only the Normal/Off pictures are carried over; Qt derives the disabled look
    // from them.
    QList<QSize> sizes = ico.availableSizes(QIcon::Normal, QIcon::Off);
    if (sizes.isEmpty()) sizes.append(QSize(RECOLOUR_SIZE, RECOLOUR_SIZE));
    QIcon new_ico;
    for (const QSize& size : sizes) {
        QImage img(ico.pixmap(size, QIcon::Normal, QIcon::Off).toImage());
        MakeSingleColorImage(img, colour);
        new_ico.addPixmap(QPixmap::fromImage(img), QIcon::Normal, QIcon::Off);
    }
    return new_ico;
}

QImage PlatformStyle::SingleColorImage(const QString& filename) const
{
    // Unlike the icons, images are not cached: the file is read again on each call.
    if (!colorizeIcons) return QImage(filename);
    return ColorizedImageFromFile(filename, iconColor());
}

QIcon PlatformStyle::Recoloured(const QString& strSource, const QColor& colour,
                                const std::function<QIcon()>& make) const
{
    // The colour name has a fixed length, so colour and source cannot run together ambiguously.
    // make must use the same colour as the key, or later callers would be given the wrong icon.
    const QString strKey = colour.name(QColor::HexArgb) + strSource;
    auto it = mapRecoloured.find(strKey);
    if (it == mapRecoloured.end()) it = mapRecoloured.insert(strKey, make());
    return it.value();
}

QIcon PlatformStyle::SingleColorIcon(const QString& filename) const
{
    if (!colorizeIcons) return QIcon(filename);
    const QColor colour = iconColor();
    return Recoloured(filename, colour, [&] { return ColorizedIconFromFile(filename, colour); });
}

QIcon PlatformStyle::SingleColorIcon(const QIcon& icon) const
{
    if (!colorizeIcons) return icon;
    const QColor colour = iconColor();
    return Recoloured(IconSource(icon), colour, [&] { return ColorizeIcon(icon, colour); });
}

QIcon PlatformStyle::TextColorIcon(const QString& filename) const
{
    // colorizeIcons is not consulted here, so text-coloured icons are recoloured on every
    // platform, "windows" included.
    const QColor colour = labelTextColor();
    return Recoloured(filename, colour, [&] { return ColorizedIconFromFile(filename, colour); });
}

QIcon PlatformStyle::TextColorIcon(const QIcon& icon) const
{
    const QColor colour = labelTextColor();
    return Recoloured(IconSource(icon), colour, [&] { return ColorizeIcon(icon, colour); });
}

PlatformStyle* PlatformStyle::instantiate(const QString& platformId)
{
    for (const PlatformStyleRow& row : platform_styles) {
        if (platformId == QLatin1String(row.platformId))
            return new PlatformStyle(platformId, row.imagesOnButtons, row.colorizeIcons, row.useExtraSpacing);
    }
    // "other" is a row like the rest, not a fallback: an unknown identifier gives null, and the
    // caller must check for it.
    return nullptr;
}
