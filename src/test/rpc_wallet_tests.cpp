/*
 * Runs wallet RPC commands through the command table of the fixture, against a wallet in memory
 * and a block index whose tip the tests move. Payments are built as transactions from outside, put
 * in a block and handed to the wallet, after which the commands are asked for sums, lists and
 * pages. A second fixture encrypts the wallet and registers a timer service that only records, to
 * follow unlocking, relocking and the staking-only flag. That flag, the wallet pointer and the
 * timer service are global, so the fixtures set or clear them around a test. Commands report
 * errors by throwing a UniValue with a code and a message.
 */
#include "rpc/rpcwallet.h"

#include "args_test_util.h"
#include "blockindex_test_util.h"
#include "ecc_suite.h"
#include "key/dstencode.h"
#include "mempool_test_util.h"
#include "node/blockaccept.h"
#include "primitives/block.h"
#include "primitives/key.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "rpc_wallet_fixture.h"
#include "script/standard.h"
#include "support/allocators/secure.h"
#include "util/sync.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <univalue.h>

namespace {

// Accounting commands and payments from outside the wallet.
class RPCWalletTest : public RPCWalletFixture
{
protected:
    // The accounting commands run only with these.
    void OpenAccountingGate()
    {
        ForceSetArg("-iknowaccountsarebroken", "1");
        ForceSetArg("-staking", "0");
    }

    // The new key stays in the wallet, so outputs paid to the returned ID count as the wallet's
    // own. The lock on the wallet data is held while the key is made.
    CKeyID NewKeyID()
    {
        LOCK(m_wallet->cs_walletData);
        return m_wallet->GenerateNewKey().GetID();
    }

    // Connects a block of payments from outside a minute after the tip, each paying the amounts to the
    // destinations.
    void ConnectPayments(const std::vector<std::vector<std::pair<CTxDestination, CAmount>>>& vPayments)
    {
        // Each element of vPayments becomes one transaction, and each pair within it one output;
        // all of them go into a single block.
        std::vector<CTransaction> vtx;
        for (const auto& vOutputs : vPayments) {
            CMutableTransaction mtx;
            mtx.nVersion = 1;
            // The input carries a bare OP_1 and no signature by a key of the wallet, so the
            // transaction is a receipt and not a spend.
            mtx.vin.emplace_back(FreshOutPoint(), CScript() << OP_1);
            for (const auto& output : vOutputs)
                mtx.vout.emplace_back(output.second, GetScriptForDestination(output.first));
            vtx.emplace_back(mtx);
        }
        // Each call adds one block, so payments of earlier calls gain a confirmation.
        ConnectWalletBlock(vtx, TipTime() + 60);
    }

    CEmptyArgsScope m_args;
};

} // namespace

TEST_F(RPCWalletTest, ReceivedSumsRefuseOverflow)
{
    // This is 2^62. One such output fits the amount type, but two make 2^63, one more than its
    // maximum.
    const CAmount nHalf = std::numeric_limits<CAmount>::max() / 2 + 1;
    const CKeyID id = NewKeyID();
    m_wallet->SetAddressBook(id, "acc", "receive");
    // Two separate transactions, so that the overflow arises only when a command adds up receipts.
    ConnectPayments({{{id, nHalf}}, {{id, nHalf}}});

    const std::string strAddress = EncodeDestination(id);
    const struct {
        const char* pszMethod;
        std::vector<UniValue> vArgs;
    } cases[] = {
        {"getreceivedbyaddress", {strAddress}},
        {"listreceivedbyaddress", {}},
        {"getbalance", {"*"}},
    };
    // Each command has to throw; a returned figure would be a wrapped sum and fails the test.
    for (const auto& c : cases) {
        try {
            const UniValue result = Call(c.pszMethod, c.vArgs);
            ADD_FAILURE() << c.pszMethod << " gave " << result.write();
        } catch (const UniValue& error) {
            EXPECT_EQ(find_value(error, "code").get_int(), -3) << c.pszMethod;
            EXPECT_EQ(find_value(error, "message").get_str(), "Amount out of range") << c.pszMethod;
        }
    }
}

