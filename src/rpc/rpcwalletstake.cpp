// The stake reserve and the stake report. The reserve is a single atomic setting that the staking thread reads on
// its own; the report walks the wallet under cs_main and the wallet's lock, so that neither its transaction map nor
// its order index changes under it.
#include "rpc/rpcwallet.h"

#include "primitives/utilmoneystr.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "util/utiltime.h"
#include "wallet/stake.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <ctime>
#include <stdexcept>
#include <vector>

int64_t nWalletFirstStakeTime = -1;

namespace {

const int64_t DAY_SECONDS = 86400;
// The reserve is kept in whole cents.
const CAmount RESERVE_STEP = ONE_COIN / 100;

// A window total over many stakes is checked, so that a corrupt wallet record gives an error instead of a wrapped
// number. Stake amounts may be negative (a coinstake that paid its inputs elsewhere), so both directions count.
void AddStakeAmount(CAmount& total, CAmount amount)
{
    CAmount result;
    if (__builtin_add_overflow(total, amount, &result)) throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
    total = result;
}

// Local midnight of the calendar day that holds nTime, as a Unix time. The system decides daylight saving.
int64_t LocalMidnight(int64_t nTime)
{
    const time_t tTime = static_cast<time_t>(nTime);
    struct tm local;
    if (!localtime_r(&tTime, &local)) throw std::runtime_error("could not convert calendar time to local time");
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    // A midnight is never the second before the epoch, so -1 is always mktime's failure.
    const time_t tMidnight = mktime(&local);
    if (tMidnight == static_cast<time_t>(-1)) throw std::runtime_error("could not convert calendar time to local time");
    return tMidnight;
}

StakePeriodRange_T Window(int64_t nStart, int64_t nEnd, const std::string& strName)
{
    StakePeriodRange_T range;
    range.nPeriodStart = nStart;
    range.nPeriodEnd = nEnd;
    range.strPeriodName = strName;
    return range;
}

// The daily average of a window of nWindowDays: a wallet younger than the window divides by its own age in whole
// days, except in its first day.
CAmount DailyAverage(CAmount nTotal, int64_t nDaysStaking, int64_t nWindowDays)
{
    const int64_t nDivisor = (nDaysStaking > 0 && nDaysStaking < nWindowDays) ? nDaysStaking : nWindowDays;
    return nTotal / nDivisor;
}

} // namespace

std::vector<StakePeriodRange_T> PrepareRangeForStakeReport()
{
    std::vector<StakePeriodRange_T> vRange;
    const int64_t nNow = GetTime();
    int64_t nStart = LocalMidnight(nNow);
    int64_t nEnd = nNow;
    // Steps of exactly one day: across a daylight-saving change the older windows start an hour off local midnight.
    for (int i = 0; i < 30; i++) {
        vRange.push_back(Window(nStart, nEnd, DateTimeStrFormat("%Y-%m-%d %H:%M:%S", nStart)));
        nEnd = nStart - 1;
        nStart -= DAY_SECONDS;
    }

    const int64_t nNowAgain = GetTime();
    const struct {
        int64_t nDays;
        const char* pszName;
    } spans[] = {{1, "24H"}, {7, "7 Days"}, {30, "30 Days"}, {365, "365 Days"}, {99999999, "All"}};
    for (const auto& span : spans)
        vRange.push_back(Window(nNowAgain - span.nDays * DAY_SECONDS, nNowAgain, std::string("Last ") + span.pszName));

    vRange.push_back(Window(0, 0, "Latest Stake"));
    return vRange;
}

bool IsTxCountedAsStaked(const CWalletTx& wtx)
{
    return wtx.GetDepthInMainChain() > 0 && wtx.GetBlocksToMaturity() == 0 && !wtx.IsAbandoned() && wtx.IsCoinStake();
}

CAmount GetTxStakeAmount(const CWalletTx& wtx)
{
    CAmount nAmount;
    if (__builtin_sub_overflow(wtx.GetCredit(MINE_SPENDABLE), wtx.GetDebit(MINE_SPENDABLE), &nAmount))
        throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
    return nAmount;
}

int GetsStakeSubTotal(const CWallet& wallet, std::vector<StakePeriodRange_T>& vRange)
{
    int nCount = 0;
    LOCK(wallet.cs_walletData);
    // In map order (ascending txid bytes); the pointers stay valid while the wallet's lock is held.
    for (const auto& item : wallet.Txs().Txs()) {
        const CWalletTx& wtx = item.second;
        if (!IsTxCountedAsStaked(wtx)) continue;
        const CAmount nAmount = GetTxStakeAmount(wtx);
        const int64_t nTime = wtx.GetTxTime();
        for (StakePeriodRange_T& range : vRange) {
            if (nTime < range.nPeriodStart) continue;
            if (range.nPeriodEnd == 0) {
                // The latest stake so far; a later one in map order wins a tie.
                range.nPeriodStart = nTime;
                range.nPeriodTotal = nAmount;
            } else if (nTime <= range.nPeriodEnd) {
                range.nPeriodCount++;
                AddStakeAmount(range.nPeriodTotal, nAmount);
            }
        }
        nCount++;
    }
    return nCount;
}

