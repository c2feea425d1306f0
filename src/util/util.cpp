#include "util/util.h"

#include "util/utilstrencodings.h"

CCriticalSection cs_args;
std::map<std::string, std::string> mapArgs;
std::map<std::string, std::vector<std::string>> mapMultiArgs;
bool fServer = false;
CCriticalSection cs_misc_warning;
std::string strMiscWarning;

namespace {

// 64-bit parsing keeps huge values such as 4294967296 true, where a 32-bit conversion would
// wrap them to 0.
bool InterpretBool(const std::string& strValue)
{
    return strValue.empty() || atoi64(strValue) != 0;
}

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

void InterpretNegativeSetting(std::string& strKey, std::string& strValue)
{
    if (strKey.size() > 3 && strKey.compare(0, 3, "-no") == 0) {
        strKey.erase(1, 2);
        strValue = InterpretBool(strValue) ? "0" : "1";
    }
}

void ParseParameters(int argc, const char* const argv[])
{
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
        if (strKey.empty() || strKey[0] != '-') break;
        if (strKey.size() > 1 && strKey[1] == '-') strKey.erase(0, 1); // --name means -name
        InterpretNegativeSetting(strKey, strValue);
        mapArgs[strKey] = strValue;
        mapMultiArgs[strKey].push_back(strValue);
    }
}

bool IsArgSet(const std::string& strArg)
{
    LOCK(cs_args);
    return mapArgs.count(strArg) != 0;
}

std::vector<std::string> GetArgs(const std::string& strArg)
{
    LOCK(cs_args);
    const auto it = mapMultiArgs.find(strArg);
    return it == mapMultiArgs.end() ? std::vector<std::string>() : it->second;
}

std::string GetArg(const std::string& strArg, const std::string& strDefault)
{
    LOCK(cs_args);
    const auto it = mapArgs.find(strArg);
    return it == mapArgs.end() ? strDefault : it->second;
}

int64_t GetArg(const std::string& strArg, int64_t nDefault)
{
    LOCK(cs_args);
    const auto it = mapArgs.find(strArg);
    return it == mapArgs.end() ? nDefault : atoi64(it->second);
}

bool GetBoolArg(const std::string& strArg, bool fDefault)
{
    LOCK(cs_args);
    const auto it = mapArgs.find(strArg);
    return it == mapArgs.end() ? fDefault : InterpretBool(it->second);
}

bool SoftSetArg(const std::string& strArg, const std::string& strValue)
{
    LOCK(cs_args);
    return mapArgs.emplace(strArg, strValue).second;
}

bool SoftSetBoolArg(const std::string& strArg, bool fValue)
{
    return SoftSetArg(strArg, fValue ? "1" : "0");
}

void ForceSetArg(const std::string& strArg, const std::string& strValue)
{
    LOCK(cs_args);
    mapArgs[strArg] = strValue;
    mapMultiArgs[strArg] = {strValue};
}

std::string HelpMessageGroup(const std::string& message)
{
    return message + "\n\n";
}

std::string HelpMessageOpt(const std::string& option, const std::string& message)
{
    static const size_t HELP_WIDTH = 72;
    static const size_t HELP_INDENT = 7;
    return "  " + option + "\n" + std::string(HELP_INDENT, ' ') + FormatParagraph(message, HELP_WIDTH, HELP_INDENT) +
           "\n\n";
}
