/*
 * Exercises two bloom filters: one that travels in a wire form of bit field, function count, tweak
 * and flags, and a rolling one that forgets its oldest entries. Small builders make numbered
 * items, scripts and transactions. The plain filter is inspected mostly by serializing it and
 * reading the parts back, the rolling one through a class that reads its members. Expected values
 * come from fixed tables, from a Python script fed the same inputs, and from an item-by-item
 * rewrite of the transaction match. Since a match may add outpoints to the filter, those
 * comparisons cover the filter's bytes as well as the returned result.
 */
#include "net/bloom.h"

#include "net/merkleblock.h"
#include "primitives/hash.h"
#include "primitives/script.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "test/net_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// Gives the tests read access to the rolling filter's sizes and tweak. It takes filters by const
// reference, so looking cannot disturb one between inserts.
class CRollingBloomFilterTestAccess
{
public:
    static int HashFuncs(const CRollingBloomFilter& f) { return f.nHashFuncs; }
    static unsigned int GenerationSize(const CRollingBloomFilter& f) { return f.nGenerationSize; }
    static size_t Words(const CRollingBloomFilter& f) { return f.vWords.size(); }
    static unsigned int Tweak(const CRollingBloomFilter& f) { return f.nTweak; }
};

namespace {

using Bytes = std::vector<unsigned char>;

// Distinct items of the given length (up to 64 bytes), from the hashes of their number.
Bytes Item(int n, size_t nLen = 20)
{
    unsigned char buf[4];
    // Writing the number in a fixed byte order keeps the items the same on every platform, which
    // the tests with hard-wired outcomes rely on.
    WriteLE32(buf, n);
    const uint256 first = Hash(buf, buf + 4), second = Hash(first.begin(), first.end());
    Bytes v(first.begin(), first.end());
    v.insert(v.end(), second.begin(), second.end());
    // The two hashes supply 64 bytes. A longer request, such as 71, is filled up with zero bytes
    // after them. Items of the same number and different lengths share their beginning.
    v.resize(nLen);
    return v;
}

// The wire form's parts: bit field, hash functions, tweak, flags.
struct CFilterWire {
    Bytes vFilter;
    uint32_t nHashFuncs;
    uint32_t nTweak;
    uint8_t nFlags;
};

// Splits a filter into its parts by serializing it and reading the fields back in the same order.
// The read order must follow the filter's own serialization, or the later fields come out of the
// wrong bytes.
CFilterWire Wire(const CBloomFilter& filter)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << filter;
    CFilterWire wire;
    ss >> wire.vFilter >> wire.nHashFuncs >> wire.nTweak >> wire.nFlags;
    return wire;
}

// The reverse of Wire: writes the four parts by hand and loads a filter from them. This reaches
// combinations that the sizing constructor would not pick, such as no hash functions or more bytes
// than the limit.
CBloomFilter FromWire(const Bytes& vFilter, uint32_t nHashFuncs, uint32_t nTweak = 0, uint8_t nFlags = 0)
{
    CDataStream ss(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    ss << vFilter << nHashFuncs << nTweak << nFlags;
    CBloomFilter filter;
    ss >> filter;
    return filter;
}

CScript PayToPubKey(const Bytes& vchPubKey) { return CScript() << vchPubKey << OP_CHECKSIG; }

CScript PayToPubKeyHash(const Bytes& vchHash)
{
    return CScript() << OP_DUP << OP_HASH160 << vchHash << OP_EQUALVERIFY << OP_CHECKSIG;
}

// Builds a transaction of one input and one output, so that a match can come only from its id,
// that outpoint or the pushes of the two scripts. With the default empty scriptSig the input
// offers nothing but its outpoint.
CTransaction Spend(const COutPoint& prevout, const CScript& scriptPubKey, const CScript& scriptSig = CScript())
{
    CMutableTransaction tx;
    tx.vin.resize(1);
    tx.vin[0].prevout = prevout;
    tx.vin[0].scriptSig = scriptSig;
    tx.vout.resize(1);
    tx.vout[0].nValue = 1000;
    tx.vout[0].scriptPubKey = scriptPubKey;
    return CTransaction(tx);
}

// 33 bytes led by 0x02 have the shape of a compressed public key. The update mode for keys depends
// on the script being classified, so the shape matters while the rest is filler.
const Bytes PUBKEY = [] {
    Bytes v(33, 0x5a);
    v[0] = 0x02;
    return v;
}();

} // namespace

