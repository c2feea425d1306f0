// The memory pool against a plain model of it: after every one of thousands of random adds, prioritisations,
// removals, connected and disconnected blocks, reorganisation removals, expiries and evictions, the model's
// ancestor and descendant sums, links and orderings (worked out afresh from the transactions' inputs, with exact
// integer arithmetic) must be what the pool keeps incrementally, and the pool's own consistency check runs too.
#include "node/txmempool.h"

#include "consensus/chainparams.h"
#include "test/mempool_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Fee rates are compared by multiplying across, fee of one by size of the other, so nothing is
// rounded by a division and the products fit in 128 bits.
typedef __int128 Wide;

// Small limits, so that refusals are common.
const uint64_t LIMIT_ANCESTOR_COUNT = 8;
const uint64_t LIMIT_ANCESTOR_SIZE = 2500;
const uint64_t LIMIT_DESCENDANT_COUNT = 8;
const uint64_t LIMIT_DESCENDANT_SIZE = 2500;
// SetUp asserts that the chain parameters agree with this, since both the ages of funding outputs
// and the expected reorganisation removals are worked out from it.
const int COIN_MATURITY = 10;

// Blocks keep copies of these entries after the pool has dropped them, so that a disconnected
// block can bring back the same transactions with the same fees.
struct ModelEntry {
    std::shared_ptr<const CTransaction> ptx;
    // The fee without prioritisation; the deltas are kept apart in mapDelta and added by ModFee.
    CAmount nFee = 0;
    int64_t nTime = 0;
    int64_t nSigOps = 0;
    // Insertion order, which breaks ties of equal entry times.
    uint64_t nSeq = 0;
};

// The sums of one entry worked out from the model.
struct ModelSums {
    // Starts at one because an entry counts itself among its ancestors and among its descendants.
    uint64_t nCount = 1;
    uint64_t nSize = 0;
    CAmount nFees = 0;
    int64_t nSigOps = 0;
};

struct ConnectedBlock {
    std::vector<ModelEntry> vtx;
    // The coin records the block touched, as they were before it; absent records are missing here.
    std::map<uint256, CCoins> mapBefore;
};

// Each operation makes the same change to the pool and to mapModel, working out from the model
// which entries must leave. The coins stand for the confirmed chain, and vBlocks holds the blocks
// that can still be undone. Random choices come from one generator seeded with the test parameter,
// so a seed and a step number lead back to a failure.
class MemPoolModelTest : public ::testing::TestWithParam<uint64_t>
{
protected:
    static void SetUpTestSuite() { SelectParams("regtest"); }
    void SetUp() override
    {
        ASSERT_EQ(Params().GetConsensus().nCoinMaturity, COIN_MATURITY);
        rng.seed(GetParam());
        pool.SetChainRules(&rules);
        pool.SetCheckFrequency(1);
    }

