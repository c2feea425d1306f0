#include "init/configfile.h"

#include "consensus/chainparamsseeds.h"
#include "primitives/random.h"
#include "util/atomicfile.h"
#include "util/datadir.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char CHARS_ALPHA_NUM[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Creates the default file only when nothing is at the path. The text goes to a private
// temporary file first, which is synced and then linked into place: link never replaces an
// existing file, and a crash leaves either no configuration file or a complete one.
void WriteDefaultConfigFile(const boost::filesystem::path& path)
{
    const std::string strTmp = path.string() + ".new";
    unlink(strTmp.c_str()); // a leftover of an interrupted earlier attempt
    int fd = open(strTmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string strText = DefaultConfigFileText();
    const bool fWritten = WriteAll(fd, strText.data(), strText.size()) && fsync(fd) == 0;
    close(fd);
    if (fWritten) link(strTmp.c_str(), path.c_str());
    unlink(strTmp.c_str());
}

} // namespace

std::string random(int n)
{
    std::string str;
    str.reserve(n);
    for (int i = 0; i < n; i++)
        str += CHARS_ALPHA_NUM[GetRand(sizeof(CHARS_ALPHA_NUM) - 1)];
    return str;
}

std::string DefaultConfigFileText()
{
    std::string strText = "rpcuser=" + random(10) + "\n" + "rpcpassword=" + random(20) + "\n" +
                          "rpcport=31240\n"
                          "staking=1\n"
                          "listen=1\n"
                          "server=1\n"
                          "daemon=1\n"
                          "txindex=1";
    for (const std::string& strHost : MainDNSSeedHosts())
        strText += "\naddnode=" + strHost;
    return strText;
}

void ReadConfigFile(std::map<std::string, std::string>& mapSettingsRet,
                    std::map<std::string, std::vector<std::string>>& mapMultiSettingsRet)
{
    const boost::filesystem::path pathConfigFile = GetConfigFile();
    if (!boost::filesystem::exists(pathConfigFile)) WriteDefaultConfigFile(pathConfigFile);
    ReadExistingConfigFile(mapSettingsRet, mapMultiSettingsRet);
}
