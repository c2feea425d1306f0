#include "util/configreader.h"

#include "util/datadir.h"
#include "util/util.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/program_options/detail/config_file.hpp>

#include <set>

boost::filesystem::path GetConfigFile()
{
    boost::filesystem::path pathConfigFile(GetArg("-conf"));
    if (!pathConfigFile.is_absolute()) pathConfigFile = GetDataDir(false) / pathConfigFile;
    return pathConfigFile;
}

void ReadExistingConfigFile(std::map<std::string, std::string>& mapSettingsRet,
                            std::map<std::string, std::vector<std::string>>& mapMultiSettingsRet)
{
    boost::filesystem::ifstream streamConfig(GetConfigFile());
    if (!streamConfig.good()) return;

    {
        // The maps are the process's option maps at start-up; no other lock is taken inside.
        LOCK(cs_args);
        std::set<std::string> setOptions;
        setOptions.insert("*");
        for (boost::program_options::detail::config_file_iterator it(streamConfig, setOptions), end; it != end; ++it) {
            std::string strKey = std::string("-") + it->string_key;
            std::string strValue = it->value[0];
            InterpretNegativeSetting(strKey, strValue);
            if (mapSettingsRet.count(strKey) == 0) mapSettingsRet[strKey] = strValue;
            mapMultiSettingsRet[strKey].push_back(strValue);
        }
    }
    // A datadir entry of the file moves every later GetDataDir there.
    ClearDatadirCache();
}
