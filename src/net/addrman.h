// CAddrMan, the node's memory of peer addresses: every known address once, in a "new" table of
// addresses only heard of and a "tried" table of addresses once connected to. Where an address
// may sit is decided by keyed hashes of its network group and of the group of the peer that told
// us of it, so that one group reaches at most 8 of the 256 tried buckets and one source group at
// most 64 of the 1024 new buckets; the key is a secret of this node, kept in the peers file.
//
// Thread-safe: every public operation holds cs_addrMan for its whole run. cs_addrMan is a leaf:
// while holding it the manager takes only the adjusted time's lock and the log's.
//
// Peers-file body (after the message start; integers little-endian), written by Serialize:
//   uint8 format version (1), uint8 key size (32), 32 bytes bucket key,
//   int32 nNew, int32 nTried, int32 new-bucket count XOR 2^30 (1024 XOR 2^30),
//   nNew new-table records, nTried tried-table records (62 bytes each: the 34-byte disk form of
//   the address, 16 bytes source address, int64 last success, int32 try count),
//   then for each of the 1024 new buckets: int32 n, and n int32 indexes into the new records.
#ifndef CORVANE_NET_ADDRMAN_H
#define CORVANE_NET_ADDRMAN_H

#include "net/netaddress.h"
#include "net/protocol.h"
#include "primitives/streams.h"
#include "util/sync.h"
#include "util/timedata.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// Table geometry.
static const int ADDRMAN_TRIED_BUCKET_COUNT = 256;
static const int ADDRMAN_NEW_BUCKET_COUNT = 1024;
static const int ADDRMAN_BUCKET_SIZE = 64;
static const int ADDRMAN_TRIED_BUCKETS_PER_GROUP = 8;
static const int ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP = 64;
static const int ADDRMAN_NEW_BUCKETS_PER_ADDRESS = 8;
// When an entry counts as terrible (seconds and tries).
static const int64_t ADDRMAN_RECENT_TRY = 60;
static const int64_t ADDRMAN_FUTURE_SLACK = 10 * 60;
static const int64_t ADDRMAN_HORIZON = 30 * 24 * 60 * 60;
static const int ADDRMAN_RETRIES = 3;
static const int ADDRMAN_MAX_FAILURES = 10;
static const int64_t ADDRMAN_MIN_FAIL = 7 * 24 * 60 * 60;
// The address sample: 23 % of the entries, at most 2500.
static const int ADDRMAN_GETADDR_MAX_PCT = 23;
static const int ADDRMAN_GETADDR_MAX = 2500;
// A live connection refreshes the last-seen time when it is older than this.
static const int64_t ADDRMAN_CONNECTED_REFRESH = 20 * 60;

// One entry: an address with what the manager knows of it.
class CAddrInfo : public CAddress
{
public:
    int64_t nLastTryTime = 0;    // last attempt of any kind; memory only; 0 = never
    int64_t nLastCountedTry = 0; // last attempt counted as a failure; memory only
    CNetAddr addrSource;         // the peer that first told us of it
    int64_t nLastSuccessTime = 0;
    int32_t nTryCount = 0; // counted attempts since the last success
    // Memory only, rebuilt on load.
    int32_t nRefCount = 0; // new-table slots holding the entry
    bool fInTried = false;
    int32_t nRandomIndex = -1; // position in vRandom

    CAddrInfo() {}
    CAddrInfo(const CAddress& addrIn, const CNetAddr& addrSourceIn) : CAddress(addrIn), addrSource(addrSourceIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation> void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(*static_cast<CAddress*>(this), addrSource, nLastSuccessTime, nTryCount);
    }

    int GetTriedBucket(const uint256& nKey) const;
    int GetNewBucket(const uint256& nKey, const CNetAddr& src) const;
    int GetNewBucket(const uint256& nKey) const { return GetNewBucket(nKey, addrSource); }
    int GetBucketPosition(const uint256& nKey, bool fNew, int nBucket) const;

    // Not worth keeping or sharing: too old, from the future, or failing too often.
    bool IsTerrible(int64_t nNow = GetAdjustedTime()) const;
    // Relative odds of being selected.
    double GetChance(int64_t nNow = GetAdjustedTime()) const;
};

