/*
 * Checks what the console versions of the message box and the question print, and that both answer
 * false. Each call runs with stderr and stdout captured, the first holding the user's message and
 * the second the log line.
 */
#include "util/noui.h"

#include "util/logging.h"
#include "util/ui_interface.h"

#include "test/log_capture.h"

#include <gtest/gtest.h>

namespace {

class NoUITest : public ConsoleLogFixture
{
};

TEST_F(NoUITest, CaptionsSecretsAndQuestions)
{
    // A MSG_ style brings its own caption, so "ignored" gives way to "Error". Other styles print
    // the caller's caption, and an empty one leaves just ": msg".
    struct Case {
        std::string strCaption;
        unsigned int nStyle;
        std::string strStderr;
        std::string strLog;
    };
    const Case cases[] = {
        {"ignored", CClientUIInterface::MSG_ERROR, "Error: msg\n", "Error: msg\n"},
        {"", CClientUIInterface::MSG_WARNING, "Warning: msg\n", "Warning: msg\n"},
        {"", CClientUIInterface::MSG_INFORMATION, "Information: msg\n", "Information: msg\n"},
        // A captured stderr is no terminal: a secure message reaches neither it nor the log.
        {"", CClientUIInterface::MSG_ERROR | CClientUIInterface::SECURE, "", ""},
        {"Custom", CClientUIInterface::ICON_ERROR | CClientUIInterface::BTN_OK, "Custom: msg\n", "Custom: msg\n"},
        {"", CClientUIInterface::ICON_ERROR, ": msg\n", ": msg\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(noui_ThreadSafeMessageBox("msg", c.strCaption, c.nStyle));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.strStderr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.strLog);
    }
    testing::internal::CaptureStderr();
    // The second text is printed, not the question, because nobody can answer it here.
    EXPECT_FALSE(noui_ThreadSafeQuestion("Rebuild?", "Not rebuilding", "", CClientUIInterface::MSG_ERROR));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Not rebuilding\n");
}

} // namespace
