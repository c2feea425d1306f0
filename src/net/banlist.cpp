/*
 * Keeps the banned subnets and the whitelisted ranges in memory, each under its own lock, and
 * saves the bans to disk. A ban gets its end from BanEndTime, enters the map through AddBan, and
 * then flags the connected peers it matches for disconnection. Each change of the map sets a dirty
 * flag. DumpBanlist sweeps out expired entries, and writes a copy of the map only if that flag is
 * set, so file writing never holds up a ban lookup.
 */
#include "net/banlist.h"

#include "net/addrdb.h"
#include "net/net.h"
#include "net/node.h"
#include "util/logging.h"
#include "util/ui_interface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <limits>
#include <vector>

namespace {

// Lock order: cs_dumpBanlist before cs_setBanned; cs_setBanned and cs_vWhitelistedRange are
// leaves. A ban releases cs_setBanned before it takes cs_vNodes and before it dumps.
CCriticalSection cs_dumpBanlist;
CCriticalSection cs_setBanned ACQUIRED_AFTER(cs_dumpBanlist);
banmap setBanned GUARDED_BY(cs_setBanned);
// Set by every change of the list, cleared when a dump starts.
bool setBannedIsDirty GUARDED_BY(cs_setBanned) = false;

CCriticalSection cs_vWhitelistedRange;
std::vector<CSubNet> vWhitelistedRange GUARDED_BY(cs_vWhitelistedRange);

// Bans are only ever extended, never shortened.
bool AddBan(const CSubNet& subNet, const CBanEntry& banEntry)
{
    LOCK(cs_setBanned);
    CBanEntry& entry = setBanned[subNet];
    // A subnet not yet listed has just been given a default entry ending at 0, so any positive end
    // replaces it. With a ban ending at 5000 in place, a new one ending at 5000 or earlier is
    // refused, and the old reason and creation time stay.
    if (entry.nBannedUntil >= banEntry.nBannedUntil) return false;
    entry = banEntry;
    setBannedIsDirty = true;
    return true;
}

} // namespace

int64_t BanEndTime(int64_t nNow, int64_t nBanTime, bool fSinceUnixEpoch)
{
    if (nBanTime <= 0) {
        nBanTime = GetIntArg("-bantime");
        if (nBanTime <= 0) nBanTime = DEFAULT_MISBEHAVING_BANTIME;
        // The fallback is a duration, so it must be added to nNow: with nNow 1000000 and the
        // default 86400 the end is 1086400. Read as an absolute time, 86400 would already be past.
        fSinceUnixEpoch = false;
    }
    if (fSinceUnixEpoch) return nBanTime;
    // Compares by subtraction because the sum itself could overflow, which is undefined for signed
    // integers. The subtraction cannot overflow while nNow is positive.
    if (nNow > 0 && nBanTime > std::numeric_limits<int64_t>::max() - nNow) return std::numeric_limits<int64_t>::max();
    return nNow + nBanTime;
}

void CNode::Ban(const CNetAddr& addr, BanReason reason, int64_t nBanTime, bool fSinceUnixEpoch)
{
    Ban(CSubNet(addr), reason, nBanTime, fSinceUnixEpoch);
}

void CNode::Ban(const CSubNet& subNet, BanReason reason, int64_t nBanTime, bool fSinceUnixEpoch)
{
    const int64_t nNow = GetTime();
    CBanEntry banEntry(nNow, reason);
    banEntry.nBannedUntil = BanEndTime(nNow, nBanTime, fSinceUnixEpoch);
    // A refused ban changes nothing, so the notification, the peer scan and the dump are skipped.
    if (!AddBan(subNet, banEntry)) return;

    uiInterface.BannedListChanged();
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            if (subNet.Match(pnode->addrPeer)) pnode->fDisconnectRequested = true;
        }
    }
    // Other bans only leave the dirty flag set and reach the file with a later dump.
    if (reason == BAN_MANUALLY_ADDED) DumpBanlist();
}

