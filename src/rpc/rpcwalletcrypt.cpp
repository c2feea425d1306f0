// Encryption, unlocking and relocking, the key pool, the wallet summary and the backup copy.
//
// The relock runs on the HTTP event thread. Replacing a pending relock timer waits for its callback when that
// callback runs at the moment, and the callback takes cs_nWalletUnlockTime: so the timer is only ever replaced
// after cs_nWalletUnlockTime is released, and each relock carries the number of the unlock that armed it, so that a
// relock overtaken by a later unlock does nothing.
#include "rpc/rpcwallet.h"

#include "node/validation.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "support/allocators/secure.h"
#include "util/shutdown.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The longest unlock: about three years. Longer timeouts are cut to it, so that the deadline and the timer's
// count of microseconds stay far inside 64 bits.
const int64_t MAX_UNLOCK_SECONDS = 100000000;

// The number of the last unlock that armed a relock.
uint64_t nRelockSeq GUARDED_BY(cs_nWalletUnlockTime) = 0;

// The relock of the unlock numbered nSeq.
void LockWallet(CWallet* pWallet, uint64_t nSeq)
{
    LOCK(cs_nWalletUnlockTime);
    if (nSeq != nRelockSeq) return;
    nWalletUnlockTime = 0;
    pWallet->Lock();
}

// A passphrase parameter up to its first NUL, in memory that is never swapped and is wiped when released.
SecureString PassphraseFromValue(const UniValue& value)
{
    SecureString strPassphrase;
    // Reserved first, so that a passphrase of up to 100 characters is never copied by a reallocation.
    strPassphrase.reserve(100);
    strPassphrase = value.get_str().c_str();
    return strPassphrase;
}

// Throws -15 unless the wallet is encrypted: the passphrase commands have nothing to act on in a wallet in the clear.
void EnsureWalletIsCrypted(const CWallet& wallet, const std::string& strCommand)
{
    if (!wallet.IsCrypted())
        throw JSONRPCError(RPCERR_WRONG_ENCRYPTION_STATE,
                           "Error: running with an unencrypted wallet, but " + strCommand + " was called.");
}

// Spendable value of the wallet's confirmed coinstakes that have not matured yet.
CAmount StakedBalance(const CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData)
{
    CAmount nTotal = 0;
    wallet.ForEachUnspentCandidate([&nTotal, &wallet](const uint256&, const CWalletTx& wtx) NO_THREAD_SAFETY_ANALYSIS {
        if (!wtx.IsCoinStake() || wtx.GetBlocksToMaturity() <= 0 || wtx.GetDepthInMainChain() <= 0) return;
        AddAmount(nTotal, wallet.GetCredit(wtx, MINE_SPENDABLE));
    });
    return nTotal;
}

UniValue encryptwallet(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    if (wallet.IsCrypted())
        throw JSONRPCError(RPCERR_WRONG_ENCRYPTION_STATE,
                           "Error: running with an encrypted wallet, but encryptwallet was called.");

    const SecureString strWalletPass = PassphraseFromValue(params[0]);
    if (strWalletPass.empty())
        throw std::runtime_error("encryptwallet <passphrase>\n"
                                 "Encrypts the wallet with <passphrase>.");
    if (!wallet.EncryptWallet(strWalletPass)) {
        // The node is stopping already: the next start purges before it uses the wallet.
        if (wallet.IsPlainKeyPurgePending())
            throw JSONRPCError(RPCERR_ENCRYPTION_FAILED,
                               "Error: the wallet was encrypted, but the unencrypted keys could not be removed from "
                               "the wallet file (is the disk full?). Corvane server stopping; free some disk space "
                               "and restart, which removes them before the wallet is used.");
        throw JSONRPCError(RPCERR_ENCRYPTION_FAILED, "Error: Failed to encrypt the wallet.");
    }

    // The node runs on with a locked wallet only until the restart: encrypted keys are loaded cleanly from the
    // rewritten file, and the old key pool is gone for good.
    StartShutdown();
    return "wallet encrypted; Corvane server stopping, restart to run with encrypted wallet. The keypool has been "
           "flushed and a new HD seed was generated (if you are using HD). You need to make a new backup.";
}

