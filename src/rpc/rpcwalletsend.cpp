// Payments out of the wallet, burns, moves between accounts and the wallet's fee rate.
#include "rpc/rpcwallet.h"

#include "key/dstencode.h"
#include "node/validation.h"
#include "primitives/script.h"
#include "primitives/utilmoneystr.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "script/standard.h"
#include "util/tinyformat.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <set>
#include <vector>

namespace {

// Creates, signs, stores and offers to the network one payment of nValue to scriptPubKey; wtxNew receives it.
void SendMoneyToScript(CWallet& wallet, const CScript& scriptPubKey, CAmount nValue, bool fSubtractFeeFromAmount,
                       CWalletTx& wtxNew)
{
    // The checks run before a transaction is built: first the sign of the amount, then the funds,
    // then the unlock mode. sendtoaddress and sendfrom arrive here through SendMoney, burn
    // directly, so a rule added here covers those three commands. sendmany builds its own
    // transaction and doesn't pass this way.
    const CAmount nBalance = wallet.GetBalance();
    // Zero and negative amounts stop here. The funds check below would let them through, since
    // they don't exceed a balance of zero or more.
    if (nValue <= 0) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid amount");
    // An amount equal to the balance passes, because the fee is not known yet. Sending 5 out of a
    // balance of 5 gets this far, and can work when the fee is taken out of the amount; otherwise
    // the fee has to be found on top.
    if (nValue > nBalance) throw JSONRPCError(RPCERR_INSUFFICIENT_FUNDS, "Insufficient funds");
    // walletpassphrase sets this flag when its stakingonly parameter is true. The keys are usable
    // in that state, so being unlocked is not enough to allow a payment, and the flag has to be
    // tested separately.
    if (fWalletUnlockStakingOnly)
        throw JSONRPCError(RPCERR_WALLET, "Error: Wallet unlocked for staking only, unable to create transaction.");

    // The same reserve key goes to CreateTransaction and then to CommitTransaction, so it must
    // stay in scope across both calls.
    CReserveKey reservekey(&wallet);
    // CreateTransaction reports through these variables. The fee matters on failure too, where it
    // decides which error text the caller gets; the change position is not used afterwards.
    CAmount nFeeRequired = 0;
    int nChangePos = -1;
    std::string strError;
    const std::vector<CRecipient> vecSend{{scriptPubKey, nValue, fSubtractFeeFromAmount}};
    // On success wtxNew holds the finished payment, which is the caller's own object, so the
    // caller can read its hash after this function returns.
    if (!wallet.CreateTransaction(vecSend, wtxNew, reservekey, nFeeRequired, nChangePos, strError)) {
        CAmount nNeeded;
        // Replaces the wallet's reason when the amount fits the balance but amount plus fee does
        // not. With a balance of 10, an amount of 10 and a fee of 1, nNeeded is 11 and the fee is
        // named as the cause. If the sum overflows, the builtin returns true and the wrapped
        // nNeeded is never compared. A payment with the fee subtracted keeps the wallet's own
        // reason, since its fee comes out of nValue and adds nothing to what is needed.
        if (!fSubtractFeeFromAmount &&
            (__builtin_add_overflow(nValue, nFeeRequired, &nNeeded) || nNeeded > wallet.GetBalance()))
            strError = strprintf("Error: This transaction requires a transaction fee of at least %s because of its "
                                 "amount, complexity, or use of recently received funds!",
                                 FormatMoney(nFeeRequired));
        // strError is either CreateTransaction's own reason or the fee text set just above.
        // Nothing has been committed at this point.
        throw JSONRPCError(RPCERR_WALLET, strError);
    }
    if (!wallet.CommitTransaction(wtxNew, reservekey))
        throw JSONRPCError(RPCERR_WALLET,
                           "Error: The transaction was rejected! This might happen if some of the coins in your "
                           "wallet were already spent, such as if you used a copy of the wallet and coins were spent "
                           "in the copy but not marked as spent here.");
}

// The form for payments to an address: it turns the destination into its output script and leaves
// the checks and the sending to SendMoneyToScript. burn has no destination and hands over its
// script itself.
void SendMoney(CWallet& wallet, const CTxDestination& dest, CAmount nValue, bool fSubtractFeeFromAmount,
               CWalletTx& wtxNew)
{
    SendMoneyToScript(wallet, GetScriptForDestination(dest), nValue, fSubtractFeeFromAmount, wtxNew);
}

// The payments from an account spend no more than its spendable balance at nMinDepth confirmations: -6 otherwise.
void EnsureAccountCovers(CWallet& wallet, const std::string& strAccount, int nMinDepth, CAmount nAmount)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // An amount equal to the account's balance passes, and the fee is not part of the comparison:
    // an account holding 5 may send 5. This limit is separate from the wallet-wide one. With 8 in
    // the account but 5 in the wallet, a sendfrom of 6 passes here and is refused in
    // SendMoneyToScript.
    if (nAmount > wallet.GetAccountBalance(strAccount, nMinDepth, MINE_SPENDABLE))
        throw JSONRPCError(RPCERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");
}

// A note of a new payment: absent, null and empty parameters store nothing.
void SetNoteFromParam(CWalletTx& wtx, const UniValue& params, size_t nIndex, const std::string& strKey)
{
    // The size is tested first, so the element is looked at only when the caller supplied it.
    if (params.size() <= nIndex || params[nIndex].isNull()) return;
    // get_str throws for a value that is not a string. The callers set their notes before they
    // send, so a note of the wrong type stops the command while no payment exists yet.
    const std::string& strNote = params[nIndex].get_str();
    // Indexing the map would create the key, so empty notes are skipped to keep blank entries out.
    // A caller who passes "" for both notes just to reach the fifth parameter of sendtoaddress
    // therefore stores neither.
    if (!strNote.empty()) wtx.mapTxInfo[strKey] = strNote;
}

// Pays one address from the wallet as a whole, with no account involved. The parameters are parsed
// before the unlock check, so a malformed address or amount is reported even while the wallet is
// locked.
UniValue sendtoaddress(const UniValue& params, CWallet& wallet)
{
    // cs_main is taken before cs_walletData, the same order as in the other handlers that lock;
    // the reverse order in one place could deadlock against them. Both stay held until the return,
    // so the balance that is checked and the coins that are spent belong to one state of the
    // wallet.
    LOCK2(cs_main, wallet.cs_walletData);
    const CTxDestination dest = AddressFromValue(params[0], "Invalid address");
    const CAmount nAmount = AmountFromValue(params[1]);
    // The notes are put on this object before the send because the same object is later built into
    // the payment and committed.
    CWalletTx wtx;
    SetNoteFromParam(wtx, params, 2, "comment");
    SetNoteFromParam(wtx, params, 3, "to");
    // Read without a size check, so the element must be present by now. Its row in the command
    // table gives "false" as the default, which matches the boolean expected here.
    const bool fSubtractFeeFromAmount = params[4].get_bool();

    EnsureWalletIsUnlocked(wallet);
    SendMoney(wallet, dest, nAmount, fSubtractFeeFromAmount, wtx);
    return wtx.GetHash().GetHex();
}

// Like sendtoaddress, but charged to an account, so the amount has to pass two limits: the
// account's balance here and the wallet's balance in SendMoneyToScript.
UniValue sendfrom(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const std::string strAccount = AccountFromValue(params[0]);
    const CTxDestination dest = AddressFromValue(params[1]);
    const CAmount nAmount = AmountFromValue(params[2]);
    // The depth feeds the account check below and is not handed on to SendMoney.
    const int nMinDepth = params[3].get_int();
    CWalletTx wtx;
    // Names the account that pays. It has to be set before SendMoney, which commits wtx.
    wtx.strSourceAccount = strAccount;
    SetNoteFromParam(wtx, params, 4, "comment");
    SetNoteFromParam(wtx, params, 5, "to");

    EnsureWalletIsUnlocked(wallet);
    // Must come before SendMoney, which knows nothing of accounts and checks the whole wallet's
    // balance.
    EnsureAccountCovers(wallet, strAccount, nMinDepth, nAmount);
    // The false means that the recipient gets the full amount and the fee is paid on top.
    SendMoney(wallet, dest, nAmount, false, wtx);
    return wtx.GetHash().GetHex();
}

// Pays several addresses with a single transaction. The loop turns the JSON object into a list of
// recipients and a total, the total is checked against the account, and the list is then built and
// committed in one go, so one bad entry stops the whole command before anything is sent.
UniValue sendmany(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const std::string strAccount = AccountFromValue(params[0]);
    const UniValue& sendTo = params[1].get_obj();
    const int nMinDepth = params[2].get_int();
    CWalletTx wtx;
    wtx.strSourceAccount = strAccount;
    SetNoteFromParam(wtx, params, 3, "comment");
    // A missing list has to arrive as an empty array, which is the default in the command table,
    // because get_array throws for other types.
    const UniValue& subtractFeeFrom = params[4].get_array();
    // Declared outside the loop so that AddDistinctAddress sees the addresses of the earlier
    // entries as well.
    std::set<CTxDestination> setDestinations;
    std::vector<CRecipient> vecSend;
    CAmount nTotalAmount = 0;
    const std::vector<std::string> vKeys = sendTo.getKeys();
    for (size_t i = 0; i < vKeys.size(); i++) {
        const std::string& strKey = vKeys[i];
        const CTxDestination dest = AddDistinctAddress(strKey, setDestinations);

        // Keys and values of a UniValue object share their positions, so index i gives the amount
        // that belongs to vKeys[i].
        const CAmount nAmount = AmountFromValue(sendTo[i]);
        // The account must cover the sum, not each payment by itself: 0.01 and 0.02 are checked as
        // 0.03 after the loop.
        AddAmount(nTotalAmount, nAmount);

        bool fSubtractFeeFromAmount = false;
        // The match is on the text of the key, so an address has to be written the same way in
        // both places. Listing it twice just sets the flag again, and an entry equal to none of
        // the keys has no effect.
        for (size_t j = 0; j < subtractFeeFrom.size(); j++)
            if (subtractFeeFrom[j].get_str() == strKey) fSubtractFeeFromAmount = true;
        vecSend.push_back({GetScriptForDestination(dest), nAmount, fSubtractFeeFromAmount});
    }

    EnsureWalletIsUnlocked(wallet);
    // Needs the finished total, so it stands after the loop, and it comes before the transaction
    // is built.
    EnsureAccountCovers(wallet, strAccount, nMinDepth, nTotalAmount);

    CReserveKey keyChange(&wallet);
    CAmount nFeeRequired = 0;
    int nChangePos = -1;
    std::string strFailReason;
    // The wallet's reason is passed on unchanged, but under the insufficient funds code whatever
    // the reason was. Callers have to read the text to tell the cases apart.
    if (!wallet.CreateTransaction(vecSend, wtx, keyChange, nFeeRequired, nChangePos, strFailReason))
        throw JSONRPCError(RPCERR_INSUFFICIENT_FUNDS, strFailReason);
    if (!wallet.CommitTransaction(wtx, keyChange)) throw JSONRPCError(RPCERR_WALLET, "Transaction commit failed");
    return wtx.GetHash().GetHex();
}

// Destroys an amount by paying it to an unspendable script. It shares SendMoneyToScript with the
// ordinary payments, so the same limits on amount, balance and unlock mode apply.
UniValue burn(const UniValue& params, CWallet& wallet)
{
    // An output nobody can spend: the data, if any, as one push after OP_RETURN.
    CScript scriptBurn = CScript() << OP_RETURN;
    // Without the parameter the script is OP_RETURN alone. With it a push always follows, even for
    // "", which skips the hex parser and pushes an empty vector, so leaving the data out and
    // passing "" give different scripts. The text 00ff is pushed as two bytes.
    if (params.size() > 1) {
        std::vector<unsigned char> vchData;
        if (!(params[1].isStr() && params[1].get_str().empty())) vchData = ParseHexV(params[1], "data");
        scriptBurn << vchData;
    }
    // Whatever this parser lets through, an amount of zero is still refused as invalid in
    // SendMoneyToScript.
    const CAmount nAmount = AmountFromValue(params[0], true);

    CWalletTx wtx;
    EnsureWalletIsUnlocked(wallet);
    // The full amount is burnt and the fee is paid on top, as nothing is subtracted from the
    // output.
    SendMoneyToScript(wallet, scriptBurn, nAmount, false, wtx);
    return wtx.GetHash().GetHex();
}

// Moves an amount between two accounts in the wallet's books. No transaction is created and
// nothing is signed, so it has no unlock check and works on a locked wallet.
UniValue movecmd(const UniValue& params, CWallet& wallet)
{
    // Runs before the locks and the parsing, so its outcome does not depend on the parameters.
    accountingDeprecationCheck();
    LOCK2(cs_main, wallet.cs_walletData);
    const std::string strFrom = AccountFromValue(params[0]);
    const std::string strTo = AccountFromValue(params[1]);
    const CAmount nAmount = AmountFromValue(params[2]);
    // Read for its type only: a move is recorded whatever the balances are.
    (void)params[3].get_int();
    const std::string strComment = params[4].get_str();

    if (!wallet.AccountMove(strFrom, strTo, nAmount, strComment)) throw JSONRPCError(RPCERR_DATABASE, "database error");
    return true;
}

// Sets the global fee rate that getwalletinfo reports as paytxfee. The wallet is used here for its
// lock and nothing is written to it by this handler.
UniValue settxfee(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const CAmount nAmount = AmountFromValue(params[0]);
    // The amount is the fee for 1000 bytes. With 0.00000001 as the smallest unit, a setting of
    // 0.00001 is 1000 units per 1000 bytes, or one unit per byte.
    payTxFee = CFeeRate(nAmount, 1000);
    return true;
}

} // namespace

