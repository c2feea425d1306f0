// Matching a 2,000-transaction block against a light client's Bloom filter, beside the bare MurmurHash3
// calls the match makes. The reference makes exactly those calls (same seeds, same bytes, same count,
// same order), found by a model of the match that reads the filter's bits from its wire form; so the
// ratio is what walking the scripts, building the items and testing the bits add to the hashing. Target:
// at most 1.5. Beside the ratio: each side's time per block, and the calls of the match written item by
// item, the fewest that the rule needs.
#include "bench/bench_ratio.h"
#include "bench/bench_smoke.h"

#include "net/bloom.h"
#include "primitives/hash.h"
#include "primitives/script.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const int BLOCK_TRANSACTIONS = 2000;

Bytes RandomBytes(std::mt19937& rng, size_t nLen)
{
    Bytes v(nLen);
    for (unsigned char& c : v)
        c = static_cast<unsigned char>(rng());
    return v;
}

CScript PayToKeyHash(const Bytes& vchHash)
{
    return CScript() << OP_DUP << OP_HASH160 << vchHash << OP_EQUALVERIFY << OP_CHECKSIG;
}

// The hash calls of one match, recorded by a model of it that keeps its own copy of the bits.
class CMatchModel
{
public:
    explicit CMatchModel(const CBloomFilter& filter)
    {
        CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
        ss << filter;
        ss >> vBits >> nHashFuncs >> nTweak >> nFlags;
    }

    struct CCall {
        uint32_t nSeed;
        Bytes vData;
    };
    std::vector<CCall> vCalls;

    const Bytes& Bits() const { return vBits; }

    // The match as the filter makes it: every item of the transaction gathered and looked up, one hash
    // function at a time over the items still possible, each up to its first clear bit; then, if any
    // was found, the items taken in order. After an insert, an item still to come whose lookup stopped
    // at a bit that is now set goes on from the next function.
    bool IsRelevantAndUpdate(const CTransaction& tx)
    {
        struct CItem {
            Bytes vData;
            uint32_t nOwner;
            bool fPresent;
            uint32_t nMissFunc;
            uint32_t nMissBit;
        };
        std::vector<CItem> vItems;
        vItems.push_back({Bytes(tx.GetHash().begin(), tx.GetHash().end()), 0, false, 0, 0});
        for (uint32_t i = 0; i < tx.vout.size(); ++i)
            for (Bytes& vPush : Pushes(tx.vout[i].scriptPubKey))
                vItems.push_back({vPush, i, false, 0, 0});
        const size_t nInputItems = vItems.size();
        for (uint32_t i = 0; i < tx.vin.size(); ++i) {
            vItems.push_back({OutPoint(tx.vin[i].prevout.hash, tx.vin[i].prevout.n), i, false, 0, 0});
            for (Bytes& vPush : Pushes(tx.vin[i].scriptSig))
                vItems.push_back({vPush, i, false, 0, 0});
        }
        std::vector<size_t> vPossible;
        for (size_t n = 0; n < vItems.size(); ++n)
            vPossible.push_back(n);
        for (uint32_t i = 0; i < nHashFuncs && !vPossible.empty(); ++i) {
            std::vector<size_t> vKept;
            for (const size_t n : vPossible) {
                const uint32_t nBit = BitOf(Hash(i, vItems[n].vData));
                vItems[n].nMissFunc = i;
                vItems[n].nMissBit = nBit;
                if (IsSet(nBit)) vKept.push_back(n);
            }
            vPossible = vKept;
        }
        if (vPossible.empty()) return false;
        for (const size_t n : vPossible)
            vItems[n].fPresent = true;

        bool fFound = vItems[0].fPresent;
        for (size_t n = 1; n < nInputItems; ++n) {
            if (!vItems[n].fPresent) continue;
            fFound = true;
            const uint32_t nOutput = vItems[n].nOwner;
            while (n + 1 < nInputItems && vItems[n + 1].nOwner == nOutput)
                ++n;
            if ((nFlags & BLOOM_UPDATE_MASK) != BLOOM_UPDATE_ALL) continue;
            Insert(OutPoint(tx.GetHash(), nOutput));
            for (size_t m = n + 1; m < vItems.size(); ++m) {
                CItem& item = vItems[m];
                if (item.fPresent || !IsSet(item.nMissBit)) continue;
                item.fPresent = true;
                for (uint32_t i = item.nMissFunc + 1; i < nHashFuncs; ++i) {
                    const uint32_t nBit = BitOf(Hash(i, item.vData));
                    if (!IsSet(nBit)) {
                        item = {item.vData, item.nOwner, false, i, nBit};
                        break;
                    }
                }
            }
        }
        if (fFound) return true;
        for (size_t n = nInputItems; n < vItems.size(); ++n)
            if (vItems[n].fPresent) return true;
        return false;
    }

