// The configuration file corvane.conf: read into the option maps right after the command
// line, and written with defaults and fresh RPC credentials when none exists. Runs during
// single-threaded start-up.
#ifndef CORVANE_INIT_CONFIGFILE_H
#define CORVANE_INIT_CONFIGFILE_H

#include "util/configreader.h"

#include <map>
#include <string>
#include <vector>

// Writes the default file when the path is free, then reads it as ReadExistingConfigFile does.
void ReadConfigFile(std::map<std::string, std::string>& mapSettingsRet,
                    std::map<std::string, std::vector<std::string>>& mapMultiSettingsRet);

// n characters drawn uniformly from [a-zA-Z0-9].
std::string random(int n);

// The sixteen lines of a new configuration file, with generated RPC credentials.
std::string DefaultConfigFileText();

#endif // CORVANE_INIT_CONFIGFILE_H
