// Saving the ban list (the operations on the list itself are CNode's statics, net/node.h). The
// list lives under CNode::cs_setBanned, a leaf; DumpBanlist holds its own cs_dumpBanlist across a
// whole dump, so that two dumps never overtake each other and the file always ends with the
// later copy of the list. Any thread may call it while holding no network lock.
#ifndef CORVANE_NET_BANLIST_H
#define CORVANE_NET_BANLIST_H

#include <cstdint>

// Drops the expired bans and, when the list changed since the last dump, writes banlist.dat. A
// failed write keeps the list marked changed, so the next dump tries again.
void DumpBanlist();

// The end of a ban of nBanTime seconds from nNow, or nBanTime itself with fSinceUnixEpoch. A
// non-positive nBanTime means -bantime from now (and a non-positive -bantime, its default);
// an end beyond the clock's range is the last representable second.
int64_t BanEndTime(int64_t nNow, int64_t nBanTime, bool fSinceUnixEpoch);

#endif // CORVANE_NET_BANLIST_H
