#include "node/mempoolaccept.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "crypto/common.h"
#include "node/mempoolchain.h"
#include "node/txlookup.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "policy/fees.h"
#include "primitives/coins.h"
#include "primitives/key.h"
#include "primitives/streams.h"
#include "script/keystore.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "test/ecc_suite.h"
#include "test/mempool_test_util.h"
#include "test/validation_test_util.h"
#include "util/arith_uint256.h"
#include "util/chainparamsbase.h"
#include "util/clientversion.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/validationinterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

const int64_t NOW = 1700000000;
const int64_t CHAIN_START_TIME = 1600000000;
const int TIP_HEIGHT = 10;
const CAmount FEE = 10000;

// Every spend unlocks its input with <pad> <redeem script>: standard, and the pad sets the size.
const CScript REDEEM_SCRIPT = CScript() << OP_DROP << OP_1;

CScript PayToRedeemScript() { return GetScriptForDestination(CScriptID(REDEEM_SCRIPT)); }

CScript UnlockScript(size_t nPad)
{
    return CScript() << std::vector<unsigned char>(nPad, 0xaa)
                     << std::vector<unsigned char>(REDEEM_SCRIPT.begin(), REDEEM_SCRIPT.end());
}

// An admission, down to its empty debug text.
const CVerdict ACCEPTED = {true, 0, 0, "", ""};

// Sets options for one scope and removes them afterwards.
class ScopedArgs
{
    std::vector<std::string> vNames;

public:
    ScopedArgs(std::initializer_list<std::pair<const char*, const char*>> args)
    {
        for (const auto& arg : args) {
            ForceSetArg(arg.first, arg.second);
            vNames.push_back(arg.first);
        }
    }
    ~ScopedArgs()
    {
        LOCK(cs_args);
        for (const std::string& strName : vNames) {
            mapArgs.erase(strName);
            mapMultiArgs.erase(strName);
        }
    }
};

class CountingListener : public CValidationInterface
{
public:
    std::vector<uint256> vSynced;
    void SyncTransaction(const CTransaction& tx, const CBlockIndex* pindex, const CBlock* pblock) override
    {
        if (pindex == nullptr && pblock == nullptr) vSynced.push_back(tx.GetHash());
    }
};

// A regtest chain of TIP_HEIGHT blocks in the block index (old enough to keep the node catching up), the tip's
// coins in a cache standing in for the coin database, pcoinsTip over it, and an empty pool.
class MempoolAcceptTest : public testing::Test
{
public:
    CCoinsView viewEmpty;
    std::unique_ptr<CCoinsViewCache> pcoinsBase;
    CTxMemPool pool{CFeeRate(10000)};

