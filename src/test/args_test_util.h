// For tests that parse or set options: the process's option maps are swapped out for empty ones for the life of
// one of these, and put back when it ends, however the test ends.
#ifndef CORVANE_TEST_ARGS_TEST_UTIL_H
#define CORVANE_TEST_ARGS_TEST_UTIL_H

#include "util/sync.h"
#include "util/util.h"

#include <map>
#include <string>
#include <vector>

class CEmptyArgsScope
{
public:
    CEmptyArgsScope()
    {
        LOCK(cs_args);
        m_savedArgs.swap(mapArgs);
        m_savedMultiArgs.swap(mapMultiArgs);
    }
    ~CEmptyArgsScope()
    {
        LOCK(cs_args);
        mapArgs.swap(m_savedArgs);
        mapMultiArgs.swap(m_savedMultiArgs);
    }
    CEmptyArgsScope(const CEmptyArgsScope&) = delete;
    CEmptyArgsScope& operator=(const CEmptyArgsScope&) = delete;

private:
    std::map<std::string, std::string> m_savedArgs;
    std::map<std::string, std::vector<std::string>> m_savedMultiArgs;
};

// What the parser stored for a name, bypassing the option table: for tests of parsing that use names the
// programs do not read.
inline bool RawArgSet(const std::string& strName)
{
    LOCK(cs_args);
    return mapArgs.count(strName) != 0;
}
inline std::string RawArg(const std::string& strName)
{
    LOCK(cs_args);
    const auto it = mapArgs.find(strName);
    return it == mapArgs.end() ? std::string() : it->second;
}
inline std::vector<std::string> RawArgs(const std::string& strName)
{
    LOCK(cs_args);
    const auto it = mapMultiArgs.find(strName);
    return it == mapMultiArgs.end() ? std::vector<std::string>() : it->second;
}

#endif // CORVANE_TEST_ARGS_TEST_UTIL_H
