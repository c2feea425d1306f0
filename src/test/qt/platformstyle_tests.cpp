// The platform styles: the table of names, the choice of icon colour from the palette, and the recolouring of
// images and icons.
#include "qt/util/platformstyle.h"
#include "test/qt/qttest_registry.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Checks how a platform style picks its icon colour and recolours pictures, using palettes set for
// the whole application and one tiny image with three different alphas. The image is built in
// memory for direct checks and saved once as a file for the calls that take a path. Results that
// stay a QImage must match exactly, while those that pass through an icon's pixmap get a small
// tolerance. Tests that need a palette install it before creating their style, and the saved
// palette returns after each test.
QPalette MakePalette(const QColor& windowText, const QColor& highlight, const QColor& highlightedText)
{
    // Starting from the application's palette leaves the other roles as they were, so rows differ
    // only in the three colours given.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::WindowText, windowText);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

// Opaque red, half-transparent green, fully transparent blue: one row of three pixels.
QImage MakeFixtureImage()
{
    // This format is not premultiplied, so the fully transparent pixel really keeps its blue.
    QImage img(3, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(1, 0, qRgba(0, 255, 0, 128));
    img.setPixel(2, 0, qRgba(0, 0, 255, 0));
    return img;
}

// Every pixel carries colour's red, green and blue and the fixture's alpha. A picture that went through a pixmap is
// stored premultiplied: a transparent pixel has no colour left and a half-transparent one may be a step off.
void VerifyRecoloured(const QImage& img, const QColor& colour, bool fPremultiplied)
{
    // A failing check here returns from this helper only; the test is marked failed, but its
    // caller carries on.
    QCOMPARE(img.size(), QSize(3, 1));
    const int alphas[] = {255, 128, 0};
    // Premultiplying rounds: 200 at alpha 128 is stored as 100, which comes back as 199, one step
    // off.
    const int nTolerance = fPremultiplied ? 1 : 0;
    for (int x = 0; x < 3; x++) {
        const QRgb px = img.convertToFormat(QImage::Format_ARGB32).pixel(x, 0);
        QCOMPARE(qAlpha(px), alphas[x]);
        if (fPremultiplied && alphas[x] == 0) continue;
        QVERIFY2(qAbs(qRed(px) - colour.red()) <= nTolerance && qAbs(qGreen(px) - colour.green()) <= nTolerance &&
                     qAbs(qBlue(px) - colour.blue()) <= nTolerance,
                 qPrintable(QString("pixel %1 is %2, not %3").arg(x).arg(QColor(px).name(), colour.name())));
    }
}

} // namespace

// The tests share only the saved palette and the fixture file, so none depends on another having
// run.
class PlatformStyleTests : public QObject
{
    Q_OBJECT

    QPalette savedPalette;
    // Removed with its contents when the test object is destroyed, so the fixture file outlasts
    // every test.
    QTemporaryDir dir;
    QString fixturePath;

private Q_SLOTS:
    void initTestCase()
    {
        savedPalette = QApplication::palette();
        QVERIFY(dir.isValid());
        fixturePath = dir.filePath("fixture.png");
        // PNG is lossless and stores colour and alpha separately, so even the blue under alpha 0
        // survives for the exact comparison in recolouringFollowsTheStyle().
        QVERIFY(MakeFixtureImage().save(fixturePath));
    }
    // Qt Test calls this after each data row too, even a failed one, so no palette leaks into the
    // next.
    void cleanup() { QApplication::setPalette(savedPalette); }

    void instantiate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("buttonImages");
        QTest::addColumn<bool>("recolours");
        QTest::addColumn<bool>("extraSpacing");
        QTest::newRow("macosx") << "macosx" << true << false << true << true;
        QTest::newRow("windows") << "windows" << true << true << false << false;
        QTest::newRow("other") << "other" << true << true << true << false;
        // For names that give no style the three remaining flags are never read.
        QTest::newRow("capitals") << "OTHER" << false << false << false << false;
        QTest::newRow("unknown") << "linux" << false << false << false << false;
    }
    void instantiate()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        // The caller owns the returned style, hence the unique_ptr.
        std::unique_ptr<PlatformStyle> style(PlatformStyle::instantiate(name));
        QCOMPARE(style != nullptr, exists);
        if (!style) return;
        QFETCH(bool, buttonImages);
        QFETCH(bool, recolours);
        QFETCH(bool, extraSpacing);
        QCOMPARE(style->styleName(), name);
        QCOMPARE(style->showsButtonImages(), buttonImages);
        QCOMPARE(style->recolorsIcons(), recolours);
        QCOMPARE(style->usesExtraSpacing(), extraSpacing);
    }

    // The icon colour is the highlight colour nearer the text's lightness: icons then stand out from the window as
    // its text does, on light and on dark desktops alike.
    void iconColour_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QColor>("icon");
        QTest::addColumn<QColor>("text");
        const QColor blue(48, 140, 198);
        // By QColor's HSL lightness blue is (198 + 48) / 2 = 123. From black that is 123 away and
        // white is 255 away, so blue wins.
        QTest::newRow("light window") << MakePalette(Qt::black, blue, Qt::white) << "other" << blue
                                      << QColor(Qt::black);
        // Text lightness 230 is 107 from the blue's 123 but only 25 from white, so white wins.
        QTest::newRow("dark window") << MakePalette(QColor(230, 230, 230), blue, Qt::white) << "other"
                                     << QColor(Qt::white) << QColor(230, 230, 230);
        // Equal distances: the highlighted text's colour.
        QTest::newRow("tie") << MakePalette(QColor(128, 128, 128), QColor(0, 0, 0), QColor(255, 255, 255)) << "other"
                             << QColor(255, 255, 255) << QColor(128, 128, 128);
        // Text and highlighted text are both white, so a black icon shows that this style ignores
        // the palette for icons, while the label text still follows it.
        QTest::newRow("no recolouring") << MakePalette(Qt::white, blue, Qt::white) << "windows" << QColor(Qt::black)
                                        << QColor(Qt::white);
    }
    void iconColour()
    {
        QFETCH(QPalette, palette);
        QFETCH(QString, style);
        QFETCH(QColor, icon);
        QFETCH(QColor, text);
        QApplication::setPalette(palette);
        // Rows must name an existing style, since the pointer is used unchecked.
        std::unique_ptr<PlatformStyle> platformStyle(PlatformStyle::instantiate(style));
        QCOMPARE(platformStyle->iconColor(), icon);
        QCOMPARE(platformStyle->labelTextColor(), text);
    }

    void makeSingleColorImage()
    {
        QImage img = MakeFixtureImage();
        // Changes the image in place, with no pixmap involved, so the colours must match exactly.
        PlatformStyle::MakeSingleColorImage(img, QColor(10, 20, 30));
        VerifyRecoloured(img, QColor(10, 20, 30), false);
    }

    void recolouringFollowsTheStyle()
    {
        const QColor blue(48, 140, 198);
        // Lightness 20 is nearer the blue's 123 than white's 255, so icons turn blue and can be
        // told from text-coloured ones.
        QApplication::setPalette(MakePalette(QColor(20, 20, 20), blue, Qt::white));
        std::unique_ptr<PlatformStyle> other(PlatformStyle::instantiate("other"));
        std::unique_ptr<PlatformStyle> windows(PlatformStyle::instantiate("windows"));

        VerifyRecoloured(other->SingleColorImage(fixturePath), blue, false);
        VerifyRecoloured(other->SingleColorIcon(fixturePath).pixmap(3, 1).toImage(), blue, true);
        VerifyRecoloured(other->TextColorIcon(fixturePath).pixmap(3, 1).toImage(), QColor(20, 20, 20), true);
        // Without recolouring the picture is left alone, but text-coloured icons are still recoloured.
        QCOMPARE(windows->SingleColorImage(fixturePath).convertToFormat(QImage::Format_ARGB32), MakeFixtureImage());
        const QIcon icon(fixturePath);
        // Equal cache keys mean the very same icon came back, not a redrawn copy.
        QCOMPARE(windows->SingleColorIcon(icon).cacheKey(), icon.cacheKey());
        VerifyRecoloured(windows->TextColorIcon(icon).pixmap(3, 1).toImage(), QColor(20, 20, 20), true);
    }

    // Recoloured icons are kept by source and colour: asked again, the same icon; the same file in the other
    // colour, or an icon changed since, is recoloured anew.
    void recolouredIconsAreKept()
    {
        const QColor blue(48, 140, 198), text(20, 20, 20);
        QApplication::setPalette(MakePalette(text, blue, Qt::white));
        std::unique_ptr<PlatformStyle> other(PlatformStyle::instantiate("other"));

        const QIcon fromFile = other->SingleColorIcon(fixturePath);
        QCOMPARE(other->SingleColorIcon(fixturePath).cacheKey(), fromFile.cacheKey());
        // A store keyed by file alone would hand back the blue icon here; the next line checks
        // that this request did not replace the blue one.
        VerifyRecoloured(other->TextColorIcon(fixturePath).pixmap(3, 1).toImage(), text, true);
        VerifyRecoloured(other->SingleColorIcon(fixturePath).pixmap(3, 1).toImage(), blue, true);

        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(MakeFixtureImage()));
        const QIcon first = other->SingleColorIcon(icon);
        QCOMPARE(other->SingleColorIcon(icon).cacheKey(), first.cacheKey());
        VerifyRecoloured(other->TextColorIcon(icon).pixmap(3, 1).toImage(), text, true);
        // Adding a pixmap changes the icon's cache key. A stale kept copy would list only 3x1, not
        // 6x2 as well.
        icon.addPixmap(QPixmap::fromImage(MakeFixtureImage().scaled(6, 2)));
        QCOMPARE(other->SingleColorIcon(icon).availableSizes(), icon.availableSizes());
    }

    void colorizeIconKeepsEverySize()
    {
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(MakeFixtureImage()));
        icon.addPixmap(QPixmap::fromImage(MakeFixtureImage().scaled(6, 2)));
        const QIcon recoloured = PlatformStyle::ColorizeIcon(icon, QColor(200, 0, 100));
        QCOMPARE(recoloured.availableSizes(), icon.availableSizes());
        // Only the 3x1 picture has its pixels examined, because VerifyRecoloured() accepts no
        // other size.
        VerifyRecoloured(recoloured.pixmap(3, 1).toImage(), QColor(200, 0, 100), true);
    }

    void colorizeIconRendersScalablePicturesLarge()
    {
        // An SVG icon lists no sizes of its own.
        const QIcon svg(CORVANE_SOURCE_DIR "/src/qt/res/icons/corvane.svg");
        // Guards the premise: with sizes listed, the icon would not exercise the 256x256 fallback.
        QVERIFY(svg.availableSizes().isEmpty());
        const QIcon recoloured = PlatformStyle::ColorizeIcon(svg, QColor(0, 128, 0));
        QCOMPARE(recoloured.availableSizes(), QList<QSize>{QSize(256, 256)});
        const QImage img = recoloured.pixmap(256, 256).toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb centre = img.pixel(128, 128);
        QCOMPARE(qAlpha(centre), 255);
        // An opaque pixel loses nothing to premultiplication, so no tolerance is needed.
        QCOMPARE(QColor(centre), QColor(0, 128, 0));
        // A transparent corner shows that the drawing's shape was kept, not a filled square.
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    }
};

// Only a factory is stored during static initialisation; the test object and its temporary
// directory come into being when that factory is called.
CORVANE_QT_TEST(PlatformStyleTests)
#include "platformstyle_tests.moc"
