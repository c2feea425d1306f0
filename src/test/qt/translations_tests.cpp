// Which language the wallet translates into and which of our catalogues load for it: -lang over the stored
// setting over the system locale, and only catalogues that exist.
#include "qt/app/translations.h"
#include "test/args_test_util.h"
#include "test/qt/fakenode.h"
#include "test/qt/qttest_registry.h"

#include "util/translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QTest>

namespace {

// A catalogue of one core text.
class CoreCatalogue : public QTranslator
{
public:
    // Qt asks installed translators for a text by context and source text, and both must match
    // here: the same sentence under another context counts as not found.
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (QByteArray(context) == "corvane-core" && QByteArray(sourceText) == "Loading wallet...")
            return QString::fromUtf8("Wallet wird geladen \u2026");
        // A null string tells Qt that this catalogue lacks the text, so the lookup falls back to
        // the source text.
        return QString();
    }
    // A QTranslator with no file loaded reports itself empty; this one keeps its text in code, so
    // it has to say otherwise.
    bool isEmpty() const override { return false; }
};

} // namespace

class TranslationsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function, and after a failed one too, so a stored "fr"
    // can't decide the language of the next test.
    void cleanup() { QSettings().remove("language"); }

    // The sources are added from weakest to strongest and never taken away, so each comparison
    // shows the new one beating those before it.
    void optionWinsOverSettingOverSystem()
    {
        CEmptyArgsScope args;
        qttest::FakeNode node;
        QCOMPARE(GetLangTerritory(node), QLocale::system().name());
        QSettings().setValue("language", "fr");
        QCOMPARE(GetLangTerritory(node), QString("fr"));
        // "fr" is still stored at this point, which is what makes "nl" prove that the option wins.
        ForceSetArg("-lang", "nl");
        QCOMPARE(GetLangTerritory(node), QString("nl"));
    }

    void coreTextsAreTranslatedInTheCoreContext()
    {
        CoreCatalogue catalogue;
        QCoreApplication::installTranslator(&catalogue);
        // The scoped connection ends with the function, even when a failing QCOMPARE returns
        // early, so later tests don't translate through this slot.
        boost::signals2::scoped_connection connection = translationInterface.Translate.connect(Translate);
        QCOMPARE(QString::fromStdString(_("Loading wallet...")), QString::fromUtf8("Wallet wird geladen \u2026"));
        QCOMPARE(_("Verifying blocks..."), std::string("Verifying blocks..."));
        QCoreApplication::removeTranslator(&catalogue);
    }

    void loadsOnlyCataloguesThatExist_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("specific");
        // The build carries only the English catalogue; Qt's fallback finds it for a territory of its own.
        QTest::newRow("language and territory") << "en_GB"
                                                << ":/translations/en"
                                                << ":/translations/en";
        // With no territory in "en", the base translator is expected to stay unloaded and the
        // specific one to take the catalogue.
        QTest::newRow("language alone is the specific one") << "en"
                                                            << ""
                                                            << ":/translations/en";
        QTest::newRow("unknown language") << "xx_YY"
                                          << ""
                                          << "";
    }
    void loadsOnlyCataloguesThatExist()
    {
        QFETCH(QString, lang);
        QFETCH(QString, base);
        QFETCH(QString, specific);
        CEmptyArgsScope args;
        qttest::FakeNode node;
        ForceSetArg("-lang", lang.toStdString());
        // Fresh translators for each data row: an empty filePath() then means that this row loaded
        // nothing.
        QTranslator qtBase, qtSpecific, appBase, appSpecific;
        initTranslations(node, qtBase, qtSpecific, appBase, appSpecific);
        QCOMPARE(appBase.filePath(), base);
        QCOMPARE(appSpecific.filePath(), specific);
    }
};

CORVANE_QT_TEST(TranslationsTests)

#include "translations_tests.moc"