    // Gives 0 to n - 1. The caller must rule out n = 0, where n - 1 wraps round to the largest
    // 64-bit value; hence the checks for an empty pool or block list before a random pick.
    uint64_t Rand(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); }
    bool Chance(unsigned int nPercent) { return Rand(100) < nPercent; }

    // ---- The model ----

    CAmount ModFee(const uint256& txid) const
    {
        // Deltas are also kept for transactions outside the pool. A fee of 2000 with deltas adding
        // up to -1500 counts as 500, and a small fee can fall below zero.
        const auto delta = mapDelta.find(txid);
        return mapModel.at(txid).nFee + (delta == mapDelta.end() ? 0 : delta->second);
    }
    uint64_t Size(const uint256& txid) const { return mapModel.at(txid).ptx->GetTotalSize(); }

    std::set<uint256> ParentsOf(const CTransaction& tx) const
    {
        // A set, because a transaction that spends two outputs of one parent still has that parent
        // only once. Inputs whose transaction is not in the model are confirmed coins and make no
        // link.
        std::set<uint256> setParents;
        for (const CTxIn& txin : tx.vin) {
            if (mapModel.count(txin.prevout.hash)) setParents.insert(txin.prevout.hash);
        }
        return setParents;
    }

    std::map<uint256, std::set<uint256>> ChildrenMap() const
    {
        // Rebuilt from the inputs at each call, so it reflects the model as it is at that moment.
        // A transaction without children has no key here, which the users of the map must allow
        // for.
        std::map<uint256, std::set<uint256>> mapChildren;
        for (const auto& item : mapModel) {
            for (const uint256& parent : ParentsOf(*item.second.ptx))
                mapChildren[parent].insert(item.first);
        }
        return mapChildren;
    }

    std::set<uint256> Ancestors(const CTransaction& tx) const
    {
        // The transaction itself is not included and need not be in the model, so the limits can
        // be worked out before it is added.
        std::set<uint256> setAncestors;
        std::vector<uint256> vTodo;
        for (const uint256& parent : ParentsOf(tx))
            vTodo.push_back(parent);
        while (!vTodo.empty()) {
            const uint256 txid = vTodo.back();
            vTodo.pop_back();
            // An ancestor reached along two paths is queued twice but counted once; without this
            // the sums would be too high wherever paths join again.
            if (!setAncestors.insert(txid).second) continue;
            for (const uint256& parent : ParentsOf(*mapModel.at(txid).ptx))
                vTodo.push_back(parent);
        }
        return setAncestors;
    }

    // The roots and everything that descends from them.
    static std::set<uint256> Closure(const std::set<uint256>& setRoots,
                                     const std::map<uint256, std::set<uint256>>& mapChildren)
    {
        // The result includes the roots, so a caller that wants only the descendants has to erase
        // them. No roots give an empty result.
        std::set<uint256> setAll;
        std::vector<uint256> vTodo(setRoots.begin(), setRoots.end());
        while (!vTodo.empty()) {
            const uint256 txid = vTodo.back();
            vTodo.pop_back();
            if (!setAll.insert(txid).second) continue;
            const auto children = mapChildren.find(txid);
            if (children != mapChildren.end())
                vTodo.insert(vTodo.end(), children->second.begin(), children->second.end());
        }
        return setAll;
    }

    // setOthers must not contain self, which is added separately and would otherwise count twice.
    ModelSums SumsOver(const std::set<uint256>& setOthers, const uint256& self) const
    {
        ModelSums sums;
        sums.nCount = setOthers.size() + 1;
        for (const uint256& txid : setOthers) {
            sums.nSize += Size(txid);
            sums.nFees += ModFee(txid);
            sums.nSigOps += mapModel.at(txid).nSigOps;
        }
        sums.nSize += Size(self);
        sums.nFees += ModFee(self);
        sums.nSigOps += mapModel.at(self).nSigOps;
        return sums;
    }

    void RemoveFromModel(const std::set<uint256>& setTxids)
    {
        for (const uint256& txid : setTxids)
            mapModel.erase(txid);
    }

    // ---- Orders, worked out exactly ----

    // The package with descendants counts when it pays a higher rate than the entry alone.
    void DescendantScore(const uint256& txid, const std::map<uint256, ModelSums>& mapDesc, Wide& fee, Wide& size) const
    {
        const ModelSums& desc = mapDesc.at(txid);
        fee = ModFee(txid);
        size = Size(txid);
        // An entry paying 1000 for 200 bytes in a package paying 5000 for 400 gives 5000 * 200 =
        // 1000000 against 1000 * 400 = 400000, so the package's figures are used. When the rates
        // are equal the entry's own figures stay, which gives the same ratio.
        if (Wide(desc.nFees) * size > fee * Wide(desc.nSize)) {
            fee = desc.nFees;
            size = desc.nSize;
        }
    }

    bool DescendantScoreBefore(const uint256& a, const uint256& b, const std::map<uint256, ModelSums>& mapDesc) const
    {
        Wide feeA, sizeA, feeB, sizeB;
        DescendantScore(a, mapDesc, feeA, sizeA);
        DescendantScore(b, mapDesc, feeB, sizeB);
        // The lowest rate comes first, so the front of this index is what gets evicted. At equal
        // rates the later entry comes first; with equal times as well, neither is before the
        // other.
        if (feeA * sizeB == sizeA * feeB) return mapModel.at(a).nTime > mapModel.at(b).nTime;
        return feeA * sizeB < sizeA * feeB;
    }

    bool MiningScoreBefore(const uint256& a, const uint256& b) const
    {
        // Casting the fee carries the product out in signed 128 bits. Multiplied directly by an
        // unsigned 64-bit size, a negative fee would turn into a huge positive number.
        const Wide l = Wide(ModFee(a)) * Size(b), r = Wide(ModFee(b)) * Size(a);
        // The larger id wins a tie here, whereas the ancestor score below prefers the smaller one.
        // Ids are unique, so both orders are strict.
        if (l == r) return b < a;
        return l > r;
    }

    bool AncestorScoreBefore(const uint256& a, const uint256& b, const std::map<uint256, ModelSums>& mapAnc) const
    {
        const Wide l = Wide(mapAnc.at(a).nFees) * mapAnc.at(b).nSize;
        const Wide r = Wide(mapAnc.at(a).nSize) * mapAnc.at(b).nFees;
        if (l == r) return a < b;
        return l > r;
    }

    template <typename Tag> std::vector<uint256> Walk()
    {
        // Reads the pool's index in its own order; the caller holds pool.cs during the walk.
        std::vector<uint256> vTxids;
        for (const CTxMemPoolEntry& entry : pool.mapTx.get<Tag>())
            vTxids.push_back(entry.GetTx().GetHash());
        return vTxids;
    }

    static std::set<uint256> Hashes(const CTxMemPool::setEntries& setEntries)
    {
        std::set<uint256> setHashes;
        for (CTxMemPool::txiter it : setEntries)
            setHashes.insert(it->GetTx().GetHash());
        return setHashes;
    }

    // ---- Comparison of the pool with the model ----

    void ExpectSumsAndLinks(std::map<uint256, ModelSums>& mapAnc, std::map<uint256, ModelSums>& mapDesc)
    {
        const std::map<uint256, std::set<uint256>> mapChildren = ChildrenMap();
        uint64_t nTotalSize = 0;
        for (const auto& item : mapModel) {
            const uint256& txid = item.first;
            const CTxMemPool::txiter it = pool.mapTx.find(txid);
            ASSERT_TRUE(it != pool.mapTx.end());
            // Closure returns the root as well, so it is erased before SumsOver adds the entry
            // itself.
            std::set<uint256> setDescendants = Closure({txid}, mapChildren);
            setDescendants.erase(txid);
            // Besides being compared below, the sums are stored in the caller's maps, because
            // ExpectOrders looks up each id there afterwards.
            const ModelSums anc = mapAnc[txid] = SumsOver(Ancestors(*item.second.ptx), txid);
            const ModelSums desc = mapDesc[txid] = SumsOver(setDescendants, txid);
            nTotalSize += Size(txid);
            EXPECT_EQ(it->GetModifiedFee(), ModFee(txid));
            EXPECT_EQ(it->GetCountWithAncestors(), anc.nCount);
            EXPECT_EQ(it->GetSizeWithAncestors(), anc.nSize);
            EXPECT_EQ(it->GetModFeesWithAncestors(), anc.nFees);
            EXPECT_EQ(it->GetSigOpCountWithAncestors(), anc.nSigOps);
            EXPECT_EQ(it->GetCountWithDescendants(), desc.nCount);
            EXPECT_EQ(it->GetSizeWithDescendants(), desc.nSize);
            EXPECT_EQ(it->GetModFeesWithDescendants(), desc.nFees);
            EXPECT_EQ(Hashes(pool.GetMemPoolParents(it)), ParentsOf(*item.second.ptx));
            const auto children = mapChildren.find(txid);
            EXPECT_EQ(Hashes(pool.GetMemPoolChildren(it)),
                      children == mapChildren.end() ? std::set<uint256>() : children->second);
        }
        EXPECT_EQ(pool.GetTotalTxSize(), nTotalSize);
    }

    void ExpectOrders(const std::map<uint256, ModelSums>& mapAnc, const std::map<uint256, ModelSums>& mapDesc)
    {
        const std::vector<uint256> vDescendant = Walk<descendant_score>();
        // Comparing neighbours is enough for a sorted sequence. Entries of equal score and time
        // may stand either way round, so this only demands that the later one does not belong
        // before the earlier; the two checks below can insist on a strict order.
        for (size_t i = 1; i < vDescendant.size(); i++)
            EXPECT_FALSE(DescendantScoreBefore(vDescendant[i], vDescendant[i - 1], mapDesc))
                << "descendant score " << i;
        const std::vector<uint256> vMining = Walk<mining_score>();
        for (size_t i = 1; i < vMining.size(); i++)
            EXPECT_TRUE(MiningScoreBefore(vMining[i - 1], vMining[i])) << "mining score " << i;
        const std::vector<uint256> vAncestor = Walk<ancestor_score>();
        for (size_t i = 1; i < vAncestor.size(); i++)
            EXPECT_TRUE(AncestorScoreBefore(vAncestor[i - 1], vAncestor[i], mapAnc)) << "ancestor score " << i;

        std::vector<uint256> vByTime;
        for (const auto& item : mapModel)
            vByTime.push_back(item.first);
        // Equal times fall back on insertion order, which leaves no ties, so the whole sequence
        // can be compared at once.
        std::sort(vByTime.begin(), vByTime.end(), [&](const uint256& a, const uint256& b) {
            const ModelEntry &ea = mapModel.at(a), &eb = mapModel.at(b);
            return ea.nTime != eb.nTime ? ea.nTime < eb.nTime : ea.nSeq < eb.nSeq;
        });
        EXPECT_EQ(Walk<entry_time>(), vByTime);
    }

    void ExpectPoolMatchesModel()
    {
        pool.check(&coins);
        LOCK(pool.cs);
        // Equal sizes, together with finding each model id in the pool, rule out entries that only
        // the pool has.
        ASSERT_EQ(pool.mapTx.size(), mapModel.size());
        std::map<uint256, ModelSums> mapAnc, mapDesc;
        ExpectSumsAndLinks(mapAnc, mapDesc);
        ExpectOrders(mapAnc, mapDesc);
        ASSERT_EQ(pool.vTxidEntries.size(), mapModel.size());
        // Each entry stores its own position in this vector, so a removal that moves another entry
        // into the gap must correct that entry's index too.
        for (size_t i = 0; i < pool.vTxidEntries.size(); i++) {
            EXPECT_EQ(pool.vTxidEntries[i].second->GetTxidEntryIndex(), i);
            EXPECT_EQ(pool.vTxidEntries[i].first, pool.vTxidEntries[i].second->GetTx().GetHash());
        }
    }

    // ---- Operations ----

    ModelEntry NewEntry(const CMutableTransaction& mtx, CAmount nFee)
    {
        ModelEntry entry;
        entry.ptx = std::make_shared<const CTransaction>(mtx);
        // Few distinct fees and times, so that orders meet ties.
        entry.nFee = nFee;
        // The clock moves on by 0, 1 or 2, so times never go backwards and about a third of the
        // entries share the time before them.
        nNow += Rand(3);
        entry.nTime = nNow;
        // Not counted from the scripts; the pool is simply told this figure and has to sum it
        // correctly.
        entry.nSigOps = Rand(4);
        entry.nSeq = nSeq++;
        return entry;
    }

    void AddToPool(const ModelEntry& entry, CTxMemPool::setEntries* pSetAncestors)
    {
        const CTransaction& tx = *entry.ptx;
        const CTxMemPoolEntry poolEntry =
            TestEntry().Fee(entry.nFee).Time(entry.nTime).SigOps(entry.nSigOps).FromTx(tx);
        // A new transaction brings the ancestor set already found by the limit check. One
        // returning from a block passes null and uses the overload without a set.
        if (pSetAncestors) {
            pool.addUnchecked(tx.GetHash(), poolEntry, *pSetAncestors);
        } else {
            pool.addUnchecked(tx.GetHash(), poolEntry);
        }
        mapModel[tx.GetHash()] = entry;
    }

    // The outputs of pool transactions that no pool transaction spends.
    std::vector<std::pair<COutPoint, CAmount>> UnspentPoolOutputs() const
    {
        std::set<COutPoint> setSpent;
        for (const auto& item : mapModel) {
            for (const CTxIn& txin : item.second.ptx->vin)
                setSpent.insert(txin.prevout);
        }
        std::vector<std::pair<COutPoint, CAmount>> vUnspent;
        for (const auto& item : mapModel) {
            for (uint32_t n = 0; n < item.second.ptx->vout.size(); n++) {
                const COutPoint outpoint(item.first, n);
                if (!setSpent.count(outpoint)) vUnspent.emplace_back(outpoint, item.second.ptx->vout[n].nValue);
            }
        }
        return vUnspent;
    }

    // A fresh confirmed output; now and then a coinbase or coinstake output near maturity.
    std::pair<COutPoint, CAmount> FreshFunding()
    {
        const unsigned int nKind = Rand(4);
        // Ordinary outputs are 1 to 20 blocks old. Coinbase and coinstake outputs are 8 to 13
        // blocks old, on both sides of the maturity of 10, so RemoveForReorg finds some that are
        // too young.
        const int nAge = nKind < 2 ? 1 + Rand(20) : COIN_MATURITY - 2 + Rand(6);
        return {FundOutput(coins, ONE_COIN, nHeight - nAge, nKind == 2, nKind == 3), ONE_COIN};
    }

    // Whether the search under the small limits must succeed, from the model's own sums.
    bool ModelAllows(const CTransaction& tx)
    {
        const std::set<uint256> setAncestors = Ancestors(tx);
        // The new transaction counts too: seven ancestors make eight and pass, eight ancestors are
        // refused.
        if (setAncestors.size() + 1 > LIMIT_ANCESTOR_COUNT) return false;
        uint64_t nSize = tx.GetTotalSize();
        const std::map<uint256, std::set<uint256>> mapChildren = ChildrenMap();
        for (const uint256& txid : setAncestors) {
            nSize += Size(txid);
            // The closure already contains the ancestor itself, so the one added below stands for
            // the new transaction alone. With seven in the closure it still fits; with eight it
            // does not.
            std::set<uint256> setDescendants = Closure({txid}, mapChildren);
            uint64_t nDescendantSize = 0;
            for (const uint256& d : setDescendants)
                nDescendantSize += Size(d);
            if (setDescendants.size() + 1 > LIMIT_DESCENDANT_COUNT) return false;
            if (nDescendantSize + tx.GetTotalSize() > LIMIT_DESCENDANT_SIZE) return false;
        }
        // The size over all ancestors can be tested last, since only the yes or no is compared
        // with the pool, not which limit was hit.
        return nSize <= LIMIT_ANCESTOR_SIZE;
    }

    void AddRandomTransaction()
    {
        std::vector<std::pair<COutPoint, CAmount>> vPoolOutputs = UnspentPoolOutputs();
        std::shuffle(vPoolOutputs.begin(), vPoolOutputs.end(), rng);
        std::vector<std::pair<COutPoint, CAmount>> vInputs;
        // No pool input in about 30 percent of cases, otherwise one to three but never more than
        // there are. Taking the front of the shuffled list gives a random choice without repeats.
        const size_t nFromPool =
            vPoolOutputs.empty() || Chance(30) ? 0 : 1 + Rand(std::min<size_t>(3, vPoolOutputs.size()));
        vInputs.assign(vPoolOutputs.begin(), vPoolOutputs.begin() + nFromPool);
        CAmount nIn = 0;
        for (const auto& input : vInputs)
            nIn += input.second;
        // Splitting thins the amounts out; a fresh input keeps them well above the fees.
        if (nIn < 100000 || Chance(20)) {
            // Without pool inputs nIn is zero and this branch is taken, so a transaction always
            // has at least one input.
            vInputs.push_back(FreshFunding());
            nIn += vInputs.back().second;
        }
        std::vector<COutPoint> vPrevouts;
        for (const auto& input : vInputs)
            vPrevouts.push_back(input.first);
        // At most 5000, far below the 100000 that the inputs are sure to hold here, so the outputs
        // stay positive.
        const CAmount nFee = 1000 * Rand(6);
        const unsigned int nOutputs = 1 + Rand(3);
        // The division can leave one or two units over when there are three outputs. The entry is
        // given nFee itself, so the sums do not depend on that remainder.
        const ModelEntry entry =
            NewEntry(SpendTx(vPrevouts, std::vector<CAmount>(nOutputs, (nIn - nFee) / nOutputs)), nFee);

        CTxMemPool::setEntries setAncestors;
        std::string strError;
        bool fAllowed;
        {
            LOCK(pool.cs);
            fAllowed = pool.CalculateMemPoolAncestors(TestEntry().FromTx(*entry.ptx), setAncestors,
                                                      LIMIT_ANCESTOR_COUNT, LIMIT_ANCESTOR_SIZE, LIMIT_DESCENDANT_COUNT,
                                                      LIMIT_DESCENDANT_SIZE, strError);
        }
        // Checked in both directions: the pool may neither refuse what the model allows nor accept
        // what it forbids.
        ASSERT_EQ(fAllowed, ModelAllows(*entry.ptx)) << strError;
        // A refused transaction is dropped, though the clock and the sequence number have already
        // moved on.
        if (fAllowed) AddToPool(entry, &setAncestors);
    }

    uint256 RandomPoolTxid()
    {
        auto it = mapModel.begin();
        std::advance(it, Rand(mapModel.size()));
        return it->first;
    }

    void Prioritise()
    {
        // Starts with an id that is not in the pool, because a delta must also be accepted for a
        // transaction the pool does not know.
        uint256 txid = FreshOutPoint().hash;
        if (!mapModel.empty() && Chance(80)) {
            txid = RandomPoolTxid();
        } else if (!vBlocks.empty() && Chance(50)) {
            // It comes back if its block is disconnected.
            txid = vBlocks.back().vtx[Rand(vBlocks.back().vtx.size())].ptx->GetHash();
        }
        // From -2000 to 2000 in steps of 500. The cast comes before the subtraction because Rand
        // returns an unsigned number, and 0 - 4 would wrap round.
        const CAmount nDelta = 500 * (static_cast<CAmount>(Rand(9)) - 4);
        pool.PrioritiseTransaction(txid, txid.ToString(), 0, nDelta);
        // Deltas for the same id add up, here as in the pool.
        mapDelta[txid] += nDelta;
    }

    void RemoveRecursive()
    {
        const uint256 txid = RandomPoolTxid();
        std::list<CTransaction> removed;
        pool.removeRecursive(*mapModel.at(txid).ptx, removed);
        // Worked out while the model still holds the whole package; once its entries are erased,
        // the links between them are gone.
        const std::set<uint256> setGone = Closure({txid}, ChildrenMap());
        EXPECT_EQ(removed.size(), setGone.size());
        RemoveFromModel(setGone);
    }

    void ConnectBlock()
    {
        // Some pool transactions with all their ancestors, parents first.
        std::set<uint256> setBlock;
        // One to three picks, which may overlap; the set keeps each transaction once.
        for (unsigned int i = 1 + Rand(3); i > 0 && !mapModel.empty(); i--) {
            const uint256 txid = RandomPoolTxid();
            const std::set<uint256> setAncestors = Ancestors(*mapModel.at(txid).ptx);
            setBlock.insert(txid);
            setBlock.insert(setAncestors.begin(), setAncestors.end());
        }
        std::vector<uint256> vOrder(setBlock.begin(), setBlock.end());
        // A child's ancestors include its parent and all of that parent's ancestors, so its count
        // is larger and sorting by count puts parents first.
        std::stable_sort(vOrder.begin(), vOrder.end(), [&](const uint256& a, const uint256& b) {
            return Ancestors(*mapModel.at(a).ptx).size() < Ancestors(*mapModel.at(b).ptx).size();
        });
        ConnectedBlock block;
        for (const uint256& txid : vOrder)
            block.vtx.push_back(mapModel.at(txid));

        // Now and then a transaction of the block double-spends a confirmed input of a pool transaction.
        const std::map<uint256, std::set<uint256>> mapChildren = ChildrenMap();
        std::set<uint256> setConflictRoots;
        if (!mapModel.empty() && Chance(50)) {
            const uint256 victim = RandomPoolTxid();
            const COutPoint& prevout = mapModel.at(victim).ptx->vin[0].prevout;
            // The victim must stay outside the block, and the input it loses must be a confirmed
            // coin, not an output of another pool transaction.
            if (!setBlock.count(victim) && !mapModel.count(prevout.hash)) {
                // A lock time never used before: the same spend may have come back from a disconnected block.
                CMutableTransaction mtx = SpendTx({prevout}, {1000});
                mtx.nLockTime = nSeq;
                block.vtx.push_back(NewEntry(mtx, 0));
                setConflictRoots.insert(victim);
            }
        }
        // No transaction taken from the pool into the block can be among these: its ancestors are
        // all in the block too, and the victim is not.
        const std::set<uint256> setConflicts = Closure(setConflictRoots, mapChildren);

        std::vector<CTransaction> vtx;
        for (const ModelEntry& entry : block.vtx) {
            vtx.push_back(*entry.ptx);
            // Every record is saved before UpdateCoins changes any. Inputs are saved as well as
            // the transaction's own id, since the block alters both.
            SaveCoins(block, entry.ptx->GetHash());
            for (const CTxIn& txin : entry.ptx->vin)
                SaveCoins(block, txin.prevout.hash);
        }
        std::list<CTransaction> conflicts;
        // The height goes up first, so the pool and the coin updates that follow work with the new
        // block's height.
        pool.removeForBlock(vtx, ++nHeight, conflicts);
        for (const CTransaction& tx : vtx)
            rules.UpdateCoins(tx, coins, nHeight);

        std::set<uint256> setListed;
        for (const CTransaction& tx : conflicts)
            setListed.insert(tx.GetHash());
        EXPECT_EQ(setListed, setConflicts);
        RemoveFromModel(setBlock);
        RemoveFromModel(setConflicts);
        for (const uint256& txid : setBlock)
            mapDelta.erase(txid);
        // Prioritisation ends for the block's transactions and for the one directly double-spent;
        // descendants of that one keep their deltas in the model.
        for (const uint256& txid : setConflictRoots)
            mapDelta.erase(txid);
        vBlocks.push_back(block);
    }

    void SaveCoins(ConnectedBlock& block, const uint256& txid)
    {
        if (block.mapBefore.count(txid)) return;
        const CCoins* pCoins = coins.AccessCoins(txid);
        // A transaction without a record is saved as an empty one, so undoing the block overwrites
        // the outputs it created with nothing.
        block.mapBefore[txid] = pCoins ? *pCoins : CCoins();
    }

    // The block's transactions come back when their inputs are there (most do), the others leave with their
    // spenders, and the ones that came back are linked to their pool children.
    void DisconnectBlock()
    {
        const ConnectedBlock block = vBlocks.back();
        vBlocks.pop_back();
        // Writing the old records back undoes the block's spends and its new outputs, and must
        // happen before the inputs are looked up below.
        for (const auto& item : block.mapBefore) {
            CCoinsModifier modifier = coins.ModifyCoins(item.first);
            *modifier = item.second;
        }
        nHeight--;

        std::vector<uint256> vReadded;
        // Goes through the block in its own order, parents first, so a parent that has just come
        // back already counts as a source for its children.
        for (const ModelEntry& blockEntry : block.vtx) {
            const CTransaction& tx = *blockEntry.ptx;
            bool fInputs = true;
            for (const CTxIn& txin : tx.vin) {
                const CCoins* pCoins = coins.AccessCoins(txin.prevout.hash);
                fInputs &= mapModel.count(txin.prevout.hash) != 0 || (pCoins && pCoins->IsAvailable(txin.prevout.n));
            }
            if (fInputs && Chance(90)) {
                ModelEntry entry = blockEntry;
                // It returns as the newest entry, with a new time and sequence number but its old
                // fee; deltas given while it was in the block now apply.
                entry.nTime = nNow;
                entry.nSeq = nSeq++;
                AddToPool(entry, nullptr);
                vReadded.push_back(tx.GetHash());
            } else {
                // The transaction is not in the pool, so ChildrenMap has no links from it. Its
                // spenders are found through their inputs and serve as the roots of what must
                // leave.
                std::set<uint256> setSpenders;
                for (const auto& item : mapModel) {
                    for (const CTxIn& txin : item.second.ptx->vin) {
                        if (txin.prevout.hash == tx.GetHash()) setSpenders.insert(item.first);
                    }
                }
                const std::set<uint256> setGone = Closure(setSpenders, ChildrenMap());
                std::list<CTransaction> removed;
                pool.removeRecursive(tx, removed);
                EXPECT_EQ(removed.size(), setGone.size());
                RemoveFromModel(setGone);
            }
        }
        // The entries were added without regard to children already in the pool, so sums and links
        // can only be compared after this call.
        pool.UpdateTransactionsFromBlock(vReadded);
    }

    void RemoveForReorg()
    {
        // Between two below the current height and one above it, so the same coin can be mature in
        // one call and too young in another.
        const unsigned int nPoolHeight = nHeight + 1 - Rand(4);
        std::set<uint256> setMarked;
        rules.setNonFinal.clear();
        for (const auto& item : mapModel) {
            const CTransaction& tx = *item.second.ptx;
            if (Chance(2)) {
                rules.setNonFinal.insert(item.first);
                setMarked.insert(item.first);
            }
            for (const CTxIn& txin : tx.vin) {
                if (mapModel.count(txin.prevout.hash)) continue;
                const CCoins* pCoins = coins.AccessCoins(txin.prevout.hash);
                // With a coinbase at height 990, a pool height of 999 gives a depth of 9, and the
                // spender has to leave; at 1000 it may stay.
                if ((pCoins->IsCoinBase() || pCoins->IsCoinStake()) &&
                    static_cast<int64_t>(nPoolHeight) - pCoins->nHeight < COIN_MATURITY)
                    setMarked.insert(item.first);
            }
        }
        // Either answer may come up, and the set expected to leave is the same for both.
        rules.fLockPointsValid = Chance(50);
        const std::set<uint256> setGone = Closure(setMarked, ChildrenMap());
        pool.removeForReorg(&coins, nPoolHeight, 0);
        RemoveFromModel(setGone);
        rules.setNonFinal.clear();
    }

    void Expire()
    {
        int64_t nCutoff = nNow;
        for (const auto& item : mapModel)
            nCutoff = std::min(nCutoff, item.second.nTime);
        // The oldest time plus 0 to 3. With 0 no entry is older than the cutoff, and Expire must
        // return zero; an entry whose time equals the cutoff stays unless an ancestor of it
        // expires.
        nCutoff += Rand(4);
        std::set<uint256> setOld;
        for (const auto& item : mapModel) {
            if (item.second.nTime < nCutoff) setOld.insert(item.first);
        }
        const std::set<uint256> setGone = Closure(setOld, ChildrenMap());
        EXPECT_EQ(pool.Expire(nCutoff), static_cast<int>(setGone.size()));
        RemoveFromModel(setGone);
    }

    // A limit just below the pool's use evicts exactly the package of the lowest descendant score.
    void TrimOnePackage()
    {
        uint256 lowest;
        {
            LOCK(pool.cs);
            // Taken from the pool, because equal scores and times leave open which entry comes
            // first; the order itself was checked after the previous step.
            lowest = pool.mapTx.get<descendant_score>().begin()->GetTx().GetHash();
        }
        const std::set<uint256> setGone = Closure({lowest}, ChildrenMap());
        // Shared pointers keep the transactions alive after the model drops its entries.
        std::vector<std::shared_ptr<const CTransaction>> vGone;
        for (const uint256& txid : setGone)
            vGone.push_back(mapModel.at(txid).ptx);
        RemoveFromModel(setGone);

        std::set<uint256> setSpentByPool;
        for (const auto& item : mapModel) {
            for (const CTxIn& txin : item.second.ptx->vin)
                setSpentByPool.insert(txin.prevout.hash);
        }
        std::set<uint256> setNoSpends;
        for (const auto& ptx : vGone) {
            for (const CTxIn& txin : ptx->vin) {
                // The model has already lost the package, so a parent that was evicted along with
                // its child qualifies too, next to confirmed transactions that nothing left in the
                // pool spends.
                if (!mapModel.count(txin.prevout.hash) && !setSpentByPool.count(txin.prevout.hash))
                    setNoSpends.insert(txin.prevout.hash);
            }
        }
        std::vector<uint256> vNoSpends;
        // One byte below the present use forces an eviction, and the first package already frees
        // enough, so exactly one must go.
        pool.TrimToSize(pool.DynamicMemoryUsage() - 1, &vNoSpends);
        EXPECT_EQ(std::set<uint256>(vNoSpends.begin(), vNoSpends.end()), setNoSpends);
    }

    void RandomStep()
    {
        // Adds outweigh removals while the pool holds fewer than a hundred entries.
        const unsigned int nAddPercent = mapModel.size() < 100 ? 70 : 30;
        // An empty pool can only be added to, since several of the other steps pick an existing
        // entry.
        if (mapModel.empty() || Chance(nAddPercent)) return AddRandomTransaction();
        // The bounds below are cumulative: 20 percent prioritise, 10 remove recursively, 25
        // connect, 20 disconnect, 10 reorganise, 7 expire and 8 trim.
        const unsigned int nRoll = Rand(100);
        if (nRoll < 20) return Prioritise();
        if (nRoll < 30) return RemoveRecursive();
        if (nRoll < 55) return ConnectBlock();
        // With no block left to undo, the step connects one instead.
        if (nRoll < 75) return vBlocks.empty() ? ConnectBlock() : DisconnectBlock();
        if (nRoll < 85) return RemoveForReorg();
        if (nRoll < 92) return Expire();
        return TrimOnePackage();
    }

    std::mt19937_64 rng;
    // The pool is given a pointer to this, so it is declared before the pool and destroyed after
    // it.
    TestChainRules rules;
    CCoinsView viewBase;
    CCoinsViewCache coins{&viewBase};
    CTxMemPool pool{CFeeRate(10000)};

    std::map<uint256, ModelEntry> mapModel;
    std::map<uint256, CAmount> mapDelta;
    std::vector<ConnectedBlock> vBlocks;
    // Only blocks connected by the test are undone, so the height never falls below 1000 and
    // funding heights stay positive.
    int nHeight = 1000;
    int64_t nNow = 1000;
    uint64_t nSeq = 0;
};

TEST_P(MemPoolModelTest, AgreesAfterEveryRandomStep)
{
    for (int nStep = 0; nStep < 3000; nStep++) {
        RandomStep();
        ExpectPoolMatchesModel();
        // An ASSERT in a helper leaves only that helper, so the loop itself has to stop at the
        // first step that failed.
        if (HasFailure()) FAIL() << "seed " << GetParam() << ", step " << nStep;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MemPoolModelTest, ::testing::Values(1, 2, 3));

} // namespace