TEST(BloomFilterTest, SizeAndHashFunctions)
{
    // Bytes are rounded down, then the functions follow from the bytes: 28 bits give 3 bytes, and
    // 24 bits / 3 elements * ln 2 = 5.5 gives 5. In the third row the cap leaves 288000 bits for
    // 100000 elements, 2.88 * ln 2 = 1.996, hence 1. In the last row 1432 bits for one element
    // would ask for 992 functions, which the cap cuts to 50.
    const struct {
        unsigned int nElements;
        double dRate;
        size_t nBytes;
        uint32_t nHashFuncs;
    } cases[] = {
        {3, 0.01, 3, 5},            // 28 bits
        {1000, 0.0001, 2396, 13},   // 19170 bits
        {100000, 0.0001, 36000, 1}, // capped bytes
        {1, 1e-300, 179, 50},       // capped functions
    };
    for (const auto& c : cases) {
        const CFilterWire wire = Wire(CBloomFilter(c.nElements, c.dRate, 7, BLOOM_UPDATE_ALL));
        EXPECT_EQ(wire.vFilter.size(), c.nBytes) << c.nElements << " " << c.dRate;
        EXPECT_EQ(wire.nHashFuncs, c.nHashFuncs) << c.nElements << " " << c.dRate;
        EXPECT_EQ(wire.nTweak, 7u);
        EXPECT_EQ(wire.nFlags, BLOOM_UPDATE_ALL);
    }
}

// Sizes, hash functions, bits set and wire form against a python3 model of the filter.
TEST(BloomFilterTest, InsertsMatchThePythonModel)
{
    // The tweaks above 2^31 make the 32-bit seed arithmetic wrap around, which unsigned integers
    // do by themselves in C++ but Python's unbounded ones do not.
    const struct {
        unsigned int nElements;
        double dRate;
        unsigned int nTweak;
        unsigned char nFlags;
        int nItems;
    } cases[] = {
        {3, 0.01, 0, BLOOM_UPDATE_ALL, 3},
        {3, 0.01, 2147483649U, BLOOM_UPDATE_ALL, 3},
        {10, 0.000001, 5, BLOOM_UPDATE_NONE, 10},
        {1000, 0.0001, 0xFFFFFFFF, BLOOM_UPDATE_P2PUBKEY_ONLY, 200},
        {100000, 0.0001, 12345, BLOOM_UPDATE_ALL, 50},
        {7, 0.5, 1, 0, 7},
    };
    std::string strInput;
    std::vector<std::string> vOurs;
    for (const auto& c : cases) {
        CBloomFilter filter(c.nElements, c.dRate, c.nTweak, c.nFlags);
        std::string strItems;
        for (int i = 0; i < c.nItems; ++i) {
            // Lengths run from 1 to 60 and start over, so the longer cases cover every remainder
            // modulo 4, which matters to a hash that reads its input in blocks of four bytes.
            const Bytes vItem = Item(i, 1 + i % 60);
            filter.insert(vItem);
            strItems += (i ? "," : "") + HexStr(vItem);
        }
        vOurs.push_back(SerializedHex(filter));
        // One line per case, with the items as comma-separated hex. %.17g prints enough digits for
        // the rate to be read back as exactly the same double; a rounded rate could shift a size.
        // A dash stands for an empty item list, so the fifth field is never blank.
        strInput += strprintf("%u %.17g %u %u %s\n", c.nElements, c.dRate, c.nTweak, c.nFlags,
                              strItems.empty() ? "-" : strItems);
    }
    const std::vector<std::string> vModel = RunModelScript("bloom_model.py", strInput);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // number. The first line of the script's output goes into the message, as it may tell what
    // went wrong.
    ASSERT_EQ(vModel.size(), vOurs.size()) << (vModel.empty() ? "" : vModel[0]);
    for (size_t i = 0; i < vOurs.size(); ++i)
        EXPECT_EQ(vOurs[i], vModel[i]) << "case " << i;
}

