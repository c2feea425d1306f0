/*
 * Builds small transactions by hand, runs them through the transaction rules and compares each
 * outcome with a table of expected results. Spend makes the basic transaction, whose input i
 * spends output 0 of Txid(i + 1); the coin helpers file their coins under the same ids, and that
 * shared numbering ties a transaction to the coins it spends. The checks run from context-free
 * rules through lock times and relative locks to signature counts, fees and spent outputs. Two
 * fixtures supply a chain of blocks and a coin cache. Selected network, mock time and active chain
 * are global, so a test that changes them has to put them back.
 */
#include "node/chainstate.h"
#include "node/txverify.h"

#include "consensus/chainparams.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/coins.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "test/block_tree_test_util.h"
#include "test/coins_test_util.h"
#include "test/validation_test_util.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// The top of the CAmount range, so a sum that goes even 1 above it cannot be held in a CAmount.
// The range cases below are built around that edge.
const CAmount MAX_MONEY_VALUE = std::numeric_limits<CAmount>::max();

// Turns a small number into a transaction id. Spend and the coin helpers both number from 1
// through this function, and a coin filed under any other id would not be found by the spending
// input.
uint256 Txid(uint64_t n) { return ArithToUint256(arith_uint256(n)); }

// Holds exactly one OP_CHECKSIG, which the signature counts further down rely on: an output with
// this script adds 1.
CScript KeyHashScript()
{
    return CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 7) << OP_EQUALVERIFY << OP_CHECKSIG;
}

// A version-1 spend of output 0 of transactions 1..nInputs into one pay-to-key-hash output of 1,000 mirells.
CMutableTransaction Spend(int nInputs = 1, uint32_t nTime = 1500000000)
{
    CMutableTransaction tx;
    tx.nVersion = 1;
    tx.nTime = nTime;
    for (int i = 0; i < nInputs; i++)
        tx.vin.push_back(CTxIn(Txid(i + 1), 0, CScript() << OP_1));
    tx.vout.push_back(CTxOut(1000, KeyHashScript()));
    return tx;
}

// A single input with a null prevout is what marks a coinbase. The script is nScriptSize one-byte
// opcodes, so its length is exactly the number asked for, which the length limits of 2 and 100
// bytes are tested with.
CMutableTransaction Coinbase(size_t nScriptSize)
{
    CMutableTransaction tx = Spend();
    tx.vin[0].prevout.SetNull();
    tx.vin[0].scriptSig = CScript(std::vector<unsigned char>(nScriptSize, OP_1));
    return tx;
}

// The empty output goes in front, which moves the payment to index 1. The input keeps its real
// prevout, so this is not a coinbase.
CMutableTransaction Coinstake()
{
    CMutableTransaction tx = Spend();
    tx.vout.insert(tx.vout.begin(), CTxOut());
    tx.vout[0].SetEmpty();
    return tx;
}

