// The wallet's transaction history: the listing entries of payments, receipts and account moves, one transaction
// in full, the transactions since a block, and the abandon and rebroadcast of unconfirmed ones.
#include "rpc/rpcwallet.h"

#include "consensus/chain.h"
#include "key/core_io.h"
#include "key/dstencode.h"
#include "node/validation.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The transaction-level keys of a listing entry or of gettransaction.
void WalletTxToJSON(const CWalletTx& wtx, UniValue& entry) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // The depth is read once, and its sign picks which keys follow. Above zero the entry names its
    // block; at zero or below, which covers unconfirmed and conflicted transactions, it carries
    // "trusted" instead, so a caller sees one set or the other.
    const int confirms = wtx.GetDepthInMainChain();
    entry.__pushKV("confirmations", confirms);
    // The key is left out for ordinary transactions rather than pushed as false, so callers must
    // test for its presence.
    if (wtx.IsCoinBase() || wtx.IsCoinStake()) entry.__pushKV("generated", true);
    if (confirms > 0) {
        entry.__pushKV("blockhash", wtx.hashInBlock.GetHex());
        entry.__pushKV("blockindex", wtx.nPosInBlock);
        // A find rather than operator[], which would insert an empty entry for an unknown hash. If
        // the block is not in the index, only "blocktime" is left out. The map is the reason
        // cs_main must be held here.
        const auto it = mapBlockIndex.find(wtx.hashInBlock);
        if (it != mapBlockIndex.end()) entry.__pushKV("blocktime", it->second->GetBlockTime());
    } else {
        entry.__pushKV("trusted", wtx.IsTrusted());
    }
    entry.__pushKV("txid", wtx.GetHash().GetHex());
    // The array is pushed even when it is empty, so "walletconflicts" is present whatever the
    // transaction's state.
    UniValue conflicts(UniValue::VARR);
    for (const uint256& conflict : wtx.GetConflicts())
        conflicts.push_back(conflict.GetHex());
    entry.__pushKV("walletconflicts", conflicts);
    entry.__pushKV("time", wtx.GetTxTime());
    entry.__pushKV("timereceived", static_cast<int64_t>(wtx.nReceivedTime));
    // The notes are free-form key and value pairs, so a name may already be in the entry. pushKV
    // looks the key up and replaces its value, where __pushKV appends blindly and could leave the
    // same key twice in one object. The fixed keys above are distinct and can skip that lookup.
    for (const auto& note : wtx.mapTxInfo)
        entry.pushKV(note.first, note.second);
}

// An output whose script gives no valid destination gets no "address" key at all, rather than an
// empty string. Both the send and the receive entries rely on this.
void MaybePushAddress(UniValue& entry, const CTxDestination& dest)
{
    if (IsValidDestination(dest)) entry.__pushKV("address", EncodeDestination(dest));
}

