// The configuration file corvane.conf: read into the option maps right after the command
// line, and written with defaults and fresh RPC credentials when none exists. Runs during
// single-threaded start-up.
#ifndef CORVANE_CONFIGFILE_H
#define CORVANE_CONFIGFILE_H

#include <boost/filesystem/path.hpp>

#include <map>
#include <string>
#include <vector>

// -conf, relative to the root data directory unless absolute.
boost::filesystem::path GetConfigFile();

// Reads the file's entries into the maps: the single-value map keeps a value already there
// (the command line wins; within the file the first wins); the multi-value map collects all.
// Writes the default file first when the path is free. Throws
// boost::program_options::error on a line without "=".
void ReadConfigFile(std::map<std::string, std::string>& mapSettingsRet,
                    std::map<std::string, std::vector<std::string>>& mapMultiSettingsRet);

// n characters drawn uniformly from [a-zA-Z0-9].
std::string random(int n);

// The sixteen lines of a new configuration file, with generated RPC credentials.
std::string DefaultConfigFileText();

#endif // CORVANE_CONFIGFILE_H
