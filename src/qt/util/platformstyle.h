// The desktop platform's look: whether push buttons show icons, whether the program's single-colour icons are
// recoloured to match the palette, and whether lists use extra spacing. One instance, made at start-up from
// -uiplatform and owned by the application; the windows load their icons through it in the GUI thread.
#ifndef CORVANE_QT_UTIL_PLATFORMSTYLE_H
#define CORVANE_QT_UTIL_PLATFORMSTYLE_H

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

#include <functional>

class PlatformStyle
{
public:
    // The style named platformId ("macosx", "windows" or "other", case-sensitive), owned by the caller; null for any
    // other name. Reads the application's palette, so a QApplication must exist.
    static PlatformStyle* instantiate(const QString& platformId);

    const QString& styleName() const { return name; }
    bool showsButtonImages() const { return imagesOnButtons; }
    bool recolorsIcons() const { return colorizeIcons; }
    bool usesExtraSpacing() const { return useExtraSpacing; }
    QColor iconColor() const { return singleColor; }
    QColor labelTextColor() const { return textColor; }

    // The image or icon in the icon colour when this style recolours icons, else unchanged.
    QImage SingleColorImage(const QString& filename) const;
    QIcon SingleColorIcon(const QString& filename) const;
    QIcon SingleColorIcon(const QIcon& icon) const;
    // The image or icon in the text colour, whatever the style.
    QIcon TextColorIcon(const QString& filename) const;
    QIcon TextColorIcon(const QIcon& icon) const;

    // Every pixel takes colour's red, green and blue and keeps its own alpha, so shape and anti-aliasing survive.
    static void MakeSingleColorImage(QImage& img, const QColor& colour);
    // The icon's pictures in normal mode and off state, each recoloured. Pictures drawn as SVG list no sizes: they
    // are recoloured as one large rendering, which the icon scales down smoothly for every smaller request.
    static QIcon ColorizeIcon(const QIcon& ico, const QColor& colour);

private:
    PlatformStyle(const QString& name, bool imagesOnButtons, bool colorizeIcons, bool useExtraSpacing);

    QString name;
    bool imagesOnButtons;
    bool colorizeIcons;
    bool useExtraSpacing;
    QColor singleColor;
    QColor textColor;
    // Recoloured icons by source and colour. Each recolouring renders its picture large, and the windows ask for
    // the same few again and again (every page, dialog and recipient entry, the history's kinds of row).
    mutable QHash<QString, QIcon> mapRecoloured;

    QIcon Recoloured(const QString& strSource, const QColor& colour, const std::function<QIcon()>& make) const;
};

#endif // CORVANE_QT_UTIL_PLATFORMSTYLE_H