    // The match written item by item, each lookup made when its turn comes: only the calls it needs.
    bool IsRelevantAndUpdateItemByItem(const CTransaction& tx)
    {
        const auto contains = [&](const Bytes& vData) {
            for (uint32_t i = 0; i < nHashFuncs; ++i)
                if (!IsSet(BitOf(Hash(i, vData)))) return false;
            return true;
        };
        const auto pushMatches = [&](const CScript& script) {
            for (const Bytes& vPush : Pushes(script))
                if (contains(vPush)) return true;
            return false;
        };
        bool fFound = contains(Bytes(tx.GetHash().begin(), tx.GetHash().end()));
        for (uint32_t i = 0; i < tx.vout.size(); ++i) {
            if (!pushMatches(tx.vout[i].scriptPubKey)) continue;
            fFound = true;
            if ((nFlags & BLOOM_UPDATE_MASK) == BLOOM_UPDATE_ALL) Insert(OutPoint(tx.GetHash(), i));
        }
        if (fFound) return true;
        for (const CTxIn& txin : tx.vin)
            if (contains(OutPoint(txin.prevout.hash, txin.prevout.n)) || pushMatches(txin.scriptSig)) return true;
        return false;
    }

private:
    Bytes vBits;
    uint32_t nHashFuncs = 0;
    uint32_t nTweak = 0;
    uint8_t nFlags = 0;

    static Bytes OutPoint(const uint256& hash, uint32_t n)
    {
        Bytes v(hash.begin(), hash.end());
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<unsigned char>(n >> (8 * i)));
        return v;
    }

    uint32_t Hash(uint32_t nFunc, const Bytes& vData)
    {
        const uint32_t nSeed = nFunc * 0xFBA4C795 + nTweak;
        vCalls.push_back({nSeed, vData});
        return MurmurHash3(nSeed, vData);
    }

    uint32_t BitOf(uint32_t nHash) const { return nHash % (vBits.size() * 8); }
    bool IsSet(uint32_t nBit) const { return vBits[nBit >> 3] & (1 << (nBit & 7)); }

    void Insert(const Bytes& vData)
    {
        for (uint32_t i = 0; i < nHashFuncs; ++i) {
            const uint32_t nBit = BitOf(Hash(i, vData));
            vBits[nBit >> 3] |= 1 << (nBit & 7);
        }
    }

    static std::vector<Bytes> Pushes(const CScript& script)
    {
        std::vector<Bytes> vPushes;
        CScript::const_iterator pc = script.begin();
        opcodetype opcode;
        Bytes vData;
        while (script.GetOp(pc, opcode, vData)) {
            if (opcode <= OP_PUSHDATA4 && !vData.empty()) vPushes.push_back(vData);
        }
        return vPushes;
    }
};

// A wallet of 500 keys in the filter (each key and its hash), and a block of ordinary payments
// (one input signed with a key, two outputs paying to key hashes), one in fifty paying the wallet and
// one in a hundred spending such a payment.
struct CBloomBenchSetup {
    CBloomFilter filter;
    std::vector<CTransaction> vtx;
    std::vector<CMatchModel::CCall> vCalls;
    std::vector<bool> vMatched;
    // The model's bits after the block.
    Bytes vFinalBits;
    // The calls of the match written item by item, for comparison: the filter's match looks up a few
    // items that an earlier match in the same transaction makes unneeded (the rest of a matched
    // output's pushes, and the inputs of a transaction matched by its outputs).
    size_t nItemByItemCalls = 0;
    bool fItemByItemAgrees = true;

