/*
 * Saves and loads the peer and ban lists in a shared layout: the network's message start, the
 * body, then a hash over both. Each Write builds its content in memory, and WriteEnvelope puts it
 * into a temporary file that is renamed over the target, so a failure before the rename leaves the
 * old file in place. Reading checks the hash before anything is parsed, then the message start,
 * then the body. Parsing exceptions are caught and become a logged false.
 */
#include "net/addrdb.h"

#include "consensus/chainparams.h"
#include "net/addrman.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "util/atomicfile.h"
#include "util/clientversion.h"
#include "util/datadir.h"
#include "util/logging.h"
#include "util/tinyformat.h"

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Null means no hook. Atomic because it may be set while another thread is writing a file.
std::atomic<EnvelopeWriteHook> writeHook{nullptr};

// Two random bytes name a temporary file; a name in use (another writer's, or anything left
// there) is never opened, so the next name is tried.
const int MAX_TEMP_NAME_TRIES = 100;

// Appends the checksum to the content (message start and body) and replaces the file with it.
bool WriteEnvelope(const boost::filesystem::path& pathTarget, CDataStream& ssContent)
{
    // Taken before the hash itself is appended, since ReadEnvelope hashes only what precedes it.
    const uint256 hash = Hash(ssContent.begin(), ssContent.end());
    ssContent << hash;

    boost::filesystem::path pathTmp;
    int fd = -1;
    for (int nTry = 0; nTry < MAX_TEMP_NAME_TRIES && fd < 0; nTry++) {
        unsigned short randv = 0;
        GetRandBytes(reinterpret_cast<unsigned char*>(&randv), sizeof(randv));
        // The suffix is four hex digits: 10 gives ".000a". The name extends the target's own path,
        // so both lie in one directory and the rename stays within it.
        pathTmp = pathTarget.string() + strprintf(".%04x", randv);
        fd = open(pathTmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name in use is worth another try; a missing directory or a lack of permission
        // would meet the next name as well.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return error("%s: Failed to open file %s", "Write", pathTmp.string());

    if (!WriteAll(fd, ssContent.data(), ssContent.size())) {
        close(fd);
        return error("%s: Serialize or I/O error - %s", "Write", "CAutoFile::write: write failed");
    }
    // The data must be on disk before the rename. Otherwise a crash could leave the target's name
    // on a file whose content was never stored.
    if (fsync(fd) != 0) {
        close(fd);
        return error("%s: Serialize or I/O error - %s", "Write", strprintf("fsync failed: %s", strerror(errno)));
    }
    // Close can still report a failed write, so its result counts before the old file is replaced.
    if (close(fd) != 0) return error("%s: Serialize or I/O error - %s", "Write", "CAutoFile::write: write failed");

    // The hook runs when the new file is complete but the target is still the old one.
    const EnvelopeWriteHook hook = writeHook.load();
    if (hook) hook(pathTarget);

    if (!RenameOver(pathTmp, pathTarget)) {
        unlink(pathTmp.c_str());
        return error("%s: Rename-into-place failed", "Write");
    }
    // The rename lasts through a crash once the directory entry is on disk.
    const int fdDir = open(pathTarget.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here does not change the result.
    if (fdDir >= 0) {
        fsync(fdDir);
        close(fdDir);
    }
    return true;
}

// Reads the file into ssData (message start and body) and checks its checksum.
bool ReadEnvelope(const boost::filesystem::path& path, CDataStream& ssData)
{
    FILE* file = fopen(path.string().c_str(), "rb");
    // The wrapper owns the file from here and closes it on the early returns.
    CAutoFile filein(file, SERIALIZE_DISK, CLIENT_VERSION);
    if (filein.IsNull()) return error("%s: Failed to open file %s", "Read", path.string());

    uint64_t nFileSize = 0;
    try {
        nFileSize = boost::filesystem::file_size(path);
    } catch (const boost::filesystem::filesystem_error& e) {
        return error("%s: Failed to open file %s", "Read", path.string());
    }
    // The hash takes the last 32 bytes: a file of 100 bytes has 68 of data. A file of 10 bytes
    // counts as having none, and reading the hash from it then throws and is reported below.
    const uint64_t nDataSize = nFileSize >= sizeof(uint256) ? nFileSize - sizeof(uint256) : 0;
    std::vector<unsigned char> vchData(nDataSize);
    uint256 hashIn;
    try {
        if (nDataSize > 0) filein.read(reinterpret_cast<char*>(vchData.data()), nDataSize);
        filein >> hashIn;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    filein.fclose();

    ssData = CDataStream(vchData, SERIALIZE_DISK, CLIENT_VERSION);
    const uint256 hashTmp = Hash(ssData.begin(), ssData.end());
    if (hashIn != hashTmp) return error("%s: Checksum mismatch, data corrupted", "Read");
    return true;
}

// Reads the message start off the stream; false (logged) when it is another network's.
bool ReadMessageStart(CDataStream& ss)
{
    unsigned char pchMsgTmp[MESSAGE_START_SIZE];
    // Moves the stream on to the body. A stream that is too short throws, so the callers do this
    // inside their try blocks.
    ss.read(reinterpret_cast<char*>(pchMsgTmp), sizeof(pchMsgTmp));
    if (memcmp(pchMsgTmp, Params().MessageStart(), sizeof(pchMsgTmp)) != 0)
        return error("%s: Invalid network magic number", "Read");
    return true;
}

} // namespace

void SetEnvelopeWriteHookForTests(EnvelopeWriteHook hook) { writeHook = hook; }

CAddrDB::CAddrDB() : pathAddr(GetDataDir() / "peers.dat") {}

bool CAddrDB::Write(const CAddrMan& addr)
{
    CDataStream ssPeers(SERIALIZE_DISK, CLIENT_VERSION);
    ssPeers << FLATDATA(Params().MessageStart());
    addr.Serialize(ssPeers);
    return WriteEnvelope(pathAddr, ssPeers);
}

bool CAddrDB::Read(CAddrMan& addr)
{
    CDataStream ssPeers(SERIALIZE_DISK, CLIENT_VERSION);
    if (!ReadEnvelope(pathAddr, ssPeers)) return false;
    return Read(addr, ssPeers);
}

bool CAddrDB::Read(CAddrMan& addr, CDataStream& ssPeers)
{
    try {
        // Failing here leaves addr as it was; only a failure within the body resets it.
        if (!ReadMessageStart(ssPeers)) return false;
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    try {
        addr.Unserialize(ssPeers);
    } catch (const std::exception& e) {
        // A half-read manager breaks its own invariants: start empty instead.
        addr.Reset();
        return error("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    return true;
}

CBanDB::CBanDB() : pathBanlist(GetDataDir() / "banlist.dat") {}

bool CBanDB::Write(const banmap& banSet)
{
    CDataStream ssBanlist(SERIALIZE_DISK, CLIENT_VERSION);
    ssBanlist << FLATDATA(Params().MessageStart());
    ssBanlist << banSet;
    return WriteEnvelope(pathBanlist, ssBanlist);
}

bool CBanDB::Read(banmap& banSet)
{
    CDataStream ssBanlist(SERIALIZE_DISK, CLIENT_VERSION);
    if (!ReadEnvelope(pathBanlist, ssBanlist)) return false;
    try {
        if (!ReadMessageStart(ssBanlist)) return false;
        // Cleared only once the checksum and network match, so a missing, damaged or foreign file
        // leaves the caller's entries alone.
        banSet.clear();
        const uint64_t nCount = ReadCompactSize(ssBanlist);
        // The count comes from the file and reserves no memory; one that is too large ends in an
        // exception when the stream runs out.
        for (uint64_t n = 0; n < nCount; n++) {
            CSubNet subNet;
            CBanEntry entry;
            ssBanlist >> subNet >> entry;
            // The first record of a subnet counts; a repeat is dropped.
            banSet.emplace(subNet, entry);
        }
    } catch (const std::exception& e) {
        return error("%s: Deserialize or I/O error - %s", "Read", e.what());
    }
    return true;
}