TEST(BloomFilterTest, InsertAndContain)
{
    CBloomFilter filter(3, 0.01, 0, BLOOM_UPDATE_ALL);
    const Bytes a = Item(1), b = Item(2), c = Item(3);
    EXPECT_FALSE(filter.contains(a));
    filter.insert(a);
    EXPECT_TRUE(filter.contains(a));
    // With one item inserted, at most 5 of the 24 bits are set. Tweak and items are fixed, so this
    // negative lookup gives the same answer on every run.
    Bytes vOneBitOff = a;
    vOneBitOff[0] ^= 0x80;
    EXPECT_FALSE(filter.contains(vOneBitOff));
    filter.insert(b);
    filter.insert(c);
    EXPECT_TRUE(filter.contains(b) && filter.contains(c));

    const uint256 hash = uint256S("01020304");
    const COutPoint outpoint(hash, 3);
    filter.insert(outpoint);
    EXPECT_TRUE(filter.contains(outpoint));
    Bytes vOutpoint(hash.begin(), hash.end());
    // The 32 hash bytes are followed by the index 3 as four little-endian bytes.
    vOutpoint.insert(vOutpoint.end(), {3, 0, 0, 0});
    EXPECT_TRUE(filter.contains(vOutpoint)) << "an outpoint is its 36-byte network form";
    // The first filter was sized for three items and now holds four, so a negative lookup there
    // would prove little. This roomier one at a rate of one in a million can show that a hash
    // alone does not bring in its outpoints.
    CBloomFilter hashes(10, 0.000001, 0, BLOOM_UPDATE_ALL);
    hashes.insert(hash);
    EXPECT_TRUE(hashes.contains(Bytes(hash.begin(), hash.end())));
    EXPECT_FALSE(hashes.contains(COutPoint(hash, 3)));

    filter.clear();
    EXPECT_FALSE(filter.contains(a));
    // Clearing zeroes the bits but keeps the size: still the 3 bytes chosen at construction.
    EXPECT_EQ(Wire(filter).vFilter, Bytes(3, 0));
    filter.reset(99);
    EXPECT_EQ(Wire(filter).nTweak, 99u);
}

TEST(BloomFilterTest, DefaultAndLoadedStates)
{
    // The default filter matches everything and ignores inserts.
    CBloomFilter none;
    EXPECT_TRUE(none.contains(Item(1)));
    none.insert(Item(1));
    // The first byte is the zero length of the bit field, followed by four bytes of function
    // count, four of tweak and one of flags. The insert above left no trace in any of them.
    EXPECT_EQ(SerializedHex(none), "00"
                                   "00000000"
                                   "00000000"
                                   "00");
    EXPECT_TRUE(none.IsRelevantAndUpdate(Spend(COutPoint(uint256S("aa"), 0), PayToPubKey(PUBKEY))));

    // Loaded with no bytes, whatever the function count: full.
    CBloomFilter noBytes = FromWire({}, 10);
    EXPECT_TRUE(noBytes.contains(Item(2)));
    // Loaded with zero bytes: empty, matches nothing.
    CBloomFilter zeros = FromWire(Bytes(10, 0), 10);
    EXPECT_FALSE(zeros.contains(Item(2)));
    EXPECT_FALSE(zeros.IsRelevantAndUpdate(Spend(COutPoint(uint256S("aa"), 0), PayToPubKey(PUBKEY))));
    // Being empty is not a fixed state: an insert must turn the loaded filter back into one that
    // looks at its bits.
    zeros.insert(Item(2));
    EXPECT_TRUE(zeros.contains(Item(2)));
    // Loaded with all ones: full.
    CBloomFilter ones = FromWire(Bytes(10, 0xff), 0);
    EXPECT_TRUE(ones.contains(Item(3)));

    // Both limits are inclusive: 36000 bytes with 50 functions pass, and one more of either fails.
    // Loading accepts the oversized filters, so whoever receives one has to call this check
    // separately.
    EXPECT_TRUE(FromWire(Bytes(36000, 0), 50).IsWithinSizeConstraints());
    EXPECT_FALSE(FromWire(Bytes(36001, 0), 50).IsWithinSizeConstraints());
    EXPECT_FALSE(FromWire(Bytes(36000, 0), 51).IsWithinSizeConstraints());
}

