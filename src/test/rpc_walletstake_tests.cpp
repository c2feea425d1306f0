#include "rpc/rpcwallet.h"

#include "blockindex_test_util.h"
#include "ecc_suite.h"
#include "mempool_test_util.h"
#include "node/blockaccept.h"
#include "primitives/block.h"
#include "rpc/server.h"
#include "rpc_wallet_fixture.h"
#include "script/standard.h"
#include "util/sync.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <univalue.h>

namespace {

const int64_t DAY = 86400;
// 2026-12-16 00:00:00 UTC.
const int64_t DEC16 = 1797379200;
// The zones are written in POSIX form so that the tests need no time-zone database.
const char* const ZONE_UTC = "UTC0";
const char* const ZONE_PLUS14 = "<+14>-14";

// Sets the process's time zone for one test and puts the old one back.
class CZoneScope
{
public:
    CZoneScope()
    {
        const char* pszOld = std::getenv("TZ");
        m_fHadZone = pszOld != nullptr;
        if (m_fHadZone) m_strOld = pszOld;
    }
    ~CZoneScope()
    {
        if (m_fHadZone)
            setenv("TZ", m_strOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CZoneScope(const CZoneScope&) = delete;
    CZoneScope& operator=(const CZoneScope&) = delete;

    void Set(const char* pszZone)
    {
        setenv("TZ", pszZone, 1);
        tzset();
    }

private:
    bool m_fHadZone = false;
    std::string m_strOld;
};

// Blocks are connected at the mock time they carry, so that a transaction's wallet time is its block's time.
class StakeReportTest : public RPCWalletFixture
{
protected:
    void SetUp() override
    {
        RPCWalletFixture::SetUp();
        LOCK(cs_main);
        nWalletFirstStakeTime = -1;
    }
    void TearDown() override
    {
        SetMockTime(0);
        {
            LOCK(cs_main);
            nWalletFirstStakeTime = -1;
        }
        RPCWalletFixture::TearDown();
    }

    CScript NewScript()
    {
        LOCK(m_wallet->cs_walletData);
        return GetScriptForDestination(m_wallet->GenerateNewKey().GetID());
    }

    void ConnectBlock(const std::vector<CTransaction>& vtx, int64_t nTime)
    {
        SetMockTime(nTime);
        ConnectWalletBlock(vtx, nTime);
    }

    // Enough empty blocks for every coinstake so far to mature.
    void Mature(int64_t nTime)
    {
        for (int i = 0; i < Params().GetConsensus().nCoinMaturity; i++)
            ConnectBlock({}, nTime);
    }

    // A payment from outside to the script.
    CTransaction Payment(const CScript& script, CAmount nAmount)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.emplace_back(FreshOutPoint(), CScript() << OP_1);
        mtx.vout.emplace_back(nAmount, script);
        return CTransaction(mtx);
    }

    // A coinstake of the payment's output back to its script with the reward, and optionally a share elsewhere.
    static CTransaction Coinstake(const CTransaction& input, CAmount nReward, CAmount nElsewhere = 0)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.emplace_back(input.GetHash(), 0);
        mtx.vout.emplace_back(0, CScript());
        mtx.vout.emplace_back(input.vout[0].nValue + nReward, input.vout[0].scriptPubKey);
        if (nElsewhere) mtx.vout.emplace_back(nElsewhere, CScript() << OP_1);
        const CTransaction tx(mtx);
        EXPECT_TRUE(tx.IsCoinStake());
        return tx;
    }

    CZoneScope m_zone;
};

} // namespace