// Appends the send and receive entries of one transaction for the account ("*": every account).
void ListTransactions(const CWallet& wallet, const CWalletTx& wtx, const std::string& strAccount, int nMinDepth,
                      bool fLong, std::vector<UniValue>& ret, const isminefilter& filter)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // GetAmounts fills all four of these, so none may be read before that call. The fee is a
    // single figure for the whole transaction, not one for each output.
    CAmount nFee;
    std::string strSentAccount;
    std::list<COutputEntry> listReceived, listSent;
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);

    const bool fAllAccounts = strAccount == "*";
    // Spending from a watch-only address marks every entry of the transaction. Otherwise an entry
    // is marked only when its own destination is watch-only, which the loops below test with the
    // same mask.
    const bool fInvolvesWatchonly = wtx.GetDebit(MINE_WATCH_ANY) > 0;
    // Looks up the address book label of a destination. On a miss it returns false and leaves
    // strLabel as it was, so a caller that starts with an empty string ends with one. The return
    // value tells an address without an entry from one whose label is empty.
    const auto labelOf = [&wallet](const CTxDestination& dest, std::string& strLabel) {
        CAddressBookData data;
        if (!wallet.GetAddressBookEntry(dest, data)) return false;
        strLabel = data.strLabel;
        return true;
    };

    // Sends are chosen or skipped as a group, because the sending account belongs to the
    // transaction and not to its outputs. nMinDepth is not applied here: a send is listed even
    // when the transaction is unconfirmed or conflicted.
    if (!listSent.empty() && (fAllAccounts || strAccount == strSentAccount)) {
        for (const COutputEntry& s : listSent) {
            UniValue entry(UniValue::VOBJ);
            if (fInvolvesWatchonly || (IsMine(wallet, s.entryDest) & MINE_WATCH_ANY))
                entry.__pushKV("involvesWatchonly", true);
            entry.__pushKV("account", strSentAccount);
            MaybePushAddress(entry, s.entryDest);
            entry.__pushKV("category", "send");
            // Money leaving the wallet is shown as negative: a payment of 5 is listed as -5.
            entry.__pushKV("amount", ValueFromAmount(-s.entryAmount));
            std::string strLabel;
            if (labelOf(s.entryDest, strLabel)) entry.__pushKV("label", strLabel);
            entry.__pushKV("vout", s.entryVout);
            // The whole transaction's fee is repeated on each send entry, negated. A payment to
            // two addresses with a fee of 0.01 gives two entries that both say -0.01, so adding up
            // the entries would count the fee twice.
            entry.__pushKV("fee", ValueFromAmount(-nFee));
            if (fLong) WalletTxToJSON(wtx, entry);
            // This comes after WalletTxToJSON and uses the replacing push, so if the transaction
            // carries a note called "abandoned", the wallet's own state is what remains in the
            // entry.
            entry.pushKV("abandoned", wtx.IsAbandoned());
            ret.push_back(std::move(entry));
        }
    }

    // Unlike sends, receipts must reach the minimum depth. With the 0 that the callers here pass,
    // unconfirmed receipts are listed, while those of a conflicted transaction, whose depth is
    // negative, are not.
    if (!listReceived.empty() && wtx.GetDepthInMainChain() >= nMinDepth) {
        for (const COutputEntry& r : listReceived) {
            std::string strLabel;
            const bool fLabelled = labelOf(r.entryDest, strLabel);
            // Receipts are filtered output by output, with the label standing in for the account.
            // An output without an address book entry has an empty strLabel, so it is listed for
            // the account "" and for "*", but for no named account.
            if (!fAllAccounts && strLabel != strAccount) continue;
            UniValue entry(UniValue::VOBJ);
            if (fInvolvesWatchonly || (IsMine(wallet, r.entryDest) & MINE_WATCH_ANY))
                entry.__pushKV("involvesWatchonly", true);
            entry.__pushKV("account", strLabel);
            MaybePushAddress(entry, r.entryDest);
            // Only coinbase outputs are split by state. Everything else, a coinstake included, is
            // listed as "receive"; in the long form WalletTxToJSON still marks a coinstake as
            // generated.
            if (wtx.IsCoinBase()) {
                // The depth test must come before the maturity test, so that a coinbase outside
                // the main chain is called an orphan rather than immature. With a minimum depth of
                // 0 this branch is reached at depth 0 exactly.
                if (wtx.GetDepthInMainChain() < 1)
                    entry.__pushKV("category", "orphan");
                else if (wtx.GetBlocksToMaturity() > 0)
                    entry.__pushKV("category", "immature");
                else
                    entry.__pushKV("category", "generate");
            } else {
                entry.__pushKV("category", "receive");
            }
            entry.__pushKV("amount", ValueFromAmount(r.entryAmount));
            // Tests the lookup's result and not the string, so an address book entry with an empty
            // label still gives a "label" key, while an address without an entry gives none.
            if (fLabelled) entry.__pushKV("label", strLabel);
            entry.__pushKV("vout", r.entryVout);
            if (fLong) WalletTxToJSON(wtx, entry);
            ret.push_back(std::move(entry));
        }
    }
}