UniValue walletpassphrase(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    EnsureWalletIsCrypted(wallet, "walletpassphrase");

    // Every parameter is read before the wallet is touched.
    const SecureString strWalletPass = PassphraseFromValue(params[0]);
    const int64_t nTimeout = std::min(std::max<int64_t>(params[1].get_int64(), 0), MAX_UNLOCK_SECONDS);
    const bool fStakingOnly = params[2].get_bool();
    if (strWalletPass.empty())
        throw std::runtime_error("walletpassphrase <passphrase> <timeout> [stakingonly]\n"
                                 "Stores the wallet decryption key in memory for <timeout> seconds.");

    // Locks again and forgets the deadline when a step after the unlock fails, so that the wallet is never left
    // open without a relock on its way.
    const auto relock = [&wallet] {
        LOCK(cs_nWalletUnlockTime);
        ++nRelockSeq;
        nWalletUnlockTime = 0;
        wallet.Lock();
    };

    uint64_t nSeq;
    {
        LOCK(cs_nWalletUnlockTime);
        if (!wallet.Unlock(strWalletPass))
            throw JSONRPCError(RPCERR_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect.");
        try {
            wallet.TopUpKeyPool();
        } catch (...) {
            ++nRelockSeq;
            nWalletUnlockTime = 0;
            wallet.Lock();
            throw;
        }
        nSeq = ++nRelockSeq;
        nWalletUnlockTime = GetTime() + nTimeout;
    }
    try {
        CWallet* const pwallet = &wallet;
        RPCRunLater(
            "lockwallet", [pwallet, nSeq] { LockWallet(pwallet, nSeq); }, nTimeout);
    } catch (...) {
        relock();
        throw;
    }
    fWalletUnlockStakingOnly = fStakingOnly;
    return NullUniValue;
}

UniValue walletpassphrasechange(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    EnsureWalletIsCrypted(wallet, "walletpassphrasechange");

    const SecureString strOldWalletPass = PassphraseFromValue(params[0]);
    const SecureString strNewWalletPass = PassphraseFromValue(params[1]);
    if (strOldWalletPass.empty() || strNewWalletPass.empty())
        throw std::runtime_error("walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
                                 "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.");

    if (!wallet.ChangeWalletPassphrase(strOldWalletPass, strNewWalletPass)) {
        // A refused change can leave the wallet locked: its deadline then no longer stands.
        LOCK(cs_nWalletUnlockTime);
        if (wallet.IsLocked()) nWalletUnlockTime = 0;
        throw JSONRPCError(RPCERR_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect.");
    }
    return NullUniValue;
}

UniValue walletlock(const UniValue&, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    EnsureWalletIsCrypted(wallet, "walletlock");
    {
        LOCK(cs_nWalletUnlockTime);
        wallet.Lock();
        nWalletUnlockTime = 0;
    }
    return NullUniValue;
}

UniValue keypoolrefill(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    unsigned int nSize = 0;
    if (!params.empty()) {
        const int nNewSize = params[0].get_int();
        if (nNewSize < 0) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected valid size.");
        nSize = static_cast<unsigned int>(nNewSize);
    }
    EnsureWalletIsUnlocked(wallet);
    wallet.TopUpKeyPool(nSize);
    if (wallet.CountPoolKeys() < nSize) throw JSONRPCError(RPCERR_WALLET, "Error refreshing keypool.");
    return NullUniValue;
}

UniValue getwalletinfo(const UniValue&, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const CAmount nBalance = wallet.GetBalance();
    const CAmount nStaked = StakedBalance(wallet);
    const CAmount nUnconfirmed = wallet.GetUnconfirmedBalance();
    const CAmount nImmature = wallet.GetImmatureBalance();
    CAmount nTotal = 0;
    for (const CAmount nPart : {nBalance, nUnconfirmed, nImmature, nStaked})
        AddAmount(nTotal, nPart);

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("walletversion", wallet.GetFeatureVersion());
    obj.pushKV("total_balance", ValueFromAmount(nTotal));
    obj.pushKV("balance", ValueFromAmount(nBalance));
    obj.pushKV("staked_balance", ValueFromAmount(nStaked));
    obj.pushKV("unconfirmed_balance", ValueFromAmount(nUnconfirmed));
    obj.pushKV("immature_balance", ValueFromAmount(nImmature));
    obj.pushKV("txcount", static_cast<int64_t>(wallet.Txs().Txs().size()));
    obj.pushKV("keypoololdest", wallet.GetOldestKeyPoolTime());
    obj.pushKV("keypoolsize", static_cast<int64_t>(wallet.CountPoolKeys()));
    if (wallet.IsCrypted()) {
        LOCK(cs_nWalletUnlockTime);
        obj.pushKV("unlocked_until", nWalletUnlockTime);
    }
    obj.pushKV("paytxfee", ValueFromAmount(payTxFee.GetFeePerK()));
    const CKeyID masterKeyID = wallet.KeyPool().GetHDChain().idHDMasterKey;
    if (!masterKeyID.IsNull()) obj.pushKV("hdmasterkeyid", masterKeyID.GetHex());
    return obj;
}

UniValue backupwallet(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const std::string strDest = params[0].get_str();
    std::string strError;
    if (!wallet.BackupWallet(strDest, &strError)) {
        if (wallet.IsPlainKeyPurgePending())
            throw JSONRPCError(RPCERR_WALLET, "Error: Wallet backup refused: the wallet file still holds the "
                                              "unencrypted keys of before its encryption, and they could not be "
                                              "removed (is the disk full?).");
        // The reason, where there is one, goes after the fixed text that callers may look for.
        throw JSONRPCError(RPCERR_WALLET,
                           "Error: Wallet backup failed!" + (strError.empty() ? std::string() : " (" + strError + ")"));
    }
    return NullUniValue;
}

// encryptwallet shows its help only while the wallet is in the clear, the passphrase commands only once it is
// encrypted; otherwise each answers with its own wrong-state error.
bool WalletIsInTheClear(const CWallet* pwallet) { return pwallet && !pwallet->IsCrypted(); }

} // namespace

const std::vector<CRPCCommand>& WalletCryptCommands()
{
    static const std::vector<CRPCCommand> vCommands = {
        {"wallet",
         "backupwallet",
         true,
         &backupwallet,
         " \"destination\"",
         "\nSafely copies current wallet file to destination, which can be a directory or a path with filename.\n",
         {{"destination", UniValue::VNULL, true, "",
           "1. \"destination\"   (string) The destination directory or file\n"}},
         "",
         HelpExamples("backupwallet", "\"backup.dat\"")},
        {"wallet",
         "encryptwallet",
         true,
         &encryptwallet,
         " \"passphrase\"",
         "\nEncrypts the wallet with 'passphrase'. This is for first time encryption.\n"
         "After this, any calls that interact with private keys such as sending or signing \n"
         "will require the passphrase to be set prior the making these calls.\n"
         "Use the walletpassphrase call for this, and then walletlock call.\n"
         "If the wallet is already encrypted, use the walletpassphrasechange call.\n"
         "Note that this will shutdown the server.\n",
         {{"passphrase", UniValue::VNULL, true, "",
           "1. \"passphrase\"    (string) The pass phrase to encrypt the wallet with. It must be at least 1 "
           "character, but should be long.\n"}},
         "",
         "\nExamples:\n"
         "\nEncrypt you wallet\n" +
             HelpExampleCli("encryptwallet", "\"my pass phrase\"") +
             "\nNow set the passphrase to use the wallet, such as for signing or sending corvane\n" +
             HelpExampleCli("walletpassphrase", "\"my pass phrase\"") + "\nNow we can so something like sign\n" +
             HelpExampleCli("signmessage", "\"corvaneaddress\" \"test message\"") +
             "\nNow lock the wallet again by removing the passphrase\n" + HelpExampleCli("walletlock", "") +
             "\nAs a json rpc call\n" + HelpExampleRpc("encryptwallet", "\"my pass phrase\""),
         nullptr,
         &WalletIsInTheClear},
        {"wallet",
         "getwalletinfo",
         false,
         &getwalletinfo,
         "",
         "\nReturns an object containing various wallet state info.\n",
         {},
         "\nResult:\n"
         "{\n"
         "  \"walletversion\": xxxxx,       (numeric) the wallet version\n"
         "  \"total_balance\": xxxxxxx,     (numeric) the sum of the four balances below in CORV\n"
         "  \"balance\": xxxxxxx,           (numeric) the total confirmed balance of the wallet in CORV\n"
         "  \"staked_balance\": xxxxxxx,    (numeric) the total of the immature stakes of the wallet in CORV\n"
         "  \"unconfirmed_balance\": xxx,   (numeric) the total unconfirmed balance of the wallet in CORV\n"
         "  \"immature_balance\": xxxxxx,   (numeric) the total immature balance of the wallet in CORV\n"
         "  \"txcount\": xxxxxxx,           (numeric) the total number of transactions in the wallet\n"
         "  \"keypoololdest\": xxxxxx,      (numeric) the timestamp (seconds since GMT epoch) of the oldest "
         "pre-generated key in the key pool\n"
         "  \"keypoolsize\": xxxx,          (numeric) how many new keys are pre-generated\n"
         "  \"unlocked_until\": ttt,        (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 "
         "GMT) that the wallet is unlocked for transfers, or 0 if the wallet is locked\n"
         "  \"paytxfee\": x.xxxx,           (numeric) the transaction fee configuration, set in CORV/kB\n"
         "  \"hdmasterkeyid\": \"<hash160>\", (string) the Hash160 of the HD master pubkey\n"
         "}\n",
         HelpExamples("getwalletinfo", "")},
        // Its argument lines stand under a heading of their own spelling, so they are part of the description.
        {"wallet",
         "keypoolrefill",
         true,
         &keypoolrefill,
         " ( newsize )",
         "\nFills the keypool.{note}\n"
         "\nArguments\n"
         "1. newsize     (numeric, optional, default=100) The new keypool size\n",
         {{"newsize", UniValue::VNULL, false}},
         "",
         HelpExamples("keypoolrefill", ""),
         nullptr,
         nullptr,
         &HelpRequiringPassphrase},
        {"wallet",
         "walletlock",
         true,
         &walletlock,
         "",
         "\nRemoves the wallet encryption key from memory, locking the wallet.\n"
         "After calling this method, you will need to call walletpassphrase again\n"
         "before being able to call any methods which require the wallet to be unlocked.\n",
         {},
         "",
         "\nExamples:\n"
         "\nSet the passphrase for 2 minutes to perform a transaction\n" +
             HelpExampleCli("walletpassphrase", "\"my pass phrase\" 120") +
             "\nPerform a send (requires passphrase set)\n" +
             HelpExampleCli("sendtoaddress", "\"corvaneaddress\" 1.0") +
             "\nClear the passphrase since we are done "
             "before 2 minutes is up\n" +
             HelpExampleCli("walletlock", "") + "\nAs json rpc call\n" + HelpExampleRpc("walletlock", ""),
         nullptr,
         &WalletIsCrypted},
        {"wallet",
         "walletpassphrase",
         true,
         &walletpassphrase,
         " \"passphrase\" timeout ( stakingonly )",
         "\nStores the wallet decryption key in memory for 'timeout' seconds.\n"
         "This is needed prior to performing transactions related to private keys such as sending corvane\n",
         {{"passphrase", UniValue::VNULL, true, "", "1. \"passphrase\"     (string, required) The wallet passphrase\n"},
          {"timeout", UniValue::VNULL, true, "",
           "2. timeout            (numeric, required) The time to keep the decryption key in seconds (at most "
           "100000000).\n"},
          {"stakingonly", UniValue::VNULL, false, "false",
           "3. stakingonly        (bool, optional, default=false) Unlock the wallet for staking only; sending and "
           "signing stay refused.\n"}},
         "\nNote:\n"
         "Issuing the walletpassphrase command while the wallet is already unlocked will set a new unlock\n"
         "time that overrides the old one.\n",
         "\nExamples:\n"
         "\nunlock the wallet for 60 seconds\n" +
             HelpExampleCli("walletpassphrase", "\"my pass phrase\" 60") +
             "\nunlock the wallet for staking only, for a day\n" +
             HelpExampleCli("walletpassphrase", "\"my pass phrase\" 86400 true") +
             "\nLock the wallet again (before 60 seconds)\n" + HelpExampleCli("walletlock", "") +
             "\nAs json rpc call\n" + HelpExampleRpc("walletpassphrase", "\"my pass phrase\", 60"),
         nullptr,
         &WalletIsCrypted},
        {"wallet",
         "walletpassphrasechange",
         true,
         &walletpassphrasechange,
         " \"oldpassphrase\" \"newpassphrase\"",
         "\nChanges the wallet passphrase from 'oldpassphrase' to 'newpassphrase'.\n",
         {{"oldpassphrase", UniValue::VNULL, true, "", "1. \"oldpassphrase\"      (string) The current passphrase\n"},
          {"newpassphrase", UniValue::VNULL, true, "", "2. \"newpassphrase\"      (string) The new passphrase\n"}},
         "",
         "\nExamples:\n" + HelpExampleCli("walletpassphrasechange", "\"old one\" \"new one\"") +
             HelpExampleRpc("walletpassphrasechange", "\"old one\", \"new one\""),
         nullptr,
         &WalletIsCrypted},
    };
    return vCommands;
}
