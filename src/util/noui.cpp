/*
 * Serves the user-interface signals without a user: noui_connect attaches the handlers, message
 * boxes go to the log and stderr, and questions pass through the message box handler, whose false
 * return is their answer.
 */
#include "util/noui.h"

#include "util/logging.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <cstdio>

#include <unistd.h>

bool noui_ThreadSafeMessageBox(const std::string& message, const std::string& caption, unsigned int style)
{
    const bool fSecure = style & CClientUIInterface::SECURE;
    // The switch compares the whole value, so the flag comes off first and a secure error still
    // gets the "Error" caption.
    style &= ~CClientUIInterface::SECURE;

    std::string strCaption;
    switch (style) {
    case CClientUIInterface::MSG_ERROR:
        strCaption = _("Error");
        break;
    case CClientUIInterface::MSG_WARNING:
        strCaption = _("Warning");
        break;
    case CClientUIInterface::MSG_INFORMATION:
        strCaption = _("Information");
        break;
    default:
        // The caller's caption counts only here; the three standard styles replace it.
        strCaption = caption;
        break;
    }

    if (!fSecure) LogPrintf("%s: %s\n", strCaption, message);
    // A secure message may hold a secret: it goes only to a person at a terminal, never to a file or pipe that
    // stderr was redirected to.
    if (!fSecure || isatty(fileno(stderr))) fprintf(stderr, "%s: %s\n", strCaption.c_str(), message.c_str());
    return false;
}

// The interactive wording is ignored, since nobody can reply; only the non-interactive text is
// shown.
bool noui_ThreadSafeQuestion(const std::string& /* message */, const std::string& nonInteractiveMessage,
                             const std::string& caption, unsigned int style)
{
    return noui_ThreadSafeMessageBox(nonInteractiveMessage, caption, style);
}

void noui_InitMessage(const std::string& message) { LogPrintf("init message: %s\n", message); }

void noui_connect()
{
    uiInterface.ThreadSafeMessageBox.connect(noui_ThreadSafeMessageBox);
    uiInterface.ThreadSafeQuestion.connect(noui_ThreadSafeQuestion);
    uiInterface.InitMessage.connect(noui_InitMessage);
}