// Appends one account move, or nothing when the account does not match, so the vector's size
// counts only entries that will be shown. Only the entry's own account is compared, not the other
// side of the move. The amount keeps its stored sign.
void AcentryToJSON(const CAccountingEntry& acentry, const std::string& strAccount, std::vector<UniValue>& ret)
{
    if (strAccount != "*" && strAccount != acentry.strAccountName) return;
    UniValue entry(UniValue::VOBJ);
    entry.__pushKV("account", acentry.strAccountName);
    entry.__pushKV("category", "move");
    entry.__pushKV("time", acentry.nEntryTime);
    entry.__pushKV("amount", ValueFromAmount(acentry.nAmountDelta));
    entry.__pushKV("otheraccount", acentry.strOtherAccountName);
    entry.__pushKV("comment", acentry.strEntryComment);
    ret.push_back(std::move(entry));
}

// The entries as a JSON array.
UniValue ToArray(const std::vector<UniValue>& vEntries)
{
    UniValue array(UniValue::VARR);
    for (const UniValue& entry : vEntries)
        array.push_back(entry);
    return array;
}

// Gathers entries from the newest end of the wallet's order index into a vector, stops once the
// page is covered, then copies the page out in reverse. Account moves and transactions share that
// index, so both count towards the page. The count and the offset are in entries, not
// transactions: a payment to three addresses takes up three.
UniValue listtransactions(const UniValue& params, CWallet& wallet)
{
    // Each handler here takes cs_main first and the wallet's lock second. Keep that order, since
    // two threads taking the pair in opposite orders could deadlock. The locks also keep the
    // pointers read from the index below usable for the whole walk.
    LOCK2(cs_main, wallet.cs_walletData);
    // The parameters are read without checking how many were given; the values for omitted ones
    // are the defaults in this command's row of WalletTxCommands.
    const std::string strAccount = params[0].get_str();
    const int nCount = params[1].get_int();
    const int nFrom = params[2].get_int();
    // The number is the zero-based position of includeWatchonly in the command's parameters, which
    // differs between commands. It has to change together with the row if a parameter is added
    // before it.
    const isminefilter filter = WatchonlyFilter(params, 3);
    // Both checks must come before the casts to size_t below, where a negative number would turn
    // into a huge one.
    if (nCount < 0) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Negative count");
    if (nFrom < 0) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Negative from");

    // Newest first, until the page and everything before it are in.
    const int64_t nWanted = static_cast<int64_t>(nCount) + nFrom;
    // Holds the entries newest first, so index 0 is the most recent and nFrom is directly the
    // number of entries to skip.
    std::vector<UniValue> vEntries;
    const CWalletTxStore::TxItems& items = wallet.Txs().GetOrderedItems();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // An index item carries a transaction pointer and an accounting pointer, either of which
        // may be null, so each is tested by itself. The minimum depth of 0 and the long form give
        // full entries for unconfirmed transactions too.
        if (const CWalletTx* pwtx = it->second.first)
            ListTransactions(wallet, *pwtx, strAccount, 0, true, vEntries, filter);
        if (const CAccountingEntry* pacentry = it->second.second) AcentryToJSON(*pacentry, strAccount, vEntries);
        // Tested only after a whole item has been added, so the vector may end up longer than
        // nWanted; the surplus is cut off below. The sum is 64-bit because two large int values
        // could overflow an int.
        if (static_cast<int64_t>(vEntries.size()) >= nWanted) break;
    }

    // The page, oldest first.
    const size_t nSize = vEntries.size();
    // Both bounds are clamped to what was found. For count 20 and from 100 with 121 entries
    // gathered, nFirst is 100 and nTake is 20. With only 105 entries nTake is 5, and with 50
    // entries nFirst is 50 and nTake 0, which gives an empty page.
    const size_t nFirst = std::min(static_cast<size_t>(nFrom), nSize);
    const size_t nTake = std::min(static_cast<size_t>(nCount), nSize - nFirst);
    UniValue page(UniValue::VARR);
    // Counts down with i one above the index in use, because an unsigned i could not fall below
    // zero to end the loop. In the example of 20 from 100 it pushes entries 119 down to 100. The
    // reversal also applies within a transaction, so its receipts come before its sends.
    for (size_t i = nFirst + nTake; i > nFirst; i--)
        page.push_back(vEntries[i - 1]);
    return page;
}