    void SetUp() override
    {
        SelectParams(CBaseChainParams::REGTEST);
        SetMockTime(NOW);
        LOCK(cs_main);
        CBlockIndex* pprev = nullptr;
        for (int nHeight = 0; nHeight <= TIP_HEIGHT; nHeight++) {
            CBlockIndex* pindex = InsertBlockIndex(ArithToUint256(arith_uint256(0xacce9700 + nHeight)));
            pindex->pprev = pprev;
            pindex->nHeight = nHeight;
            pindex->nTime = CHAIN_START_TIME + 60 * nHeight;
            pindex->BuildSkip();
            pprev = pindex;
        }
        chainActive.SetTip(pprev);
        pcoinsBase = std::make_unique<CCoinsViewCache>(&viewEmpty);
        pcoinsBase->SetBestBlock(pprev->GetBlockHash());
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsBase.get());
    }

    void TearDown() override
    {
        LOCK(cs_main);
        pcoinsTip.reset();
        chainActive.SetTip(nullptr);
        FreeBlockIndex();
        fRequireStandard = true;
        SetMockTime(0);
        SelectParams(CBaseChainParams::MAIN);
    }

    // A confirmed output at the tip's height, in the coin database only.
    COutPoint Fund(CAmount nValue)
    {
        const COutPoint outpoint = FreshOutPoint();
        CCoinsModifier coins = pcoinsBase->ModifyNewCoins(outpoint.hash, false);
        coins->nHeight = TIP_HEIGHT;
        coins->nVersion = 1;
        coins->nTime = CHAIN_START_TIME;
        coins->vout.assign(1, CTxOut(nValue, PayToRedeemScript()));
        return outpoint;
    }

    // A version-1 payment of the outpoints into one output per amount.
    static CMutableTransaction Spend(const std::vector<COutPoint>& vPrevouts, const std::vector<CAmount>& vAmounts,
                                     size_t nPad = 2)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.nTime = NOW;
        for (const COutPoint& prevout : vPrevouts)
            mtx.vin.emplace_back(prevout, UnlockScript(nPad));
        for (CAmount nAmount : vAmounts)
            mtx.vout.emplace_back(nAmount, PayToRedeemScript());
        return mtx;
    }

    // Spends a fresh coin of one coin and FEE into one output of one coin.
    CMutableTransaction Payment() { return Spend({Fund(ONE_COIN + FEE)}, {ONE_COIN}); }

    bool Accept(const CMutableTransaction& mtx, CValidationState& state, bool* pfMissingInputs = nullptr,
                bool fOverrideMempoolLimit = false)
    {
        LOCK(cs_main);
        return AcceptToMemoryPool(pool, state, CTransaction(mtx), false, pfMissingInputs, fOverrideMempoolLimit);
    }

    void ExpectAdmission(const CMutableTransaction& mtx, const CVerdict& want)
    {
        CValidationState state;
        ExpectVerdict(Accept(mtx, state), state, want);
        EXPECT_EQ(pool.exists(mtx.GetHash()), want.fValid);
    }
};