TEST_F(StakeReportTest, WindowsStartAtLocalMidnight)
{
    // Local midnight differs from UTC midnight east and west of Greenwich, and across a daylight-saving change the
    // older windows keep their one-day steps (here the day before summer time starts at 22:00 UTC, not 23:00).
    const int64_t nMarch30 = 1774872000 - 12 * 3600; // 2026-03-30 00:00:00 UTC
    const struct {
        const char* pszZone;
        int64_t nNow;
        int64_t nMidnight;
        const char* pszToday;
        const char* pszYesterday;
    } cases[] = {
        {ZONE_UTC, DEC16 + 12 * 3600, DEC16, "2026-12-16 00:00:00", "2026-12-15 00:00:00"},
        {ZONE_PLUS14, DEC16 + 12 * 3600, DEC16 + 10 * 3600, "2026-12-16 10:00:00", "2026-12-15 10:00:00"},
        {"<-05>5", DEC16 + 12 * 3600, DEC16 + 5 * 3600, "2026-12-16 05:00:00", "2026-12-15 05:00:00"},
        {ZONE_UTC, DEC16, DEC16, "2026-12-16 00:00:00", "2026-12-15 00:00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", nMarch30 + 12 * 3600, nMarch30 - 2 * 3600, "2026-03-29 22:00:00",
         "2026-03-28 22:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszZone) + " at " + std::to_string(c.nNow));
        m_zone.Set(c.pszZone);
        SetMockTime(c.nNow);
        const std::vector<StakePeriodRange_T> vRange = PrepareRangeForStakeReport();
        ASSERT_EQ(vRange.size(), 36u);

        EXPECT_EQ(vRange[0].nPeriodStart, c.nMidnight);
        EXPECT_EQ(vRange[0].nPeriodEnd, c.nNow);
        EXPECT_EQ(vRange[0].strPeriodName, c.pszToday);
        EXPECT_EQ(vRange[1].nPeriodStart, c.nMidnight - DAY);
        EXPECT_EQ(vRange[1].nPeriodEnd, c.nMidnight - 1);
        EXPECT_EQ(vRange[1].strPeriodName, c.pszYesterday);
        EXPECT_EQ(vRange[29].nPeriodStart, c.nMidnight - 29 * DAY);
        EXPECT_EQ(vRange[29].nPeriodEnd, c.nMidnight - 28 * DAY - 1);

        const struct {
            const char* pszName;
            int64_t nDays;
        } spans[] = {
            {"Last 24H", 1}, {"Last 7 Days", 7}, {"Last 30 Days", 30}, {"Last 365 Days", 365}, {"Last All", 99999999}};
        for (size_t i = 0; i < 5; i++) {
            EXPECT_EQ(vRange[30 + i].strPeriodName, spans[i].pszName);
            EXPECT_EQ(vRange[30 + i].nPeriodStart, c.nNow - spans[i].nDays * DAY);
            EXPECT_EQ(vRange[30 + i].nPeriodEnd, c.nNow);
        }
        EXPECT_EQ(vRange[35].strPeriodName, "Latest Stake");
        EXPECT_EQ(vRange[35].nPeriodStart, 0);
        EXPECT_EQ(vRange[35].nPeriodEnd, 0);
        for (const StakePeriodRange_T& range : vRange) {
            EXPECT_EQ(range.nPeriodTotal, 0);
            EXPECT_EQ(range.nPeriodCount, 0);
        }
    }
}

TEST_F(StakeReportTest, ReportCountsMatureStakesInTheirDays)
{
    m_zone.Set(ZONE_UTC);
    const CScript mine = NewScript();
    std::vector<CTransaction> vInputs;
    for (int i = 0; i < 4; i++)
        vInputs.push_back(Payment(mine, 10 * ONE_COIN));
    ConnectBlock(vInputs, DEC16 - 10 * DAY);

    // The first stake three days and an hour before now, one a second before today's midnight (with a share paid
    // elsewhere, which is not the wallet's), one exactly at midnight; then one that has not matured yet.
    const int64_t nNow = DEC16 + 12 * 3600;
    ConnectBlock({Coinstake(vInputs[0], ONE_COIN * 3 / 2)}, DEC16 - 3 * DAY + 11 * 3600);
    ConnectBlock({Coinstake(vInputs[1], ONE_COIN / 4, 3 * ONE_COIN)}, DEC16 - 1);
    ConnectBlock({Coinstake(vInputs[2], 2 * ONE_COIN)}, DEC16);
    Mature(DEC16 + 60);
    ConnectBlock({Coinstake(vInputs[3], 7 * ONE_COIN)}, nNow - 60);
    SetMockTime(nNow);

    const struct {
        const char* pszZone;
        std::map<std::string, std::string> mapDays;
    } zones[] = {
        {ZONE_UTC,
         {{"2026-12-16 00:00:00", "2.00"},
          {"2026-12-15 00:00:00", "0.25"},
          {"2026-12-14 00:00:00", "0.00"},
          {"2026-12-13 00:00:00", "1.50"}}},
        // Fourteen hours east, today began at 10:00 UTC: the stakes around UTC midnight fall on one local day.
        {ZONE_PLUS14,
         {{"2026-12-16 10:00:00", "0.00"},
          {"2026-12-15 10:00:00", "2.25"},
          {"2026-12-14 10:00:00", "0.00"},
          {"2026-12-13 10:00:00", "1.50"}}},
    };
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.pszZone);
        m_zone.Set(zone.pszZone);
        const UniValue report = Call("getstakereport");
        for (const auto& day : zone.mapDays)
            EXPECT_EQ(find_value(report, day.first).get_str(), day.second) << day.first;

        // The first stake was three whole days ago, so every average divides by 3.
        const std::map<std::string, std::string> mapExpected = {
            {"Last 24H", "2.25"},          {"Last 7 Days", "3.75"},
            {"Last 7 Days Avg", "1.25"},   {"Last 30 Days", "3.75"},
            {"Last 30 Days Avg", "1.25"},  {"Last 365 Days", "3.75"},
            {"Last 365 Days Avg", "1.25"}, {"Last All", "3.75"},
            {"Latest Stake", "2.00"},      {"Latest Time", "2026-12-16 00:00:00"},
        };
        for (const auto& item : mapExpected)
            EXPECT_EQ(find_value(report, item.first).get_str(), item.second) << item.first;
        EXPECT_EQ(find_value(report, "Stake counted").get_int(), 3);

        // The keys run through the days, then the spans with their averages, then the latest stake.
        const std::vector<std::string> vKeys = report.getKeys();
        ASSERT_EQ(vKeys.size(), 42u);
        const std::vector<std::string> vTail(vKeys.begin() + 30, vKeys.end());
        EXPECT_EQ(vTail, (std::vector<std::string>{"Last 24H", "Last 7 Days", "Last 7 Days Avg", "Last 30 Days",
                                                   "Last 30 Days Avg", "Last 365 Days", "Last 365 Days Avg", "Last All",
                                                   "Latest Stake", "Latest Time", "Stake counted", "time took (ms)"}));
    }

    // Once the last stake matures it counts in the day of its time.
    m_zone.Set(ZONE_UTC);
    Mature(nNow);
    const UniValue report = Call("getstakereport");
    EXPECT_EQ(find_value(report, "2026-12-16 00:00:00").get_str(), "9.00");
    EXPECT_EQ(find_value(report, "Last All").get_str(), "10.75");
    EXPECT_EQ(find_value(report, "Latest Stake").get_str(), "7.00");
    EXPECT_EQ(find_value(report, "Latest Time").get_str(), "2026-12-16 11:59:00");
    EXPECT_EQ(find_value(report, "Stake counted").get_int(), 4);
}