int64_t GetFirstStakeTime(const CWallet& wallet)
{
    if (nWalletFirstStakeTime > 0) return nWalletFirstStakeTime;
    LOCK(wallet.cs_walletData);
    const CWalletTx* pwtxFirst = nullptr;
    for (const auto& item : wallet.Txs().GetOrderedItems()) {
        // Accounting entries have no transaction.
        const CWalletTx* pwtx = item.second.first;
        if (pwtx && IsTxCountedAsStaked(*pwtx)) {
            pwtxFirst = pwtx;
            break;
        }
    }
    if (pwtxFirst) nWalletFirstStakeTime = pwtxFirst->GetTxTime();
    return nWalletFirstStakeTime;
}

namespace {

// Whether an amount may follow depends on the flag's value, so that part of the count is checked here; the row
// only bounds it at two. The reserve is the staking thread's, not the wallet's, but the command takes the wallet so
// that, like every wallet command, it is absent while the node has none.
UniValue reservebalance(const UniValue& params, CWallet&)
{
    if (params.size() > 0) {
        if (params[0].get_bool()) {
            if (params.size() == 1) throw std::runtime_error("must provide amount to reserve balance.\n");
            const CAmount nAmount = AmountFromValue(params[1]);
            nReserveBalance = nAmount / RESERVE_STEP * RESERVE_STEP;
        } else {
            if (params.size() > 1) throw std::runtime_error("cannot specify amount to turn off reserve.\n");
            nReserveBalance = 0;
        }
    }

    const CAmount nReserve = nReserveBalance;
    UniValue result(UniValue::VOBJ);
    result.pushKV("reserve", nReserve > 0);
    result.pushKV("amount", ValueFromAmount(nReserve));
    return result;
}

UniValue getstakereport(const UniValue&, CWallet& wallet)
{
    std::vector<StakePeriodRange_T> vRange = PrepareRangeForStakeReport();

    LOCK2(cs_main, wallet.cs_walletData);
    const int64_t nStartMillis = GetTimeMillis();
    const int nCount = GetsStakeSubTotal(wallet, vRange);

    const int64_t nFirstStakeTime = GetFirstStakeTime(wallet);
    const int64_t nDaysStaking = nFirstStakeTime != -1 ? (GetTime() - nFirstStakeTime) / DAY_SECONDS : 0;

    const struct {
        const char* pszName;
        int64_t nDays;
    } averaged[] = {{"Last 7 Days", 7}, {"Last 30 Days", 30}, {"Last 365 Days", 365}};

    UniValue result(UniValue::VOBJ);
    for (const StakePeriodRange_T& range : vRange) {
        result.pushKV(range.strPeriodName, FormatMoney(range.nPeriodTotal));
        for (const auto& avg : averaged)
            if (range.strPeriodName == avg.pszName)
                result.pushKV(range.strPeriodName + " Avg",
                              FormatMoney(DailyAverage(range.nPeriodTotal, nDaysStaking, avg.nDays)));
    }

    const int64_t nLatest = vRange.back().nPeriodStart;
    result.pushKV("Latest Time", nLatest ? DateTimeStrFormat("%Y-%m-%d %H:%M:%S", nLatest) : "Never");
    result.pushKV("Stake counted", nCount);
    result.pushKV("time took (ms)", GetTimeMillis() - nStartMillis);
    return result;
}

} // namespace

const std::vector<CRPCCommand>& WalletStakeCommands()
{
    static const std::vector<CRPCCommand> vCommands = {
        {"wallet",
         "getstakereport",
         false,
         &getstakereport,
         "",
         "List last single 30 day stake subtotal and last 24h, 7, 30, 365 day subtotal.\n",
         {},
         "",
         ""},
        {"wallet",
         "reservebalance",
         false,
         &reservebalance,
         " [<reserve> [amount]]",
         "<reserve> is true or false to turn balance reserve on or off.\n"
         "<amount> is a real and rounded to cent.\n"
         "Set reserve amount not participating in network protection.\n"
         "If no parameters provided current setting is printed.\n",
         {{"reserve", UniValue::VNULL, false}, {"amount", UniValue::VNULL, false}},
         "",
         ""},
    };
    return vCommands;
}
