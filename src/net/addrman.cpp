/*
 * Stores peer addresses in mapInfo under integer ids, which the slots of the new and tried tables,
 * the list vRandom and the lookup map mapIdByAddr all refer to. The slot an entry may use is
 * computed from the bucket key, so it can be found again at any time without being recorded. An
 * unknown address enters the new table through Add, moves to the tried table on MarkGood, and
 * falls back to the new table when another entry claims its tried slot. Ids, slots, reference
 * counts and the two table counters have to change together; Check_ spells out the rules that tie
 * them. Serialize writes the records and new-bucket lists, and Unserialize recomputes the
 * positions from the stored key.
 */
#include "net/addrman.h"

#include "crypto/common.h"
#include "primitives/hash.h"
#include "primitives/random.h"
#include "util/logging.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// The format version written, and the flag that marks the bucket count of format 1 and later.
const uint8_t ADDRMAN_FORMAT_VERSION = 1;
// XORed into the stored bucket count: 1024 is written as 1073742848, and the same XOR on reading
// gives 1024 back. Version 0 files hold the plain count.
const int32_t ADDRMAN_BUCKET_COUNT_FLAG = 1 << 30;
// Stored as one byte ahead of the key; Unserialize refuses a file with another value.
const uint8_t ADDRMAN_KEY_SIZE = 32;

// The placement hashes: the double SHA-256 of the key followed by a few small items, serialized as a hashing stream
// would (a byte vector as its one-byte length and its bytes), built in one buffer and hashed in one call; the
// first 8 bytes of the digest, little-endian, are the result.
class CPlacementHash
{
public:
    // The key goes in first, so every result depends on it and placements under two keys are
    // unrelated.
    explicit CPlacementHash(const uint256& nKey) { Append(nKey.begin(), nKey.size()); }

    // The length byte keeps neighbouring vectors apart: {1,2} then {3} gives 2 1 2 1 3, while {1}
    // then {2,3} gives 1 1 2 2 3.
    CPlacementHash& operator<<(const std::vector<unsigned char>& vch)
    {
        // Groups and address keys are a few bytes: their length is a one-byte CompactSize.
        assert(vch.size() < 253);
        const unsigned char nLen = vch.size();
        Append(&nLen, 1);
        Append(vch.data(), vch.size());
        return *this;
    }
    // The static type of the argument picks the overload and with it the number of bytes hashed. A
    // changed type at a call gives other digests, and the placements no longer match those of a
    // saved file.
    CPlacementHash& operator<<(uint64_t n)
    {
        unsigned char buf[8];
        WriteLE64(buf, n);
        Append(buf, sizeof(buf));
        return *this;
    }
    CPlacementHash& operator<<(int32_t n)
    {
        unsigned char buf[4];
        WriteLE32(buf, static_cast<uint32_t>(n));
        Append(buf, sizeof(buf));
        return *this;
    }
    CPlacementHash& operator<<(char c)
    {
        Append(reinterpret_cast<const unsigned char*>(&c), 1);
        return *this;
    }

    // Hashes just the filled part of the buffer; the bytes behind nLen are uninitialized and must
    // stay out.
    uint64_t Cheap() const
    {
        const uint256 hash = Hash(vchBuf, vchBuf + nLen);
        return ReadLE64(hash.begin());
    }

private:
    // Every item passes through here, so this one bound check covers all the operators before the
    // copy.
    void Append(const unsigned char* p, size_t n)
    {
        assert(nLen + n <= sizeof(vchBuf));
        memcpy(vchBuf + nLen, p, n);
        nLen += n;
    }

    unsigned char vchBuf[128];
    // Needs its initializer: the constructor body already appends at this offset.
    size_t nLen = 0;
};

} // namespace

// The keys stay fixed for the life of the hasher, or stored entries could not be found again.
// Iteration order of the map differs between managers, and nothing here depends on it.
CNetAddrHasher::CNetAddrHasher() : k0(GetRand(UINT64_MAX)), k1(GetRand(UINT64_MAX)) {}

size_t CNetAddrHasher::operator()(const CNetAddr& addr) const
{
    struct in6_addr bytes;
    addr.GetIn6Addr(&bytes);
    return CSipHasher(k0, k1).Write(reinterpret_cast<const unsigned char*>(&bytes), sizeof(bytes)).Finalize();
}

// Two steps limit a group's reach. The address key yields a number from 0 to 7, and the bucket
// then depends on just the group and that number. With hash1 = 21 the number is 5; a hash2 of 1000
// gives bucket 1000 % 256 = 232.
int CAddrInfo::GetTriedBucket(const uint256& nKey) const
{
    const uint64_t hash1 = (CPlacementHash(nKey) << GetKey()).Cheap();
    const uint64_t hash2 = (CPlacementHash(nKey) << GetGroup() << (hash1 % ADDRMAN_TRIED_BUCKETS_PER_GROUP)).Cheap();
    return hash2 % ADDRMAN_TRIED_BUCKET_COUNT;
}