TEST_F(RPCWalletTest, AccountInvolvesWatchOnlyWhenAnyAddressDoes)
{
    // The watch-only address sorts before the spendable one in the address book, so that the spendable one is the
    // account's last address.
    const CKeyID spendable = NewKeyID();
    CKeyID watched;
    // Key IDs are effectively random, so keys are drawn until one sorts below the spendable ID.
    // The private key is dropped at the end of each pass, and the wallet is given only the script.
    do {
        CKey key;
        key.MakeNewKey(true);
        watched = key.GetPubKey().GetID();
    } while (!(watched < spendable));
    ASSERT_TRUE(m_wallet->AddWatchOnly(GetScriptForDestination(watched)));
    m_wallet->SetAddressBook(spendable, "acc", "receive");
    m_wallet->SetAddressBook(watched, "acc", "receive");
    // Both outputs sit in one transaction, so the account's receipts have the same single
    // confirmation.
    ConnectPayments({{{spendable, 100}, {watched, 200}}});
    OpenAccountingGate();

    // The arguments are at least 1 confirmation, no empty accounts, and watch-only included. The
    // amount is then 100 + 200 = 300 units, written 0.00000300, and the flag must be set although
    // the last address visited is spendable.
    const UniValue accounts = Call("listreceivedbyaccount", {1, false, true});
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].write(),
              R"({"involvesWatchonly":true,"account":"acc","amount":0.00000300,"confirmations":1})");
    // Without watch-only outputs the account counts only the spendable one.
    EXPECT_EQ(Call("listreceivedbyaccount", {}).write(),
              R"([{"account":"acc","amount":0.00000100,"confirmations":1}])");
}

namespace {

// Timers that never fire; the test sees what was asked of them.
class CRecordingTimerInterface : public RPCTimerInterface
{
public:
    const char* Name() override { return "recording"; }
    // The callback is dropped, so no relock happens by itself during a test. The object keeps no
    // pointer to the new timer, which belongs to the caller.
    RPCTimerBase* NewTimer(std::function<void()>& func, int64_t millis) override
    {
        vMillis.push_back(millis);
        return new RPCTimerBase();
    }
    // The requested delays in milliseconds, in the order of the calls.
    std::vector<int64_t> vMillis;
};

// An encrypted wallet, locked, with "pass" as its passphrase.
class RPCWalletCryptTest : public RPCWalletTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because it creates the wallet that the next steps add a
        // key to and encrypt.
        RPCWalletTest::SetUp();
        // A wallet opens only when its passphrase decrypts a key, so it needs one.
        NewKeyID();
        ASSERT_TRUE(m_wallet->EncryptWallet(SecureString("pass")));
        ASSERT_TRUE(m_wallet->IsLocked());
        // The flag is a global that outlives the wallet, so a value left by an earlier test must
        // not carry over.
        fWalletUnlockStakingOnly = false;
    }
    void TearDown() override
    {
        // The RPC code must let go of the interface before m_timers is destroyed with the fixture.
        // This also runs for a test that never registered it.
        RPCUnsetTimerInterface(&m_timers);
        RPCWalletTest::TearDown();
    }

    // The relock deadline in seconds on the clock of GetTime; 0 while the wallet is locked.
    int64_t UnlockedUntil() { return find_value(Call("getwalletinfo", {}), "unlocked_until").get_int64(); }

    // The code and text of the error a call throws.
    std::pair<int, std::string> CallError(const std::string& strMethod, const std::vector<UniValue>& vArgs)
    {
        // A call that returns normally is recorded as a failure here; the pair after the catch
        // only gives the function a result.
        try {
            const UniValue result = Call(strMethod, vArgs);
            ADD_FAILURE() << strMethod << " gave " << result.write();
        } catch (const UniValue& error) {
            return {find_value(error, "code").get_int(), find_value(error, "message").get_str()};
        }
        return {0, ""};
    }

    CRecordingTimerInterface m_timers;
};

} // namespace

TEST_F(RPCWalletCryptTest, UnlockThatCannotArmTheRelockLocksAgain)
{
    // No timer service: the unlock itself succeeds, the relock cannot be armed.
    EXPECT_EQ(CallError("walletpassphrase", {"pass", 60}),
              std::make_pair(-32603, std::string("No timer handler registered for RPC")));
    // The failed command must not leave the wallet open with nothing to close it, so both the keys
    // and the deadline are checked.
    EXPECT_TRUE(m_wallet->IsLocked());
    EXPECT_EQ(UnlockedUntil(), 0);
}

