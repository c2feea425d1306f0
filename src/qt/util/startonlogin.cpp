#include "qt/util/startonlogin.h"

#include "util/atomicfile.h"
#include "util/chainparamsbase.h"
#include "util/tinyformat.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <string>

namespace GUIUtil {

boost::filesystem::path GetAutostartDir()
{
    if (const char* pszConfigHome = getenv("XDG_CONFIG_HOME"))
        return boost::filesystem::path(pszConfigHome) / "autostart";
    if (const char* pszHome = getenv("HOME")) return boost::filesystem::path(pszHome) / ".config" / "autostart";
    return boost::filesystem::path();
}

boost::filesystem::path GetAutostartFilePath(const std::string& strChain)
{
    if (strChain == CBaseChainParams::MAIN) return GetAutostartDir() / "corvane.desktop";
    return GetAutostartDir() / strprintf("corvane-%s.desktop", strChain);
}

bool GetStartOnSystemStartup(const std::string& strChain)
{
    boost::filesystem::ifstream file(GetAutostartFilePath(strChain));
    if (!file.good()) return false;
    // A desktop tool turns an entry off by marking it hidden rather than removing it.
    std::string strLine;
    while (std::getline(file, strLine)) {
        if (strLine.find("Hidden") != std::string::npos && strLine.find("true") != std::string::npos) return false;
    }
    return true;
}

bool QuoteDesktopExecArgument(const std::string& strArg, std::string& strOut)
{
    // Quoted whole, with the four characters that stay special inside the quotes escaped; a percent sign would be
    // a field code. Then the escapes of every string value of the file, which double each backslash. A line break
    // cannot be written in a value that the desktop reads back as the same path.
    std::string strQuoted = "\"";
    for (const char ch : strArg) {
        if (ch == '\n' || ch == '\r') return false;
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') strQuoted += '\\';
        strQuoted += ch;
        if (ch == '%') strQuoted += '%';
    }
    strQuoted += '"';
    strOut.clear();
    for (const char ch : strQuoted) {
        strOut += ch;
        if (ch == '\\') strOut += '\\';
    }
    return true;
}

bool SetStartOnSystemStartup(const std::string& strChain, bool fAutoStart)
{
    if (!fAutoStart) {
        boost::system::error_code ec;
        if (!boost::filesystem::exists(GetAutostartFilePath(strChain), ec)) return true;
        return RemoveFileDurably(GetAutostartFilePath(strChain));
    }
    // However long the path: a cut one would start another program, or none, at the next login.
    boost::system::error_code ecExe;
    const boost::filesystem::path pathExe = boost::filesystem::read_symlink("/proc/self/exe", ecExe);
    if (ecExe || pathExe.empty()) return false;
    std::string strExec;
    if (!QuoteDesktopExecArgument(pathExe.string(), strExec)) return false;

    boost::system::error_code ec;
    boost::filesystem::create_directories(GetAutostartDir(), ec);
    if (ec) return false;
    std::string strEntry = "[Desktop Entry]\nType=Application\n";
    strEntry +=
        strChain == CBaseChainParams::MAIN ? std::string("Name=Corvane\n") : strprintf("Name=Corvane (%s)\n", strChain);
    strEntry += strprintf("Exec=%s -min -testnet=%d -regtest=%d\n", strExec, strChain == CBaseChainParams::TESTNET,
                          strChain == CBaseChainParams::REGTEST);
    strEntry += "Terminal=false\nHidden=false\n";
    // Replaced whole: a session that ends while the entry is written never finds half an entry at the next login.
    return ReplaceFileAtomic(GetAutostartFilePath(strChain), strEntry.data(), strEntry.size());
}

} // namespace GUIUtil