// The table that ties each command name to its handler, help text and parameters. The handlers
// read parameters by position, so the order of a parameter list must match the indexes in its
// handler. Where a handler reads an optional parameter without checking the size, the default must
// also have the type it expects, such as "1" for minconf, which is read with get_int.
const std::vector<CRPCCommand>& WalletSendCommands()
{
    // Built once, on the first call, which C++ makes thread-safe for a local static. The help
    // examples are put together at that moment and not during static initialisation.
    static const std::vector<CRPCCommand> vCommands = {
        {"wallet",
         "move",
         false,
         &movecmd,
         " \"fromaccount\" \"toaccount\" amount ( minconf \"comment\" )",
         "\nDEPRECATED. Move a specified amount from one account in your wallet to another.\n",
         {
             {"fromaccount", UniValue::VNULL, true, "",
              "1. \"fromaccount\"   (string, required) The name of the account to move funds from. May be the "
              "default account using \"\".\n"},
             {"toaccount", UniValue::VNULL, true, "",
              "2. \"toaccount\"     (string, required) The name of the account to move funds to. May be the default "
              "account using \"\".\n"},
             {"amount", UniValue::VNULL, true, "",
              "3. amount            (numeric) Quantity of CORV to move between accounts.\n"},
             {"minconf", UniValue::VNULL, false, "1",
              "4. minconf           (numeric, optional, default=1) Only use funds with at least this many "
              "confirmations.\n"},
             {"comment", UniValue::VNULL, false, "\"\"",
              "5. \"comment\"       (string, optional) An optional comment, stored in the wallet only.\n"},
         },
         "\nResult:\n"
         "true|false           (boolean) true if successful.\n",
         "\nExamples:\n" + HelpExampleCli("move", "\"\" \"tabby\" 0.01") +
             HelpExampleCli("move", "\"timotei\" \"akiko\" 0.01 6") +
             HelpExampleRpc("move", "\"timotei\", \"akiko\", 0.01, 6, \"happy birthday!\"")},
        {"wallet",
         "sendfrom",
         false,
         &sendfrom,
         " \"fromaccount\" \"tocorvaneaddress\" amount ( minconf \"comment\" \"comment-to\" )",
         "\nDEPRECATED (use sendtoaddress). Sent an amount from an account to a corvane address." +
             std::string(RPC_HELP_NOTE) + "\n",
         {
             {"fromaccount", UniValue::VNULL, true, "",
              "1. \"fromaccount\"       (string, required) The name of the account to send funds from. May be the "
              "default account using \"\".\n"},
             {"tocorvaneaddress", UniValue::VNULL, true, "",
              "2. \"tocorvaneaddress\"  (string, required) The corvane address to send funds to.\n"},
             {"amount", UniValue::VNULL, true, "",
              "3. amount                (numeric or string, required) The amount in CORV (transaction fee is added "
              "on top).\n"},
             {"minconf", UniValue::VNULL, false, "1",
              "4. minconf               (numeric, optional, default=1) Only use funds with at least this many "
              "confirmations.\n"},
             {"comment", UniValue::VNULL, false, "",
              "5. \"comment\"           (string, optional) A comment used to store what the transaction is for. \n"
              "                                     This is not part of the transaction, just kept in your wallet.\n"},
             {"comment-to", UniValue::VNULL, false, "",
              "6. \"comment-to\"        (string, optional) An optional comment to store the name of the person or "
              "organization \n"
              "                                     to which you're sending the transaction. This is not part of the "
              "transaction, \n"
              "                                     it is just kept in your wallet.\n"},
         },
         "\nResult:\n"
         "\"transactionid\"        (string) The transaction id.\n",
         "\nExamples:\n" + HelpExampleCli("sendfrom", "\"\" \"1M72Sfpbz1BPpXFHz9m3CdqATR44Jvaydd\" 0.01") +
             HelpExampleCli("sendfrom", "\"tabby\" \"1M72Sfpbz1BPpXFHz9m3CdqATR44Jvaydd\" 0.01 6 \"donation\" \"seans "
                                        "outpost\"") +
             HelpExampleRpc("sendfrom", "\"tabby\", \"1M72Sfpbz1BPpXFHz9m3CdqATR44Jvaydd\", 0.01, 6, \"donation\", "
                                        "\"seans outpost\""),
         nullptr,
         nullptr,
         &HelpRequiringPassphrase},
        {"wallet",
         "sendmany",
         false,
         &sendmany,
         " \"fromaccount\" {\"address\":amount,...} ( minconf \"comment\" [\"address\",...] )",
         "\nSend multiple times. Amounts are double-precision floating point numbers." + std::string(RPC_HELP_NOTE) +
             "\n",
         {
             {"fromaccount", UniValue::VNULL, true, "",
              "1. \"fromaccount\"         (string, required) DEPRECATED. The account to send the funds from. Should "
              "be \"\" for the default account\n"},
             {"amounts", UniValue::VNULL, true, "",
              "2. \"amounts\"             (string, required) A json object with addresses and amounts\n"
              "    {\n"
              "      \"address\":amount   (numeric or string) The corvane address is the key, the numeric amount "
              "(can be string) in CORV is the value\n"
              "      ,...\n"
              "    }\n"},
             {"minconf", UniValue::VNULL, false, "1",
              "3. minconf                 (numeric, optional, default=1) Only use the balance confirmed at least "
              "this many times.\n"},
             // Absent and null store no note alike.
             {"comment", UniValue::VNULL, false, "null", "4. \"comment\"             (string, optional) A comment\n"},
             {"subtractfeefromamount", UniValue::VNULL, false, "[]",
              "5. subtractfeefromamount   (string, optional) A json array with addresses.\n"
              "                           The fee will be equally deducted from the amount of each selected "
              "address.\n"
              "                           Those recipients will receive less corvane than you enter in their "
              "corresponding amount field.\n"
              "                           If no addresses are specified here, the sender pays the fee.\n"
              "    [\n"
              "      \"address\"            (string) Subtract fee from this address\n"
              "      ,...\n"
              "    ]\n"},
         },
         "\nResult:\n"
         "\"transactionid\"          (string) The transaction id for the send. Only 1 transaction is created "
         "regardless of \n"
         "                                    the number of addresses.\n",
         "\nExamples:\n"
         "\nSend two amounts to two different addresses:\n" +
             HelpExampleCli("sendmany", "\"\" "
                                        "\"{\\\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\\\":0.01,"
                                        "\\\"1353tsE8YMTA4EuV7dgUXGjNFf9KpVvKHz\\\":0.02}\"") +
             "\nAs a json rpc call\n" +
             HelpExampleRpc("sendmany", "\"\", \"{\\\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\\\":0.01,"
                                        "\\\"1353tsE8YMTA4EuV7dgUXGjNFf9KpVvKHz\\\":0.02}\", 6, \"testing\""),
         nullptr,
         nullptr,
         &HelpRequiringPassphrase},
        {"wallet",
         "sendtoaddress",
         false,
         &sendtoaddress,
         " \"corvaneaddress\" amount ( \"comment\" \"comment-to\" subtractfeefromamount )",
         "\nSend an amount to a given address." + std::string(RPC_HELP_NOTE) + "\n",
         {
             {"corvaneaddress", UniValue::VNULL, true, "",
              "1. \"corvaneaddress\"  (string, required) The corvane address to send to.\n"},
             {"amount", UniValue::VNULL, true, "",
              "2. \"amount\"      (numeric or string, required) The amount in CORV to send. eg 0.1\n"},
             // Absent and null store no note alike.
             {"comment", UniValue::VNULL, false, "null",
              "3. \"comment\"     (string, optional) A comment used to store what the transaction is for. \n"
              "                             This is not part of the transaction, just kept in your wallet.\n"},
             {"comment-to", UniValue::VNULL, false, "null",
              "4. \"comment-to\"  (string, optional) A comment to store the name of the person or organization \n"
              "                             to which you're sending the transaction. This is not part of the \n"
              "                             transaction, just kept in your wallet.\n"},
             {"subtractfeefromamount", UniValue::VNULL, false, "false",
              "5. subtractfeefromamount  (boolean, optional, default=false) The fee will be deducted from the "
              "amount being sent.\n"
              "                             The recipient will receive less corvane than you enter in the amount "
              "field.\n"},
         },
         "\nResult:\n"
         "\"transactionid\"  (string) The transaction id.\n",
         "\nExamples:\n" + HelpExampleCli("sendtoaddress", "\"1M72Sfpbz1BPpXFHz9m3CdqATR44Jvaydd\" 0.1") +
             HelpExampleCli("sendtoaddress",
                            "\"1M72Sfpbz1BPpXFHz9m3CdqATR44Jvaydd\" 0.1 \"donation\" \"seans outpost\"") +
             HelpExampleCli("sendtoaddress", "\"1M72Sfpbz1BPpXFHz9m3CdqATR44Jvaydd\" 0.1 \"\" \"\" true") +
             HelpExampleRpc("sendtoaddress",
                            "\"1M72Sfpbz1BPpXFHz9m3CdqATR44Jvaydd\", 0.1, \"donation\", \"seans outpost\""),
         nullptr,
         nullptr,
         &HelpRequiringPassphrase},
        {"wallet",
         "settxfee",
         true,
         &settxfee,
         " amount",
         "\nSet the transaction fee per kB. Overwrites the paytxfee parameter.\n",
         {{"amount", UniValue::VNULL, true, "",
           "1. amount         (numeric or string, required) The transaction fee in CORV/kB\n"}},
         "\nResult\n"
         "true|false        (boolean) Returns true if successful\n",
         HelpExamples("settxfee", "0.00001")},
        // Unlike its neighbours it takes no lock of its own, but it needs the wallet like them.
        {"wallet",
         "burn",
         false,
         &burn,
         " <amount> [hex string]",
         "<amount> is a real and is rounded to the nearest 0.00000001" + std::string(RPC_HELP_NOTE),
         {{"amount", UniValue::VNULL, true}, {"data", UniValue::VNULL, false}},
         "",
         "",
         nullptr,
         nullptr,
         &HelpRequiringPassphrase},
    };
    // The reference stays valid after the return because the vector is static, so callers need no
    // copy.
    return vCommands;
}