TEST_F(RPCWalletCryptTest, UnlockTimeoutIsClampedToTheLongestUnlock)
{
    RPCSetTimerInterface(&m_timers);
    const int64_t nLongest = 100000000;
    // A negative timeout counts as 0 seconds and one above the limit as the limit. The 64-bit
    // maximum would overflow if it were added to the current time or multiplied by 1000; clamped,
    // it gives 100000000000 ms.
    const struct {
        int64_t nTimeout;
        int64_t nSeconds;
    } cases[] = {
        {60, 60},
        {-5, 0},
        {nLongest + 1, nLongest},
        {std::numeric_limits<int64_t>::max(), nLongest},
    };
    for (const auto& c : cases) {
        // The clock may tick during the call, so the deadline is bounded by the times read before
        // and after it instead of being compared with one value.
        const int64_t nBefore = GetTime();
        EXPECT_TRUE(Call("walletpassphrase", {"pass", c.nTimeout}).isNull());
        const int64_t nUntil = UnlockedUntil();
        EXPECT_GE(nUntil, nBefore + c.nSeconds) << c.nTimeout;
        EXPECT_LE(nUntil, GetTime() + c.nSeconds) << c.nTimeout;
        ASSERT_FALSE(m_timers.vMillis.empty());
        EXPECT_EQ(m_timers.vMillis.back(), c.nSeconds * 1000) << c.nTimeout;
        // This holds even for the timeout of 0 seconds, since only a firing timer would lock the
        // wallet.
        EXPECT_FALSE(m_wallet->IsLocked());
    }
}

TEST_F(RPCWalletCryptTest, WrongOldPassphraseLocksAndClearsTheDeadline)
{
    RPCSetTimerInterface(&m_timers);
    Call("walletpassphrase", {"pass", 600});
    ASSERT_GT(UnlockedUntil(), 0);

    // The wallet is open with a running deadline at this point. A failed change ends with it
    // locked, and the deadline has to go too, or getwalletinfo would report an unlock that is
    // over.
    EXPECT_EQ(CallError("walletpassphrasechange", {"wrong", "new"}),
              std::make_pair(-14, std::string("Error: The wallet passphrase entered was incorrect.")));
    EXPECT_TRUE(m_wallet->IsLocked());
    EXPECT_EQ(UnlockedUntil(), 0);

    // The passphrase is unchanged, and a right change keeps the wallet's state.
    Call("walletpassphrase", {"pass", 600});
    EXPECT_TRUE(Call("walletpassphrasechange", {"pass", "new"}).isNull());
    EXPECT_FALSE(m_wallet->IsLocked());
    EXPECT_GT(UnlockedUntil(), 0);
}

TEST_F(RPCWalletCryptTest, StakingOnlyUnlockRefusesKeyCommands)
{
    RPCSetTimerInterface(&m_timers);
    Call("walletpassphrase", {"pass", 600, true});
    // The keys are decrypted, so the refusals below come from the staking-only flag and not from a
    // locked wallet.
    EXPECT_FALSE(m_wallet->IsLocked());
    const std::pair<int, std::string> stakingOnly{-13, "Error: Wallet is unlocked for staking only."};
    EXPECT_EQ(CallError("keypoolrefill", {}), stakingOnly);
    EXPECT_EQ(CallError("sendtoaddress", {EncodeDestination(NewKeyID()), 1}), stakingOnly);
    EXPECT_EQ(CallError("burn", {1}), stakingOnly);

    // A lock keeps the flag; the next full unlock clears it.
    Call("walletlock", {});
    EXPECT_TRUE(fWalletUnlockStakingOnly);
    Call("walletpassphrase", {"pass", 600});
    EXPECT_FALSE(fWalletUnlockStakingOnly);
    // The command refused above now succeeds, which shows that the flag alone had blocked it.
    EXPECT_TRUE(Call("keypoolrefill", {}).isNull());
}

TEST_F(RPCWalletTest, BurnWithoutWalletIsUnknown)
{
    // Only the global pointer is cleared; m_wallet still owns the wallet, and TearDown frees it.
    pwalletMain = nullptr;
    // The call without arguments gets the same error as the others, so the wallet is looked for
    // before the arguments are checked.
    for (const std::vector<UniValue>& vArgs : std::vector<std::vector<UniValue>>{{1}, {1, "00"}, {}}) {
        try {
            Call("burn", vArgs);
            ADD_FAILURE() << "burn without a wallet answered";
        } catch (const UniValue& error) {
            EXPECT_EQ(find_value(error, "code").get_int(), -32601);
            EXPECT_EQ(find_value(error, "message").get_str(), "Method not found (disabled)");
        }
    }
    // In help mode the command is left out instead.
    EXPECT_EQ(m_table.help("burn"), "help: unknown command: burn");
}