    CBloomBenchSetup() : filter(1000, 0.0001, 0x5eed, BLOOM_UPDATE_ALL)
    {
        std::mt19937 rng(42);
        std::vector<Bytes> vWalletHashes;
        for (int i = 0; i < 500; ++i) {
            Bytes vchKey = RandomBytes(rng, 33);
            vchKey[0] = 0x02;
            filter.insert(vchKey);
            vWalletHashes.push_back(RandomBytes(rng, 20));
            filter.insert(vWalletHashes.back());
        }
        std::vector<COutPoint> vWalletPayments;
        for (int i = 0; i < BLOCK_TRANSACTIONS; ++i) {
            CMutableTransaction tx;
            tx.nTime = 1600000000;
            tx.vin.resize(1);
            if (i % 100 == 99 && !vWalletPayments.empty()) {
                tx.vin[0].prevout = vWalletPayments.back();
            } else {
                Bytes vchHash = RandomBytes(rng, 32);
                tx.vin[0].prevout = COutPoint(uint256(vchHash), rng() % 4);
            }
            Bytes vchPubKey = RandomBytes(rng, 33);
            vchPubKey[0] = 0x03;
            tx.vin[0].scriptSig = CScript() << RandomBytes(rng, 72) << vchPubKey;
            tx.vout.resize(2);
            for (int j = 0; j < 2; ++j) {
                tx.vout[j].nValue = 100000 + rng() % 100000;
                const bool fToWallet = j == 0 && i % 50 == 7;
                tx.vout[j].scriptPubKey =
                    PayToKeyHash(fToWallet ? vWalletHashes[rng() % vWalletHashes.size()] : RandomBytes(rng, 20));
            }
            vtx.emplace_back(tx);
            if (i % 50 == 7) vWalletPayments.push_back(COutPoint(vtx.back().GetHash(), 0));
        }
        CMatchModel model(filter);
        for (const CTransaction& tx : vtx)
            vMatched.push_back(model.IsRelevantAndUpdate(tx));
        vFinalBits = model.Bits();
        vCalls = std::move(model.vCalls);
        CMatchModel itemByItem(filter);
        for (size_t i = 0; i < vtx.size(); ++i)
            fItemByItemAgrees &= itemByItem.IsRelevantAndUpdateItemByItem(vtx[i]) == vMatched[i];
        nItemByItemCalls = itemByItem.vCalls.size();
    }
};

CBloomBenchSetup& Setup()
{
    static CBloomBenchSetup setup;
    return setup;
}

// Whether our match agrees with the model's, in every result and in the bits it ends with, so that the
// reference counts the right calls.
bool OursAgreesWithTheModel(const CBloomBenchSetup& s)
{
    if (!s.fItemByItemAgrees) return false;
    CBloomFilter filter = s.filter;
    for (size_t i = 0; i < s.vtx.size(); ++i)
        if (filter.IsRelevantAndUpdate(s.vtx[i]) != s.vMatched[i]) return false;
    return CMatchModel(filter).Bits() == s.vFinalBits;
}

void BM_BloomMatchBlock(benchmark::State& state)
{
    const CBloomBenchSetup& s = Setup();
    for (auto _ : state) {
        CBloomFilter filter = s.filter;
        int nMatched = 0;
        for (const CTransaction& tx : s.vtx)
            nMatched += filter.IsRelevantAndUpdate(tx);
        benchmark::DoNotOptimize(nMatched);
    }
}

void BM_BloomMatchBlockRatio(benchmark::State& state)
{
    const CBloomBenchSetup& s = Setup();
    if (!OursAgreesWithTheModel(s)) {
        state.SkipWithError("the match model disagrees with CBloomFilter: the reference would count other calls");
        return;
    }
    CBloomFilter filter = s.filter;
    int nMatched = 0;
    uint32_t nSink = 0;
    // Each side's own time as well, for reading the ratio; the clock is read once per block either way.
    using Clock = std::chrono::steady_clock;
    Clock::duration dOurs{}, dReference{};
    RunRatio(
        state, 1, [&] { filter = s.filter; },
        [&] {
            const Clock::time_point start = Clock::now();
            for (const CTransaction& tx : s.vtx)
                nMatched += filter.IsRelevantAndUpdate(tx);
            dOurs += Clock::now() - start;
        },
        [&] {
            const Clock::time_point start = Clock::now();
            for (const CMatchModel::CCall& call : s.vCalls)
                nSink ^= MurmurHash3(call.nSeed, call.vData);
            dReference += Clock::now() - start;
        });
    benchmark::DoNotOptimize(nMatched);
    benchmark::DoNotOptimize(nSink);
    const double nIterations = std::max<double>(1, state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(dOurs).count() / nIterations;
    state.counters["reference_us"] = std::chrono::duration<double, std::micro>(dReference).count() / nIterations;
    state.counters["hash_calls"] = s.vCalls.size();
    state.counters["item_by_item_calls"] = s.nItemByItemCalls;
    state.counters["matched"] = std::count(s.vMatched.begin(), s.vMatched.end(), true);
}

} // namespace

BENCHMARK(BM_BloomMatchBlock)->Name("BloomMatch_2000Tx/Corvane")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BloomMatchBlockRatio)
    ->Name("BloomMatch_2000Tx/RatioToMurmurHash3Calls")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(SmokeRun() ? 0.001 : 2.0);
