// The translation hook: every user-visible text passes through _() on its way out. The
// graphical wallet connects its translator to translationInterface; the daemon connects
// nothing, so its texts stay as written. Safe to call from any thread.
#ifndef CORVANE_UTIL_TRANSLATION_H
#define CORVANE_UTIL_TRANSLATION_H

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

class CTranslationInterface
{
public:
    // The answer of the last connected translator, or no value when none is connected.
    boost::signals2::signal<std::string(const char* psz), boost::signals2::optional_last_value<std::string>> Translate;
};

extern CTranslationInterface translationInterface;

// The text translated for the user; the text itself when no translator answers.
inline std::string _(const char* psz)
{
    boost::optional<std::string> rv = translationInterface.Translate(psz);
    return rv ? (*rv) : psz;
}

#endif // CORVANE_UTIL_TRANSLATION_H
