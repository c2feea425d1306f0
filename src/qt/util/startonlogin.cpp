#include "qt/util/startonlogin.h"

#include "util/chainparamsbase.h"
#include "util/tinyformat.h"
#include "util/util.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace GUIUtil {

boost::filesystem::path GetAutostartDir()
{
    if (const char* pszConfigHome = getenv("XDG_CONFIG_HOME"))
        return boost::filesystem::path(pszConfigHome) / "autostart";
    if (const char* pszHome = getenv("HOME")) return boost::filesystem::path(pszHome) / ".config" / "autostart";
    return boost::filesystem::path();
}

boost::filesystem::path GetAutostartFilePath()
{
    const std::string strChain = ChainNameFromCommandLine();
    if (strChain == CBaseChainParams::MAIN) return GetAutostartDir() / "corvane.desktop";
    return GetAutostartDir() / strprintf("corvane-%s.desktop", strChain);
}

bool GetStartOnSystemStartup()
{
    boost::filesystem::ifstream file(GetAutostartFilePath());
    if (!file.good()) return false;
    // A desktop tool turns an entry off by marking it hidden rather than removing it.
    std::string strLine;
    while (std::getline(file, strLine)) {
        if (strLine.find("Hidden") != std::string::npos && strLine.find("true") != std::string::npos) return false;
    }
    return true;
}

bool SetStartOnSystemStartup(bool fAutoStart)
{
    if (!fAutoStart) {
        boost::filesystem::remove(GetAutostartFilePath());
        return true;
    }
    char pszExePath[1025] = {0};
    if (readlink("/proc/self/exe", pszExePath, sizeof(pszExePath) - 1) == -1) return false;

    boost::filesystem::create_directories(GetAutostartDir());
    boost::filesystem::ofstream file(GetAutostartFilePath(), std::ios_base::out | std::ios_base::trunc);
    if (!file.good()) return false;
    const std::string strChain = ChainNameFromCommandLine();
    file << "[Desktop Entry]\n";
    file << "Type=Application\n";
    if (strChain == CBaseChainParams::MAIN)
        file << "Name=Corvane\n";
    else
        file << strprintf("Name=Corvane (%s)\n", strChain);
    file << "Exec=" << pszExePath
         << strprintf(" -min -testnet=%d -regtest=%d\n", GetBoolArg("-testnet"), GetBoolArg("-regtest"));
    file << "Terminal=false\n";
    file << "Hidden=false\n";
    file.close();
    return true;
}

} // namespace GUIUtil