// Lists every wallet transaction shallower than the given block and returns a block hash to pass
// in on the next call. The two parts are independent: target-confirmations affects only the
// returned hash and filters nothing from the list. Account moves are not included, as only the
// transaction map is walked.
UniValue listsinceblock(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    // Stays null both when no hash is given and when the hash is not in the block index. An
    // unknown hash is therefore not an error; it lists everything.
    const CBlockIndex* pindex = nullptr;
    int nTargetConfirms = 1;
    if (!params.empty()) {
        uint256 blockId;
        blockId.SetHex(params[0].get_str());
        const auto it = mapBlockIndex.find(blockId);
        if (it != mapBlockIndex.end()) pindex = it->second;
    }
    if (params.size() > 1) {
        nTargetConfirms = params[1].get_int();
        // A target of at least 1 keeps the height computed below from going past the tip.
        if (nTargetConfirms < 1) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter");
    }
    const isminefilter filter = WatchonlyFilter(params, 2);

    // The depth of the starting block itself, with -1 meaning that there is none. With the tip at
    // 100 and the block at 90 it is 11. A transaction in block 90 also has depth 11 and is left
    // out, while one in block 91 has depth 10 and is listed.
    const int nDepth = pindex ? 1 + chainActive.Height() - pindex->nHeight : -1;
    std::vector<UniValue> vTransactions;
    // The walk follows the transaction map and not the order index, so the result is not sorted by
    // time.
    for (const auto& item : wallet.Txs().Txs()) {
        const CWalletTx wtx = item.second;
        // Unconfirmed and conflicted transactions have a depth of zero or less, so they pass this
        // test whenever the starting block has a positive depth.
        if (nDepth == -1 || wtx.GetDepthInMainChain() < nDepth)
            ListTransactions(wallet, wtx, "*", 0, true, vTransactions, filter);
    }

    // The height of the newest block that already has the wanted confirmations. With the tip at
    // 100 and a target of 6 it is 95, and block 95 has exactly 6. Starting the next call there
    // lists again whatever had fewer than 6, so a caller can follow transactions until they are
    // that deep.
    const int nLastHeight = chainActive.Height() + 1 - nTargetConfirms;
    // A chain shorter than the target gives a negative height: a tip of 3 and a target of 6 give
    // -2. There is no such block, and a null hash is returned as "lastblock".
    const CBlockIndex* pblockLast = nLastHeight >= 0 ? chainActive[nLastHeight] : nullptr;
    const uint256 lastblock = pblockLast ? pblockLast->GetBlockHash() : uint256();

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("transactions", ToArray(vTransactions));
    ret.pushKV("lastblock", lastblock.GetHex());
    return ret;
}