// The address counts only through its group, so all addresses of one group told by one source
// group share a bucket. The second hash sees the source group and a number from 0 to 63, which
// caps what that source group can fill.
int CAddrInfo::GetNewBucket(const uint256& nKey, const CNetAddr& src) const
{
    const std::vector<unsigned char> vchSourceGroupKey = src.GetGroup();
    const uint64_t hash1 = (CPlacementHash(nKey) << GetGroup() << vchSourceGroupKey).Cheap();
    const uint64_t hash2 =
        (CPlacementHash(nKey) << vchSourceGroupKey << (hash1 % ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP)).Cheap();
    return hash2 % ADDRMAN_NEW_BUCKET_COUNT;
}

// An entry has exactly one possible slot in a given bucket. MakeTried and Good_ rely on this when
// they look at one position per bucket instead of all 64. The letter makes positions in the two
// tables independent.
int CAddrInfo::GetBucketPosition(const uint256& nKey, bool fNew, int nBucket) const
{
    const char chTable = fNew ? 'N' : 'K';
    const uint64_t hash1 = (CPlacementHash(nKey) << chTable << static_cast<int32_t>(nBucket) << GetKey()).Cheap();
    return hash1 % ADDRMAN_BUCKET_SIZE;
}

bool CAddrInfo::IsTerrible(int64_t nNow) const
{
    // Just tried: give it a chance to answer.
    if (nLastTryTime != 0 && nLastTryTime >= nNow - ADDRMAN_RECENT_TRY) return false;
    // Compared as signed 64-bit values. Exactly 10 minutes ahead still passes, one second more
    // does not.
    if (static_cast<int64_t>(nLastSeenTime) > nNow + ADDRMAN_FUTURE_SLACK) return true;
    if (nLastSeenTime == 0 || nNow - static_cast<int64_t>(nLastSeenTime) > ADDRMAN_HORIZON) return true;
    // For an address that never answered, two counted failures are tolerated and the third
    // condemns it.
    if (nLastSuccessTime == 0 && nTryCount >= ADDRMAN_RETRIES) return true;
    // An address that did answer once gets more patience: ten failures count against it if the
    // last success was 8 days ago, but not if it was 6 days ago.
    if (nNow - nLastSuccessTime > ADDRMAN_MIN_FAIL && nTryCount >= ADDRMAN_MAX_FAILURES) return true;
    return false;
}

// Three counted failures and a try five minutes ago give 0.01 * 0.66^3, about 0.0029. The result
// is never zero, so the growing factor in Select_ makes some entry acceptable in the end.
double CAddrInfo::GetChance(int64_t nNow) const
{
    double fChance = 1.0;
    // A last try that lies in the future, after a clock change, counts as zero seconds ago and so
    // as recent.
    const int64_t nSinceLastTry = std::max<int64_t>(nNow - nLastTryTime, 0);
    // A recent attempt makes a new one unlikely for a while.
    if (nSinceLastTry < 60 * 10) fChance *= 0.01;
    // Each counted failure lowers the odds, down to 0.66^8.
    fChance *= std::pow(0.66, std::min(nTryCount, 8));
    return fChance;
}

CAddrMan::CAddrMan()
{
    LOCK(cs_addrMan);
    Reset_();
}

CAddrMan::~CAddrMan()
{
    LOCK(cs_addrMan);
    nBucketKey.SetNull();
}

int CAddrMan::RandomInt(int nMax) { return GetRandInt(nMax); }

void CAddrMan::Reset()
{
    LOCK(cs_addrMan);
    Reset_();
}

// Invalidates every id and every pointer obtained from Find. The caller must hold the lock.
void CAddrMan::Reset_()
{
    vRandom.clear();
    mapInfo.clear();
    // Clearing walks the whole bucket array, hundreds of kilobytes once reserved: an empty map is left as it is (a
    // manager is reset when made, and again before it reads a file).
    if (!mapIdByAddr.empty()) mapIdByAddr.clear();
    // Room for a full table from the start: no rehash while addresses pour in.
    mapIdByAddr.reserve((ADDRMAN_NEW_BUCKET_COUNT + ADDRMAN_TRIED_BUCKET_COUNT) * ADDRMAN_BUCKET_SIZE);
    // A new key is sound only with empty tables: entries placed under the old key would sit in
    // slots the new one does not lead to.
    nBucketKey = GetRandHash();
    // Every slot empty (-1, all bits set in a two's-complement int32_t): one memset of each table.
    std::memset(vvNew, 0xff, sizeof(vvNew));
    std::memset(vvTried, 0xff, sizeof(vvTried));
    nNextId = 0;
    nTried = 0;
    nNew = 0;
    // Never 0, so that an entry whose failures were never counted compares as older.
    nLastGoodTime = 1;
}

size_t CAddrMan::Count() const
{
    LOCK(cs_addrMan);
    // Each entry's id is in vRandom exactly once, in whichever table it is, so this equals nNew +
    // nTried.
    return vRandom.size();
}

int CAddrMan::CountNew() const
{
    LOCK(cs_addrMan);
    return nNew;
}

