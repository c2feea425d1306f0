/*
 * Checks the numeric values of the message box flags and how the global uiInterface signals behave
 * with no handler, one handler and two. The tests connect lambdas as handlers, send messages
 * through InitError, InitWarning or the signals themselves, and look at what arrives and what
 * comes back. The signals are shared by the tests, so each connection is scoped and ends with its
 * block.
 */
#include "util/ui_interface.h"

#include "util/translation.h"

#include <gtest/gtest.h>

#include <boost/signals2/shared_connection_block.hpp>

#include <string>
#include <vector>

namespace {

typedef CClientUIInterface UI;

// The graphical wallet hands these values to its toolkit unchanged.
TEST(UIInterfaceTest, MessageBoxFlagValues)
{
    struct Flag {
        unsigned int nGot;
        unsigned int nWant;
    };
    // The MSG values are combinations: MSG_ERROR is ICON_ERROR 0x2, BTN_OK 0x400 and MODAL
    // 0x10000000 together, 0x10000402.
    const Flag flags[] = {
        {UI::ICON_INFORMATION, 0x0},   {UI::ICON_WARNING, 0x1},     {UI::ICON_ERROR, 0x2},
        {UI::BTN_OK, 0x400},           {UI::BTN_ABORT, 0x40000},    {UI::BTN_MASK, 0x7FD4400},
        {UI::MODAL, 0x10000000},       {UI::SECURE, 0x40000000},    {UI::MSG_INFORMATION, 0x0},
        {UI::MSG_WARNING, 0x10000401}, {UI::MSG_ERROR, 0x10000402}, {UI::MSG_ERROR | UI::BTN_ABORT, 0x10040402},
    };
    for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); ++i)
        EXPECT_EQ(flags[i].nGot, flags[i].nWant) << "flag #" << i;
    EXPECT_EQ(UI::BTN_OK & UI::BTN_MASK, UI::BTN_OK);
    EXPECT_EQ(UI::BTN_ABORT & UI::BTN_MASK, UI::BTN_ABORT);
}

struct MessageBoxCall {
    std::string strMessage;
    std::string strCaption;
    unsigned int nStyle;
    // EXPECT_EQ on the vectors of calls needs this comparison.
    bool operator==(const MessageBoxCall& o) const
    {
        return strMessage == o.strMessage && strCaption == o.strCaption && nStyle == o.nStyle;
    }
};

TEST(UIInterfaceTest, InitErrorAndWarningFailOrGoOnWhateverTheAnswer)
{
    for (bool fAnswer : {true, false}) {
        std::vector<MessageBoxCall> vCalls;
        // Disconnects at the end of each turn. Otherwise the second turn would have two handlers,
        // and the test that expects none would find one.
        boost::signals2::scoped_connection handler = uiInterface.ThreadSafeMessageBox.connect(
            [&](const std::string& strMessage, const std::string& strCaption, unsigned int nStyle) {
                vCalls.push_back({strMessage, strCaption, nStyle});
                return fAnswer;
            });
        EXPECT_FALSE(InitError("disk full")) << "answer " << fAnswer;
        InitWarning("clock off");
        // Exactly one call per message, in order, with an empty caption; only the style tells an
        // error from a warning.
        const std::vector<MessageBoxCall> vWant = {{"disk full", "", UI::MSG_ERROR},
                                                   {"clock off", "", UI::MSG_WARNING}};
        EXPECT_EQ(vCalls, vWant);
    }
}

TEST(UIInterfaceTest, QuestionsAnswerWithTheLastHandlerOrRaiseWithoutOne)
{
    // These checks must come before the first connect below, as they need signals without
    // handlers.
    EXPECT_THROW(uiInterface.ThreadSafeMessageBox("m", "c", UI::MSG_ERROR), boost::signals2::no_slots_error);
    EXPECT_THROW(uiInterface.ThreadSafeQuestion("m", "n", "c", UI::MSG_ERROR), boost::signals2::no_slots_error);
    EXPECT_THROW(InitError("no handler"), boost::signals2::no_slots_error);

    // Makes a handler that ignores the message and gives the fixed answer f.
    auto answer = [](bool f) { return [f](const std::string&, const std::string&, unsigned int) { return f; }; };
    boost::signals2::scoped_connection first = uiInterface.ThreadSafeMessageBox.connect(answer(true));
    boost::signals2::scoped_connection second = uiInterface.ThreadSafeMessageBox.connect(answer(false));
    // Both handlers are connected, and the later one decides.
    EXPECT_FALSE(uiInterface.ThreadSafeMessageBox("m", "", UI::MSG_ERROR)) << "true then false";
    {
        // Silences the second handler for this scope without disconnecting it, so the first
        // becomes the last to answer.
        boost::signals2::shared_connection_block block(second);
        EXPECT_TRUE(uiInterface.ThreadSafeMessageBox("m", "", UI::MSG_ERROR));
    }

    // The announcements have no answer to give and need no handler.
    uiInterface.NotifyBlockTip(false, nullptr);
    uiInterface.ShowProgress("", 100);
}

TEST(UIInterfaceTest, AmountErrMsgFormatsTheTranslatedText)
{
    // With no translator connected the English text is used as it stands.
    EXPECT_EQ(AmountErrMsg("paytxfee", "abc"), "Invalid amount for -paytxfee=<amount>: 'abc'");
    boost::signals2::scoped_connection translator =
        translationInterface.Translate.connect([](const char*) { return std::string("Betrag -%s ungültig: '%s'"); });
    // The option name and the value are filled in after translation, so the translated text has to
    // keep both %s in the same order.
    EXPECT_EQ(AmountErrMsg("maxtxfee", "1e9"), "Betrag -maxtxfee ungültig: '1e9'");
}

} // namespace