// A filter built for no elements, or at a rate so high that it gets no whole byte, has no bits to hash
// into: it matches everything, like a loaded filter of no bytes, instead of dividing by zero.
TEST(BloomFilterTest, LocallyBuiltFilterOfNoBytesIsFull)
{
    // Besides plain zero sizes, the table holds awkward inputs to the size formula: no elements at
    // rate 0.0 multiplies zero by an infinite logarithm, and a rate of 2.0 gives a negative size.
    // One element at 0.5 gives 1.4 bits, less than a byte.
    const struct {
        unsigned int nElements;
        double dRate;
    } cases[] = {{0, 0.01}, {0, 0.0}, {1, 0.9}, {3, 1.0}, {3, 2.0}, {1, 0.5}};
    for (const auto& c : cases) {
        CBloomFilter filter(c.nElements, c.dRate, 0, BLOOM_UPDATE_ALL);
        EXPECT_EQ(Wire(filter).vFilter.size(), 0u) << c.nElements << " " << c.dRate;
        EXPECT_TRUE(filter.IsWithinSizeConstraints());
        filter.insert(Item(1));
        EXPECT_TRUE(filter.contains(Item(2)));
        EXPECT_TRUE(filter.IsRelevantAndUpdate(Spend(COutPoint(uint256S("aa"), 0), PayToPubKey(PUBKEY))));
        // Cleared, it has no bits set and so matches nothing.
        filter.clear();
        EXPECT_FALSE(filter.contains(Item(2)));
        // With no bit to set, the insert cannot leave a trace, so after a clear even an inserted
        // item is not found.
        filter.insert(Item(2));
        EXPECT_FALSE(filter.contains(Item(2)));
    }
}

TEST(BloomFilterTest, UpdateModes)
{
    const Bytes vchHash = Item(9, 20);
    // Each row puts one push into the filter and says whether paying to it also adds the new
    // outpoint. Only the low two bits of the flags choose the mode: 0x81 & 3 = 1, which is the
    // mode for all.
    const struct {
        const char* pszName;
        uint8_t nFlags;
        CScript scriptPubKey;
        Bytes vchFiltered;
        bool fOutpointAdded;
    } cases[] = {
        {"all: pay to key", BLOOM_UPDATE_ALL, PayToPubKey(PUBKEY), PUBKEY, true},
        {"all: pay to key hash", BLOOM_UPDATE_ALL, PayToPubKeyHash(vchHash), vchHash, true},
        {"pubkey only: pay to key", BLOOM_UPDATE_P2PUBKEY_ONLY, PayToPubKey(PUBKEY), PUBKEY, true},
        {"pubkey only: multisig", BLOOM_UPDATE_P2PUBKEY_ONLY, CScript() << OP_1 << PUBKEY << OP_1 << OP_CHECKMULTISIG,
         PUBKEY, true},
        {"pubkey only: pay to key hash", BLOOM_UPDATE_P2PUBKEY_ONLY, PayToPubKeyHash(vchHash), vchHash, false},
        {"none", BLOOM_UPDATE_NONE, PayToPubKey(PUBKEY), PUBKEY, false},
        {"3 behaves as none", 3, PayToPubKey(PUBKEY), PUBKEY, false},
        {"high bits ignored", 0x81, PayToPubKey(PUBKEY), PUBKEY, true},
    };
    for (const auto& c : cases) {
        CBloomFilter filter(10, 0.000001, 5, c.nFlags);
        filter.insert(c.vchFiltered);
        const CTransaction pay = Spend(COutPoint(uint256S("aa"), 0), c.scriptPubKey);
        // Taken before the match, because the match itself may insert.
        const std::string strBefore = SerializedHex(filter);
        EXPECT_TRUE(filter.IsRelevantAndUpdate(pay)) << c.pszName;
        EXPECT_EQ(filter.contains(COutPoint(pay.GetHash(), 0)), c.fOutpointAdded) << c.pszName;
        if (!c.fOutpointAdded) {
            EXPECT_EQ(SerializedHex(filter), strBefore) << c.pszName << ": filter changed";
        }
        // A spend of the output matches through the outpoint alone.
        const CTransaction spend = Spend(COutPoint(pay.GetHash(), 0), PayToPubKeyHash(Item(77)));
        // The spend has an empty scriptSig and pays to an item that was never inserted, so the
        // result shows whether the previous match recorded the outpoint.
        EXPECT_EQ(filter.IsRelevantAndUpdate(spend), c.fOutpointAdded) << c.pszName;
    }
}

