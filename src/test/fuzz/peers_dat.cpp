// The body of peers.dat as the address manager reads it at start-up (the file's checksum already passed; the
// message start is put in front of the input). A manager that reads a file writes one that reads back the same.
#include "test/fuzz/fuzz.h"

#include "consensus/chainparams.h"
#include "net/addrdb.h"
#include "net/addrman.h"
#include "util/clientversion.h"

namespace {

fuzz::Bytes Written(const CAddrMan& addrman)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << FLATDATA(Params().MessageStart());
    addrman.Serialize(ss);
    return fuzz::Bytes(ss.begin(), ss.end());
}

} // namespace

static void Initialize() { SelectParams("regtest"); }

// The two managers of every input, kept and reset before use (which empties every member as a new manager has it,
// but for the random bucket key that every file read sets anyway): a new manager reserves its address map's buckets
// for a full table, and taking those hundreds of kilobytes afresh twice an input cost more than the reading.
static CAddrMan& KeptManager(int n)
{
    static CAddrMan managers[2];
    CAddrMan& addrman = managers[n];
    addrman.Reset();
    FUZZ_ASSERT(addrman.Count() == 0);
    return addrman;
}

FUZZ_TARGET_INIT(peers_dat, Initialize)
{
    CDataStream ss(SERIALIZE_DISK, CLIENT_VERSION);
    ss << FLATDATA(Params().MessageStart());
    ss.write(reinterpret_cast<const char*>(data), size);
    CAddrMan& addrman = KeptManager(0);
    if (!CAddrDB::Read(addrman, ss)) return;
    // A manager read from a file keeps every invariant of one built by adding addresses.
    FUZZ_ASSERT(addrman.Check() == 0);
    addrman.GetAddrSample();
    addrman.SelectAddress(false);
    addrman.SelectAddress(true);

    const fuzz::Bytes vchWritten = Written(addrman);
    CDataStream ssAgain(vchWritten, SERIALIZE_DISK, CLIENT_VERSION);
    CAddrMan& addrmanAgain = KeptManager(1);
    FUZZ_ASSERT(CAddrDB::Read(addrmanAgain, ssAgain));
    FUZZ_ASSERT(Written(addrmanAgain) == vchWritten);
}
