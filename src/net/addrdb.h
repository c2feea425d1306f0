// The two files of the network layer's memory, peers.dat (the address manager) and banlist.dat
// (the ban list), and the envelope they share:
//
//   offset 0       4 bytes   message start of the network
//   offset 4       ...       the body (peers: net/addrman.h; bans: CompactSize count, then per
//                            entry the 33-byte subnet - 16 address bytes, 16 mask bytes, a valid
//                            byte - and the 21-byte ban entry of net/banentry.h, in map order)
//   end - 32       32 bytes  double SHA-256 of every byte before it
//
// A file is written whole to a fresh temporary file beside it ("<name>.<4 hex digits>", created
// exclusively so that two writers never share one), forced to disk and renamed over the old
// one, so after a crash either the old or the new file is there. Readers check the checksum and
// the message start before they parse anything. Errors are logged and returned as false; no
// exception leaves these classes. Any thread may use them; the objects hold only their path.
#ifndef CORVANE_NET_ADDRDB_H
#define CORVANE_NET_ADDRDB_H

#include "net/banentry.h"
#include "primitives/streams.h"

#include <boost/filesystem/path.hpp>

class CAddrMan;

class CAddrDB
{
public:
    // peers.dat in the network's data directory.
    CAddrDB();
    explicit CAddrDB(const boost::filesystem::path& pathIn) : pathAddr(pathIn) {}

    bool Write(const CAddrMan& addr);
    // On a checksum or message-start failure the manager is untouched; when the body cannot be
    // read it is reset.
    bool Read(CAddrMan& addr);
    // The second half of Read, from a stream that starts at the message start.
    static bool Read(CAddrMan& addr, CDataStream& ssPeers);

private:
    boost::filesystem::path pathAddr;
};

class CBanDB
{
public:
    // banlist.dat in the network's data directory.
    CBanDB();
    explicit CBanDB(const boost::filesystem::path& pathIn) : pathBanlist(pathIn) {}

    bool Write(const banmap& banSet);
    // True with the map holding exactly the file's entries (a subnet listed twice counts once).
    bool Read(banmap& banSet);

private:
    boost::filesystem::path pathBanlist;
};

// Called with the target path after a temporary file has been written and synced, just before it
// is renamed over the target; tests use it to hold a writer there. Null: no hook.
typedef void (*EnvelopeWriteHook)(const boost::filesystem::path& pathTarget);
void SetEnvelopeWriteHookForTests(EnvelopeWriteHook hook);

#endif // CORVANE_NET_ADDRDB_H
