// banlist.dat as the node reads it at start-up; the input is the body between the message start and the checksum,
// which the harness adds. A list read from a file writes a file that reads back to the same list.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "net/addrdb.h"
#include "primitives/hash.h"
#include "util/clientversion.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>

namespace fs = boost::filesystem;

namespace {

fs::path g_pathDir;

} // namespace

static void Initialize()
{
    SelectParams("regtest");
    g_pathDir = fs::temp_directory_path() / fs::unique_path("corvane-fuzz-banlist-%%%%-%%%%");
    fs::create_directories(g_pathDir);
    std::atexit([] { fs::remove_all(g_pathDir); });
}

FUZZ_TARGET_INIT(banlist_dat, Initialize)
{
    const fs::path path = g_pathDir / "banlist.dat";
    {
        CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
        ss << FLATDATA(Params().MessageStart());
        ss.write(reinterpret_cast<const char*>(data), size);
        const uint256 hash = Hash(ss.begin(), ss.end());
        ss << hash;
        FILE* file = std::fopen(path.string().c_str(), "wb");
        FUZZ_ASSERT(file != nullptr);
        FUZZ_ASSERT(std::fwrite(ss.data(), 1, ss.size(), file) == ss.size());
        std::fclose(file);
    }
    CBanDB bandb(path);
    banmap banSet;
    if (!bandb.Read(banSet)) return;
    FUZZ_ASSERT(bandb.Write(banSet));
    banmap banSetAgain;
    FUZZ_ASSERT(bandb.Read(banSetAgain));
    FUZZ_ASSERT(banSetAgain.size() == banSet.size());
    for (auto it = banSet.begin(), itAgain = banSetAgain.begin(); it != banSet.end(); ++it, ++itAgain) {
        FUZZ_ASSERT(it->first == itAgain->first);
        FUZZ_ASSERT(fuzz::Serialized(it->second, SERIALIZE_DISK, CLIENT_VERSION) ==
                    fuzz::Serialized(itAgain->second, SERIALIZE_DISK, CLIENT_VERSION));
    }
}