int CAddrMan::CountTried() const
{
    LOCK(cs_addrMan);
    return nTried;
}

uint256 CAddrMan::GetBucketKey() const
{
    LOCK(cs_addrMan);
    return nBucketKey;
}

// Looks up by network address alone, so the entry found may have another port; callers that care
// compare the full CService. The pointer leads into a std::map and stays valid while other entries
// come and go, until this entry is erased. Null when the address is unknown.
CAddrInfo* CAddrMan::Find(const CNetAddr& addr, int* pnId)
{
    const auto it = mapIdByAddr.find(addr);
    if (it == mapIdByAddr.end()) return nullptr;
    if (pnId) *pnId = it->second;
    const auto it2 = mapInfo.find(it->second);
    return it2 == mapInfo.end() ? nullptr : &it2->second;
}

// Leaves the entry unfinished: it holds no slot, its nRefCount is 0 and nNew is unchanged. The
// caller has to complete all three before releasing the lock. Ids only rise here, so the end of
// the map is the right hint for insertion.
CAddrInfo* CAddrMan::Create(const CAddress& addr, const CNetAddr& addrSource, int* pnId)
{
    const int nId = nNextId++;
    CAddrInfo& info = mapInfo.emplace_hint(mapInfo.end(), nId, CAddrInfo(addr, addrSource))->second;
    mapIdByAddr.emplace(addr, nId);
    // Taken before the push: with five ids in the list the new one gets index 5.
    info.nRandomIndex = vRandom.size();
    vRandom.push_back(nId);
    if (pnId) *pnId = nId;
    return &info;
}

// Swaps two places of the list and keeps the entries' back-references in step. With id 7 at
// position 1 and id 9 at position 4, id 9 ends at 1 and id 7 at 4, and both nRandomIndex values
// follow.
void CAddrMan::SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2)
{
    if (nRndPos1 == nRndPos2) return;
    assert(nRndPos1 < vRandom.size() && nRndPos2 < vRandom.size());
    const int nId1 = vRandom[nRndPos1];
    const int nId2 = vRandom[nRndPos2];
    assert(mapInfo.count(nId1) == 1);
    assert(mapInfo.count(nId2) == 1);
    mapInfo[nId1].nRandomIndex = nRndPos2;
    mapInfo[nId2].nRandomIndex = nRndPos1;
    vRandom[nRndPos1] = nId2;
    vRandom[nRndPos2] = nId1;
}

// Removes an entry that is not tried and has no new slot left; the asserts enforce this, since a
// remaining slot would point to a missing id. Swapping it to the end of vRandom first lets
// pop_back remove it without shifting the others.
void CAddrMan::Delete(int nId)
{
    assert(mapInfo.count(nId) != 0);
    CAddrInfo& info = mapInfo[nId];
    assert(!info.fInTried);
    assert(info.nRefCount == 0);
    SwapRandom(info.nRandomIndex, vRandom.size() - 1);
    vRandom.pop_back();
    // Must come before the erase from mapInfo, because info is a reference into that map.
    mapIdByAddr.erase(info);
    mapInfo.erase(nId);
    nNew--;
}

// Empties one new slot and deletes its entry if that was the last slot holding it; an entry with
// two slots survives with one. A reference to the occupant may therefore be dead afterwards. An
// empty slot is left as it is.
void CAddrMan::ClearNew(int nUBucket, int nUBucketPos)
{
    const int nIdDelete = vvNew[nUBucket][nUBucketPos];
    if (nIdDelete == -1) return;
    assert(mapInfo.count(nIdDelete) != 0);
    CAddrInfo& infoDelete = mapInfo[nIdDelete];
    assert(infoDelete.nRefCount > 0);
    infoDelete.nRefCount--;
    vvNew[nUBucket][nUBucketPos] = -1;
    if (infoDelete.nRefCount == 0) Delete(nIdDelete);
}

// Expects an entry of the new table. The entry does not record which buckets hold it, so all 1024
// are probed, at one position each.
void CAddrMan::MakeTried(CAddrInfo& info, int nId)
{
    // Out of every new bucket that holds it.
    for (int nBucket = 0; nBucket < ADDRMAN_NEW_BUCKET_COUNT; nBucket++) {
        const int nPos = info.GetBucketPosition(nBucketKey, true, nBucket);
        if (vvNew[nBucket][nPos] == nId) {
            vvNew[nBucket][nPos] = -1;
            info.nRefCount--;
        }
    }
    // Out of the new count here and into the tried count at the end. An evicted entry goes the
    // other way: from 10 new and 5 tried, an eviction into an empty new slot ends at 10 and 5
    // again.
    nNew--;
    assert(info.nRefCount == 0);

    const int nKBucket = info.GetTriedBucket(nBucketKey);
    const int nKBucketPos = info.GetBucketPosition(nBucketKey, false, nKBucket);

    // The occupant of the tried slot goes back to the new table, to its own source's bucket.
    if (vvTried[nKBucket][nKBucketPos] != -1) {
        const int nIdEvict = vvTried[nKBucket][nKBucketPos];
        assert(mapInfo.count(nIdEvict) == 1);
        CAddrInfo& infoOld = mapInfo[nIdEvict];
        infoOld.fInTried = false;
        vvTried[nKBucket][nKBucketPos] = -1;
        nTried--;

        const int nUBucket = infoOld.GetNewBucket(nBucketKey);
        const int nUBucketPos = infoOld.GetBucketPosition(nBucketKey, true, nUBucket);
        // Clears the slot without asking MayTakeNewSlot, so the occupant can be deleted. It can be
        // neither info nor infoOld, since neither holds a new slot at this point, and both
        // references stay valid.
        ClearNew(nUBucket, nUBucketPos);
        assert(vvNew[nUBucket][nUBucketPos] == -1);
        infoOld.nRefCount = 1;
        vvNew[nUBucket][nUBucketPos] = nIdEvict;
        nNew++;
    }
    assert(vvTried[nKBucket][nKBucketPos] == -1);

    vvTried[nKBucket][nKBucketPos] = nId;
    nTried++;
    info.fInTried = true;
}

