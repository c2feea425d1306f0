#include "node/validation.h"

#include "node/txmempool.h"
#include "primitives/hash.h"
#include "primitives/random.h"

#include <limits>

// Defined in the order the state is built; the clean-up object comes last, so it runs first at exit.
CCriticalSection cs_main;
BlockMap mapBlockIndex;
CChain chainActive;

CBlockIndex* pindexBestHeader = nullptr;
CBlockIndex* pindexBestInvalid = nullptr;
CWaitableCriticalSection csBestBlock;
boost::condition_variable cvBlockChange;
CFeeRate minRelayTxFee(10000);
// Built after the relay fee it starts from.
CTxMemPool mempool(::minRelayTxFee);
CScript COINBASE_FLAGS;
const std::string strMessageMagic = "SabreLon Signed Message:\n";
std::set<CBlockIndex*, CBlockIndexWorkComparator> setBlockIndexCandidates;
std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
CCriticalSection cs_LastBlockFile;
std::vector<CBlockFileInfo> vinfoBlockFile;
int nLastBlockFile = 0;
bool fCheckForPruning = false;
CCriticalSection cs_nBlockSequenceId;
uint32_t nBlockSequenceId = 1;
std::set<CBlockIndex*> setDirtyBlockIndex;
std::set<int> setDirtyFileInfo;
VersionBitsCache versionbitscache;
ThresholdConditionCache warningcache[VERSIONBITS_NUM_BITS];

std::unique_ptr<CCoinsViewCache> pcoinsTip;
std::unique_ptr<CBlockTreeDB> pblocktree;

std::atomic<bool> fImporting(false);
std::atomic<bool> fReindex(false);
bool fTxIndex = false;
bool fHavePruned = false;
bool fPruneMode = false;
bool fCheckBlockIndex = false;
bool fCheckpointsEnabled = true;
bool fRequireStandard = true;
bool fBIP37 = false;
int nScriptCheckThreads = 0;
size_t nCoinCacheUsage = 5000 * 300;
uint64_t nPruneTarget = 0;
int64_t nMaxTipAge = 24 * 60 * 60;
CAmount maxTxFee = 100000000;
std::atomic<int64_t> nTimeBestReceived(0);

bool fLargeWorkForkFound = false;
bool fLargeWorkInvalidChainFound = false;
CBlockIndex* pindexBestForkTip = nullptr;
CBlockIndex* pindexBestForkBase = nullptr;

namespace {

// The owner of every entry of mapBlockIndex, in the order they were made.
std::vector<std::unique_ptr<CBlockIndex>> vBlockIndexStore GUARDED_BY(cs_main);

} // namespace

BlockHasher::BlockHasher()
    : k0(GetRand(std::numeric_limits<uint64_t>::max())), k1(GetRand(std::numeric_limits<uint64_t>::max()))
{
}

size_t BlockHasher::operator()(const uint256& hash) const { return SipHashUint256(k0, k1, hash); }

bool CBlockIndexWorkComparator::operator()(const CBlockIndex* pa, const CBlockIndex* pb) const
{
    if (pa->nChainWork != pb->nChainWork) return pa->nChainWork < pb->nChainWork;
    // The block that became complete first wins, so it sorts last.
    const uint32_t nSeqA = static_cast<uint32_t>(pa->nSequenceId);
    const uint32_t nSeqB = static_cast<uint32_t>(pb->nSequenceId);
    if (nSeqA != nSeqB) return nSeqA > nSeqB;
    return pa > pb;
}

CBlockIndex* LookupBlockIndex(const uint256& hash)
{
    const BlockMap::const_iterator it = mapBlockIndex.find(hash);
    return it == mapBlockIndex.end() ? nullptr : it->second;
}

CBlockIndex* InsertBlockIndex(const uint256& hash)
{
    if (hash.IsNull()) return nullptr;
    if (CBlockIndex* pindex = LookupBlockIndex(hash)) return pindex;
    vBlockIndexStore.push_back(std::make_unique<CBlockIndex>());
    CBlockIndex* pindex = vBlockIndexStore.back().get();
    // Keys of an unordered map never move, not even on a rehash, so the entry may point at its key.
    pindex->pBlockHash = &mapBlockIndex.emplace(hash, pindex).first->first;
    return pindex;
}

void FreeBlockIndex()
{
    // The map goes first, so it never holds a pointer to a freed entry.
    mapBlockIndex.clear();
    vBlockIndexStore.clear();
}

namespace {

// Frees the block index at process exit, before the map itself goes.
class CMainCleanup
{
public:
    CMainCleanup() = default;
    CMainCleanup(const CMainCleanup&) = delete;
    CMainCleanup& operator=(const CMainCleanup&) = delete;
    ~CMainCleanup()
    {
        LOCK(cs_main);
        FreeBlockIndex();
    }
} instance_of_cmaincleanup;

} // namespace

// The published height is an atomic of its own inside the chain, so reading it needs no lock.
int PublishedChainHeight() NO_THREAD_SAFETY_ANALYSIS { return chainActive.PublishedHeight(); }
