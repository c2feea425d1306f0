/*
 * Builds the JSON texts of the RPC exchange and keeps the cookie file that local clients log in
 * with. The cookie functions share no memory, just the path that GetAuthCookieFile works out
 * afresh on each call, so writer, reader and remover agree as long as the option and the data
 * directory stay the same. GenerateAuthCookie has to succeed before GetAuthCookie can read its
 * cookie back.
 */
#include "rpc/protocol.h"

#include "primitives/random.h"
#include "support/cleanse.h"
#include "util/atomicfile.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const COOKIEAUTH_USER = "__cookie__";
const char* const COOKIEAUTH_FILE = ".cookie";

UniValue JSONRPCError(int code, const std::string& message)
{
    UniValue error(UniValue::VOBJ);
    error.pushKV("code", code);
    error.pushKV("message", message);
    return error;
}

UniValue JSONRPCReplyObj(const UniValue& result, const UniValue& error, const UniValue& id)
{
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("result", error.isNull() ? result : NullUniValue);
    reply.pushKV("error", error);
    reply.pushKV("id", id);
    return reply;
}

std::string JSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id)
{
    return JSONRPCReplyObj(result, error, id).write() + "\n";
}

std::string JSONRPCRequest(const std::string& strMethod, const UniValue& params, const UniValue& id)
{
    UniValue request(UniValue::VOBJ);
    request.pushKV("method", strMethod);
    request.pushKV("params", params);
    request.pushKV("id", id);
    return request.write() + "\n";
}

boost::filesystem::path GetAuthCookieFile()
{
    const std::string strFile = GetArg("-rpccookiefile");
    boost::filesystem::path path(strFile.empty() ? COOKIEAUTH_FILE : strFile);
    // A leading slash decides: "/run/x" stays as it is, while "run/x" and the default name are
    // placed under the data directory.
    if (!path.has_root_directory()) path = GetDataDir(true) / path;
    return path;
}

namespace {

// Writes the text to a new owner-only file beside the target and renames it over the target. O_EXCL with
// O_NOFOLLOW refuses an existing file or link under the temporary name, and the rename replaces a link at the target
// instead of writing through it.
bool WriteOwnerOnlyFile(const boost::filesystem::path& path, const std::string& strContent)
{
    // Eight random bytes become 16 hex digits, so two writers get different temporary names and a
    // leftover file does not block the next run.
    unsigned char nonce[8];
    GetRandBytes(nonce, sizeof(nonce));
    const boost::filesystem::path pathTmp = path.string() + ".tmp" + HexStr(nonce, nonce + sizeof(nonce));
    const int fd = open(pathTmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // fchmod sets the mode outright, because the umask can clear bits of the mode given to open.
    // The data is synced before the rename makes it visible.
    const bool fWritten =
        fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, strContent.data(), strContent.size()) && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write; the rename
    // runs when everything before it succeeded.
    if (close(fd) != 0 || !fWritten || rename(pathTmp.c_str(), path.c_str()) != 0) {
        unlink(pathTmp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool GenerateAuthCookie(std::string* pstrCookie)
{
    unsigned char rand_pwd[32];
    GetRandBytes(rand_pwd, sizeof(rand_pwd));
    const std::string strCookie = std::string(COOKIEAUTH_USER) + ":" + HexStr(rand_pwd, rand_pwd + sizeof(rand_pwd));
    memory_cleanse(rand_pwd, sizeof(rand_pwd));

    const boost::filesystem::path filepath = GetAuthCookieFile();
    if (!WriteOwnerOnlyFile(filepath, strCookie)) {
        LogPrintf("Unable to open cookie authentication file %s for writing\n", filepath.string());
        return false;
    }
    LogPrintf("Generated RPC authentication cookie %s\n", filepath.string());
    // Set after the file is in place, so on failure the caller's string is untouched.
    if (pstrCookie) *pstrCookie = strCookie;
    return true;
}

bool GetAuthCookie(std::string* pstrCookie)
{
    std::ifstream file(GetAuthCookieFile().string());
    if (!file.is_open()) return false;
    std::string strCookie;
    std::getline(file, strCookie);
    if (pstrCookie) *pstrCookie = strCookie;
    return true;
}

void DeleteAuthCookie()
{
    // This form of remove throws on failure, which supplies the text for the log; a missing file
    // does not throw.
    try {
        boost::filesystem::remove(GetAuthCookieFile());
    } catch (const boost::filesystem::filesystem_error& e) {
        LogPrintf("%s: Unable to remove random auth cookie file: %s\n", "DeleteAuthCookie", e.what());
    }
}