TEST(BloomFilterTest, WhatATransactionMatchesOn)
{
    const Bytes vchSig = Item(40, 71);
    const CTransaction tx =
        Spend(COutPoint(uint256S("bb"), 2), PayToPubKeyHash(Item(50)), CScript() << vchSig << PUBKEY);
    // Each row gets a fresh filter holding that item alone, in the mode that adds nothing, so a
    // match has a single cause. The OP_DUP byte does occur in the output script, but as an opcode
    // and not as pushed data, and so must not count.
    const struct {
        const char* pszName;
        Bytes vchItem;
        bool fMatch;
    } cases[] = {
        {"its id", Bytes(tx.GetHash().begin(), tx.GetHash().end()), true},
        {"an output push", Item(50), true},
        {"the spent outpoint",
         [] {
             const uint256 h = uint256S("bb");
             Bytes v(h.begin(), h.end());
             v.insert(v.end(), {2, 0, 0, 0});
             return v;
         }(),
         true},
        {"an input push", vchSig, true},
        {"the other input push", PUBKEY, true},
        {"something else", Item(51), false},
        {"an opcode byte", Bytes{OP_DUP}, false},
    };
    for (const auto& c : cases) {
        CBloomFilter filter(10, 0.000001, 0, BLOOM_UPDATE_NONE);
        filter.insert(c.vchItem);
        EXPECT_EQ(filter.IsRelevantAndUpdate(tx), c.fMatch) << c.pszName;
    }

    // A script cut short in the middle of a push is read up to the cut and no further.
    CScript truncated = CScript() << Item(60) << Item(61);
    // Each push takes 1 + 20 bytes, 42 in all. Of the 37 left, 21 are the first push; the second
    // announces 20 bytes and has 15, so reading it fails.
    truncated.resize(truncated.size() - 5);
    const CTransaction cut = Spend(COutPoint(uint256S("cc"), 0), truncated);
    CBloomFilter first(10, 0.000001, 0, BLOOM_UPDATE_NONE), second(10, 0.000001, 0, BLOOM_UPDATE_NONE);
    first.insert(Item(60));
    second.insert(Item(61));
    EXPECT_TRUE(first.IsRelevantAndUpdate(cut));
    EXPECT_FALSE(second.IsRelevantAndUpdate(cut));
}

TEST(RollingBloomFilterTest, Sizes)
{
    const CRollingBloomFilter filter(5000, 0.001);
    EXPECT_EQ(CRollingBloomFilterTestAccess::HashFuncs(filter), 10);
    EXPECT_EQ(CRollingBloomFilterTestAccess::GenerationSize(filter), 2500u);
    // 107833 bits round up to 1685 groups of 64, and each group takes two words: 3370. The 7500
    // entries are three generations of 2500.
    EXPECT_EQ(CRollingBloomFilterTestAccess::Words(filter), 3370u);
    // 107833 bits for 7500 entries.
    const double dBits = std::ceil(-1.0 * 10 * 7500 / std::log(1.0 - std::exp(std::log(0.001) / 10)));
    EXPECT_EQ(dBits, 107833.0);

    // The rate 0.9 would round to 0 functions and is raised to 1; 1e-30 would ask for about 100
    // and is held at 50.
    const CRollingBloomFilter tiny(2, 0.9);
    EXPECT_EQ(CRollingBloomFilterTestAccess::HashFuncs(tiny), 1);
    EXPECT_EQ(CRollingBloomFilterTestAccess::GenerationSize(tiny), 1u);
    const CRollingBloomFilter many(2, 1e-30);
    EXPECT_EQ(CRollingBloomFilterTestAccess::HashFuncs(many), 50);
}

