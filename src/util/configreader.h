// Reading corvane.conf into the option maps. The node writes a default file first when none exists
// (init/configfile.h); the command-line client only reads, so that it never leaves a node's configuration behind.
// Runs during single-threaded start-up.
#ifndef CORVANE_UTIL_CONFIGREADER_H
#define CORVANE_UTIL_CONFIGREADER_H

#include <boost/filesystem/path.hpp>

#include <map>
#include <string>
#include <vector>

// -conf, relative to the root data directory unless absolute.
boost::filesystem::path GetConfigFile();

// Reads the file's entries into the maps when the file can be opened; a missing file is no error. The single-value
// map keeps a value already there (the command line wins; within the file the first wins); the multi-value map
// collects all. Takes cs_args itself. Throws boost::program_options::error on a line without "=".
void ReadExistingConfigFile(std::map<std::string, std::string>& mapSettingsRet,
                            std::map<std::string, std::vector<std::string>>& mapMultiSettingsRet);

#endif // CORVANE_UTIL_CONFIGREADER_H