// Puts the wallet's net amount and the shared transaction keys at the top level and the single
// sends and receipts under "details". The amount excludes the fee, which has a key of its own.
UniValue gettransaction(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    uint256 hash;
    hash.SetHex(params[0].get_str());
    const isminefilter filter = WatchonlyFilter(params, 1);
    // The pointer refers to the wallet's own record, so the wallet's lock has to stay held until
    // the reply is built.
    const CWalletTx* pwtx = wallet.GetWalletTx(hash);
    if (!pwtx) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    const CWalletTx& wtx = *pwtx;

    const CAmount nCredit = wtx.GetCredit(filter);
    const CAmount nDebit = wtx.GetDebit(filter);
    const CAmount nValueOut = wtx.GetValueOut();
    // The fee stays 0 when the wallet spent nothing, because the inputs are then someone else's
    // and their total is not known from nDebit. When it did spend, the fee is outputs minus inputs
    // and so normally negative: inputs of 10 and outputs of 9.99 give -0.01.
    CAmount nFee = 0, nNet = 0;
    // Each is bounded on its own; their differences are not, for a wallet record that is corrupt or hostile.
    if (nDebit > 0 && __builtin_sub_overflow(nValueOut, nDebit, &nFee))
        throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
    // Subtracting the negative fee adds it back, which leaves the payment alone. With 10 spent,
    // 4.99 returned as change and a fee of -0.01, the first step gives -5.01 and the second -5.
    // The || matters: the second step reads the nNet that the first one wrote, and is skipped if
    // the first overflowed.
    if (__builtin_sub_overflow(nCredit, nDebit, &nNet) || __builtin_sub_overflow(nNet, nFee, &nNet))
        throw JSONRPCError(RPCERR_TYPE, "Amount out of range");

    UniValue entry(UniValue::VOBJ);
    entry.pushKV("amount", ValueFromAmount(nNet));
    // The same condition as for computing the fee, so a pure receipt has no "fee" key instead of a
    // misleading zero.
    if (nDebit > 0) entry.pushKV("fee", ValueFromAmount(nFee));
    WalletTxToJSON(wtx, entry);
    std::vector<UniValue> vDetails;
    // The short form is used because WalletTxToJSON has already put the transaction-level keys in
    // the outer object. The "*" takes in every account, and the minimum depth of 0 means that a
    // conflicted transaction shows its sends but not its receipts.
    ListTransactions(wallet, wtx, "*", 0, false, vDetails, filter);
    entry.pushKV("details", ToArray(vDetails));
    entry.pushKV("hex", EncodeHexTx(wtx, RPCSerializationFlags()));
    return entry;
}

// The lookup comes first so that an unknown id and a known but ineligible transaction give
// different messages, though they share an error code. Both steps run under the same locks, so the
// transaction's state cannot change between them. Success returns null.
UniValue abandontransaction(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    uint256 hash;
    hash.SetHex(params[0].get_str());
    if (!wallet.GetWalletTx(hash))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    // Eligibility is decided by the wallet, and a false result is turned into an error so that the
    // caller does not take a refusal for success.
    if (!wallet.AbandonTransaction(hash))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment");
    return NullUniValue;
}

// The wallet does the sending and picks the transactions, given the current time as its bound. The
// reply lists the ids it returns, and is an empty array if there were none.
UniValue resendwallettransactions(const UniValue&, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    UniValue result(UniValue::VARR);
    for (const uint256& txid : wallet.ResendWalletTransactionsBefore(GetTime()))
        result.push_back(txid.GetHex());
    return result;
}

} // namespace