TEST(RollingBloomFilterTest, ForgetsTheOldestGeneration)
{
    // One entry per generation: after A, B, C, D the cells of A were wiped when D's generation (A's
    // number again) began.
    CRollingBloomFilter filter(2, 0.000001);
    for (int i = 0; i < 4; ++i)
        filter.insert(Item(i));
    EXPECT_FALSE(filter.contains(Item(0)));
    // Three generations stay in place at a time, so B, C and D are all still found although the
    // filter was asked to remember two entries.
    EXPECT_TRUE(filter.contains(Item(1)));
    EXPECT_TRUE(filter.contains(Item(2)));
    EXPECT_TRUE(filter.contains(Item(3)));

    // Over many inserts: the last generation size of entries always, never those three generations back.
    CRollingBloomFilter big(100, 0.0001);
    // A generation holds 50 entries here. The last 50 items are checked after each insert, since a
    // wipe at any generation change must not touch them.
    for (int i = 0; i < 1000; ++i) {
        big.insert(Item(i, 32));
        for (int j = std::max(0, i - 49); j <= i; ++j)
            ASSERT_TRUE(big.contains(Item(j, 32))) << i << " " << j;
    }
    // After 1000 inserts the three generations kept are items 850 to 999, so 0 to 799 are long
    // gone. At a rate of 0.0001, 800 lookups give about 0.08 chance hits; the limit of 5 leaves
    // room for an unlucky tweak.
    int nFalsePositives = 0;
    for (int i = 0; i < 800; ++i)
        nFalsePositives += big.contains(Item(i, 32));
    EXPECT_LT(nFalsePositives, 5);

    const uint256 hash = uint256S("abcdef");
    big.insert(hash);
    EXPECT_TRUE(big.contains(hash));
    EXPECT_TRUE(big.contains(Bytes(hash.begin(), hash.end())));
}

TEST(RollingBloomFilterTest, ResetForgetsAndDrawsANewTweak)
{
    CRollingBloomFilter filter(100, 0.000001);
    const unsigned int nTweak = CRollingBloomFilterTestAccess::Tweak(filter);
    for (int i = 0; i < 50; ++i)
        filter.insert(Item(i));
    filter.reset();
    EXPECT_NE(CRollingBloomFilterTestAccess::Tweak(filter), nTweak);
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(filter.contains(Item(i))) << i;
}

// A reset that follows another reset skips the wipe; whatever was inserted in between, and however many
// generations it rolled through, must still be forgotten.
TEST(RollingBloomFilterTest, ResetForgetsAfterAnyNumberOfInserts)
{
    for (const unsigned int nElements : {1u, 2u, 100u}) {
        // With two elements a generation is one entry, so 7 inserts pass through seven of them and
        // reuse the numbers; with 100 elements, 250 inserts pass through five. Zero inserts leaves
        // nothing but resets in a row.
        for (const int nInserts : {0, 1, 2, 3, 7, 250}) {
            CRollingBloomFilter filter(nElements, 0.000001);
            filter.reset();
            // The second round starts from the state left by two resets in a row, where the wipe
            // was skipped, and must forget just as well.
            for (int round = 0; round < 2; ++round) {
                for (int i = 0; i < nInserts; ++i)
                    filter.insert(Item(i));
                filter.reset();
                filter.reset();
                for (int i = 0; i < nInserts; ++i)
                    ASSERT_FALSE(filter.contains(Item(i))) << nElements << " " << nInserts << " " << i;
            }
        }
    }
}

namespace {

// The match as written, item by item through the public lookups, for comparison with the filter's own.
bool ModelIsRelevantAndUpdate(CBloomFilter& filter, const CTransaction& tx)
{
    // Looks up each non-empty push and stops at the end of the script or at the first push that
    // cannot be read. The filter is captured by reference, so outpoints inserted for earlier
    // outputs already count for later ones.
    const auto pushMatches = [&](const CScript& script) {
        CScript::const_iterator pc = script.begin();
        opcodetype opcode;
        Bytes vData;
        while (script.GetOp(pc, opcode, vData))
            if (opcode <= OP_PUSHDATA4 && !vData.empty() && filter.contains(vData)) return true;
        return false;
    };
    const uint256& hash = tx.GetHash();
    // A match on the id must not return yet: the outputs still have to be walked for the outpoints
    // they add.
    bool fFound = filter.contains(hash);
    for (unsigned int i = 0; i < tx.vout.size(); ++i) {
        if (!pushMatches(tx.vout[i].scriptPubKey)) continue;
        fFound = true;
        const int nUpdate = Wire(filter).nFlags & BLOOM_UPDATE_MASK;
        txnouttype type;
        std::vector<Bytes> vSolutions;
        // The outpoint goes in before the next output is tested, because its bits can make a later
        // push match by chance. The order of outputs is therefore part of the result.
        if (nUpdate == BLOOM_UPDATE_ALL ||
            (nUpdate == BLOOM_UPDATE_P2PUBKEY_ONLY && Solver(tx.vout[i].scriptPubKey, type, vSolutions) &&
             (type == TX_TYPE_PUBKEY || type == TX_TYPE_MULTISIG)))
            filter.insert(COutPoint(hash, i));
    }
    // Inputs add nothing to the filter, so skipping them after a match changes neither the result
    // nor the bytes.
    if (fFound) return true;
    for (const CTxIn& txin : tx.vin)
        if (filter.contains(txin.prevout) || pushMatches(txin.scriptSig)) return true;
    return false;
}

} // namespace

