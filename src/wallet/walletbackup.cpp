// Copies of the wallet file: made once no handle is open on it and its plain keys, if an encryption left any, are
// purged, and written whole beside the destination before they replace it.
#include "wallet/wallet.h"

#include "util/atomicfile.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/db.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

bool BackupWalletFile(const boost::filesystem::path& pathSrc, const std::string& strDest, std::string* pstrError)
{
    namespace fs = boost::filesystem;
    fs::path pathDest(strDest);
    const std::string strFile = pathSrc.filename().string();
    try {
        if (fs::is_directory(pathDest)) pathDest /= strFile;
        // Copying a file onto itself truncates it first: the wallet would be lost.
        if (fs::exists(pathDest) && fs::equivalent(pathDest, pathSrc)) {
            LogPrintf("error copying %s to %s - %s\n", strFile, pathDest.string(),
                      "the destination is the wallet file");
            if (pstrError != nullptr) *pstrError = pathDest.string() + ": the destination is the wallet file";
            return false;
        }
        // Written beside the destination and renamed over it, so that the destination is never half a wallet.
        const fs::path pathParent = pathDest.has_parent_path() ? pathDest.parent_path() : fs::path(".");
        const fs::path pathTemp = pathParent / fs::unique_path(pathDest.filename().string() + ".%%%%-%%%%.tmp");
        std::ifstream src(pathSrc.string(), std::ios::binary);
        if (!src) throw std::runtime_error("cannot open the wallet file");
        const int fd = open(pathTemp.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error(std::string("cannot create ") + pathTemp.string() + ": " + strerror(errno));
        bool fOk = true;
        std::vector<char> buf(1 << 16);
        while (fOk && src) {
            src.read(buf.data(), buf.size());
            const std::streamsize n = src.gcount();
            fOk = WriteAll(fd, buf.data(), n);
        }
        fOk = fOk && src.eof() && fsync(fd) == 0;
        const std::string strError = fOk ? std::string() : std::string(strerror(errno));
        fOk = close(fd) == 0 && fOk;
        if (!fOk || rename(pathTemp.string().c_str(), pathDest.string().c_str()) != 0) {
            const std::string strWhy = strError.empty() ? std::string(strerror(errno)) : strError;
            fs::remove(pathTemp);
            throw std::runtime_error(strWhy);
        }
        LogPrintf("copied %s to %s\n", strFile, pathDest.string());
        return true;
    } catch (const std::exception& e) {
        LogPrintf("error copying %s to %s - %s\n", strFile, pathDest.string(), e.what());
        if (pstrError != nullptr) *pstrError = pathDest.string() + ": " + e.what();
        return false;
    }
}

// Copies the wallet file, once no handle is open on it, to the destination (a file, or a directory that then
// receives the file under its own name). Never onto the wallet file itself; a destination file appears
// whole or not at all, readable by its owner only. A pending purge of plain keys is done first; false,
// with no copy, when it cannot be, with the destination and the reason in *pstrError when given.
bool CWallet::BackupWallet(const std::string& strDest, std::string* pstrError)
{
    if (!fHasWalletFile) return false;
    // A copy taken now would carry the plain keys out of reach of any later purge.
    if (!PurgePlainKeys()) return error("BackupWallet: %s still holds plain keys; no copy made", strWalletFileName);
    while (true) {
        {
            LOCK(bitdb.cs_env);
            const auto it = bitdb.mapFileUseCount.find(strWalletFileName);
            if (it == bitdb.mapFileUseCount.end() || it->second == 0) {
                // The file must hold every logged change before it is copied alone.
                bitdb.CloseDb(strWalletFileName);
                bitdb.CheckpointLSN(strWalletFileName);
                bitdb.mapFileUseCount.erase(strWalletFileName);
                return BackupWalletFile(GetDataDir() / strWalletFileName, strDest, pstrError);
            }
        }
        MilliSleep(100);
    }
}
