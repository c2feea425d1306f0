// The per-network look: names, title suffixes and the tint of the application icon.
#include "qt/util/networkstyle.h"
#include "test/qt/qttest_registry.h"

#include <QColor>
#include <QPixmap>
#include <QTest>

#include <memory>

// Builds styles through NetworkStyle::instantiate and checks their names and icons, then runs
// NetworkStyle::tintImage on single pixels. Qt Test calls a _data slot to fill a table and runs
// the slot of the same base name once per row. The icon tests measure the tints of the test
// networks against the main network's icon, while the pixel rows carry their own expected colours.
// The slots share no state, so their order does not matter.
class NetworkStyleTests : public QObject
{
    Q_OBJECT

private:
    // The hue and saturation of the application icon's pixel at (x, y) of a 256 x 256 rendering.
    static QColor pixelOf(const NetworkStyle& style, int x, int y)
    {
        // fromRgba keeps the pixel's alpha, which the QColor(QRgb) constructor would drop; the
        // tint test compares it.
        return QColor::fromRgba(style.applicationIcon().pixmap(256, 256).toImage().pixel(x, y));
    }

private Q_SLOTS:
    void instantiate_data()
    {
        QTest::addColumn<QString>("networkId");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("main") << "main" << true << "Corvane-Qt"
                              << "";
        QTest::newRow("test") << "test" << true << "Corvane-Qt-testnet"
                              << "[testnet]";
        // The regression-test network shares the test network's settings store.
        QTest::newRow("regtest") << "regtest" << true << "Corvane-Qt-testnet"
                                 << "[regtest]";
        // Lookup is by exact case, and the next row shows that the word in the title suffix is no
        // network id either.
        QTest::newRow("other case") << "Main" << false << ""
                                    << "";
        QTest::newRow("unknown") << "testnet" << false << ""
                                 << "";
        QTest::newRow("empty") << "" << false << ""
                               << "";
    }
    void instantiate()
    {
        QFETCH(QString, networkId);
        QFETCH(bool, exists);
        std::unique_ptr<NetworkStyle> style(NetworkStyle::instantiate(networkId));
        QCOMPARE(style != nullptr, exists);
        // Rows for unknown ids end here, before the null style is used; their empty name and
        // suffix are never fetched.
        if (!style) return;
        QFETCH(QString, appName);
        QFETCH(QString, suffix);
        QCOMPARE(style->applicationName(), appName);
        QCOMPARE(style->titleSuffix(), suffix);
        QVERIFY(!style->applicationIcon().isNull());
        QCOMPARE(style->trayWindowIcon().availableSizes(), QList<QSize>{QSize(256, 256)});
    }

    void mainKeepsThePictureAsDrawn()
    {
        std::unique_ptr<NetworkStyle> style(NetworkStyle::instantiate("main"));
        const QImage drawn = QPixmap(":/icons/corvane").toImage().convertToFormat(QImage::Format_ARGB32);
        // Asked for at the picture's own size, so no scaling alters pixels, and brought to the
        // same format because QImage equality compares formats too.
        const QImage shown =
            style->applicationIcon().pixmap(drawn.size()).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown, drawn);
    }

    void testNetworksAreTintedApart()
    {
        std::unique_ptr<NetworkStyle> main(NetworkStyle::instantiate("main"));
        std::unique_ptr<NetworkStyle> test(NetworkStyle::instantiate("test"));
        std::unique_ptr<NetworkStyle> regtest(NetworkStyle::instantiate("regtest"));
        // Inside the coin's face, a saturated colour.
        const QColor base = pixelOf(*main, 128, 30);
        // The reduction by 30 expected below applies only to saturations above 30, and a grey
        // pixel would have no hue to compare.
        QVERIFY2(base.hslSaturation() > 30, "the sample pixel should be coloured");
        const QColor t = pixelOf(*test, 128, 30);
        const QColor r = pixelOf(*regtest, 128, 30);
        // Rounding through 8-bit RGB moves hue and saturation by a step or two.
        QVERIFY(qAbs((r.hslHue() - t.hslHue() + 360) % 360 - 90) <= 2);
        // Adding 360 before the remainder keeps the difference from going negative across the
        // wrap: from 300 to 10 gives (10 - 300 + 360) % 360 = 70.
        QVERIFY(qAbs((t.hslHue() - base.hslHue() + 360) % 360 - 70) <= 2);
        QVERIFY(qAbs(t.hslSaturation() - (base.hslSaturation() - 30)) <= 2);
        QVERIFY(qAbs(r.hslSaturation() - (base.hslSaturation() - 30)) <= 2);
        QCOMPARE(t.alpha(), base.alpha());
    }

    void tintImage_data()
    {
        QTest::addColumn<QColor>("before");
        QTest::addColumn<QColor>("after");
        QColor red, shifted, faint, grey, clear, halfRed, halfShifted;
        red.setHsl(0, 200, 128);
        // The expected colours follow from a hue shift of 160 and a saturation reduction of 30: 0
        // + 160 = 160 and 200 - 30 = 170, with lightness kept.
        shifted.setHsl(160, 170, 128);
        QTest::newRow("saturated") << red << shifted;
        // A saturation at or below the reduction stays as it is.
        faint.setHsl(100, 30, 128);
        QColor faintShifted;
        faintShifted.setHsl(260, 30, 128);
        QTest::newRow("faint") << faint << faintShifted;
        grey.setRgb(90, 90, 90);
        // Grey has no hue to turn and no saturation to lose, so it comes out unchanged.
        QTest::newRow("grey") << grey << grey;
        clear.setRgba(qRgba(0, 0, 0, 0));
        QTest::newRow("transparent") << clear << clear;
        halfRed.setHsl(350, 200, 128, 100);
        // 350 + 160 = 510, which wraps to 150.
        halfShifted.setHsl(150, 170, 128, 100);
        QTest::newRow("hue wraps, alpha kept") << halfRed << halfShifted;
    }
    void tintImage()
    {
        QFETCH(QColor, before);
        QFETCH(QColor, after);
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, before.rgba());
        // Works on the image in place; the shift and reduction must match those the rows were
        // calculated with.
        NetworkStyle::tintImage(img, 160, 30);
        const QColor got = QColor::fromRgba(img.pixel(0, 0));
        QCOMPARE(got.alpha(), after.alpha());
        // A fully transparent pixel shows no colour, so only its alpha counts.
        if (after.alpha() == 0) return;
        // 8-bit RGB holds hue, saturation and lightness to within a step or two.
        QVERIFY2(qAbs(got.hslHue() - after.hslHue()) <= 2 && qAbs(got.hslSaturation() - after.hslSaturation()) <= 2 &&
                     qAbs(got.lightness() - after.lightness()) <= 2,
                 qPrintable(got.name() + " instead of " + after.name()));
    }
};

CORVANE_QT_TEST(NetworkStyleTests)
#include "networkstyle_tests.moc"