bool CNode::Unban(const CNetAddr& addr) { return Unban(CSubNet(addr)); }

bool CNode::Unban(const CSubNet& subNet)
{
    {
        LOCK(cs_setBanned);
        if (!setBanned.erase(subNet)) return false;
        setBannedIsDirty = true;
    }
    uiInterface.BannedListChanged();
    DumpBanlist();
    return true;
}

void CNode::ClearBanned()
{
    {
        LOCK(cs_setBanned);
        setBanned.clear();
        setBannedIsDirty = true;
    }
    DumpBanlist();
    uiInterface.BannedListChanged();
}

bool CNode::IsBanned(const CNetAddr& addr)
{
    LOCK(cs_setBanned);
    for (const auto& entry : setBanned) {
        if (entry.first.Match(addr) && GetTime() < entry.second.nBannedUntil) return true;
    }
    return false;
}

bool CNode::IsBanned(const CSubNet& subNet)
{
    LOCK(cs_setBanned);
    const auto it = setBanned.find(subNet);
    return it != setBanned.end() && GetTime() < it->second.nBannedUntil;
}

void CNode::GetBanned(banmap& banMap)
{
    LOCK(cs_setBanned);
    banMap = setBanned;
}

void CNode::SetBanned(const banmap& banMap)
{
    LOCK(cs_setBanned);
    setBanned = banMap;
    setBannedIsDirty = true;
}

void CNode::SweepBanned()
{
    const int64_t nNow = GetTime();
    // Collected so that logging happens after cs_setBanned is released.
    std::vector<CSubNet> vRemoved;
    {
        LOCK(cs_setBanned);
        for (auto it = setBanned.begin(); it != setBanned.end();) {
            if (it->second.nBannedUntil < nNow) {
                vRemoved.push_back(it->first);
                it = setBanned.erase(it);
                setBannedIsDirty = true;
            } else {
                ++it;
            }
        }
    }
    for (const CSubNet& subNet : vRemoved)
        LogPrint("net", "%s: Removed banned node ip/subnet from banlist.dat: %s\n", "SweepBanned", subNet.ToString());
}

bool CNode::BannedSetIsDirty()
{
    LOCK(cs_setBanned);
    return setBannedIsDirty;
}

void CNode::SetBannedSetDirty(bool fDirty)
{
    LOCK(cs_setBanned);
    setBannedIsDirty = fDirty;
}

bool CNode::IsWhitelistedRange(const CNetAddr& addr)
{
    LOCK(cs_vWhitelistedRange);
    for (const CSubNet& subnet : vWhitelistedRange) {
        if (subnet.Match(addr)) return true;
    }
    return false;
}

void CNode::AddWhitelistedRange(const CSubNet& subNet)
{
    LOCK(cs_vWhitelistedRange);
    vWhitelistedRange.push_back(subNet);
}

void DumpBanlist()
{
    // One dump at a time: a dump that copied the list earlier must not replace the file after one
    // that copied it later, or a ban made in between would be lost from the file.
    LOCK(cs_dumpBanlist);
    // Sweeping comes before the dirty check, so an expiry alone is enough to cause a write.
    CNode::SweepBanned();
    if (!CNode::BannedSetIsDirty()) return;

    const int64_t nStart = GetTimeMillis();
    // Cleared before the copy is taken: a ban arriving between the two sets the flag again and is
    // written next time. Clearing afterwards could wipe the mark of a change the copy lacks.
    CNode::SetBannedSetDirty(false);
    banmap banMap;
    CNode::GetBanned(banMap);
    if (!CBanDB().Write(banMap)) {
        CNode::SetBannedSetDirty(true);
        LogPrintf("Failed to write %d banned node ips/subnets to banlist.dat, will try again at the next dump\n",
                  banMap.size());
        return;
    }
    LogPrint("net", "Flushed %d banned node ips/subnets to banlist.dat  %dms\n", banMap.size(),
             GetTimeMillis() - nStart);
}