// SipHash of an address's 16 bytes under keys drawn per manager, so that peers cannot choose addresses that
// crowd one hash bucket.
class CNetAddrHasher
{
public:
    CNetAddrHasher();
    size_t operator()(const CNetAddr& addr) const;

private:
    uint64_t k0, k1;
};

class CAddrMan
{
public:
    CAddrMan();
    virtual ~CAddrMan();
    CAddrMan(const CAddrMan&) = delete;
    CAddrMan& operator=(const CAddrMan&) = delete;

    // The body of the peers file (see the top of this file). Unserialize replaces everything;
    // on a throw the caller resets the manager.
    void Serialize(CDataStream& s) const;
    void Unserialize(CDataStream& s);
    void Serialize(CDataStream& s, int, int) const { Serialize(s); }
    void Unserialize(CDataStream& s, int, int) { Unserialize(s); }

    size_t Count() const;
    // The counts of the two tables.
    int CountNew() const;
    int CountTried() const;

    // nTimePenalty is subtracted from the announced last-seen times (2 hours for addresses
    // relayed in an "addr" message). True when at least one entry was created.
    bool Add(const std::vector<CAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty = 0);
    bool Add(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty = 0);
    // A connection attempt; with fCountFailure it counts as a failure (at most one between two
    // successes anywhere).
    void Attempt(const CService& addr, bool fCountFailure, int64_t nTime = GetAdjustedTime());
    // A successful connection: the entry moves to the tried table.
    void MarkGood(const CService& addr, int64_t nTime = GetAdjustedTime());
    void MarkConnected(const CService& addr, int64_t nTime = GetAdjustedTime());
    void UpdateServices(const CService& addr, ServiceFlags nServices);
    // An address to connect to, tried or new with equal odds (new only with fNewOnly); an
    // entry with the unset address when there is none.
    CAddrInfo SelectAddress(bool fNewOnly = false);
    // A random 23 % (at most 2500) of the entries that are not terrible.
    std::vector<CAddress> GetAddrSample();
    // Empty tables and a fresh key.
    void Reset();

    // 0 when every invariant holds, else the number of the first broken one. For tests.
    int Check() const;
    uint256 GetBucketKey() const;

protected:
    // Uniform in [0, nMax) from the strong generator; tests replace it.
    virtual int RandomInt(int nMax);

    // Lock order: leaf.
    mutable CCriticalSection cs_addrMan;

private:
    int32_t nNextId GUARDED_BY(cs_addrMan);
    std::map<int, CAddrInfo> mapInfo GUARDED_BY(cs_addrMan);
    // The port is not part of the key: one entry per network address.
    std::unordered_map<CNetAddr, int, CNetAddrHasher> mapIdByAddr GUARDED_BY(cs_addrMan);
    std::vector<int> vRandom GUARDED_BY(cs_addrMan);
    int32_t nTried GUARDED_BY(cs_addrMan);
    int32_t vvTried[ADDRMAN_TRIED_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE] GUARDED_BY(cs_addrMan);
    int32_t nNew GUARDED_BY(cs_addrMan);
    int32_t vvNew[ADDRMAN_NEW_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE] GUARDED_BY(cs_addrMan);
    int64_t nLastGoodTime GUARDED_BY(cs_addrMan);
    uint256 nBucketKey GUARDED_BY(cs_addrMan);

    void Reset_() EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    CAddrInfo* Find(const CNetAddr& addr, int* pnId = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    CAddrInfo* Create(const CAddress& addr, const CNetAddr& addrSource, int* pnId = nullptr)
        EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void Delete(int nId) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void ClearNew(int nUBucket, int nUBucketPos) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void MakeTried(CAddrInfo& info, int nId) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    // Whether an entry held in nRefCount new slots may take the given one.
    bool MayTakeNewSlot(int nUBucket, int nUBucketPos, int nRefCount, int64_t nNow)
        EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    // nNow: the adjusted time, taken once per batch.
    bool Add_(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty, int64_t nNow)
        EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void Good_(const CService& addr, int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void Attempt_(const CService& addr, bool fCountFailure, int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    CAddrInfo Select_(bool fNewOnly) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void GetAddr_(std::vector<CAddress>& vAddr) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void Connected_(const CService& addr, int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    void SetServices_(const CService& addr, ServiceFlags nServices) EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
    int Check_() const EXCLUSIVE_LOCKS_REQUIRED(cs_addrMan);
};

#endif // CORVANE_NET_ADDRMAN_H