// The rules a transaction meets or fails alone, in the order admission applies them, each case an edit of a
// standard one-coin payment.
TEST_F(MempoolAcceptTest, RulesOfOneTransaction)
{
    typedef std::function<void(CMutableTransaction&)> Edit;
    const auto dust = [](int nDust) {
        return [nDust](CMutableTransaction& mtx) {
            mtx.vout.assign(nDust, CTxOut(DUST_OUTPUT_VALUE - 1, PayToRedeemScript()));
        };
    };
    const auto version2 = [](uint32_t nSequence) {
        return [nSequence](CMutableTransaction& mtx) {
            mtx.nVersion = 2;
            mtx.nTime = 0;
            mtx.vin[0].nSequence = nSequence;
        };
    };
    const auto sigOps = [](int nSigOps) {
        return [nSigOps](CMutableTransaction& mtx) {
            mtx.vout[0].nValue -= 10 * FEE;
            for (int i = 0; i < nSigOps; i++)
                mtx.vout[0].scriptPubKey << OP_CHECKSIG;
        };
    };
    const Edit coinbase = [](CMutableTransaction& mtx) { mtx.vin[0] = CTxIn(COutPoint(), CScript() << OP_1 << OP_1); };
    const Edit coinstake = [](CMutableTransaction& mtx) { mtx.vout.insert(mtx.vout.begin(), CTxOut(0, CScript())); };
    const Edit nonStandard = [](CMutableTransaction& mtx) { mtx.vout[0].scriptPubKey = CScript() << OP_CHECKSIG; };
    const Edit nonFinal = [](CMutableTransaction& mtx) {
        mtx.nLockTime = TIP_HEIGHT + 1;
        mtx.vin[0].nSequence = 0;
    };
    const Edit noScriptArgument = [](CMutableTransaction& mtx) {
        mtx.vin[0].scriptSig = CScript() << std::vector<unsigned char>(REDEEM_SCRIPT.begin(), REDEEM_SCRIPT.end());
    };
    const struct {
        const char* pszCase;
        Edit edit;
        bool fRequireStandard;
        CVerdict want;
    } cases[] = {
        {"ten dust outputs", dust(10), true, ACCEPTED},
        {"eleven dust outputs", dust(11), true, {false, 0, REJECT_CONSENSUS_INVALID, "too many dust vouts", ""}},
        {"no inputs",
         [](CMutableTransaction& mtx) { mtx.vin.clear(); },
         true,
         {false, 10, REJECT_CONSENSUS_INVALID, "bad-txns-vin-empty", ""}},
        {"coinbase", coinbase, true, {false, 100, REJECT_CONSENSUS_INVALID, "coinbase", ""}},
        {"coinstake", coinstake, true, {false, 100, REJECT_CONSENSUS_INVALID, "coinstake", ""}},
        {"version 2 before the fourth switch",
         version2(TXIN_SEQUENCE_FINAL),
         true,
         {false, 0, REJECT_NONSTANDARD, "premature-version2-tx", ""}},
        {"version 2 without standardness", version2(TXIN_SEQUENCE_FINAL), false, ACCEPTED},
        {"non-standard output", nonStandard, true, {false, 0, REJECT_NONSTANDARD, "scriptpubkey", ""}},
        {"locked until the block after next", nonFinal, true, {false, 0, REJECT_NONSTANDARD, "non-final", ""}},
        {"time at the drift limit", [](CMutableTransaction& mtx) { mtx.nTime = NOW + 86400; }, true, ACCEPTED},
        {"time past the drift limit",
         [](CMutableTransaction& mtx) { mtx.nTime = NOW + 86401; },
         true,
         {false, 0, REJECT_NONSTANDARD, "time-too-new", ""}},
        {"spends an output its coins lack",
         [](CMutableTransaction& mtx) { mtx.vin[0].prevout.n = 1; },
         true,
         {false, 0, REJECT_DUPLICATE, "bad-txns-inputs-spent", ""}},
        {"relative lock met", version2(1), false, ACCEPTED},
        {"relative lock one block short", version2(2), false, {false, 0, REJECT_NONSTANDARD, "non-BIP68-final", ""}},
        {"4,000 signature operations", sigOps(4000), false, ACCEPTED},
        {"4,001 signature operations",
         sigOps(4001),
         false,
         {false, 0, REJECT_NONSTANDARD, "bad-txns-too-many-sigops", "4001"}},
        {"script failure",
         noScriptArgument,
         true,
         {false, 100, REJECT_CONSENSUS_INVALID,
          "mandatory-script-verify-flag-failed (Operation not valid with the current stack size)", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        fRequireStandard = c.fRequireStandard;
        CMutableTransaction mtx = Payment();
        c.edit(mtx);
        ExpectAdmission(mtx, c.want);
    }
}

TEST_F(MempoolAcceptTest, PoolTransactionsAreNeverReplaced)
{
    const COutPoint coin = Fund(ONE_COIN + FEE);
    const CMutableTransaction first = Spend({coin}, {ONE_COIN});
    ExpectAdmission(first, ACCEPTED);
    CValidationState state;
    ExpectVerdict(Accept(first, state), state, {false, 0, REJECT_KNOWN_ALREADY, "txn-already-in-mempool", ""});
    // A higher fee and a lower sequence make no difference.
    CMutableTransaction rival = Spend({coin}, {ONE_COIN / 2});
    rival.vin[0].nSequence = 0;
    ExpectAdmission(rival, {false, 0, REJECT_POOL_CONFLICT, "txn-mempool-conflict", ""});
    // A child of the pool transaction is welcome.
    ExpectAdmission(Spend({COutPoint(first.GetHash(), 0)}, {ONE_COIN - FEE}), ACCEPTED);
}

// Records a refused attempt pulled into pcoinsTip are dropped again; those of an accepted one stay.
TEST_F(MempoolAcceptTest, RefusalsLeaveNoCoinsInTheCache)
{
    const COutPoint known = Fund(ONE_COIN);
    const COutPoint unknown = FreshOutPoint();
    CValidationState state;
    bool fMissingInputs = false;
    EXPECT_FALSE(Accept(Spend({known, unknown}, {ONE_COIN / 2}), state, &fMissingInputs));
    EXPECT_TRUE(fMissingInputs);
    EXPECT_TRUE(state.IsValid());
    EXPECT_FALSE(pcoinsTip->HaveCoinsInCache(known.hash));

    // Its own txid already has coins: known, and uncached as well.
    const CMutableTransaction confirmed = Payment();
    *pcoinsBase->ModifyNewCoins(confirmed.GetHash(), false) = CCoins(CTransaction(confirmed), TIP_HEIGHT);
    ExpectAdmission(confirmed, {false, 0, REJECT_KNOWN_ALREADY, "txn-already-known", ""});
    EXPECT_FALSE(pcoinsTip->HaveCoinsInCache(confirmed.GetHash()));

    fMissingInputs = true;
    const CMutableTransaction payment = Spend({known}, {ONE_COIN - FEE});
    EXPECT_TRUE(Accept(payment, state, &fMissingInputs));
    EXPECT_FALSE(fMissingInputs);
    EXPECT_TRUE(pcoinsTip->HaveCoinsInCache(known.hash));
}

// After the fourth switch the consensus minimum fee holds whatever the transaction was prioritised with.
TEST_F(MempoolAcceptTest, MinimumFeeAfterTheFourthSwitch)
{
    SelectParams(CBaseChainParams::TESTNET);
    const struct {
        CAmount nFee;
        CVerdict want;
    } cases[] = {
        {24999, {false, 0, REJECT_FEE_TOO_LOW, "fee is below minimum", ""}},
        {25000, ACCEPTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nFee);
        CMutableTransaction mtx = Spend({Fund(ONE_COIN + c.nFee)}, {ONE_COIN});
        mtx.nVersion = 2;
        mtx.nTime = 0;
        for (size_t nPad = 2; CTransaction(mtx).GetTotalSize() < 250; nPad++)
            mtx.vin[0].scriptSig = UnlockScript(nPad);
        ASSERT_EQ(CTransaction(mtx).GetTotalSize(), 250u);
        pool.PrioritiseTransaction(mtx.GetHash(), mtx.GetHash().ToString(), 1e16, ONE_COIN);
        ExpectAdmission(mtx, c.want);
    }
}

// The fee rules past the consensus minimum, for a 93-byte transaction: the relay fee is 930, and a pool that
// evicted a package paying 30,000 per 1,000 bytes asks 40,000 per 1,000 bytes, 3,720.
TEST_F(MempoolAcceptTest, FeeRules)
{
    const auto raiseMinimumFee = [](CTxMemPool& poolFull) {
        const CTransaction tx(SpendTx({FreshOutPoint()}, {ONE_COIN}));
        poolFull.addUnchecked(tx.GetHash(), TestEntry().Fee(30 * tx.GetTotalSize()).FromTx(tx));
        poolFull.TrimToSize(0);
    };
    const char* const MIN_FEE = "mempool min fee not met";
    const CVerdict RATE_LIMITED = {false, 0, REJECT_FEE_TOO_LOW, "rate limited free transaction", ""};
    // No free transaction passes a limiter of no bytes.
    const ScopedArgs limitFree({{"-limitfreerelay", "0"}});
    const struct {
        const char* pszCase;
        CAmount nFee;
        bool fRelayPriority;
        bool fFullPool;
        bool fLimitFree;
        CAmount nAbsurdFee;
        CVerdict want;
    } cases[] = {
        {"free, no priority", 0, true, false, false, 0, {false, 0, REJECT_FEE_TOO_LOW, "insufficient priority", ""}},
        {"free, priority not required", 0, false, false, false, 0, ACCEPTED},
        {"below the relay fee, rate-limited", 929, false, false, true, 0, RATE_LIMITED},
        {"relay fee, rate-limited", 930, false, false, true, 0, ACCEPTED},
        {"free into a full pool", 0, false, true, false, 0, {false, 0, REJECT_FEE_TOO_LOW, MIN_FEE, "0 < 3720"}},
        {"relay fee, full pool", 930, false, true, false, 0, {false, 0, REJECT_FEE_TOO_LOW, MIN_FEE, "930 < 3720"}},
        {"the pool's minimum", 3720, true, true, true, 0, ACCEPTED},
        {"relay fee", 930, true, false, false, 0, ACCEPTED},
        {"at the ceiling", 50000, true, false, false, 50000, ACCEPTED},
        {"above the ceiling",
         50001,
         true,
         false,
         false,
         50000,
         {false, 0, REJECT_FEE_ABSURD, "absurdly-high-fee", "50001 > 50000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const ScopedArgs relayPriority({{"-relaypriority", c.fRelayPriority ? "1" : "0"}});
        CTxMemPool poolCase(CFeeRate(10000));
        if (c.fFullPool) raiseMinimumFee(poolCase);
        const CMutableTransaction mtx = Spend({Fund(ONE_COIN + c.nFee)}, {ONE_COIN});
        ASSERT_EQ(CTransaction(mtx).GetTotalSize(), 93u);
        CValidationState state;
        LOCK(cs_main);
        const bool fAccepted =
            AcceptToMemoryPool(poolCase, state, CTransaction(mtx), c.fLimitFree, nullptr, false, c.nAbsurdFee);
        ExpectVerdict(fAccepted, state, c.want);
    }
}

// Free transactions share a window of -limitfreerelay x 10,000 bytes that decays by 1/600 a second.
TEST_F(MempoolAcceptTest, FreeRelayLimiter)
{
    CFreeRelayLimiter limiter;
    const int64_t nLimit = 15 * 10000;
    EXPECT_TRUE(limiter.Allow(100000, NOW, nLimit));
    EXPECT_TRUE(limiter.Allow(49999, NOW, nLimit));
    EXPECT_FALSE(limiter.Allow(1, NOW, nLimit));
    // Ten minutes keep (1 - 1/600)^600, about 37%, of the 149,999 bytes.
    EXPECT_FALSE(limiter.Allow(95000, NOW + 600, nLimit));
    EXPECT_TRUE(limiter.Allow(94000, NOW + 600, nLimit));
}

// The package limits apply to the third of a chain of 395-byte transactions.
TEST_F(MempoolAcceptTest, PackageLimits)
{
    const struct {
        const char* pszOption;
        const char* pszValue;
        const char* pszError; // for the third; %s is the first's txid
    } cases[] = {
        {"-limitancestorcount", "25", nullptr},
        {"-limitancestorcount", "2", "too many unconfirmed ancestors [limit: 2]"},
        {"-limitdescendantcount", "2", "too many descendants for tx %s [limit: 2]"},
        {"-limitancestorsize", "1", "exceeds ancestor size limit [limit: 1000]"},
        {"-limitancestorsize", "2", nullptr},
        {"-limitdescendantsize", "1", "exceeds descendant size limit for tx %s [limit: 1000]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszOption) + "=" + c.pszValue);
        const ScopedArgs args({{c.pszOption, c.pszValue}});
        pool.clear();
        COutPoint prevout = Fund(ONE_COIN);
        CAmount nValue = ONE_COIN;
        std::vector<CMutableTransaction> vChain;
        for (int i = 0; i < 3; i++) {
            nValue -= FEE;
            vChain.push_back(Spend({prevout}, {nValue}, 300));
            ASSERT_EQ(CTransaction(vChain.back()).GetTotalSize(), 395u);
            prevout = COutPoint(vChain.back().GetHash(), 0);
        }
        ExpectAdmission(vChain[0], ACCEPTED);
        ExpectAdmission(vChain[1], ACCEPTED);
        if (c.pszError == nullptr) {
            ExpectAdmission(vChain[2], ACCEPTED);
        } else {
            std::string strError = c.pszError;
            const size_t nTxid = strError.find("%s");
            if (nTxid != std::string::npos) strError.replace(nTxid, 2, vChain[0].GetHash().ToString());
            ExpectAdmission(vChain[2], {false, 0, REJECT_NONSTANDARD, "too-long-mempool-chain", strError});
        }
    }
}

// A pool of no size takes nothing, but the transactions of disconnected blocks pass; the wallets hear only of
// what entered.
TEST_F(MempoolAcceptTest, PoolLimitAndWalletNotification)
{
    const ScopedArgs args({{"-maxmempool", "0"}});
    CountingListener listener;
    RegisterValidationInterface(&listener);
    const CMutableTransaction refused = Payment();
    ExpectAdmission(refused, {false, 0, REJECT_FEE_TOO_LOW, "mempool full", ""});
    // The trim raised the pool's minimum fee: this one pays above it.
    const CMutableTransaction readded = Spend({Fund(ONE_COIN + 5 * FEE)}, {ONE_COIN});
    CValidationState state;
    EXPECT_TRUE(Accept(readded, state, nullptr, true));
    UnregisterValidationInterface(&listener);
    EXPECT_EQ(listener.vSynced, std::vector<uint256>{readded.GetHash()});
    // The refused one's input left the coin cache; the accepted one's stays.
    EXPECT_FALSE(pcoinsTip->HaveCoinsInCache(refused.vin[0].prevout.hash));
    EXPECT_TRUE(pcoinsTip->HaveCoinsInCache(readded.vin[0].prevout.hash));
}

// Transactions signed with a real key, for the scripts verified ahead of admission.
class MempoolPreverifyTest : public WithECC<MempoolAcceptTest>
{
public:
    CBasicKeyStore keystore;
    CKey key;
    CScript scriptPubKey;

    void SetUp() override
    {
        MempoolAcceptTest::SetUp();
        key.MakeNewKey(true);
        keystore.AddKey(key);
        scriptPubKey = GetScriptForDestination(key.GetPubKey().GetID());
    }

    // A payment of a fresh confirmed coin of the key, signed.
    CMutableTransaction SignedPayment()
    {
        const COutPoint outpoint = FreshOutPoint();
        {
            CCoinsModifier coins = pcoinsBase->ModifyNewCoins(outpoint.hash, false);
            coins->nHeight = TIP_HEIGHT;
            coins->nVersion = 1;
            coins->nTime = CHAIN_START_TIME;
            coins->vout.assign(1, CTxOut(ONE_COIN + FEE, scriptPubKey));
        }
        CMutableTransaction mtx = Spend({outpoint}, {ONE_COIN});
        EXPECT_TRUE(SignSignature(keystore, scriptPubKey, mtx, 0, ONE_COIN + FEE));
        return mtx;
    }

    // Whether the signature cache holds the signature of the payment's only input.
    bool SignatureCached(const CMutableTransaction& mtx)
    {
        CScript::const_iterator pc = mtx.vin[0].scriptSig.begin();
        opcodetype opcode;
        std::vector<unsigned char> vchSig;
        EXPECT_TRUE(mtx.vin[0].scriptSig.GetOp(pc, opcode, vchSig));
        const int nHashType = vchSig.back();
        vchSig.pop_back();
        const uint256 sighash = SignatureHash(scriptPubKey, CTransaction(mtx), 0, nHashType, ONE_COIN + FEE);
        return sigcache::Contains(sigcache::ComputeEntry(sighash, key.GetPubKey(), vchSig), false);
    }

    void Preverify(const CMutableTransaction& mtx) { PreverifyInputScripts(pool, CTransaction(mtx)); }
};

// Verifying ahead fills the signature cache with what holds and nothing else, leaves the tip's coin cache as it
// was, and changes no verdict.
TEST_F(MempoolPreverifyTest, FillsTheSignatureCacheOnlyAndChangesNoVerdict)
{
    const CMutableTransaction good = SignedPayment();
    ASSERT_FALSE(SignatureCached(good));
    Preverify(good);
    EXPECT_TRUE(SignatureCached(good));
    EXPECT_FALSE(pcoinsTip->HaveCoinsInCache(good.vin[0].prevout.hash));
    ExpectAdmission(good, ACCEPTED);
    // In the pool already: the refusal is admission's, as before.
    Preverify(good);
    CValidationState state;
    ExpectVerdict(Accept(good, state), state, {false, 0, REJECT_KNOWN_ALREADY, "txn-already-in-mempool", ""});

    // A signature over other outputs than the transaction's own.
    CMutableTransaction forged = SignedPayment();
    forged.vout[0].nValue -= 1;
    Preverify(forged);
    EXPECT_FALSE(SignatureCached(forged));
    EXPECT_FALSE(pcoinsTip->HaveCoinsInCache(forged.vin[0].prevout.hash));
    ExpectAdmission(
        forged,
        {false, 100, REJECT_CONSENSUS_INVALID,
         "mandatory-script-verify-flag-failed (Signature must be zero for failed CHECK(MULTI)SIG operation)", ""});

    // An input found nowhere: nothing to verify, and the transaction may still wait for its parent.
    const CMutableTransaction orphan = Spend({FreshOutPoint()}, {ONE_COIN});
    Preverify(orphan);
    bool fMissingInputs = false;
    EXPECT_FALSE(Accept(orphan, state, &fMissingInputs));
    EXPECT_TRUE(fMissingInputs);
}

TEST_F(MempoolAcceptTest, LimitMempoolSizeExpiresThenTrims)
{
    const CMutableTransaction old = Payment();
    const CMutableTransaction young = Payment();
    CValidationState state;
    ASSERT_TRUE(Accept(old, state));
    SetMockTime(NOW + 3600);
    ASSERT_TRUE(Accept(young, state));
    LOCK(cs_main);
    LimitMempoolSize(pool, 1000000000, 3600);
    EXPECT_TRUE(pool.exists(old.GetHash()));
    LimitMempoolSize(pool, 1000000000, 3599);
    EXPECT_FALSE(pool.exists(old.GetHash()));
    EXPECT_TRUE(pool.exists(young.GetHash()));
    EXPECT_TRUE(pcoinsTip->HaveCoinsInCache(young.vin[0].prevout.hash));
    LimitMempoolSize(pool, 0, 3599);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_FALSE(pcoinsTip->HaveCoinsInCache(young.vin[0].prevout.hash));
}

// The node's pool with the active chain's rules: transactions of disconnected blocks return to it, the lookup finds
// them, relative locks count its outputs as in the next block, and its consistency check passes with the real input
// checks and coin updates.
TEST_F(MempoolAcceptTest, NodePoolWithChainHooks)
{
    RegisterMempoolChainHooks();
    fRequireStandard = false;
    const CMutableTransaction parent = Payment();
    CMutableTransaction child = Spend({COutPoint(parent.GetHash(), 0)}, {ONE_COIN - FEE});
    child.nVersion = 2;
    child.nTime = 0;
    {
        LOCK(cs_main);
        // As if they came back from a disconnected block: no pool is too small for them.
        const ScopedArgs args({{"-maxmempool", "0"}});
        for (const CTransaction& tx : {CTransaction(parent), CTransaction(child)}) {
            CValidationState state;
            ASSERT_TRUE(ReacceptToMemoryPool(state, tx));
        }
        CMutableTransaction locked = child;
        locked.vin[0].nSequence = 1;
        LockPoints lp;
        EXPECT_FALSE(CheckSequenceLocks(CTransaction(locked), LOCKTIME_FLAGS_STANDARD, &lp));
        EXPECT_EQ(lp.nMinHeight, TIP_HEIGHT + 1);
        EXPECT_TRUE(CheckSequenceLocks(CTransaction(child), LOCKTIME_FLAGS_STANDARD));
        mempool.SetCheckFrequency(1);
        mempool.check(pcoinsTip.get());
        mempool.SetCheckFrequency(0);
    }
    CTransaction found;
    uint256 hashBlock;
    EXPECT_TRUE(GetTransaction(child.GetHash(), found, Params().GetConsensus(), hashBlock));
    EXPECT_EQ(found.GetHash(), child.GetHash());
    mempool.clear();
    SetMempoolTxLookup(nullptr);
}

// ---- Fee estimates ----

// Teaches a pool's estimator with a run of blocks, each confirming every transaction that entered at the height
// before.
void FeedBlocks(CTxMemPool& pool, unsigned int nFirstHeight, unsigned int nBlocks)
{
    for (unsigned int nHeight = nFirstHeight; nHeight < nFirstHeight + nBlocks; nHeight++) {
        std::vector<CTransaction> vtx;
        for (int i = 0; i < 30; i++) {
            vtx.emplace_back(SpendTx({FreshOutPoint()}, {ONE_COIN}));
            // Twenty paying, ten free with a high priority.
            const TestEntry entry = i < 20 ? TestEntry().Fee(2000 * (i + 1)) : TestEntry().Priority(i * 1e8);
            pool.addUnchecked(vtx.back().GetHash(), TestEntry(entry).Height(nHeight).FromTx(vtx.back()));
        }
        std::list<CTransaction> conflicts;
        pool.removeForBlock(vtx, nHeight + 1, conflicts);
    }
}

std::vector<unsigned char> WrittenEstimates(const CTxMemPool& pool)
{
    CAutoFile file(std::tmpfile(), SERIALIZE_DISK, CLIENT_VERSION);
    EXPECT_TRUE(pool.WriteFeeEstimates(file));
    std::vector<unsigned char> vch(std::ftell(file.Get()));
    std::rewind(file.Get());
    EXPECT_EQ(std::fread(vch.data(), 1, vch.size(), file.Get()), vch.size());
    return vch;
}

bool ReadEstimates(CTxMemPool& pool, const std::vector<unsigned char>& vch)
{
    CAutoFile file(std::tmpfile(), SERIALIZE_DISK, CLIENT_VERSION);
    std::fwrite(vch.data(), 1, vch.size(), file.Get());
    std::rewind(file.Get());
    return pool.ReadFeeEstimates(file);
}

TEST(MempoolFeeEstimatesTest, FileReadsBackAsWritten)
{
    CTxMemPool learnt(CFeeRate(10000));
    FeedBlocks(learnt, 100, 40);
    const std::vector<unsigned char> vchFile = WrittenEstimates(learnt);
    CTxMemPool restored(CFeeRate(10000));
    ASSERT_TRUE(ReadEstimates(restored, vchFile));
    EXPECT_EQ(WrittenEstimates(restored), vchFile);
    EXPECT_GT(learnt.estimateFee(2), CFeeRate(0));
    EXPECT_GT(learnt.estimatePriority(2), 0);
    for (int nTarget = 1; nTarget <= 25; nTarget++) {
        EXPECT_EQ(restored.estimateFee(nTarget), learnt.estimateFee(nTarget));
        EXPECT_EQ(restored.estimatePriority(nTarget), learnt.estimatePriority(nTarget));
    }

    // A file for newer readers only, and a file cut short, change nothing.
    CTxMemPool fresh(CFeeRate(10000));
    const std::vector<unsigned char> vchFresh = WrittenEstimates(fresh);
    std::vector<unsigned char> vchUpVersion = vchFile;
    WriteLE32(vchUpVersion.data(), CLIENT_VERSION + 1);
    EXPECT_FALSE(ReadEstimates(fresh, vchUpVersion));
    EXPECT_FALSE(ReadEstimates(fresh, std::vector<unsigned char>(vchFile.begin(), vchFile.end() - 1)));
    EXPECT_EQ(WrittenEstimates(fresh), vchFresh);
}

TEST(MempoolFeeEstimatesTest, SmartEstimatesWeighThePoolMinimum)
{
    CTxMemPool pool(CFeeRate(10000));
    int nAnswer = 0;
    EXPECT_EQ(pool.estimateSmartFee(1, &nAnswer), CFeeRate(0));
    EXPECT_EQ(nAnswer, 25);
    EXPECT_EQ(pool.estimateSmartPriority(1, &nAnswer), -1);

    const CTransaction tx(SpendTx({FreshOutPoint()}, {ONE_COIN}));
    pool.addUnchecked(tx.GetHash(), TestEntry().Fee(tx.GetTotalSize() * 30).FromTx(tx));
    pool.TrimToSize(0);
    EXPECT_EQ(pool.estimateSmartFee(1, &nAnswer), CFeeRate(40000));
    EXPECT_EQ(nAnswer, 25);
    EXPECT_EQ(pool.estimateSmartPriority(1, &nAnswer), INF_PRIORITY);
    EXPECT_EQ(nAnswer, 1);
    EXPECT_EQ(pool.estimateSmartFee(26, &nAnswer), CFeeRate(0));
    EXPECT_EQ(nAnswer, 26);
}

} // namespace
