#include "node/abort.h"

#include "util/logging.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "util/util.h"

bool AbortNode(const std::string& strMessage, const std::string& userMessage)
{
    SetMiscWarning(strMessage);
    LogPrintf("*** %s\n", strMessage);
    const std::string strShown =
        userMessage.empty() ? _("Error: A fatal internal error occurred, see debug.log for details") : userMessage;
    try {
        uiInterface.ThreadSafeMessageBox(strShown, "", CClientUIInterface::MSG_ERROR);
    } catch (const boost::signals2::no_slots_error&) {
        // Nobody to show it to; the log has it.
    } catch (const std::exception& e) {
        // The callers are already failing; a broken presenter must not turn that into an exception.
        LogPrintf("%s: message box failed: %s\n", "AbortNode", e.what());
    }
    StartShutdown();
    return false;
}

bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& userMessage)
{
    AbortNode(strMessage, userMessage);
    return state.MarkError(strMessage);
}
