#include "qt/app/translations.h"

#include "interfaces/node.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

QString GetLangTerritory(interfaces::Node& node)
{
    QString lang_territory = QLocale::system().name();
    const QString stored = QSettings().value("language", "").toString();
    if (!stored.isEmpty()) lang_territory = stored;
    // The command line and corvane.conf win over the stored setting.
    if (node.isArgSet("-lang")) lang_territory = QString::fromStdString(node.getArg("-lang"));
    return lang_territory;
}

void initTranslations(interfaces::Node& node, QTranslator& qtTranslatorBase, QTranslator& qtTranslator,
                      QTranslator& translatorBase, QTranslator& translator)
{
    QApplication::removeTranslator(&qtTranslatorBase);
    QApplication::removeTranslator(&qtTranslator);
    QApplication::removeTranslator(&translatorBase);
    QApplication::removeTranslator(&translator);

    const QString lang_territory = GetLangTerritory(node);
    // "de_DE" gives "de"; a name without a territory gives no language-only catalogue.
    const QString lang = lang_territory.left(qMax(lang_territory.lastIndexOf('_'), 0));

    // A failed load leaves the translator empty; only those that loaded are installed.
    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (qtTranslatorBase.load("qt_" + lang, qtDir)) QApplication::installTranslator(&qtTranslatorBase);
    if (qtTranslator.load("qt_" + lang_territory, qtDir)) QApplication::installTranslator(&qtTranslator);
    if (translatorBase.load(lang, ":/translations/")) QApplication::installTranslator(&translatorBase);
    if (translator.load(lang_territory, ":/translations/")) QApplication::installTranslator(&translator);
}

std::string Translate(const char* psz) { return QCoreApplication::translate("corvane-core", psz).toStdString(); }
