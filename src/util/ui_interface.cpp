/*
 * Defines the shared signal hub and the helpers that send start-up messages through it.
 */
#include "util/ui_interface.h"

#include "util/tinyformat.h"
#include "util/translation.h"

CClientUIInterface uiInterface;

bool InitError(const std::string& str)
{
    uiInterface.ThreadSafeMessageBox(str, "", CClientUIInterface::MSG_ERROR);
    return false;
}

void InitWarning(const std::string& str) { uiInterface.ThreadSafeMessageBox(str, "", CClientUIInterface::MSG_WARNING); }

std::string AmountErrMsg(const char* const optname, const std::string& strValue)
{
    // The format is translated before the values go in, so a translation must keep both %s.
    return strprintf(_("Invalid amount for -%s=<amount>: '%s'"), optname, strValue);
}
