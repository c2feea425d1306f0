/*
 * Connects translators one after another to the shared signal and checks the text after each; the
 * scoped connections drop them when the test ends, so they do not outlast it.
 */
#include "util/translation.h"

#include <gtest/gtest.h>

namespace {

TEST(TranslationTest, LastTranslatorWinsEvenWhenEmpty)
{
    EXPECT_EQ(_("Warning"), "Warning") << "no translator: the text itself";
    boost::signals2::scoped_connection first =
        translationInterface.Translate.connect([](const char*) { return std::string("first"); });
    EXPECT_EQ(_("Warning"), "first");
    boost::signals2::scoped_connection empty =
        translationInterface.Translate.connect([](const char*) { return std::string(); });
    EXPECT_EQ(_("Warning"), "") << "an empty answer is still an answer";
}

} // namespace
