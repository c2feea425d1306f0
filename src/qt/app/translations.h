// The graphical wallet's languages: which language and territory to show, the four translators the entry point
// loads for it (Qt's own catalogues and ours, each for the language alone and for language and territory), and the
// bridge through which the core's translatable texts reach those translators. Set up on the GUI thread before the
// core starts; Translate is then called from any thread.
#ifndef CORVANE_QT_APP_TRANSLATIONS_H
#define CORVANE_QT_APP_TRANSLATIONS_H

#include <QString>
#include <QTranslator>

#include <string>

namespace interfaces {
class Node;
}

// The name to translate into: -lang, else the "language" setting of the current settings store, else the system
// locale ("de_DE"). The node gives the options.
QString GetLangTerritory(interfaces::Node& node);

// Removes the four translators from the application, loads them afresh for GetLangTerritory and installs those
// that loaded, in this order, so that the application's territory catalogue is consulted first.
void initTranslations(interfaces::Node& node, QTranslator& qtTranslatorBase, QTranslator& qtTranslator,
                      QTranslator& translatorBase, QTranslator& translator);

// A core text translated in the context "corvane-core", as UTF-8.
std::string Translate(const char* psz);

#endif // CORVANE_QT_APP_TRANSLATIONS_H