TEST_F(RPCWalletTest, SendManyTotalRefusesOverflow)
{
    // Ten amounts each within range, whose sum is not.
    UniValue amounts(UniValue::VOBJ);
    // Each amount is 999999999900000000 units. Nine make 8999999999100000000, which fits, and ten
    // make 9999999999000000000, above the 64-bit maximum. Every amount needs a new address,
    // because pushKV replaces the value of a key already present.
    for (int i = 0; i < 10; i++)
        amounts.pushKV(EncodeDestination(NewKeyID()), "9999999999");
    // The wallet holds no coins, so a range error here also shows that the total is checked before
    // the funds.
    try {
        Call("sendmany", {"", amounts});
        ADD_FAILURE() << "sendmany accepted the sum";
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), -3);
        EXPECT_EQ(find_value(error, "message").get_str(), "Amount out of range");
    }
}

TEST_F(RPCWalletTest, ListTransactionsPages)
{
    // Three receipts in three blocks, the newest last.
    const CKeyID id = NewKeyID();
    m_wallet->SetAddressBook(id, "acc", "receive");
    ConnectPayments({{{id, 100}}});
    ConnectPayments({{{id, 200}}});
    ConnectPayments({{{id, 300}}});

    // The amounts of a page, oldest first.
    const auto amounts = [&](const std::vector<UniValue>& vArgs) {
        std::vector<int64_t> v;
        // Held by name: a range-for over getValues() of the temporary would read it after its end.
        const UniValue page = Call("listtransactions", vArgs);
        // The amount comes back as a double, and its product with 1e8 may fall just below the
        // whole number; rounding restores the units where truncation could lose one.
        for (const UniValue& entry : page.getValues())
            v.push_back(std::llround(find_value(entry, "amount").get_real() * 1e8));
        return v;
    };
    const int nMax = std::numeric_limits<int>::max();
    // The second argument is the count and the third the number of newest entries to skip. With 2
    // and 1, the 300 is skipped and the next two are returned as 100, 200; with 2 and 2 only the
    // 100 is left. In the row with nMax twice, count plus skip does not fit an int, and the page
    // must simply be empty.
    const struct {
        std::vector<UniValue> vArgs;
        std::vector<int64_t> vAmounts;
    } cases[] = {
        {{}, {100, 200, 300}},        {{"*", 2}, {200, 300}},
        {{"*", 2, 1}, {100, 200}},    {{"*", 2, 2}, {100}},
        {{"*", nMax, 1}, {100, 200}}, {{"*", 0, 0}, {}},
        {{"*", 10, 3}, {}},           {{"*", nMax, nMax}, {}},
        {{"acc"}, {100, 200, 300}},   {{""}, {}},
    };
    for (const auto& c : cases) {
        UniValue args(UniValue::VARR);
        for (const UniValue& a : c.vArgs)
            args.push_back(a);
        EXPECT_EQ(amounts(c.vArgs), c.vAmounts) << args.write();
    }

    // The vector is copied out of the temporary result, so it stays valid. Skipping one entry
    // selects the middle receipt, which has 2 confirmations: its own block and the one after it.
    const std::vector<UniValue> page = Call("listtransactions", {"*", 1, 1}).getValues();
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(find_value(page[0], "category").get_str(), "receive");
    EXPECT_EQ(find_value(page[0], "account").get_str(), "acc");
    EXPECT_EQ(find_value(page[0], "confirmations").get_int(), 2);

    // In the first pair both numbers are negative and the count is reported, so it is checked
    // before the skip.
    for (const auto& bad : std::vector<std::pair<std::vector<UniValue>, std::string>>{
             {{"*", -1, -1}, "Negative count"}, {{"*", 1, -1}, "Negative from"}}) {
        try {
            Call("listtransactions", bad.first);
            ADD_FAILURE() << bad.second;
        } catch (const UniValue& error) {
            EXPECT_EQ(find_value(error, "code").get_int(), -8);
            EXPECT_EQ(find_value(error, "message").get_str(), bad.second);
        }
    }
}
