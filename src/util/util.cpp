/*
 * Parses the command line into two maps under one lock and answers typed queries from them, with a
 * separate lock-guarded warning string beside them. ParseParameters normalises each argument
 * before storing it, so readers look up a single spelling. A reader first has the option table
 * vouch for the name, then copies the value out under cs_args and converts it after the lock is
 * released. Defaults come from the table row or the caller and are never stored in the maps.
 */
#include "util/util.h"

#include "util/options.h"
#include "util/utilstrencodings.h"

#include <cstdio>
#include <cstdlib>

CCriticalSection cs_args;
std::map<std::string, std::string> mapArgs;
std::map<std::string, std::vector<std::string>> mapMultiArgs;
bool fServer = false;
CCriticalSection cs_misc_warning;
std::string strMiscWarning;

namespace {

// 64-bit parsing keeps huge values such as 4294967296 true, where a 32-bit conversion would
// wrap them to 0.
bool InterpretBool(const std::string& strValue) { return strValue.empty() || atoi64(strValue) != 0; }

} // namespace

void SetMiscWarning(const std::string& strWarning)
{
    LOCK(cs_misc_warning);
    strMiscWarning = strWarning;
}

std::string GetMiscWarning()
{
    LOCK(cs_misc_warning);
    return strMiscWarning;
}

// The length test leaves a plain "-no" alone. "-nofoo=0" loses two characters after the dash and
// becomes "-foo" with "1"; a bare "-nofoo" has an empty value, which counts as true, and so
// becomes "0".
void InterpretNegativeSetting(std::string& strKey, std::string& strValue)
{
    if (strKey.size() > 3 && strKey.compare(0, 3, "-no") == 0) {
        strKey.erase(1, 2);
        strValue = InterpretBool(strValue) ? "0" : "1";
    }
}

void ParseParameters(int argc, const char* const argv[])
{
    // Held for the whole parse, so no accessor sees the maps cleared or half filled.
    LOCK(cs_args);
    mapArgs.clear();
    mapMultiArgs.clear();
    for (int i = 1; i < argc; ++i) {
        std::string strKey(argv[i]);
        std::string strValue;
        const size_t nEquals = strKey.find('=');
        if (nEquals != std::string::npos) {
            strValue = strKey.substr(nEquals + 1);
            strKey.erase(nEquals);
        }
        // The split at '=' comes first, so an argument such as "=x" arrives here with an empty
        // key.
        if (strKey.empty() || strKey[0] != '-') break;
        if (strKey.size() > 1 && strKey[1] == '-') strKey.erase(0, 1); // --name means -name
        // Must follow the dash folding: "--nofoo" matches the "-no" prefix only once it is
        // "-nofoo".
        InterpretNegativeSetting(strKey, strValue);
        // A repeated option keeps its last value here, while the multi-value map keeps them all in
        // order.
        mapArgs[strKey] = strValue;
        mapMultiArgs[strKey].push_back(strValue);
    }
}

namespace {

// The table row of an option a reader names, checked against the way it is read.
const COptionDef& CheckedOption(const std::string& strArg, bool fNumeric, bool fBoolean, bool fContextDefault)
{
    const COptionDef& def = GetOptionDef(strArg);
    // An INT option may also be read as a boolean, but a BOOL option may not be read as a number.
    const bool fKindFits = (!fNumeric || def.kind == OptionKind::INT) &&
                           (!fBoolean || def.kind == OptionKind::BOOL || def.kind == OptionKind::INT);
    const bool fDefaultFits = ((def.nFlags & OPT_CONTEXT_DEFAULT) != 0) == fContextDefault;
    if (!fKindFits || !fDefaultFits) {
        fprintf(stderr, "Internal error: option %s is read against its row in the option table\n", strArg.c_str());
        abort();
    }
    return def;
}

// The value given, if any, under cs_args.
bool FindValue(const std::string& strArg, std::string& strValue)
{
    LOCK(cs_args);
    const auto it = mapArgs.find(strArg);
    if (it == mapArgs.end()) return false;
    strValue = it->second;
    return true;
}

} // namespace

bool IsArgSet(const std::string& strArg)
{
    // Called only for its check of the name; the row is not needed.
    GetOptionDef(strArg);
    LOCK(cs_args);
    return mapArgs.count(strArg) != 0;
}

std::vector<std::string> GetArgs(const std::string& strArg)
{
    GetOptionDef(strArg);
    LOCK(cs_args);
    const auto it = mapMultiArgs.find(strArg);
    return it == mapMultiArgs.end() ? std::vector<std::string>() : it->second;
}

std::string GetArg(const std::string& strArg)
{
    const COptionDef& def = GetOptionDef(strArg);
    std::string strValue;
    return FindValue(strArg, strValue) ? strValue : std::string(def.pszDefault);
}

int64_t GetIntArg(const std::string& strArg)
{
    const COptionDef& def = CheckedOption(strArg, true, false, false);
    std::string strValue;
    // A bare "-name" counts as given, so it reads as 0 and not as the table's default.
    return atoi64(FindValue(strArg, strValue) ? strValue : std::string(def.pszDefault));
}

bool GetBoolArg(const std::string& strArg)
{
    const COptionDef& def = CheckedOption(strArg, false, true, false);
    std::string strValue;
    if (FindValue(strArg, strValue)) return InterpretBool(strValue);
    return atoi64(def.pszDefault) != 0;
}

int64_t GetIntArg(const std::string& strArg, int64_t nContextDefault)
{
    CheckedOption(strArg, true, false, true);
    std::string strValue;
    return FindValue(strArg, strValue) ? atoi64(strValue) : nContextDefault;
}

bool GetBoolArg(const std::string& strArg, bool fContextDefault)
{
    CheckedOption(strArg, false, true, true);
    std::string strValue;
    return FindValue(strArg, strValue) ? InterpretBool(strValue) : fContextDefault;
}

bool SoftSetArg(const std::string& strArg, const std::string& strValue)
{
    GetOptionDef(strArg);
    LOCK(cs_args);
    // emplace never overwrites, so an earlier soft setting also blocks a later one.
    return mapArgs.emplace(strArg, strValue).second;
}

bool SoftSetBoolArg(const std::string& strArg, bool fValue) { return SoftSetArg(strArg, fValue ? "1" : "0"); }

void ForceSetArg(const std::string& strArg, const std::string& strValue)
{
    GetOptionDef(strArg);
    LOCK(cs_args);
    // Both maps change under one lock, so GetArg and GetArgs agree afterwards.
    mapArgs[strArg] = strValue;
    mapMultiArgs[strArg] = {strValue};
}
