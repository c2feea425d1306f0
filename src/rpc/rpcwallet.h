// The wallet's commands and what they share: the unlock checks, the account-name rules, the gate of the deprecated
// accounting commands and the account's receiving address. The wallet itself lives in the wallet layer; these
// handlers only translate between it and JSON. The command table hands every handler the node's wallet and keeps the
// commands absent while there is none. Every handler holds cs_main and then the wallet's lock for its body.
#ifndef CORVANE_RPC_RPCWALLET_H
#define CORVANE_RPC_RPCWALLET_H

#include "node/validation.h"
#include "primitives/amount.h"
#include "script/standard.h"
#include "util/sync.h"
#include "wallet/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CRPCCommand;
class CRPCTable;
class CWallet;
class CWalletTx;
class UniValue;

// When the automatic relock is due (seconds since the epoch); 0 while locked or never unlocked through RPC.
extern CCriticalSection cs_nWalletUnlockTime;
extern int64_t nWalletUnlockTime GUARDED_BY(cs_nWalletUnlockTime);
// fWalletUnlockStakingOnly (wallet/wallet.h) is set when the wallet was unlocked for staking only: the keys are in
// memory, but commands that spend or sign refuse.

// Throws -13 unless the wallet's private keys may be used now.
void EnsureWalletIsUnlocked(const CWallet& wallet);
// The passphrase note of help texts, empty unless there is a wallet and it is encrypted.
std::string HelpRequiringPassphrase(const CWallet* pwallet);
// Refuses the deprecated accounting commands unless -iknowaccountsarebroken is set and staking is off.
void accountingDeprecationCheck();
// An account name from a JSON string; "*" is refused with -11.
std::string AccountFromValue(const UniValue& value);
// The account's current receiving address; throws -12 when no key can be had.
CTxDestination GetAccountAddress(CWallet& wallet, const std::string& strAccount, bool bForceNew = false);
// The destination of a text address, or -5 with strError.
CTxDestination AddressFromValue(const UniValue& value, const std::string& strError = "Invalid Corvane address");
// The outputs a command counts: the spendable ones, and the watch-only ones too when the includeWatchonly parameter
// at nIndex is true.
isminefilter WatchonlyFilter(const UniValue& params, size_t nIndex);

// One window of the stake report: stakes with a time in [nPeriodStart, nPeriodEnd] count in it. The window of the
// latest stake has nPeriodEnd 0 and ends holding that stake's time and amount.
struct StakePeriodRange_T {
    int64_t nPeriodStart = 0;
    int64_t nPeriodEnd = 0;
    CAmount nPeriodTotal = 0;
    int nPeriodCount = 0;
    std::string strPeriodName;
};

// Time of the wallet's first counted stake, -1 until a report finds one; kept for the life of the process.
extern int64_t nWalletFirstStakeTime GUARDED_BY(cs_main);

// The report's 36 windows at the current time: the 30 local calendar days (today first, each labelled with the UTC
// rendering of its local midnight), the last 24 hours, 7, 30, 365 days and all time, and the latest stake. Throws
// when the time cannot be converted to local time.
std::vector<StakePeriodRange_T> PrepareRangeForStakeReport();
// Adds every counted stake of the wallet to the windows it falls in; returns the number counted. Sums beyond the
// amount type fail with -3 "Amount out of range".
int GetsStakeSubTotal(const CWallet& wallet, std::vector<StakePeriodRange_T>& vRange) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// A coinstake in the active chain that has matured and is not abandoned.
bool IsTxCountedAsStaked(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// What a stake earned the wallet's spendable outputs: its spendable credit less its spendable debit.
CAmount GetTxStakeAmount(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The time of the first counted stake in the wallet's order, cached once found; -1 when there is none.
int64_t GetFirstStakeTime(const CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The rows of the wallet commands that live in files of their own, built on first use (their help texts are
// strings put together at run time): rpcwalletcrypt.cpp, rpcwalletsend.cpp, rpcwallettx.cpp, rpcwalletcoins.cpp,
// rpcdump.cpp and rpcwalletstake.cpp.
const std::vector<CRPCCommand>& WalletCryptCommands();
const std::vector<CRPCCommand>& WalletSendCommands();
const std::vector<CRPCCommand>& WalletTxCommands();
const std::vector<CRPCCommand>& WalletCoinsCommands();
const std::vector<CRPCCommand>& WalletDumpCommands();
const std::vector<CRPCCommand>& WalletStakeCommands();
// True when there is a wallet and it is encrypted; the passphrase commands show their help only then.
bool WalletIsCrypted(const CWallet* pwallet);

// Appends the wallet's commands to the table (before the server starts; names already present keep their rows).
void RegisterWalletRPCCommands(CRPCTable& t);

#endif // CORVANE_RPC_RPCWALLET_H