// Ties each command name to its handler, parameters and help text. The handlers have internal
// linkage, so these rows are how the rest of the program reaches them. The order of a row's
// parameters must match the positions its handler reads: includeWatchonly is fourth for
// listtransactions, which reads index 3, but second for gettransaction, which reads index 1.
const std::vector<CRPCCommand>& WalletTxCommands()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers that hold on to it or to pointers into its rows.
    static const std::vector<CRPCCommand> vCommands = {
        {"hidden",
         "resendwallettransactions",
         true,
         &resendwallettransactions,
         "",
         "Immediately re-broadcast unconfirmed wallet transactions to all peers.\n"
         "Intended only for testing; the wallet code periodically re-broadcasts\n"
         "automatically.\n"
         "Returns array of transaction ids that were re-broadcast.\n",
         {},
         "",
         ""},
        {"wallet",
         "abandontransaction",
         false,
         &abandontransaction,
         " \"txid\"",
         "\nMark in-wallet transaction <txid> as abandoned\n"
         "This will mark this transaction and all its in-wallet descendants as abandoned which will allow\n"
         "for their inputs to be respent.  It can be used to replace \"stuck\" or evicted transactions.\n"
         "It only works on transactions which are not included in a block and are not currently in the "
         "mempool.\n"
         "It has no effect on transactions which are already conflicted or abandoned.\n",
         {{"txid", UniValue::VNULL, true, "", "1. \"txid\"    (string, required) The transaction id\n"}},
         "\nResult:\n",
         HelpExamples("abandontransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"")},
        {"wallet",
         "gettransaction",
         false,
         &gettransaction,
         " \"txid\" ( includeWatchonly )",
         "\nGet detailed information about in-wallet transaction <txid>\n",
         {{"txid", UniValue::VNULL, true, "", "1. \"txid\"    (string, required) The transaction id\n"},
          {"includeWatchonly", UniValue::VNULL, false, "false",
           "2. \"includeWatchonly\"    (bool, optional, default=false) Whether to include watchonly addresses in "
           "balance calculation and details[]\n"}},
         "\nResult:\n"
         "{\n"
         "  \"amount\" : x.xxx,        (numeric) The transaction amount in CORV\n"
         "  \"fee\" : x.xxx,           (numeric) The amount of the fee in CORV. This is negative and only "
         "available for the \n"
         "                              'send' category of transactions.\n"
         "  \"confirmations\" : n,     (numeric) The number of confirmations\n"
         "  \"blockhash\" : \"hash\",  (string) The block hash\n"
         "  \"blockindex\" : xx,       (numeric) The index of the transaction in the block that includes it\n"
         "  \"blocktime\" : ttt,       (numeric) The time in seconds since epoch (1 Jan 1970 GMT)\n"
         "  \"txid\" : \"transactionid\",   (string) The transaction id.\n"
         "  \"time\" : ttt,            (numeric) The transaction time in seconds since epoch (1 Jan 1970 GMT)\n"
         "  \"timereceived\" : ttt,    (numeric) The time received in seconds since epoch (1 Jan 1970 GMT)\n"
         "  \"details\" : [\n"
         "    {\n"
         "      \"account\" : \"accountname\",  (string) DEPRECATED. The account name involved in the "
         "transaction, can be \"\" for the default account.\n"
         "      \"address\" : \"corvaneaddress\",   (string) The corvane address involved in the transaction\n"
         "      \"category\" : \"send|receive\",    (string) The category, either 'send' or 'receive'\n"
         "      \"amount\" : x.xxx,                 (numeric) The amount in CORV\n"
         "      \"label\" : \"label\",              (string) A comment for the address/transaction, if any\n"
         "      \"vout\" : n,                       (numeric) the vout value\n"
         "      \"fee\": x.xxx,                     (numeric) The amount of the fee in CORV. This is negative "
         "and only available for the \n"
         "                                           'send' category of transactions.\n"
         "      \"abandoned\": xxx                  (bool) 'true' if the transaction has been abandoned (inputs "
         "are respendable). Only available for the \n"
         "                                           'send' category of transactions.\n"
         "    }\n"
         "    ,...\n"
         "  ],\n"
         "  \"hex\" : \"data\"         (string) Raw data for transaction\n"
         "}\n",
         "\nExamples:\n" +
             HelpExampleCli("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"") +
             HelpExampleCli("gettransaction",
                            "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\" true") +
             HelpExampleRpc("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"")},
        // Takes any number of parameters and reads the first three.
        {"wallet",
         "listsinceblock",
         false,
         &listsinceblock,
         " ( \"blockhash\" target-confirmations includeWatchonly)",
         "\nGet all transactions in blocks since block [blockhash], or all transactions if omitted\n",
         {{"blockhash", UniValue::VNULL, false, "",
           "1. \"blockhash\"   (string, optional) The block hash to list transactions since\n"},
          {"target-confirmations", UniValue::VNULL, false, "",
           "2. target-confirmations:    (numeric, optional) The confirmations required, must be 1 or more\n"},
          {"includeWatchonly", UniValue::VNULL, false, "",
           "3. includeWatchonly:        (bool, optional, default=false) Include transactions to watchonly "
           "addresses (see 'importaddress')\n"}},
         "\nResult:\n"
         "{\n"
         "  \"transactions\": [\n"
         "    \"account\":\"accountname\",       (string) DEPRECATED. The account name associated with the "
         "transaction. Will be \"\" for the default account.\n"
         "    \"address\":\"corvaneaddress\",    (string) The corvane address of the transaction. Not present "
         "for move transactions (category = move).\n"
         "    \"category\":\"send|receive\",     (string) The transaction category. 'send' has negative amounts, "
         "'receive' has positive amounts.\n"
         "    \"amount\": x.xxx,          (numeric) The amount in CORV. This is negative for the 'send' category, "
         "and for the 'move' category for moves \n"
         "                                          outbound. It is positive for the 'receive' category, and for "
         "the 'move' category for inbound funds.\n"
         "    \"vout\" : n,               (numeric) the vout value\n"
         "    \"fee\": x.xxx,             (numeric) The amount of the fee in CORV. This is negative and only "
         "available for the 'send' category of transactions.\n"
         "    \"confirmations\": n,       (numeric) The number of confirmations for the transaction. Available "
         "for 'send' and 'receive' category of transactions.\n"
         "    \"blockhash\": \"hashvalue\",     (string) The block hash containing the transaction. Available for "
         "'send' and 'receive' category of transactions.\n"
         "    \"blockindex\": n,          (numeric) The index of the transaction in the block that includes it. "
         "Available for 'send' and 'receive' category of transactions.\n"
         "    \"blocktime\": xxx,         (numeric) The block time in seconds since epoch (1 Jan 1970 GMT).\n"
         "    \"txid\": \"transactionid\",  (string) The transaction id. Available for 'send' and 'receive' "
         "category of transactions.\n"
         "    \"time\": xxx,              (numeric) The transaction time in seconds since epoch (Jan 1 1970 GMT).\n"
         "    \"timereceived\": xxx,      (numeric) The time received in seconds since epoch (Jan 1 1970 GMT). "
         "Available for 'send' and 'receive' category of transactions.\n"
         "    \"abandoned\": xxx,         (bool) 'true' if the transaction has been abandoned (inputs are "
         "respendable). Only available for the 'send' category of transactions.\n"
         "    \"comment\": \"...\",       (string) If a comment is associated with the transaction.\n"
         "    \"label\" : \"label\"       (string) A comment for the address/transaction, if any\n"
         "    \"to\": \"...\",            (string) If a comment to is associated with the transaction.\n"
         "  ],\n"
         "  \"lastblock\": \"lastblockhash\"     (string) The hash of the last block\n"
         "}\n",
         "\nExamples:\n" + HelpExampleCli("listsinceblock", "") +
             HelpExampleCli("listsinceblock",
                            "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\" 6") +
             HelpExampleRpc("listsinceblock",
                            "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\", 6"),
         nullptr,
         nullptr,
         nullptr,
         true},
        {"wallet",
         "listtransactions",
         false,
         &listtransactions,
         " ( \"account\" count from includeWatchonly)",
         "\nReturns up to 'count' most recent transactions skipping the first 'from' transactions for account "
         "'account'.\n",
         {{"account", UniValue::VNULL, false, "\"*\"",
           "1. \"account\"    (string, optional) DEPRECATED. The account name. Should be \"*\".\n"},
          {"count", UniValue::VNULL, false, "10",
           "2. count          (numeric, optional, default=10) The number of transactions to return\n"},
          {"from", UniValue::VNULL, false, "0",
           "3. from           (numeric, optional, default=0) The number of transactions to skip\n"},
          {"includeWatchonly", UniValue::VNULL, false, "false",
           "4. includeWatchonly (bool, optional, default=false) Include transactions to watchonly addresses (see "
           "'importaddress')\n"}},
         "\nResult:\n"
         "[\n"
         "  {\n"
         "    \"account\":\"accountname\",       (string) DEPRECATED. The account name associated with the "
         "transaction. \n"
         "    \"address\":\"corvaneaddress\",    (string) The corvane address of the transaction. Not present for \n"
         "                                                move transactions (category = move).\n"
         "    \"category\":\"send|receive|move\", (string) The transaction category. 'move' is a local (off "
         "blockchain)\n"
         "                                                transaction between accounts, and not associated with "
         "an address,\n"
         "                                                transaction id or block. 'send' and 'receive' "
         "transactions are \n"
         "                                                associated with an address, transaction id and block "
         "details\n"
         "    \"amount\": x.xxx,          (numeric) The amount in CORV. This is negative for the 'send' category, "
         "and for the\n"
         "                                         'move' category for moves outbound. It is positive for the "
         "'receive' category,\n"
         "                                         and for the 'move' category for inbound funds.\n"
         "    \"vout\": n,                (numeric) the vout value\n"
         "    \"fee\": x.xxx,             (numeric) The amount of the fee in CORV. This is negative and only "
         "available for the \n"
         "                                         'send' category of transactions.\n"
         "    \"abandoned\": xxx          (bool) 'true' if the transaction has been abandoned (inputs are "
         "respendable). Only available for the \n"
         "                                         'send' category of transactions.\n"
         "    \"confirmations\": n,       (numeric) The number of confirmations for the transaction. Available "
         "for 'send' and \n"
         "                                         'receive' category of transactions. Negative confirmations "
         "indicate the\n"
         "                                         transation conflicts with the block chain\n"
         "    \"trusted\": xxx            (bool) Whether we consider the outputs of this unconfirmed transaction "
         "safe to spend.\n"
         "    \"blockhash\": \"hashvalue\", (string) The block hash containing the transaction. Available for "
         "'send' and 'receive'\n"
         "                                          category of transactions.\n"
         "    \"blockindex\": n,          (numeric) The index of the transaction in the block that includes it. "
         "Available for 'send' and 'receive'\n"
         "                                          category of transactions.\n"
         "    \"blocktime\": xxx,         (numeric) The block time in seconds since epoch (1 Jan 1970 GMT).\n"
         "    \"txid\": \"transactionid\", (string) The transaction id. Available for 'send' and 'receive' "
         "category of transactions.\n"
         "    \"time\": xxx,              (numeric) The transaction time in seconds since epoch (midnight Jan 1 "
         "1970 GMT).\n"
         "    \"timereceived\": xxx,      (numeric) The time received in seconds since epoch (midnight Jan 1 1970 "
         "GMT). Available \n"
         "                                          for 'send' and 'receive' category of transactions.\n"
         "    \"comment\": \"...\",       (string) If a comment is associated with the transaction.\n"
         "    \"label\": \"label\"        (string) A comment for the address/transaction, if any\n"
         "    \"otheraccount\": \"accountname\",  (string) For the 'move' category of transactions, the account "
         "the funds came \n"
         "                                          from (for receiving funds, positive amounts), or went to (for "
         "sending funds,\n"
         "                                          negative amounts).\n"
         "  }\n"
         "]\n",
         "\nExamples:\n"
         "\nList the most recent 10 transactions in the systems\n" +
             HelpExampleCli("listtransactions", "") + "\nList transactions 100 to 120\n" +
             HelpExampleCli("listtransactions", "\"*\" 20 100") + "\nAs a json rpc call\n" +
             HelpExampleRpc("listtransactions", "\"*\", 20, 100")},
    };
    return vCommands;
}