// Random transactions, filters and update modes: the filter's match (which looks all items up before it
// walks them) agrees with the match written item by item, in its result and in what it adds.
TEST(BloomFilterTest, MatchAgreesWithTheItemByItemModel)
{
    // The fixed seed lets the round and transaction named in a failure be reached again with the
    // same build.
    std::mt19937 rng(11);
    std::vector<Bytes> vPool;
    for (int i = 0; i < 40; ++i)
        vPool.push_back(Item(1000 + i, i % 3 == 0 ? 33 : i % 3 == 1 ? 20 : 65));
    const auto poolItem = [&] { return vPool[rng() % vPool.size()]; };
    int nMatches = 0, nTotal = 0;
    for (int nRound = 0; nRound < 60; ++nRound) {
        const unsigned char nFlags = rng() % 4;
        // Every third round uses a rate of 0.3, so that chance hits are common and outpoints added
        // during a match influence what follows.
        CBloomFilter ours(5 + rng() % 30, nRound % 3 == 0 ? 0.3 : 0.01, rng(), nFlags);
        for (int i = 0; i < 8; ++i)
            ours.insert(poolItem());
        // Copied before the first match. From here each filter changes only through its own
        // matcher, so a difference would carry on into later transactions.
        CBloomFilter model = ours;
        std::vector<COutPoint> vSpendable{COutPoint(uint256S("77"), 1)};
        for (int nTx = 0; nTx < 20; ++nTx) {
            CMutableTransaction mtx;
            mtx.nTime = 1600000000;
            // A different lock time for each transaction, nRound * 100 + nTx with nTx below 20,
            // keeps the ids apart even if the random parts coincide.
            mtx.nLockTime = nRound * 100 + nTx;
            mtx.vin.resize(1 + rng() % 3);
            for (CTxIn& txin : mtx.vin) {
                // About half the inputs spend an outpoint from this round's list, which the filter
                // may have added earlier; the others name an unrelated transaction.
                txin.prevout = rng() % 2 ? vSpendable[rng() % vSpendable.size()] : COutPoint(uint256S("99"), rng());
                txin.scriptSig = CScript() << (rng() % 2 ? poolItem() : Item(rng() % 5000, 71)) << poolItem();
            }
            mtx.vout.resize(1 + rng() % 4);
            for (CTxOut& txout : mtx.vout) {
                txout.nValue = 1000;
                switch (rng() % 5) {
                case 0:
                    txout.scriptPubKey = PayToPubKeyHash(rng() % 3 ? Item(rng() % 5000) : poolItem());
                    break;
                case 1:
                    txout.scriptPubKey = PayToPubKey(rng() % 2 ? poolItem() : Item(rng() % 5000, 33));
                    break;
                case 2:
                    txout.scriptPubKey = CScript() << OP_1 << poolItem() << poolItem() << OP_2 << OP_CHECKMULTISIG;
                    break;
                case 3:
                    // The walk over pushes does not end at OP_RETURN, so the data after it counts
                    // too.
                    txout.scriptPubKey = CScript() << OP_RETURN << Item(rng() % 5000, 40) << poolItem();
                    break;
                default: {
                    CScript cut = CScript() << Item(rng() % 5000, 30) << poolItem();
                    // Removes 1 to 10 bytes. The shortest pool item has 20, so the cut falls
                    // inside the last push and the first one stays whole.
                    cut.resize(cut.size() - 1 - rng() % 10);
                    txout.scriptPubKey = cut;
                }
                }
            }
            const CTransaction tx(mtx);
            for (unsigned int i = 0; i < tx.vout.size(); ++i)
                vSpendable.push_back(COutPoint(tx.GetHash(), i));
            const bool fOurs = ours.IsRelevantAndUpdate(tx);
            ASSERT_EQ(fOurs, ModelIsRelevantAndUpdate(model, tx)) << "round " << nRound << " tx " << nTx;
            // Comparing the whole wire form catches an outpoint added too many or too few even
            // when both matchers return the same answer.
            ASSERT_EQ(SerializedHex(ours), SerializedHex(model)) << "round " << nRound << " tx " << nTx;
            nMatches += fOurs;
            ++nTotal;
        }
    }
    // Both kinds of outcome occur often enough to mean something.
    EXPECT_GT(nMatches, nTotal / 5);
    EXPECT_LT(nMatches, nTotal * 4 / 5);
}

