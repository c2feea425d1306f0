/*
 * Checks the options given at start-up against the known names and, for integer options, against
 * syntax and bounds. CheckGivenOptions walks the parsed arguments, looks up each name, parses each
 * value with ParseOptionInt and compares it with the entry FindOptionRange returns. Problems are
 * collected as names and translated messages, so one pass reports them all.
 */
#include "util/optioncheck.h"

#include "util/options.h"
#include "util/tinyformat.h"
#include "util/translation.h"
#include "util/util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// As an upper bound this means "no limit"; CheckGivenOptions tests for it to choose its message.
const int64_t N_MAX = std::numeric_limits<int64_t>::max();

// Ports, and counts and sizes that cannot be negative (or zero, where a zero would leave the node without the
// thing counted).
const COptionRange optionRanges[] = {
    {"-port", 1, 65535},
    {"-rpcport", 1, 65535},
    {"-maxconnections", 0, N_MAX},
    {"-maxorphantx", 0, N_MAX},
    {"-mempoolexpiry", 0, N_MAX},
    {"-dbcache", 0, N_MAX},
    {"-checkblocks", 0, N_MAX},
    {"-bantime", 0, N_MAX},
    {"-maxreceivebuffer", 0, N_MAX},
    {"-maxsendbuffer", 0, N_MAX},
    {"-timeout", 0, N_MAX},
    {"-maxuploadtarget", 0, N_MAX},
    {"-keypool", 0, N_MAX},
    {"-rpcthreads", 1, N_MAX},
    {"-rpcworkqueue", 1, N_MAX},
    {"-rpcservertimeout", 1, N_MAX},
};

} // namespace

const COptionRange* OptionRangesBegin() { return std::begin(optionRanges); }
const COptionRange* OptionRangesEnd() { return std::end(optionRanges); }

// Null means the option has no bounds here, not that it is unknown.
const COptionRange* FindOptionRange(const std::string& strName)
{
    for (const COptionRange& range : optionRanges)
        if (strName == range.pszName) return &range;
    return nullptr;
}

// Leaves nOut untouched on failure; fOverflow then tells a number too large for 64 bits from text
// that is no number.
bool ParseOptionInt(const std::string& strValue, int64_t& nOut, bool& fOverflow)
{
    fOverflow = false;
    // Index of the first digit: 1 for "-5", 0 for "5". An empty string or a lone sign ends right
    // there and is refused.
    const size_t nDigits = !strValue.empty() && (strValue[0] == '-' || strValue[0] == '+') ? 1 : 0;
    if (strValue.size() == nDigits) return false;
    // strtoll alone would accept " 5" and stop quietly at the x of "5x".
    for (size_t i = nDigits; i < strValue.size(); i++)
        if (strValue[i] < '0' || strValue[i] > '9') return false;
    // strtoll does not reset errno on success, so an old ERANGE would look like an overflow.
    errno = 0;
    const long long n = std::strtoll(strValue.c_str(), nullptr, 10);
    fOverflow = errno == ERANGE;
    if (fOverflow) return false;
    nOut = n;
    return true;
}

void CheckGivenOptions(std::vector<std::string>& vUnknown, std::vector<std::string>& vInvalid)
{
    LOCK(cs_args);
    for (const auto& entry : mapMultiArgs) {
        const std::string& strName = entry.first;
        const COptionDef* pdef = FindOption(strName);
        if (pdef == nullptr) {
            vUnknown.push_back(strName);
            continue;
        }
        if (pdef->kind != OptionKind::INT) continue;
        const COptionRange* prange = FindOptionRange(strName);
        // Every given value is checked, so a repeated option can add several messages.
        for (const std::string& strValue : entry.second) {
            // A bare numeric option keeps its old reading (several are switches with levels); one with bounds
            // would read as 0, outside them.
            if (strValue.empty() && prange == nullptr) continue;
            int64_t n = 0;
            bool fOverflow = false;
            if (!ParseOptionInt(strValue, n, fOverflow)) {
                vInvalid.push_back(strprintf(fOverflow ? _("Invalid value for %s: '%s' is out of range")
                                                       : _("Invalid value for %s: '%s' is not a whole number"),
                                             strName, strValue));
            } else if (prange != nullptr && (n < prange->nMin || n > prange->nMax)) {
                // By the table, 0 for -rpcthreads reads "at least 1", and 70000 for -port reads
                // "from 1 to 65535".
                vInvalid.push_back(prange->nMax == N_MAX ? strprintf(_("Invalid value for %s: '%s' (at least %d)"),
                                                                     strName, strValue, prange->nMin)
                                                         : strprintf(_("Invalid value for %s: '%s' (from %d to %d)"),
                                                                     strName, strValue, prange->nMin, prange->nMax));
            }
        }
    }
}
