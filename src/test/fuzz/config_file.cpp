// The configuration file as start-up reads it: every entry lands in both option maps, the first value of a key in
// the single-value map. The reader refuses a line it cannot read with its own error.
#include "test/fuzz/fuzz.h"

#include "init/configfile.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>
#include <boost/program_options/errors.hpp>

#include <cstdio>

namespace fs = boost::filesystem;

namespace {

fs::path g_pathDir;

} // namespace

static void Initialize()
{
    g_pathDir = fs::temp_directory_path() / fs::unique_path("corvane-fuzz-conf-%%%%-%%%%");
    fs::create_directories(g_pathDir);
    std::atexit([] { fs::remove_all(g_pathDir); });
    ForceSetArg("-conf", (g_pathDir / "corvane.conf").string());
}

FUZZ_TARGET_INIT(config_file, Initialize)
{
    {
        FILE* file = std::fopen((g_pathDir / "corvane.conf").string().c_str(), "wb");
        FUZZ_ASSERT(file != nullptr);
        FUZZ_ASSERT(std::fwrite(data, 1, size, file) == size);
        std::fclose(file);
    }
    std::map<std::string, std::string> mapSettings;
    std::map<std::string, std::vector<std::string>> mapMultiSettings;
    try {
        ReadConfigFile(mapSettings, mapMultiSettings);
    } catch (const boost::program_options::error&) {
        return;
    }
    for (const auto& entry : mapSettings) {
        FUZZ_ASSERT(!entry.first.empty() && entry.first[0] == '-');
        const auto it = mapMultiSettings.find(entry.first);
        FUZZ_ASSERT(it != mapMultiSettings.end() && !it->second.empty() && it->second[0] == entry.second);
    }
    FUZZ_ASSERT(mapSettings.size() == mapMultiSettings.size());
}