// Transactions of more items than the match keeps at hand (up to a few hundred, from many outputs and
// inputs of several pushes), and a loaded filter of no hash functions, in which every lookup finds: the
// match still agrees with the item-by-item model, in its result and in what it adds.
TEST(BloomFilterTest, LargeTransactionsAndFiltersWithoutHashFunctions)
{
    std::mt19937 rng(23);
    // Two pushes per output, plus the id and, for each of the four inputs, an outpoint and three
    // pushes: 47, 97 and 317 items to look up.
    for (const int nOutputs : {15, 40, 150}) {
        CMutableTransaction mtx;
        mtx.nTime = 1600000000;
        mtx.vin.resize(4);
        for (CTxIn& txin : mtx.vin) {
            txin.prevout = COutPoint(uint256S("99"), rng());
            txin.scriptSig = CScript() << Item(rng(), 71) << Item(rng(), 33) << Item(rng(), 65);
        }
        mtx.vout.resize(nOutputs);
        for (CTxOut& txout : mtx.vout) {
            txout.nValue = 1000;
            txout.scriptPubKey = CScript() << OP_1 << Item(rng(), 33) << Item(rng(), 33) << OP_2 << OP_CHECKMULTISIG;
        }
        const CTransaction tx(mtx);
        std::vector<Bytes> vPushes;
        for (const CTxOut& txout : tx.vout) {
            CScript::const_iterator pc = txout.scriptPubKey.begin();
            opcodetype opcode;
            Bytes vData;
            while (txout.scriptPubKey.GetOp(pc, opcode, vData))
                if (!vData.empty()) vPushes.push_back(vData);
        }
        const CTransaction spend = Spend(COutPoint(tx.GetHash(), nOutputs - 1), PayToPubKeyHash(Item(5)));
        for (unsigned char nFlags = 0; nFlags < 4; ++nFlags) {
            // A push of a middle output and of the last one, and a filter small enough that the inserts
            // bring further items in by chance.
            CBloomFilter ours(20, 0.1, rng(), nFlags);
            ours.insert(vPushes[vPushes.size() / 2]);
            ours.insert(vPushes.back());
            CBloomFilter model = ours;
            EXPECT_TRUE(ours.IsRelevantAndUpdate(tx));
            EXPECT_TRUE(ModelIsRelevantAndUpdate(model, tx));
            EXPECT_EQ(SerializedHex(ours), SerializedHex(model)) << nOutputs << " outputs, flags " << int(nFlags);
            // Compared with the model and not with a fixed answer: at a rate of 0.1 the spend may
            // also match by chance in the modes that add no outpoint.
            EXPECT_EQ(ours.IsRelevantAndUpdate(spend), ModelIsRelevantAndUpdate(model, spend))
                << nOutputs << " outputs, flags " << int(nFlags);
        }

        // The bits are mixed, so the bytes look neither empty nor full. With no functions a lookup
        // tests no bit and so finds, while an insert sets none: each output matches, yet the bytes
        // stay as they were.
        CBloomFilter noFunctions = FromWire({0x10, 0x00, 0x04}, 0, 7, BLOOM_UPDATE_ALL);
        const std::string strBefore = SerializedHex(noFunctions);
        EXPECT_TRUE(noFunctions.IsRelevantAndUpdate(tx)) << nOutputs << " outputs";
        EXPECT_EQ(SerializedHex(noFunctions), strBefore);
    }
}