TEST(TxVerifyTest, CheckTransactionRules)
{
    // A plain function pointer, so the lambdas in the table cannot capture anything. They may
    // still use MAX_MONEY_VALUE and KeyHashScript, which live at namespace scope.
    typedef void (*Mutation)(CMutableTransaction&);
    struct Case {
        const char* pszName;
        CMutableTransaction tx;
        Mutation mutate;
        CVerdict expected;
    };
    const Mutation NONE = [](CMutableTransaction&) {};
    // Most rows break one rule of an otherwise valid transaction. The limits come in pairs: a
    // coinbase script passes at 2 and 100 bytes and fails at 1 and 101. An empty output is refused
    // in a plain spend but accepted in a coinbase or at the front of a coinstake.
    const Case cases[] = {
        {"plain spend", Spend(2), NONE, VALID},
        {"no inputs", Spend(), [](CMutableTransaction& tx) { tx.vin.clear(); },
         Invalid(10, REJECT_CONSENSUS_INVALID, "bad-txns-vin-empty")},
        {"no outputs", Spend(), [](CMutableTransaction& tx) { tx.vout.clear(); },
         Invalid(10, REJECT_CONSENSUS_INVALID, "bad-txns-vout-empty")},
        {"negative output", Spend(), [](CMutableTransaction& tx) { tx.vout[0].nValue = -1; },
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-vout-negative")},
        {"outputs may sum past the largest amount here", Spend(),
         [](CMutableTransaction& tx) { tx.vout.assign(2, CTxOut(MAX_MONEY_VALUE, KeyHashScript())); }, VALID},
        {"empty output in a user transaction", Spend(), [](CMutableTransaction& tx) { tx.vout[0].SetEmpty(); },
         Invalid(100, 0, "")},
        {"zero output with a script", Spend(), [](CMutableTransaction& tx) { tx.vout[0].nValue = 0; }, VALID},
        {"empty output in a coinbase", Coinbase(2), [](CMutableTransaction& tx) { tx.vout[0].SetEmpty(); }, VALID},
        {"coinstake opens with an empty output", Coinstake(), NONE, VALID},
        {"duplicate inputs", Spend(2), [](CMutableTransaction& tx) { tx.vin[1].prevout = tx.vin[0].prevout; },
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-inputs-duplicate")},
        {"coinbase script of 1 byte", Coinbase(1), NONE, Invalid(100, REJECT_CONSENSUS_INVALID, "bad-cb-length")},
        {"coinbase script of 2 bytes", Coinbase(2), NONE, VALID},
        {"coinbase script of 100 bytes", Coinbase(100), NONE, VALID},
        {"coinbase script of 101 bytes", Coinbase(101), NONE, Invalid(100, REJECT_CONSENSUS_INVALID, "bad-cb-length")},
        {"null prevout beside another input", Spend(2), [](CMutableTransaction& tx) { tx.vin[1].prevout.SetNull(); },
         Invalid(10, REJECT_CONSENSUS_INVALID, "bad-txns-prevout-null")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The table is const, so the mutation works on a copy.
        CMutableTransaction tx = c.tx;
        c.mutate(tx);
        CValidationState state;
        const bool fResult = CheckTransaction(CTransaction(tx), state);
        ExpectVerdict(fResult, state, c.expected);
    }
}

// The size counts the time field of a version-1 transaction; the largest allowed is exactly MAX_BLOCK_BYTES.
TEST(TxVerifyTest, SizeLimitIsInclusive)
{
    // The exact size is reached in two passes. The first script leaves 100 bytes for everything
    // else and the result is measured as nBase; the second script is longer by the shortfall. If
    // the rest took 70 bytes, nBase would be MAX_BLOCK_BYTES - 30 and the script would grow by 30.
    CMutableTransaction tx = Spend();
    tx.vout[0].scriptPubKey = CScript(std::vector<unsigned char>(MAX_BLOCK_BYTES - 100, OP_NOP));
    const uint64_t nBase = GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    tx.vout[0].scriptPubKey =
        CScript(std::vector<unsigned char>(MAX_BLOCK_BYTES - 100 + (MAX_BLOCK_BYTES - nBase), OP_NOP));
    // The second pass is exact only if the script's length prefix keeps its width and nBase was
    // not above the limit, as the subtraction is unsigned. Stopping here keeps a wrong setup from
    // being taken for a wrong verdict.
    ASSERT_EQ(GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION), MAX_BLOCK_BYTES);

    CValidationState state;
    EXPECT_TRUE(CheckTransaction(CTransaction(tx), state));
    // One more opcode puts the transaction a single byte over the limit.
    tx.vout[0].scriptPubKey.push_back(OP_NOP);
    ExpectVerdict(CheckTransaction(CTransaction(tx), state), state,
                  Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-oversize"));
}

TEST(TxVerifyTest, IsFinalTxComparesLockTimeWithHeightOrTime)
{
    struct Case {
        uint32_t nLockTime;
        int nHeight;
        int64_t nTime;
        bool fFinal; // with a non-final sequence
    };
    // Lock times below 500000000 are heights, the others are times, and the lock must be strictly
    // below the value it is compared with. So 499999999 is final at height 500000000 but not at
    // 499999999, and 500000000 is final at time 500000001 but not at 500000000. Zero is final even
    // at height 0 and time 0.
    const Case cases[] = {
        {0, 0, 0, true},
        {499999999, 500000000, 0, true},
        {499999999, 499999999, 2000000000, false}, // a height, however late the time
        {500000000, 600000000, 500000000, false},  // a time, however high the block
        {500000000, 0, 500000001, true},
        {1700000000, 10, 1699999999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLockTime);
        CMutableTransaction tx = Spend(2);
        tx.nLockTime = c.nLockTime;
        // Only the second input is made non-final. One such input is enough to keep the lock time
        // in force.
        tx.vin[1].nSequence = TXIN_SEQUENCE_FINAL - 1;
        EXPECT_EQ(IsFinalTx(CTransaction(tx), c.nHeight, c.nTime), c.fFinal);
        // Every input giving up its sequence releases the lock time.
        tx.vin[1].nSequence = TXIN_SEQUENCE_FINAL;
        EXPECT_TRUE(IsFinalTx(CTransaction(tx), c.nHeight, c.nTime));
    }
}

// Blocks a minute apart from 1,500,000,000, after the second switch on regression test, so that every block's
// past-time limit is its own time.
class SequenceLockTest : public testing::Test
{
protected:
    TestBlockTree tree;
    // Height 20 after SetUp: the 21 blocks start with genesis at height 0.
    CBlockIndex* pTip = nullptr;

    void SetUp() override
    {
        // The selected network is global state, hence the return to main in TearDown, which also
        // runs when an assertion ends a test early.
        SelectParams("regtest");
        pTip = tree.Extend(nullptr, 21, TestBlockTree::Header{1500000000});
    }
    void TearDown() override { SelectParams("main"); }

    // The time of the block at nHeight, and so its past-time limit too. TimeAt(9), for example, is
    // 1500000540.
    int64_t TimeAt(int nHeight) const { return 1500000000 + 60 * int64_t(nHeight); }

    // Makes one input per sequence number, so vSequences[i] belongs to the input that spends
    // transaction i + 1.
    static CTransaction Relative(int32_t nVersion, std::vector<uint32_t> vSequences)
    {
        CMutableTransaction tx = Spend(vSequences.size());
        tx.nVersion = nVersion;
        for (size_t i = 0; i < vSequences.size(); i++)
            tx.vin[i].nSequence = vSequences[i];
        return CTransaction(tx);
    }
};

TEST_F(SequenceLockTest, LocksByHeightAndTime)
{
    struct Case {
        const char* pszName;
        int32_t nVersion;
        int flags;
        std::vector<uint32_t> vSequences;
        // Heights of the blocks holding the spent outputs, one per input and in input order.
        std::vector<int> vHeights;
        // The last height and the last time at which the transaction is still locked; -1 means no
        // lock of that kind.
        std::pair<int, int64_t> expected;
        // The call writes to the heights it is given: the entry of a disabled input becomes 0,
        // while entries of inputs that count stay as they were.
        std::vector<int> vHeightsAfter;
    };
    const uint32_t TIME = TXIN_SEQUENCE_TYPE_FLAG;
    const uint32_t OFF = TXIN_SEQUENCE_DISABLE_FLAG;
    // A height lock ends at output height + sequence - 1, and the largest over the inputs wins:
    // {5, 2} on heights {10, 12} gives 14 and 13, so 14. A time unit is 512 seconds, less one for
    // the last locked second, so two units give 1023. Genesis has no predecessor, so its own limit
    // is the starting point. In 0x003f0003 only the 3 counts: 10 + 3 - 1 = 12.
    const Case cases[] = {
        {"version 1 is never locked", 1, LOCKTIME_FLAG_SEQUENCE, {5, TIME | 1}, {10, 10}, {-1, -1}, {10, 10}},
        {"without the flag", 2, LOCKTIME_FLAG_PAST_LIMIT, {5}, {10}, {-1, -1}, {10}},
        {"height lock", 2, LOCKTIME_FLAG_SEQUENCE, {5, 2}, {10, 12}, {14, -1}, {10, 12}},
        // One unit from the block before the output's: its past-time limit plus 511 seconds.
        {"time lock of one unit", 2, LOCKTIME_FLAG_SEQUENCE, {TIME | 1}, {10}, {-1, TimeAt(9) + 511}, {10}},
        {"time lock at genesis", 2, LOCKTIME_FLAG_SEQUENCE, {TIME | 2}, {0}, {-1, TimeAt(0) + 1023}, {0}},
        {"only the low 16 bits count", 2, LOCKTIME_FLAG_SEQUENCE, {0x003f0003}, {10}, {12, -1}, {10}},
        {"disabled inputs", 2, LOCKTIME_FLAGS_STANDARD, {OFF | 5, 3}, {10, 10}, {12, -1}, {0, 10}},
        {"negative version counts as high", -1, LOCKTIME_FLAG_SEQUENCE, {3}, {10}, {12, -1}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A copy, because the call changes the vector and the table is const.
        std::vector<int> vHeights = c.vHeights;
        EXPECT_EQ(CalculateSequenceLocks(Relative(c.nVersion, c.vSequences), c.flags, vHeights, *pTip), c.expected);
        EXPECT_EQ(vHeights, c.vHeightsAfter);
    }
}

TEST_F(SequenceLockTest, LocksAreMetStrictlyAbove)
{
    // The pair {14, -1} is the last locked height, so block 14 itself is still refused and block
    // 15 is the first to pass.
    const CBlockIndex* pAt14 = pTip->GetAncestor(14);
    const CBlockIndex* pAt15 = pTip->GetAncestor(15);
    EXPECT_FALSE(EvaluateSequenceLocks(*pAt14, {14, -1}));
    EXPECT_TRUE(EvaluateSequenceLocks(*pAt15, {14, -1}));
    // Time: the predecessor's past-time limit must exceed the locked time.
    EXPECT_FALSE(EvaluateSequenceLocks(*pAt15, {-1, TimeAt(14)}));
    // The predecessor of block 15 is block 14 with the limit TimeAt(14). Equal to the locked time
    // fails, one second more than it passes.
    EXPECT_TRUE(EvaluateSequenceLocks(*pAt15, {-1, TimeAt(14) - 1}));

    // A one-unit time lock on an output at height 10 ends once a predecessor's limit passes TimeAt(9) + 511.
    std::vector<int> vHeights{10};
    // The lock time is 1500000540 + 511 = 1500001051. TimeAt(17) is 1500001020, still short of it;
    // TimeAt(18) is 1500001080, past it.
    const CTransaction tx = Relative(2, {TXIN_SEQUENCE_TYPE_FLAG | 1});
    EXPECT_FALSE(SequenceLocks(tx, LOCKTIME_FLAG_SEQUENCE, vHeights, *pTip->GetAncestor(18))); // limit TimeAt(17)
    EXPECT_TRUE(SequenceLocks(tx, LOCKTIME_FLAG_SEQUENCE, vHeights, *pTip->GetAncestor(19)));  // limit TimeAt(18)
}

// Finality in the block after the active tip (height 21): by the tip's past-time limit under LOCKTIME_FLAG_PAST_LIMIT,
// else by the adjusted time.
TEST_F(SequenceLockTest, CheckFinalTxJudgesTheNextBlock)
{
    // Kept 1000 seconds ahead of the tip's limit so that the two clocks give different answers: a
    // lock time of TimeAt(20) is not final by the limit but is final by the adjusted time.
    const int64_t nNow = TimeAt(20) + 1000;
    SetMockTime(nNow);
    struct Case {
        uint32_t nLockTime;
        int flags;
        bool fFinal;
    };
    // The next block has height 21, so height lock 20 is final and 21 is not. Time locks follow
    // the same strict comparison: a lock equal to the clock in use is not yet final.
    const Case cases[] = {
        {20, 0, true},
        {21, 0, false},
        {uint32_t(TimeAt(20)) - 1, LOCKTIME_FLAG_PAST_LIMIT, true},
        {uint32_t(TimeAt(20)), LOCKTIME_FLAG_PAST_LIMIT, false},
        {uint32_t(TimeAt(20)), 0, true},
        {uint32_t(nNow), 0, false},
        {uint32_t(TimeAt(20)), -1, true}, // negative flags count as none
    };
    // Held while the global chainActive is pointed at the fixture's blocks and CheckFinalTx judges
    // against it.
    LOCK(cs_main);
    chainActive.SetTip(pTip);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nLockTime << " flags " << c.flags);
        CMutableTransaction tx = Spend();
        tx.nLockTime = c.nLockTime;
        // With a final sequence on its only input the transaction would ignore its lock time, and
        // the false rows could not fail.
        tx.vin[0].nSequence = 0;
        EXPECT_EQ(CheckFinalTx(CTransaction(tx), c.flags), c.fFinal);
    }
    // The active chain and the mock time outlive this test, whereas pTip belongs to the fixture.
    // Both are reset so that later tests do not meet them.
    chainActive.SetTip(nullptr);
    SetMockTime(0);
}

// A coin source standing in for the memory pool's view.
class CCoinsViewMap : public CMapCoinsView
{
public:
    // Gives transaction nTxid a single output at index 0, the index Spend refers to. Adding the
    // same number again replaces the earlier coins.
    void Add(uint64_t nTxid, int nHeight)
    {
        CCoins& coins = mapCoins[Txid(nTxid)];
        coins.vout.assign(1, CTxOut(1000, KeyHashScript()));
        coins.nHeight = nHeight;
        coins.nVersion = 1;
    }
};

TEST_F(SequenceLockTest, CheckSequenceLocksJudgesTheNextBlock)
{
    // A local chain is enough here, since CheckSequenceLocks takes the chain as an argument; the
    // global one stays untouched.
    CChain chain;
    chain.SetTip(pTip); // height 20: the next block is 21
    CCoinsViewMap view;
    view.Add(1, 18);
    // This height marks the coins of an unconfirmed transaction. They are treated as if they were
    // in the next block, 21.
    view.Add(2, POOL_COINS_HEIGHT);

    struct Case {
        std::vector<uint32_t> vSequences;
        bool fMet;
        // Height of the highest confirmed block among the inputs whose lock counts. Disabled and
        // unconfirmed inputs do not raise it, so it falls back to genesis, 0, when there is
        // nothing else.
        int nMaxInputHeight;
    };
    // The next block is 21, so the last locked height may be at most 20. An output at 18 with
    // sequence 3 gives 20 and passes, with 4 it gives 21 and fails. The unconfirmed output counts
    // as 21: sequence 0 gives 20, sequence 1 gives 21.
    const Case cases[] = {
        {{3, TXIN_SEQUENCE_DISABLE_FLAG}, true, 18}, // locked up to 20
        {{4, TXIN_SEQUENCE_DISABLE_FLAG}, false, 18},
        {{TXIN_SEQUENCE_DISABLE_FLAG, 0}, true, 0}, // an unconfirmed output enters the next block at the earliest
        {{TXIN_SEQUENCE_DISABLE_FLAG, 1}, false, 0},
    };
    for (const Case& c : cases) {
        const CTransaction tx = Relative(2, c.vSequences);
        LockPoints lp;
        // This call fills lp. It has to come before the last call of the loop, which reads its
        // answer from there.
        EXPECT_EQ(CheckSequenceLocks(chain, view, tx, LOCKTIME_FLAG_SEQUENCE, &lp), c.fMet);
        // Fatal on failure, because the next check dereferences the pointer.
        ASSERT_NE(lp.pMaxInputBlock, nullptr);
        EXPECT_EQ(lp.pMaxInputBlock->nHeight, c.nMaxInputHeight);
        // The cached verdict gives the same answer without the view.
        EXPECT_EQ(CheckSequenceLocks(chain, CCoinsView(), tx, LOCKTIME_FLAG_SEQUENCE, &lp, true), c.fMet);
    }

    // The third input spends transaction 3, which the view does not have. The first two locks end
    // at 17 and 20 and would be met, so the missing output alone makes the answer false.
    const CTransaction txMissing = Relative(2, {0, 0, 0});
    EXPECT_FALSE(CheckSequenceLocks(chain, view, txMissing, LOCKTIME_FLAG_SEQUENCE));
}

TEST_F(SequenceLockTest, LockPointsHoldWhileTheirBlockIsActive)
{
    CChain chain;
    chain.SetTip(pTip);
    LockPoints lp;
    // Fresh lock points name no block, so no change of chain can make them stale.
    EXPECT_TRUE(TestLockPointValidity(chain, &lp));
    lp.pMaxInputBlock = pTip->GetAncestor(15);
    EXPECT_TRUE(TestLockPointValidity(chain, &lp));
    // The new branch leaves at height 14 and runs to 24. The old block 15 is no longer on the
    // chain although the new chain is longer, so the cached lock points have to be refused.
    chain.SetTip(tree.Extend(pTip->GetAncestor(14), 10, TestBlockTree::Header{}));
    EXPECT_FALSE(TestLockPointValidity(chain, &lp));
}

TEST(TxVerifyTest, SignatureOperationCounts)
{
    // A 2-of-3 multisig. The OP_3 in front of OP_CHECKMULTISIG lets an accurate count give 3; a
    // count that ignores it takes 20.
    const CScript redeem = CScript() << OP_2 << std::vector<unsigned char>(33, 2) << std::vector<unsigned char>(33, 3)
                                     << std::vector<unsigned char>(33, 4) << OP_3 << OP_CHECKMULTISIG;
    // The 20 bytes are not the hash of redeem. Counting goes by the shape of the script and does
    // not compare the hash.
    const CScript p2sh = CScript() << OP_HASH160 << std::vector<unsigned char>(20, 9) << OP_EQUAL;

    CMutableTransaction mtx = Spend(2);
    // The redeem script must be the last push, as the pay-to-script-hash count reads it from
    // there.
    mtx.vin[0].scriptSig = CScript() << OP_0 << std::vector<unsigned char>(redeem.begin(), redeem.end());
    mtx.vin[1].scriptSig = CScript() << OP_CHECKSIG; // counted even in an input script
    mtx.vout.push_back(CTxOut(1, redeem));           // bare multisig counts 20 without accuracy
    const CTransaction tx(mtx);

    CCoinsView empty;
    CCoinsViewCache view(&empty);
    const CScript spent[] = {p2sh, KeyHashScript()};
    for (int i = 0; i < 2; i++) {
        // The modifier leaves scope at the end of each turn, so the first is finished with before
        // the next is taken.
        CCoinsModifier coins = view.ModifyCoins(Txid(i + 1));
        coins->vout.assign(1, CTxOut(1000, spent[i]));
    }

    // One for the OP_CHECKSIG in the second input, one for the key-hash output and 20 for the bare
    // multisig.
    EXPECT_EQ(GetSigOpCountWithoutP2SH(tx), 1U + 1U + 20U);
    EXPECT_EQ(GetP2SHSigOpCount(tx, view), 3U);
    // The 22 from above plus the 3 of the redeem script. Without the P2SH flag, in the next check,
    // those 3 are left out.
    EXPECT_EQ(GetTransactionSigOpCount(tx, view, SCRIPT_VERIFY_P2SH), 25);
    EXPECT_EQ(GetTransactionSigOpCount(tx, view, SCRIPT_VERIFY_NONE), 22);
    // A coinbase spends nothing, so its inputs are never looked up.
    const CTransaction coinbase(Coinbase(2));
    EXPECT_EQ(GetP2SHSigOpCount(coinbase, view), 0U);
    // The 1 comes from the key-hash output; the OP_1 bytes of the input script add nothing.
    EXPECT_EQ(GetTransactionSigOpCount(coinbase, view, SCRIPT_VERIFY_P2SH), 1);
}

TEST(TxVerifyTest, MinimumFeeBySizeAndTime)
{
    Consensus::Params params;
    // The switch takes effect strictly after this time, so a transaction stamped exactly
    // 1600000000 still pays the old rate.
    params.nProtocolV4Time = 1600000000;
    const uint32_t BEFORE = 1600000000, AFTER = 1600000001;
    const uint32_t EXEMPT = uint32_t(Consensus::PROTOCOL_V4_EXEMPT_TIME);
    struct Case {
        uint64_t nBytes;
        uint32_t nTime;
        CAmount nFee;
    };
    // After the switch a byte costs 100, with a floor of 10000: 101 bytes cost 10100, but 1 byte
    // costs as much as 100. Before it a byte costs 10 without a floor, so 0 bytes cost 0. EXEMPT
    // pays the old rate for that one second. A fee too large for CAmount is held at the largest
    // amount instead of wrapping.
    const Case cases[] = {
        {100, AFTER, 10000},
        {101, AFTER, 10100},
        {250, AFTER, 25000},
        {1, AFTER, 10000},
        {250, BEFORE, 2500},
        {1, BEFORE, 10},
        {0, BEFORE, 0},
        {250, EXEMPT, 2500},
        {250, EXEMPT + 1, 25000},
        {std::numeric_limits<uint64_t>::max(), AFTER, MAX_MONEY_VALUE},
        {std::numeric_limits<uint64_t>::max(), BEFORE, MAX_MONEY_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nBytes << " bytes at " << c.nTime);
        EXPECT_EQ(GetMinFee(c.nBytes, c.nTime, params), c.nFee);
    }

    // The selected network: the fourth switch on main lies in 2100.
    SelectParams("main");
    // A time in 2100 is past the signed 32-bit range but fits uint32_t, with room for the + 1
    // below.
    const uint32_t nV4 = uint32_t(Params().GetConsensus().nProtocolV4Time);
    EXPECT_EQ(GetMinFee(250, nV4), 2500);
    EXPECT_EQ(GetMinFee(250, nV4 + 1), 25000);
    const CTransaction tx(Spend());
    // The overload that takes a transaction has to charge for its total size.
    EXPECT_EQ(GetMinFee(tx, nV4 + 1), GetMinFee(tx.GetTotalSize(), nV4 + 1));
}

// Inputs checked against a coin cache, under a network whose fourth switch falls at 1,600,000,000 with a
// maturity of 10.
class CheckTxInputsTest : public testing::Test
{
protected:
    // The properties of a spent output that the input rules look at; AddCoins turns each shape
    // into the coins of one transaction.
    struct CCoinShape {
        CAmount nValue;
        int nHeight;
        uint32_t nTime;
        bool fCoinBase;
        bool fCoinStake;
    };

    Consensus::Params params;
    // Declared before view, which is built on a pointer to it: members are constructed in this
    // order and destroyed in reverse, so the base outlives the cache.
    CCoinsView empty;
    CCoinsViewCache view{&empty};

    void SetUp() override
    {
        params.nProtocolV4Time = 1600000000;
        params.nCoinMaturity = 10;
    }
    // Done here and not in the test, so that the clock is also reset when a fatal assertion ends
    // the test early.
    void TearDown() override { SetMockTime(0); }

    // Coins of transactions 1, 2, ... in the order of the shapes.
    static void AddCoins(CCoinsViewCache& viewTo, const std::vector<CCoinShape>& vShapes)
    {
        for (size_t i = 0; i < vShapes.size(); i++) {
            CCoinsModifier coins = viewTo.ModifyCoins(Txid(i + 1));
            coins->vout.assign(1, CTxOut(vShapes[i].nValue, KeyHashScript()));
            coins->nHeight = vShapes[i].nHeight;
            coins->nVersion = 1;
            coins->nTime = vShapes[i].nTime;
            coins->fIsCoinBase = vShapes[i].fCoinBase;
            coins->fIsCoinStake = vShapes[i].fCoinStake;
        }
    }

    // Keeps the inputs that Spend makes and replaces its outputs with one per amount, so the fee
    // is the sum of the coins less the sum of vOutputs.
    static CMutableTransaction Paying(size_t nInputs, uint32_t nTime, std::vector<CAmount> vOutputs)
    {
        CMutableTransaction tx = Spend(nInputs, nTime);
        tx.vout.clear();
        for (CAmount nValue : vOutputs)
            tx.vout.push_back(CTxOut(nValue, KeyHashScript()));
        return tx;
    }
};

TEST_F(CheckTxInputsTest, RulesAgainstTheSpentOutputs)
{
    // One time on each side of the switch at 1600000000. Rows at T_OLD need no minimum fee and no
    // maturity beyond a depth of 0 for a coinbase; rows at T_NEW need both.
    const uint32_t T_OLD = 1500000000, T_NEW = 1700000000;
    const CAmount MAX = MAX_MONEY_VALUE;
    struct Case {
        const char* pszName;
        std::vector<CCoinShape> vCoins;
        std::vector<CAmount> vOutputs;
        uint32_t nTime;
        int nSpendHeight;
        bool fCoinStake;
        CVerdict expected;
    };
    // The fee cases pay the flat minimum of a small transaction.
    ASSERT_LE(CTransaction(Paying(1, T_NEW, {20000})).GetTotalSize(), MIN_FEE_FLAT_BYTES);
    // A coinstake spent too early is refused with the same text, so the two kinds share this
    // verdict.
    const CVerdict PREMATURE = Invalid(0, REJECT_CONSENSUS_INVALID, "bad-txns-premature-spend-of-coinbase");
    // Depth is spend height less coin height: a coinbase at 5 has depth 9 at height 14 and reaches
    // the maturity of 10 at 15. For the fee, 30000 - 20000 is exactly the minimum of 10000, while
    // paying out 20001 leaves 9999. MAX - 1 and 1 add up to the largest amount and pass; MAX and 1
    // do not.
    const Case cases[] = {
        {"no fee before the switch", {{1000, 5, T_OLD, false, false}}, {1000}, T_OLD, 6, false, VALID},
        {"more out than in",
         {{1000, 5, T_OLD, false, false}},
         {1001},
         T_OLD,
         6,
         false,
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-in-belowout")},
        {"coinbase at depth 0 before the switch", {{1000, 5, T_OLD, true, false}}, {1000}, T_OLD, 5, false, VALID},
        {"coinbase at a negative depth", {{1000, 5, T_OLD, true, false}}, {1000}, T_OLD, 4, false, PREMATURE},
        {"coinbase short of maturity", {{30000, 5, T_OLD, true, false}}, {20000}, T_NEW, 14, false, PREMATURE},
        {"coinbase at maturity", {{30000, 5, T_OLD, true, false}}, {20000}, T_NEW, 15, false, VALID},
        {"coinstake short of maturity", {{30000, 5, T_OLD, false, true}}, {20000}, T_NEW, 14, false, PREMATURE},
        {"ordinary output at depth 0", {{30000, 5, T_OLD, false, false}}, {20000}, T_NEW, 5, false, VALID},
        {"input younger than the transaction",
         {{1000, 5, T_OLD + 1, false, false}},
         {1000},
         T_OLD,
         6,
         false,
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-time-earlier-than-input")},
        {"negative input value",
         {{-5, 5, T_OLD, false, false}},
         {0},
         T_OLD,
         6,
         false,
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-inputvalues-outofrange")},
        {"input sum past the largest amount",
         {{MAX, 5, T_OLD, false, false}, {1, 5, T_OLD, false, false}},
         {1},
         T_OLD,
         6,
         false,
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-inputvalues-outofrange")},
        {"input sum at the largest amount",
         {{MAX - 1, 5, T_OLD, false, false}, {1, 5, T_OLD, false, false}},
         {MAX},
         T_OLD,
         6,
         false,
         VALID},
        {"output sum past the largest amount",
         {{1000, 5, T_OLD, false, false}},
         {MAX, 1},
         T_OLD,
         6,
         false,
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-txouttotal-toolarge")},
        {"fee at the minimum", {{30000, 5, T_OLD, false, false}}, {20000}, T_NEW, 6, false, VALID},
        {"fee one below the minimum",
         {{30000, 5, T_OLD, false, false}},
         {20001},
         T_NEW,
         6,
         false,
         Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-fee-not-enough")},
        {"coinstake reward is not judged here", {{1000, 5, T_OLD, false, false}}, {5000}, T_NEW, 6, true, VALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new cache for each row, because the rows reuse the same transaction ids and coins of
        // an earlier row would otherwise remain.
        CCoinsViewCache viewCase(&empty);
        AddCoins(viewCase, c.vCoins);
        CMutableTransaction mtx = Paying(c.vCoins.size(), c.nTime, c.vOutputs);
        // The empty first output makes this a coinstake, which may pay out more than it spends:
        // 5000 from 1000 passes here. It must be added before the constant transaction is built.
        if (c.fCoinStake) mtx.vout.insert(mtx.vout.begin(), CTxOut(0, CScript()));
        const CTransaction tx(mtx);
        CValidationState state;
        const bool fResult = Consensus::CheckTxInputs(tx, state, viewCase, c.nSpendHeight, params);
        ExpectVerdict(fResult, state, c.expected);
    }
}

TEST_F(CheckTxInputsTest, MissingInputsAreNotTheTransactionsFault)
{
    // Only transaction 1 gets coins, while the transaction below spends 1 and 2.
    AddCoins(view, {{1000, 5, 1500000000, false, false}});
    CValidationState state;
    EXPECT_FALSE(Consensus::CheckTxInputs(CTransaction(Paying(2, 1500000000, {10})), state, view, 6, params));
    // The call's own result is checked above, so a literal false stands for it and only the state
    // is compared.
    ExpectVerdict(false, state, Invalid(0, 0, ""));
    EXPECT_EQ(state.GetDebugText(), "Inputs unavailable");
}

// A transaction without a time field is judged at the adjusted time: for input times and for the fee rule.
TEST_F(CheckTxInputsTest, VersionTwoUsesTheAdjustedTime)
{
    AddCoins(view, {{30000, 5, 1599999000, false, false}});
    // The time argument of 0 is no use as a clock: judged by it, the transaction would be older
    // than its coin in each case.
    CMutableTransaction mtx = Paying(1, 0, {29000});
    mtx.nVersion = 2;
    const CTransaction tx(mtx);
    struct Case {
        int64_t nNow;
        CVerdict expected;
    };
    // The coin's time is 1599999000: a clock one second earlier is refused, an equal one passes.
    // The fee is 30000 - 29000 = 1000, enough until the switch but below the minimum of 10000 one
    // second after it.
    const Case cases[] = {
        {1599998999, Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-time-earlier-than-input")},
        {1599999000, VALID},
        {1600000001, Invalid(100, REJECT_CONSENSUS_INVALID, "bad-txns-fee-not-enough")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nNow);
        SetMockTime(c.nNow);
        CValidationState state;
        ExpectVerdict(Consensus::CheckTxInputs(tx, state, view, 6, params), state, c.expected);
    }
}

} // namespace
