// The wallet's commands and what they share: the wallet availability and unlock checks, the account-name rules, the
// gate of the deprecated accounting commands and the account's receiving address. The wallet itself lives in the
// wallet layer; these handlers only translate between it and JSON. Every handler holds cs_main and then the
// wallet's lock for its body.
#ifndef CORVANE_RPC_RPCWALLET_H
#define CORVANE_RPC_RPCWALLET_H

#include "script/standard.h"
#include "util/sync.h"

#include <cstdint>
#include <string>

class CRPCTable;
class UniValue;

// When the automatic relock is due (seconds since the epoch); 0 while locked or never unlocked through RPC.
extern CCriticalSection cs_nWalletUnlockTime;
extern int64_t nWalletUnlockTime GUARDED_BY(cs_nWalletUnlockTime);
// fWalletUnlockStakingOnly (wallet/wallet.h) is set when the wallet was unlocked for staking only: the keys are in
// memory, but commands that spend or sign refuse.

// True when the node has a wallet. Without one: false when fAvoidException, else throws -32601
// "Method not found (disabled)".
bool EnsureWalletIsAvailable(bool fAvoidException);
// Throws -13 unless the wallet's private keys may be used now.
void EnsureWalletIsUnlocked();
// The passphrase note of help texts, empty unless the wallet is encrypted.
std::string HelpRequiringPassphrase();
// Refuses the deprecated accounting commands unless -iknowaccountsarebroken is set and staking is off.
void accountingDeprecationCheck();
// An account name from a JSON string; "*" is refused with -11.
std::string AccountFromValue(const UniValue& value);
// The account's current receiving address; throws -12 when no key can be had.
CTxDestination GetAccountAddress(const std::string& strAccount, bool bForceNew = false);

// The wallet commands that live in files of their own, for the table in rpcwallet.cpp.
// Encryption, unlocking, key pool and wallet information (rpcwalletcrypt.cpp).
UniValue backupwallet(const UniValue& params, bool fHelp);
UniValue encryptwallet(const UniValue& params, bool fHelp);
UniValue getwalletinfo(const UniValue& params, bool fHelp);
UniValue keypoolrefill(const UniValue& params, bool fHelp);
UniValue walletlock(const UniValue& params, bool fHelp);
UniValue walletpassphrasechange(const UniValue& params, bool fHelp);
UniValue walletpassphrase(const UniValue& params, bool fHelp);
// Payments, burns, account moves and the fee rate (rpcwalletsend.cpp).
UniValue burn(const UniValue& params, bool fHelp);
UniValue movecmd(const UniValue& params, bool fHelp);
UniValue sendfrom(const UniValue& params, bool fHelp);
UniValue sendmany(const UniValue& params, bool fHelp);
UniValue sendtoaddress(const UniValue& params, bool fHelp);
UniValue settxfee(const UniValue& params, bool fHelp);
// The wallet's transaction history (rpcwallettx.cpp).
UniValue abandontransaction(const UniValue& params, bool fHelp);
UniValue gettransaction(const UniValue& params, bool fHelp);
UniValue listsinceblock(const UniValue& params, bool fHelp);
UniValue listtransactions(const UniValue& params, bool fHelp);
UniValue resendwallettransactions(const UniValue& params, bool fHelp);
// Handlers of rpcwalletcoins.cpp: unspent outputs, coin locks and funding.
UniValue listunspent(const UniValue& params, bool fHelp);
UniValue lockunspent(const UniValue& params, bool fHelp);
UniValue listlockunspent(const UniValue& params, bool fHelp);
UniValue fundrawtransaction(const UniValue& params, bool fHelp);
// Handlers of rpcdump.cpp: key, address and funds import, and the wallet dump file.
UniValue importprivkey(const UniValue& params, bool fHelp);
UniValue importaddress(const UniValue& params, bool fHelp);
UniValue importpubkey(const UniValue& params, bool fHelp);
UniValue dumpprivkey(const UniValue& params, bool fHelp);
UniValue abortrescan(const UniValue& params, bool fHelp);
UniValue importprunedfunds(const UniValue& params, bool fHelp);
UniValue removeprunedfunds(const UniValue& params, bool fHelp);
UniValue dumpwallet(const UniValue& params, bool fHelp);
UniValue importwallet(const UniValue& params, bool fHelp);

// Appends the wallet's commands to the table (before the server starts; names already present keep their rows).
void RegisterWalletRPCCommands(CRPCTable& t);

#endif // CORVANE_RPC_RPCWALLET_H