TEST_F(StakeReportTest, AveragesOfAWalletOlderThanTheWindowsAndInItsFirstDay)
{
    m_zone.Set(ZONE_UTC);
    const CScript mine = NewScript();
    const CTransaction input = Payment(mine, 10 * ONE_COIN);
    ConnectBlock({input}, DEC16 - 500 * DAY);
    ConnectBlock({Coinstake(input, 730 * ONE_COIN)}, DEC16 - 400 * DAY);
    Mature(DEC16 - 400 * DAY);
    const CTransaction input2 = Payment(mine, 10 * ONE_COIN);
    ConnectBlock({input2}, DEC16 - 100 * DAY);
    ConnectBlock({Coinstake(input2, 73 * ONE_COIN)}, DEC16 - 100 * DAY);
    Mature(DEC16 - 100 * DAY);

    SetMockTime(DEC16);
    UniValue report = Call("getstakereport");
    EXPECT_EQ(find_value(report, "Last 365 Days").get_str(), "73.00");
    EXPECT_EQ(find_value(report, "Last 365 Days Avg").get_str(), "0.20");
    EXPECT_EQ(find_value(report, "Last 7 Days Avg").get_str(), "0.00");
    EXPECT_EQ(find_value(report, "Last All").get_str(), "803.00");

    // The first stake's time is kept once found: a wallet in its first day of staking divides by the whole window,
    // one of two days by 2.
    const struct {
        int64_t nFirstStake;
        const char* pszAverage;
    } cases[] = {{DEC16 - 3600, "0.20"}, {DEC16 - 2 * DAY, "36.50"}};
    for (const auto& c : cases) {
        {
            LOCK(cs_main);
            nWalletFirstStakeTime = c.nFirstStake;
        }
        report = Call("getstakereport");
        EXPECT_EQ(find_value(report, "Last 365 Days Avg").get_str(), c.pszAverage) << c.nFirstStake;
    }
}