// True stands for an address not known before, even if its slot is refused; a known address gives
// false, also when it gains another slot.
bool CAddrMan::Add_(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty, int64_t nNow)
{
    if (!addr.IsRoutable()) return false;

    int nId = -1;
    CAddrInfo* pinfo = Find(addr, &nId);

    if (pinfo) {
        // A re-announcement refreshes the last-seen time at most hourly (daily for old news).
        const bool fCurrentlyOnline = (nNow - addr.nLastSeenTime < 24 * 60 * 60);
        const int64_t nUpdateInterval = (fCurrentlyOnline ? 60 * 60 : 24 * 60 * 60);
        // With a penalty of 2 hours and current news, the stored time must be more than 3 hours
        // behind the announced one, and it becomes the announced time less 2 hours.
        if (addr.nLastSeenTime &&
            (!pinfo->nLastSeenTime || static_cast<int64_t>(pinfo->nLastSeenTime) <
                                          static_cast<int64_t>(addr.nLastSeenTime) - nUpdateInterval - nTimePenalty))
            pinfo->nLastSeenTime = std::max<int64_t>(0, static_cast<int64_t>(addr.nLastSeenTime) - nTimePenalty);

        // Announcements can add service bits but not remove them; SetServices_ is what replaces
        // the whole set.
        pinfo->nServiceBits = ServiceFlags(pinfo->nServiceBits | addr.nServiceBits);

        // Goes on only if the announcement is newer than the stored time, which may just have been
        // raised above. Without a penalty the two are then equal and the call ends here.
        if (!addr.nLastSeenTime || (pinfo->nLastSeenTime && addr.nLastSeenTime <= pinfo->nLastSeenTime)) return false;
        if (pinfo->fInTried) return false;
        if (pinfo->nRefCount == ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return false;

        // Each further slot is twice as hard to get as the one before.
        if (pinfo->nRefCount > 0) {
            // An entry in 3 slots passes one time in 8, one in 7 slots one time in 128.
            const int nFactor = 1 << pinfo->nRefCount;
            if (RandomInt(nFactor) != 0) return false;
        }
    } else {
        // A new address whose slot it may not take would be created and deleted again at once: only its id
        // would be used up, so the tables are left alone.
        CAddrInfo info(addr, source);
        const int nUBucket = info.GetNewBucket(nBucketKey, source);
        const int nUBucketPos = info.GetBucketPosition(nBucketKey, true, nUBucket);
        if (!MayTakeNewSlot(nUBucket, nUBucketPos, 0, nNow)) {
            nNextId++;
            return true;
        }
        pinfo = Create(addr, source, &nId);
        // Clamped, so an announced time smaller than the penalty becomes 0, which IsTerrible
        // treats as never seen.
        pinfo->nLastSeenTime = std::max<int64_t>(0, static_cast<int64_t>(pinfo->nLastSeenTime) - nTimePenalty);
        nNew++;
        // Cannot hit the entry just created, which holds no slot yet. If the occupant loses its
        // last slot it is deleted, and nNew is back at its earlier value.
        ClearNew(nUBucket, nUBucketPos);
        pinfo->nRefCount++;
        vvNew[nUBucket][nUBucketPos] = nId;
        return true;
    }

    // The bucket follows the source of this announcement, not the first one stored in the entry,
    // so another source group can earn the address a further slot.
    const int nUBucket = pinfo->GetNewBucket(nBucketKey, source);
    const int nUBucketPos = pinfo->GetBucketPosition(nBucketKey, true, nUBucket);
    // Without this check ClearNew would take the entry's own slot, and if that were its only one,
    // delete the entry pinfo points to.
    if (vvNew[nUBucket][nUBucketPos] == nId) return false;
    if (MayTakeNewSlot(nUBucket, nUBucketPos, pinfo->nRefCount, nNow)) {
        ClearNew(nUBucket, nUBucketPos);
        pinfo->nRefCount++;
        vvNew[nUBucket][nUBucketPos] = nId;
    } else if (pinfo->nRefCount == 0) {
        Delete(nId);
    }
    return false;
}

// Decides without changing anything. An occupant in two slots yields to an entry with none, but
// not to one that already has a slot. The empty slot is tested first, as mapInfo[-1] would insert
// a bogus entry.
bool CAddrMan::MayTakeNewSlot(int nUBucket, int nUBucketPos, int nRefCount, int64_t nNow)
{
    const int nIdExisting = vvNew[nUBucket][nUBucketPos];
    if (nIdExisting == -1) return true;
    // An entry that is terrible, or one that is also held elsewhere by one that is held nowhere yet, gives way.
    const CAddrInfo& infoExisting = mapInfo[nIdExisting];
    return infoExisting.IsTerrible(nNow) || (infoExisting.nRefCount > 1 && nRefCount == 0);
}

void CAddrMan::Good_(const CService& addr, int64_t nTime)
{
    // Set before the lookup, so a success with an unknown address also lets Attempt_ count
    // failures again for all entries.
    nLastGoodTime = nTime;

    int nId = -1;
    CAddrInfo* pinfo = Find(addr, &nId);
    if (!pinfo) return;
    CAddrInfo& info = *pinfo;
    // Another port of the same address is not the entry's.
    if (static_cast<const CService&>(info) != addr) return;

    info.nLastSuccessTime = nTime;
    info.nLastTryTime = nTime;
    info.nTryCount = 0;

    // For a tried entry the refreshed times and the cleared failure count are all there is to do.
    if (info.fInTried) return;

    // Find a new bucket that holds it, starting at a random one.
    const int nRnd = RandomInt(ADDRMAN_NEW_BUCKET_COUNT);
    int nUBucket = -1;
    // Wraps around: from a start of 1000 it visits 1000 to 1023, then 0 to 999.
    for (int n = 0; n < ADDRMAN_NEW_BUCKET_COUNT; n++) {
        const int nB = (n + nRnd) % ADDRMAN_NEW_BUCKET_COUNT;
        const int nBpos = info.GetBucketPosition(nBucketKey, true, nB);
        if (vvNew[nB][nBpos] == nId) {
            nUBucket = nB;
            break;
        }
    }
    // MakeTried requires an entry that sits in the new table, so without a slot there is no move.
    if (nUBucket == -1) return;

    LogPrint("addrman", "Moving %s to tried\n", addr.ToString());
    MakeTried(info, nId);
}

void CAddrMan::Attempt_(const CService& addr, bool fCountFailure, int64_t nTime)
{
    CAddrInfo* pinfo = Find(addr);
    if (!pinfo) return;
    CAddrInfo& info = *pinfo;
    if (static_cast<const CService&>(info) != addr) return;

    info.nLastTryTime = nTime;
    // After a success anywhere at 1000, a failure at 1010 counts and is remembered; one at 1020
    // does not, because 1010 is not before 1000. While nothing succeeds, as with the node offline,
    // an entry therefore gains at most one failure.
    if (fCountFailure && info.nLastCountedTry < nLastGoodTime) {
        info.nLastCountedTry = nTime;
        info.nTryCount++;
    }
}

CAddrInfo CAddrMan::Select_(bool fNewOnly)
{
    if (vRandom.empty()) return CAddrInfo();
    if (fNewOnly && nNew == 0) return CAddrInfo();

    // The table chosen has at least one entry, given the checks above; with an empty one the
    // search for an occupied slot would never end.
    const bool fTried = !fNewOnly && nTried > 0 && (nNew == 0 || RandomInt(2) == 0);
    const int nBucketCount = fTried ? ADDRMAN_TRIED_BUCKET_COUNT : ADDRMAN_NEW_BUCKET_COUNT;
    double fChanceFactor = 1.0;
    while (true) {
        unsigned int nKBucket = RandomInt(nBucketCount);
        unsigned int nKBucketPos = RandomInt(ADDRMAN_BUCKET_SIZE);
        const auto slot = [&]() { return fTried ? vvTried[nKBucket][nKBucketPos] : vvNew[nKBucket][nKBucketPos]; };
        while (slot() == -1) {
            nKBucket = (nKBucket + insecure_rand()) % nBucketCount;
            nKBucketPos = (nKBucketPos + insecure_rand()) % ADDRMAN_BUCKET_SIZE;
        }
        const int nId = slot();
        assert(mapInfo.count(nId) == 1);
        const CAddrInfo& info = mapInfo[nId];
        // Accepts with a probability of the entry's chance times the factor. An entry with chance
        // 0.01 passes one time in 100 at first; after 26 rejections the factor is about 114 and it
        // is certain to pass.
        if (RandomInt(1 << 30) < fChanceFactor * info.GetChance() * (1 << 30)) return info;
        fChanceFactor *= 1.2;
    }
}

void CAddrMan::GetAddr_(std::vector<CAddress>& vAddr)
{
    // Rounded down: 1000 entries give 230, four or fewer give 0, and 20000 would give 4600 and are
    // cut to 2500. Terrible entries count towards this quota although they are not returned.
    unsigned int nNodes = ADDRMAN_GETADDR_MAX_PCT * vRandom.size() / 100;
    if (nNodes > ADDRMAN_GETADDR_MAX) nNodes = ADDRMAN_GETADDR_MAX;

    // A partial Fisher-Yates shuffle of vRandom, taking the good entries as they come.
    for (unsigned int n = 0; n < vRandom.size(); n++) {
        if (vAddr.size() >= nNodes) break;
        // Draws from the positions not yet visited, n to the end, so no entry is looked at twice.
        const int nRndPos = RandomInt(vRandom.size() - n) + n;
        SwapRandom(n, nRndPos);
        assert(mapInfo.count(vRandom[n]) == 1);
        const CAddrInfo& ai = mapInfo[vRandom[n]];
        // Copies the CAddress part alone; the source and the attempt history stay inside the
        // manager.
        if (!ai.IsTerrible()) vAddr.push_back(ai);
    }
}

void CAddrMan::Connected_(const CService& addr, int64_t nTime)
{
    CAddrInfo* pinfo = Find(addr);
    if (!pinfo) return;
    CAddrInfo& info = *pinfo;
    if (static_cast<const CService&>(info) != addr) return;
    // Skips the update while the stored time is at most 20 minutes old.
    if (nTime - static_cast<int64_t>(info.nLastSeenTime) > ADDRMAN_CONNECTED_REFRESH) info.nLastSeenTime = nTime;
}

void CAddrMan::SetServices_(const CService& addr, ServiceFlags nServices)
{
    CAddrInfo* pinfo = Find(addr);
    if (!pinfo) return;
    CAddrInfo& info = *pinfo;
    if (static_cast<const CService&>(info) != addr) return;
    // Replaces the bits, so services the peer no longer offers disappear, unlike in Add_.
    info.nServiceBits = nServices;
}

bool CAddrMan::Add(const std::vector<CAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty)
{
    int nAdded = 0;
    int nTriedNow = 0;
    int nNewNow = 0;
    {
        LOCK(cs_addrMan);
        const int64_t nNow = GetAdjustedTime();
        for (const CAddress& addr : vAddr)
            nAdded += Add_(addr, source, nTimePenalty, nNow) ? 1 : 0;
        // Copied under the lock, because the log line below is written after it is released.
        nTriedNow = nTried;
        nNewNow = nNew;
    }
    if (nAdded)
        LogPrint("addrman", "Added %i addresses from %s: %i tried, %i new\n", nAdded, source.ToString(), nTriedNow,
                 nNewNow);
    return nAdded > 0;
}

bool CAddrMan::Add(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty)
{
    return Add(std::vector<CAddress>(1, addr), source, nTimePenalty);
}

void CAddrMan::Attempt(const CService& addr, bool fCountFailure, int64_t nTime)
{
    LOCK(cs_addrMan);
    Attempt_(addr, fCountFailure, nTime);
}

void CAddrMan::MarkGood(const CService& addr, int64_t nTime)
{
    LOCK(cs_addrMan);
    Good_(addr, nTime);
}

void CAddrMan::MarkConnected(const CService& addr, int64_t nTime)
{
    LOCK(cs_addrMan);
    Connected_(addr, nTime);
}

void CAddrMan::UpdateServices(const CService& addr, ServiceFlags nServices)
{
    LOCK(cs_addrMan);
    SetServices_(addr, nServices);
}

CAddrInfo CAddrMan::SelectAddress(bool fNewOnly)
{
    LOCK(cs_addrMan);
    return Select_(fNewOnly);
}

std::vector<CAddress> CAddrMan::GetAddrSample()
{
    LOCK(cs_addrMan);
    // Must start empty: GetAddr_ compares its size with the quota.
    std::vector<CAddress> vAddr;
    GetAddr_(vAddr);
    return vAddr;
}

// Holding the lock throughout keeps the counts in the header in agreement with the records that
// follow.
void CAddrMan::Serialize(CDataStream& s) const
{
    LOCK(cs_addrMan);
    s << ADDRMAN_FORMAT_VERSION << ADDRMAN_KEY_SIZE << nBucketKey << nNew << nTried;
    s << static_cast<int32_t>(ADDRMAN_NEW_BUCKET_COUNT ^ ADDRMAN_BUCKET_COUNT_FLAG);

    // New-table records first, each indexed by its position among them.
    std::map<int, int> mapUnkIds;
    // Ids have gaps, so the bucket lists use dense indexes instead: new entries with ids 3, 8 and
    // 12 become 0, 1 and 2.
    int nIds = 0;
    for (const auto& entry : mapInfo) {
        const CAddrInfo& info = entry.second;
        if (info.nRefCount == 0) continue;
        mapUnkIds[entry.first] = nIds;
        assert(nIds != nNew); // more new records than nNew is a broken table
        s << info;
        nIds++;
    }
    nIds = 0;
    // Tried records need no bucket list, as the reader computes their slot from the key.
    for (const auto& entry : mapInfo) {
        const CAddrInfo& info = entry.second;
        if (!info.fInTried) continue;
        assert(nIds != nTried);
        s << info;
        nIds++;
    }
    for (int nBucket = 0; nBucket < ADDRMAN_NEW_BUCKET_COUNT; nBucket++) {
        // Counted in a pass of its own, because the reader needs the number before the indexes.
        int32_t nSize = 0;
        for (int i = 0; i < ADDRMAN_BUCKET_SIZE; i++) {
            if (vvNew[nBucket][i] != -1) nSize++;
        }
        s << nSize;
        for (int i = 0; i < ADDRMAN_BUCKET_SIZE; i++) {
            if (vvNew[nBucket][i] == -1) continue;
            // The position within the bucket is not stored; the reader derives it from the key and
            // the address.
            const int32_t nIndex = mapUnkIds[vvNew[nBucket][i]];
            s << nIndex;
        }
    }
}

// One step sequence: the address file's fields in the order they are stored (header, new entries, tried entries,
// bucket lists), each checked as it is read.
void CAddrMan::Unserialize(CDataStream& s)
{
    LOCK(cs_addrMan);
    // The random key drawn here is soon overwritten by the stored one, under which the saved
    // bucket lists were made.
    Reset_();

    uint8_t nVersion = 0;
    uint8_t nKeySize = 0;
    s >> nVersion >> nKeySize;
    if (nKeySize != ADDRMAN_KEY_SIZE) throw CStreamFailure("Incorrect keysize in addrman deserialization");
    int32_t nNewRecords = 0;
    int32_t nTriedRecords = 0;
    int32_t nUBuckets = 0;
    s >> nBucketKey >> nNewRecords >> nTriedRecords >> nUBuckets;
    // The writer stores 32 random bytes: a null key marks a damaged or made-up file, and every table built on it
    // would break the manager's own checks.
    if (nBucketKey.IsNull()) throw CStreamFailure("Corrupt CAddrMan serialization, null bucket key.");
    if (nVersion != 0) nUBuckets ^= ADDRMAN_BUCKET_COUNT_FLAG;

    // One entry per slot at most: 1024 * 64 = 65536 new and, below, 256 * 64 = 16384 tried.
    if (nNewRecords > ADDRMAN_NEW_BUCKET_COUNT * ADDRMAN_BUCKET_SIZE)
        throw CStreamFailure("Corrupt CAddrMan serialization, nNew exceeds limit.");
    if (nTriedRecords > ADDRMAN_TRIED_BUCKET_COUNT * ADDRMAN_BUCKET_SIZE)
        throw CStreamFailure("Corrupt CAddrMan serialization, nTried exceeds limit.");
    // Negative counts would give the tables negative sizes and the next entry a negative id.
    if (nNewRecords < 0) throw CStreamFailure("Corrupt CAddrMan serialization, nNew is negative.");
    if (nTriedRecords < 0) throw CStreamFailure("Corrupt CAddrMan serialization, nTried is negative.");

    // If false, the lists are still read to use up the body, but their indexes are ignored.
    const bool fBucketListsUsable = nVersion == ADDRMAN_FORMAT_VERSION && nUBuckets == ADDRMAN_NEW_BUCKET_COUNT;
    int nLostNew = 0;
    int nLostTried = 0;

    // New records: id n is the record's position. A second record of an address already read is
    // skipped (its id stays unused), so that every address keeps exactly one entry.
    nNew = 0;
    for (int n = 0; n < nNewRecords; n++) {
        CAddrInfo info;
        s >> info;
        // Compares the network address without the port, so two records that differ only in port
        // are duplicates too.
        if (mapIdByAddr.count(info)) {
            nLostNew++;
            continue;
        }
        CAddrInfo& stored = mapInfo[n];
        stored = info;
        mapIdByAddr[stored] = n;
        stored.nRandomIndex = vRandom.size();
        vRandom.push_back(n);
        nNew++;
        if (!fBucketListsUsable) {
            // Without usable bucket lists each entry goes to its own source's bucket.
            const int nUBucket = stored.GetNewBucket(nBucketKey);
            const int nUBucketPos = stored.GetBucketPosition(nBucketKey, true, nUBucket);
            // If the slot is taken, the entry keeps an nRefCount of 0 and is removed at the end.
            if (vvNew[nUBucket][nUBucketPos] == -1) {
                vvNew[nUBucket][nUBucketPos] = n;
                stored.nRefCount++;
            }
        }
    }
    // Tried ids start behind the whole range of new records: after 100 of them the first is 100,
    // so a valid bucket index cannot name a tried entry.
    nNextId = nNewRecords;

    nTried = 0;
    for (int n = 0; n < nTriedRecords; n++) {
        CAddrInfo info;
        s >> info;
        const int nKBucket = info.GetTriedBucket(nBucketKey);
        const int nKBucketPos = info.GetBucketPosition(nBucketKey, false, nKBucket);
        // The first record to claim a slot keeps it. An address already read as new stays new, and
        // its tried record is dropped.
        if (vvTried[nKBucket][nKBucketPos] != -1 || mapIdByAddr.count(info)) {
            nLostTried++;
            continue;
        }
        info.nRandomIndex = vRandom.size();
        info.fInTried = true;
        vRandom.push_back(nNextId);
        // Stores a copy, so nRandomIndex and fInTried have to be set before this.
        mapInfo[nNextId] = info;
        mapIdByAddr[info] = nNextId;
        vvTried[nKBucket][nKBucketPos] = nNextId;
        nNextId++;
        nTried++;
    }

    for (int nBucket = 0; nBucket < nUBuckets; nBucket++) {
        int32_t nSize = 0;
        s >> nSize;
        for (int n = 0; n < nSize; n++) {
            int32_t nIndex = 0;
            s >> nIndex;
            if (nIndex < 0 || nIndex >= nNewRecords || !fBucketListsUsable) continue;
            const auto it = mapInfo.find(nIndex);
            if (it == mapInfo.end() || it->second.fInTried) continue;
            CAddrInfo& info = it->second;
            const int nUBucketPos = info.GetBucketPosition(nBucketKey, true, nBucket);
            // An index listed twice in one bucket finds its own slot filled and is skipped, so
            // nRefCount always equals the slots really held.
            if (vvNew[nBucket][nUBucketPos] == -1 && info.nRefCount < ADDRMAN_NEW_BUCKETS_PER_ADDRESS) {
                info.nRefCount++;
                vvNew[nBucket][nUBucketPos] = nIndex;
            }
        }
    }

    // Entries that found no slot are gone.
    std::vector<int> vLost;
    // Ids are collected first because Delete erases from mapInfo, which would break the iteration.
    // Delete also lowers nNew, which counted these entries when they were read.
    for (const auto& entry : mapInfo) {
        if (!entry.second.fInTried && entry.second.nRefCount == 0) vLost.push_back(entry.first);
    }
    for (int nId : vLost) {
        Delete(nId);
        nLostNew++;
    }

    if (nLostNew + nLostTried > 0)
        LogPrint("addrman", "addrman lost %i new and %i tried addresses due to collisions\n", nLostNew, nLostTried);
}

int CAddrMan::Check() const
{
    LOCK(cs_addrMan);
    return Check_();
}

int CAddrMan::Check_() const
{
    int nCountTried = 0;
    int nCountNew = 0;
    std::map<int, int> mapNewSlots;
    if (vRandom.size() != static_cast<size_t>(nTried + nNew)) return -7;
    if (mapIdByAddr.size() != mapInfo.size()) return -8;
    for (const auto& entry : mapInfo) {
        const int n = entry.first;
        const CAddrInfo& info = entry.second;
        if (info.fInTried) {
            // A tried entry holds no new slots; MakeTried removes them all before it sets the
            // flag.
            if (info.nRefCount != 0) return -2;
            nCountTried++;
        } else {
            if (info.nRefCount < 1 || info.nRefCount > ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return -3;
            nCountNew++;
        }
        // The address must lead back to this same id, and below, so must the position in vRandom.
        const auto itAddr = mapIdByAddr.find(info);
        if (itAddr == mapIdByAddr.end() || itAddr->second != n) return -5;
        if (info.nRandomIndex < 0 || static_cast<size_t>(info.nRandomIndex) >= vRandom.size() ||
            vRandom[info.nRandomIndex] != n)
            return -14;
    }
    if (nCountTried != nTried) return -9;
    if (nCountNew != nNew) return -10;

    for (int nBucket = 0; nBucket < ADDRMAN_TRIED_BUCKET_COUNT; nBucket++) {
        for (int nPos = 0; nPos < ADDRMAN_BUCKET_SIZE; nPos++) {
            const int nId = vvTried[nBucket][nPos];
            if (nId == -1) continue;
            const auto it = mapInfo.find(nId);
            if (it == mapInfo.end() || !it->second.fInTried) return -11;
            if (it->second.GetTriedBucket(nBucketKey) != nBucket) return -17;
            if (it->second.GetBucketPosition(nBucketKey, false, nBucket) != nPos) return -18;
        }
    }
    for (int nBucket = 0; nBucket < ADDRMAN_NEW_BUCKET_COUNT; nBucket++) {
        for (int nPos = 0; nPos < ADDRMAN_BUCKET_SIZE; nPos++) {
            const int nId = vvNew[nBucket][nPos];
            if (nId == -1) continue;
            const auto it = mapInfo.find(nId);
            if (it == mapInfo.end() || it->second.fInTried) return -12;
            // Only the position can be verified. The bucket may come from a later source, and the
            // entry stores just the first one.
            if (it->second.GetBucketPosition(nBucketKey, true, nBucket) != nPos) return -19;
            mapNewSlots[nId]++;
        }
    }
    for (const auto& entry : mapInfo) {
        if (entry.second.fInTried) continue;
        // The slots counted above must match nRefCount, or ClearNew would delete an entry too
        // early or never.
        const auto it = mapNewSlots.find(entry.first);
        if (it == mapNewSlots.end() || it->second != entry.second.nRefCount) return -13;
    }
    if (nBucketKey.IsNull()) return -16;
    return 0;
}