TEST_F(StakeReportTest, EmptyWalletAndSumsBeyondTheAmountType)
{
    m_zone.Set(ZONE_UTC);
    SetMockTime(DEC16);
    UniValue report = Call("getstakereport");
    EXPECT_EQ(find_value(report, "Last All").get_str(), "0.00");
    EXPECT_EQ(find_value(report, "Last 7 Days Avg").get_str(), "0.00");
    EXPECT_EQ(find_value(report, "Latest Time").get_str(), "Never");
    EXPECT_EQ(find_value(report, "Stake counted").get_int(), 0);

    // Two rewards each within the amount type, whose sum is not.
    const CAmount nHalf = std::numeric_limits<CAmount>::max() / 2 + 1;
    const CScript mine = NewScript();
    const CTransaction input1 = Payment(mine, 10 * ONE_COIN), input2 = Payment(mine, 10 * ONE_COIN);
    ConnectBlock({input1, input2}, DEC16 - 2 * DAY);
    ConnectBlock({Coinstake(input1, nHalf), Coinstake(input2, nHalf)}, DEC16 - DAY);
    Mature(DEC16);
    try {
        report = Call("getstakereport");
        ADD_FAILURE() << "getstakereport gave " << report.write();
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), -3);
        EXPECT_EQ(find_value(error, "message").get_str(), "Amount out of range");
    }
}

TEST_F(StakeReportTest, StakeCommandsWithoutWalletAreUnknown)
{
    pwalletMain = nullptr;
    const struct {
        const char* pszMethod;
        std::vector<UniValue> vArgs;
    } cases[] = {
        {"getstakereport", {}},
        {"reservebalance", {}},
        {"reservebalance", {true, 1}},
        {"reservebalance", {false}},
    };
    for (const auto& c : cases) {
        try {
            Call(c.pszMethod, c.vArgs);
            ADD_FAILURE() << c.pszMethod << " without a wallet answered";
        } catch (const UniValue& error) {
            EXPECT_EQ(find_value(error, "code").get_int(), -32601) << c.pszMethod;
            EXPECT_EQ(find_value(error, "message").get_str(), "Method not found (disabled)") << c.pszMethod;
        }
        // Its help is left out instead.
        EXPECT_EQ(m_table.help(c.pszMethod), std::string("help: unknown command: ") + c.pszMethod);
    }
}
