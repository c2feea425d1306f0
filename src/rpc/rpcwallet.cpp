/*
 * Answers the wallet's commands on addresses, accounts, message signing and balances, and adds
 * them to the RPC table along with the other wallet command lists. A handler locks cs_main and
 * then the wallet, turns its JSON parameters into typed values through the small converters at the
 * top, which throw on bad input, and builds a JSON result from wallet queries. The commands that
 * add up transactions use checked sums, so an overflow ends in an error. Each command's row in
 * WalletCommands ties name, help and parameter defaults to its handler, and handlers that read an
 * optional parameter without a size test count on that default.
 */
#include "rpc/rpcwallet.h"

#include "key/dstencode.h"
#include "node/chainstate.h"
#include "node/validation.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "rpc/misc.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "script/ismine.h"
#include "script/standard.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <boost/variant/get.hpp>

#include <climits>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

CCriticalSection cs_nWalletUnlockTime;
int64_t nWalletUnlockTime = 0;

// Returns quietly or throws, so a caller puts it before its first use of a private key, as
// signmessage does. Both refusals carry the same error code and differ in their text only.
void EnsureWalletIsUnlocked(const CWallet& wallet)
{
    if (wallet.IsLocked())
        throw JSONRPCError(RPCERR_WALLET_LOCKED,
                           "Error: Please enter the wallet passphrase with walletpassphrase first.");
    // A wallet unlocked for staking is not locked and so passes the test above; this global flag
    // is what keeps its keys from being used by commands. It comes second, so that a locked wallet
    // gets the message about the passphrase whatever the flag says.
    if (fWalletUnlockStakingOnly)
        throw JSONRPCError(RPCERR_WALLET_LOCKED, "Error: Wallet is unlocked for staking only.");
}

// A null wallet counts as not encrypted, so help text can be built when there is no wallet.
bool WalletIsCrypted(const CWallet* pwallet) { return pwallet && pwallet->IsCrypted(); }

// The signmessage row holds a pointer to this function, not its text. The rows are built once and
// kept, so a string stored there would freeze the wallet's encryption state as it was at that
// moment.
std::string HelpRequiringPassphrase(const CWallet* pwallet)
{
    return WalletIsCrypted(pwallet) ? "\nRequires wallet passphrase to be set with walletpassphrase call." : "";
}

// Passes only when -iknowaccountsarebroken reads true and -staking reads false; with both wrong,
// the first message is the one reported. The handlers call it before they take any lock, so a
// refusal never waits for the chain or the wallet.
void accountingDeprecationCheck()
{
    if (!GetBoolArg("-iknowaccountsarebroken"))
        throw std::runtime_error(
            "Accounting API is deprecated and will be removed in future.\n"
            "It can easily result in negative or odd balances if misused or misunderstood, which has happened in the "
            "field.\n"
            "If you still want to enable it, add to your config file iknowaccountsarebroken=1\n");
    if (GetBoolArg("-staking"))
        throw std::runtime_error(
            "If you want to use accounting API, staking must be disabled, add to your config file staking=0\n");
}

// "*" is refused because getbalance reads it as the whole wallet: an account of that name could
// never be asked for there. The empty string passes and means the default account; a value that is
// not a string makes get_str throw.
std::string AccountFromValue(const UniValue& value)
{
    const std::string strAccount = value.get_str();
    if (strAccount == "*") throw JSONRPCError(RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name");
    return strAccount;
}

// A failure of the wallet to supply a key is reported as an empty key pool. The call may therefore
// take a key from the pool and is not a plain lookup, even with bForceNew false; true asks for a
// new key in place of the account's current one, which setaccount relies on.
CTxDestination GetAccountAddress(CWallet& wallet, const std::string& strAccount, bool bForceNew)
{
    CPubKey pubKey;
    if (!wallet.GetAccountPubkey(pubKey, strAccount, bForceNew))
        throw JSONRPCError(RPCERR_KEYPOOL_EMPTY, "Error: Keypool ran out, please call keypoolrefill first");
    return pubKey.GetID();
}

// DecodeDestination reports unreadable text through an invalid destination, not an exception; here
// that becomes an RPC error with the caller's text. What is returned is valid, so callers need not
// test it again.
CTxDestination AddressFromValue(const UniValue& value, const std::string& strError)
{
    const CTxDestination dest = DecodeDestination(value.get_str());
    if (!IsValidDestination(dest)) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, strError);
    return dest;
}

// The size is tested first because getbalance's row has no defaults: for getbalance "*" 6 there
// are two parameters, index 2 is past the end, and the filter is MINE_SPENDABLE. A parameter that
// is present but not a bool makes get_bool throw.
isminefilter WatchonlyFilter(const UniValue& params, size_t nIndex)
{
    return params.size() > nIndex && params[nIndex].get_bool() ? MINE_ANY : MINE_SPENDABLE;
}

namespace {

// Sums of wallet amounts: the values are bounded one by one, but a total over many of them is checked, so that a
// corrupt or hostile wallet record gives an error instead of a wrapped number.
void AddChecked(CAmount& total, CAmount delta)
{
    // The builtin reports a sum that does not fit without the undefined behaviour of a signed
    // overflow. The result goes to a separate variable, so total keeps its old value when the
    // error is thrown.
    CAmount result;
    if (__builtin_add_overflow(total, delta, &result)) throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
    total = result;
}

// Not written as AddChecked with -delta, since negating the lowest value of the type would itself
// overflow. Only the range of the type is checked, so a total may go below zero: 5 less 8 gives -3
// without an error.
void SubChecked(CAmount& total, CAmount delta)
{
    CAmount result;
    if (__builtin_sub_overflow(total, delta, &result)) throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
    total = result;
}

// The wallet's transactions in its map order. The pointers stay valid while the caller holds the wallet's lock.
std::vector<const CWalletTx*> WalletTxs(const CWallet& wallet) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
{
    // Pointers avoid copying the transactions, and the vector has the same type as the list that
    // GetAccountSums fills, so getbalance and listaccounts can run one loop over either.
    std::vector<const CWalletTx*> vWtx;
    for (const auto& item : wallet.Txs().Txs())
        vWtx.push_back(&item.second);
    return vWtx;
}

// The label under which the address book files a destination; the default account when it is not filed.
std::string AccountOf(const CWallet& wallet, const CTxDestination& dest)
{
    // An address filed under the empty label and one not filed at all give the same answer; a
    // caller that must tell them apart has to ask GetAddressBookEntry itself, as
    // listaddressgroupings does.
    CAddressBookData data;
    return wallet.GetAddressBookEntry(dest, data) ? data.strLabel : std::string();
}

// Addresses, accounts and message signing.

UniValue getnewaddress(const UniValue& params, CWallet& wallet)
{
    // The handlers here take the two locks in this one order, cs_main before the wallet's. A
    // handler that took them the other way round could deadlock with any of these.
    LOCK2(cs_main, wallet.cs_walletData);
    // Read without a size test: when the argument is left out, the default in the command's row, a
    // JSON empty string, has to be in its place. The name is checked before a key is drawn, so a
    // bad one uses up nothing.
    const std::string strAccount = AccountFromValue(params[0]);

    // New keys can't be made while the wallet is locked, so a locked wallet serves addresses from
    // the keys already in the pool until they run out, and the error below follows.
    if (!wallet.IsLocked()) wallet.TopUpKeyPool();
    CPubKey newKey;
    if (!wallet.GetKeyFromPool(newKey))
        throw JSONRPCError(RPCERR_KEYPOOL_EMPTY, "Error: Keypool ran out, please call keypoolrefill first");
    const CKeyID keyID = newKey.GetID();
    // Filing the address is what ties it to the account: AccountOf and the account commands find
    // an account through the label in the address book and not through the key.
    wallet.SetAddressBook(keyID, strAccount, "receive");
    return EncodeDestination(keyID);
}

// Gives the account's current address, where getnewaddress gives a fresh one on each call. It can
// still draw a key from the pool, and it does not top the pool up first.
UniValue getaccountaddress(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const std::string strAccount = AccountFromValue(params[0]);
    return EncodeDestination(GetAccountAddress(wallet, strAccount));
}

// Files nothing in the address book, unlike getnewaddress. AccountOf therefore gives the default
// account for such an address, and the listreceivedby commands, which walk the book, have no row
// for it.
UniValue getrawchangeaddress(const UniValue&, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    if (!wallet.IsLocked()) wallet.TopUpKeyPool();
    // The reservation hands its key back to the pool when it goes out of scope, unless KeepKey was
    // called.
    CReserveKey reservekey(&wallet);
    CPubKey vchPubKey;
    if (!reservekey.GetReservedKey(vchPubKey))
        throw JSONRPCError(RPCERR_KEYPOOL_EMPTY, "Error: Keypool ran out, please call keypoolrefill first");
    // Without this the key would return to the pool on leaving the function, and the address just
    // given out could be handed out again.
    reservekey.KeepKey();
    return EncodeDestination(vchPubKey.GetID());
}

UniValue setaccount(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const CTxDestination dest = AddressFromValue(params[0]);
    const std::string strAccount = AccountFromValue(params[1]);

    // Only addresses with no tie to the wallet are refused; a watch-only address passes, as its
    // ownership is not MINE_NONE.
    if (IsMine(wallet, dest) == MINE_NONE)
        throw JSONRPCError(RPCERR_MISC, "setaccount can only be used with own address");

    // An address that was its old account's current receiving address leaves that account with a new one.
    CAddressBookData data;
    // An address not yet in the book has no old account to look after, and is just filed below.
    if (wallet.GetAddressBookEntry(dest, data)) {
        const std::string strOldAccount = data.strLabel;
        // Say address A is filed under "shop" and is also its current receiving address. Moving A
        // to "home" finds them equal, and the forced call gives "shop" a new address, so later
        // payments to "shop" don't arrive at an address that now belongs to "home". A throw here
        // for lack of keys leaves A's label as it was.
        if (dest == GetAccountAddress(wallet, strOldAccount)) GetAccountAddress(wallet, strOldAccount, true);
    }
    // Has to come after the block above, which needs the old label that this call overwrites.
    wallet.SetAddressBook(dest, strAccount, "receive");
    return NullUniValue;
}

// There is no ownership test: a valid address that the wallet has never seen gives the empty
// string, the same as one in the default account. Only text that is not an address is an error.
UniValue getaccount(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    return AccountOf(wallet, AddressFromValue(params[0]));
}

// Walks the whole address book and compares labels exactly. Neither ownership nor purpose is
// looked at, so the script addresses that addmultisigaddress files as "send" are listed as well.
UniValue getaddressesbyaccount(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const std::string strAccount = AccountFromValue(params[0]);
    UniValue ret(UniValue::VARR);
    wallet.ForEachAddressBookEntry([&](const CTxDestination& dest, const CAddressBookData& data) {
        if (data.strLabel == strAccount) ret.push_back(EncodeDestination(dest));
    });
    return ret;
}

UniValue addmultisigaddress(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    // Read before anything else is done, so that a bad account name fails before the script is
    // stored in the wallet.
    const std::string strAccount = AccountFromValue(params[2]);

    // The script builder knows public keys only: addresses of the wallet's own keys are replaced by their public
    // keys, anything else goes through unchanged and is refused there.
    UniValue keys(UniValue::VARR);
    for (const UniValue& key : params[1].get_array().getValues()) {
        const CTxDestination dest = DecodeDestination(key.get_str());
        // The pointer form of boost::get gives null instead of throwing when the destination holds
        // another type, which is the normal case for a hex public key: it does not decode to a key
        // hash and goes through as it is.
        const CKeyID* keyID = boost::get<CKeyID>(&dest);
        CPubKey pubkey;
        // The order matters: keyID is tested before it is dereferenced, and pubkey is looked at
        // only once GetPubKey has filled it. An address whose public key the wallet lacks falls to
        // the other branch, as a hash alone can't go into the script.
        if (keyID && wallet.GetPubKey(*keyID, pubkey) && pubkey.IsFullyValid())
            keys.push_back(HexStr(pubkey.begin(), pubkey.end()));
        else
            keys.push_back(key);
    }
    // The builder takes its input as a parameter array of its own, the required count first and
    // the keys second, so the account is left out and the translated keys take the place of the
    // caller's.
    UniValue scriptParams(UniValue::VARR);
    scriptParams.push_back(params[0]);
    scriptParams.push_back(keys);
    // A bad count or key is refused in this call, before either of the two changes to the wallet
    // below.
    const CScript inner = _createmultisig_redeemScript(scriptParams);
    const CScriptID innerID(inner);
    // The address carries only the hash of the script. The wallet has to keep the script itself to
    // recognise outputs paid to that hash and to spend them.
    wallet.AddCScript(inner);
    wallet.SetAddressBook(innerID, strAccount, "send");
    return EncodeDestination(innerID);
}

UniValue listaddressgroupings(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    UniValue jsonGroupings(UniValue::VARR);
    // Fetched once for all groups. An address missing from this map is shown with amount 0 and not
    // dropped from its group.
    const std::map<CTxDestination, CAmount> balances = wallet.GetAddressBalances();
    for (const std::set<CTxDestination>& grouping : wallet.GetAddressGroupings()) {
        UniValue jsonGrouping(UniValue::VARR);
        for (const CTxDestination& address : grouping) {
            UniValue addressInfo(UniValue::VARR);
            addressInfo.push_back(EncodeDestination(address));
            const auto it = balances.find(address);
            addressInfo.push_back(ValueFromAmount(it == balances.end() ? 0 : it->second));
            CAddressBookData data;
            // The third element is present only for an address in the book, so a row has two or
            // three elements. An empty string there means it is filed under the default account,
            // which is not the same as no element.
            if (wallet.GetAddressBookEntry(address, data)) addressInfo.push_back(data.strLabel);
            jsonGrouping.push_back(addressInfo);
        }
        jsonGroupings.push_back(jsonGrouping);
    }
    return jsonGroupings;
}

UniValue signmessage(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    // Comes before the parameters are read, so a locked or staking-only wallet reports that first,
    // whatever the address looks like.
    EnsureWalletIsUnlocked(wallet);

    const CKeyID keyID = SigningKeyOfAddress(params[0].get_str());
    const std::string strMessage = params[1].get_str();

    CKey key;
    // The wallet can know an address without holding its private key, for instance a watch-only
    // one; that ends here.
    if (!wallet.GetKey(keyID, key)) throw JSONRPCError(RPCERR_WALLET, "Private key not available");
    return SignMessageBase64(key, strMessage);
}

// Balances and received amounts.

UniValue getbalance(const UniValue& params, CWallet& wallet)
{
    // Only a named account needs the accounting switch; no argument and "*" do not. The isStr test
    // keeps get_str from throwing at this point: an argument of another type skips the check and
    // is refused by the get_str that compares with "*" further down.
    if (!params.empty() && params[0].isStr() && params[0].get_str() != "*") accountingDeprecationCheck();

    LOCK2(cs_main, wallet.cs_walletData);
    // This figure comes from the wallet's own balance and not from the sums below, so it can
    // differ from what "*" gives.
    if (params.empty()) return ValueFromAmount(wallet.GetBalance());

    // The sizes are tested here because the row sets no defaults: a filled-in first argument would
    // make a call without arguments look like one with an account.
    const int nMinDepth = params.size() > 1 ? params[1].get_int() : 1;
    const isminefilter filter = WatchonlyFilter(params, 2);

    if (params[0].get_str() == "*") {
        // Counted transaction by transaction, so that a payment out lowers the total at once while receipts count
        // only from nMinDepth on.
        CAmount nBalance = 0;
        // Adds one transaction's effect to nBalance. It serves both the full walk over the wallet
        // and the shorter list left over when the ready-made sums are used.
        const auto fnAdd = [&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
            const int nDepth = wtx.GetDepthInMainChain();
            // Transactions that are not final, rewards that have not matured and transactions with
            // a negative depth, which marks a conflict with the chain, count neither as receipts
            // nor as payments.
            if (!CheckFinalTx(wtx) || wtx.GetBlocksToMaturity() > 0 || nDepth < 0) return;
            std::list<COutputEntry> listReceived, listSent;
            CAmount nFee;
            std::string strSentAccount;
            wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
            // With nMinDepth 6, a receipt of 10 at depth 2 adds nothing yet, while a payment of 3
            // with a fee of 0.1 at depth 2 already takes off 3.1. The total can thus be negative
            // for a while.
            if (nDepth >= nMinDepth)
                for (const COutputEntry& r : listReceived)
                    AddChecked(nBalance, r.entryAmount);
            for (const COutputEntry& s : listSent)
                SubChecked(nBalance, s.entryAmount);
            // The fee is not among the entries of listSent, so it is taken off once per
            // transaction here.
            SubChecked(nBalance, nFee);
        };
        // The settled transactions' sums stand in for them where they may (see CWallet::GetAccountSums).
        CAccountSums::Sums sums;
        // Receives the transactions that the sums do not cover. A transaction has to be in one or
        // the other: in both it would count twice, in neither it would be lost.
        std::vector<const CWalletTx*> vLive;
        const bool fSums = wallet.GetAccountSums(nMinDepth, filter, sums, vLive);
        // There is no separate fee term, so nSent has to include the fees that fnAdd would have
        // taken off. The plain subtraction relies on GetAccountSums succeeding only when the
        // figures stay in range.
        if (fSums) nBalance = sums.nReceived - sums.nSent;
        // WalletTxs runs only when the sums can't be used. The conditional yields a temporary
        // vector, which the range-based for keeps alive until the loop ends.
        for (const CWalletTx* pwtx : fSums ? vLive : WalletTxs(wallet))
            fnAdd(*pwtx);
        return ValueFromAmount(nBalance);
    }

    // "*" has been dealt with above, so the name check can only let an account name through here.
    // The empty string selects the default account.
    const std::string strAccount = AccountFromValue(params[0]);
    return ValueFromAmount(wallet.GetAccountBalance(strAccount, nMinDepth, filter));
}

UniValue getunconfirmedbalance(const UniValue&, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    return ValueFromAmount(wallet.GetUnconfirmedBalance());
}

UniValue getreceivedbyaddress(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const CTxDestination dest = AddressFromValue(params[0]);
    // Outputs are matched by their exact script, not by the address they decode to. An output that
    // pays the bare public key of the same address has another script and is not counted here,
    // whereas getreceivedbyaccount, which extracts the destination, does count it.
    const CScript scriptPubKey = GetScriptForDestination(dest);
    // A valid address that is not the wallet's gives 0 and no error.
    if (IsMine(wallet, scriptPubKey) == MINE_NONE) return ValueFromAmount(0);

    const int nMinDepth = params[1].get_int();
    CAmount nAmount = 0;
    for (const CWalletTx* pwtx : WalletTxs(wallet)) {
        // Minted coins are not payments received, so coinbase and coinstake transactions are left
        // out, as are those not yet final.
        if (pwtx->IsCoinBase() || pwtx->IsCoinStake() || !CheckFinalTx(*pwtx)) continue;
        // Adds up what came in, whether or not it was spent since, so the result is not a balance.
        // Each matching output counts: two outputs of 2 and 3 to the address in one transaction
        // give 5. The depth is looked up only after a script matches, which spares that work for
        // unrelated outputs.
        for (const CTxOut& txout : pwtx->vout)
            if (txout.scriptPubKey == scriptPubKey && pwtx->GetDepthInMainChain() >= nMinDepth)
                AddChecked(nAmount, txout.nValue);
    }
    return ValueFromAmount(nAmount);
}

UniValue getreceivedbyaccount(const UniValue& params, CWallet& wallet)
{
    accountingDeprecationCheck();
    LOCK2(cs_main, wallet.cs_walletData);
    const int nMinDepth = params[1].get_int();
    const std::string strAccount = AccountFromValue(params[0]);
    // Collected once as a set, so that each output below costs one lookup and not a walk through
    // the address book.
    const std::set<CTxDestination> setAddress = wallet.GetAccountAddresses(strAccount);

    CAmount nAmount = 0;
    for (const CWalletTx* pwtx : WalletTxs(wallet)) {
        if (pwtx->IsCoinBase() || !CheckFinalTx(*pwtx)) continue;
        for (const CTxOut& txout : pwtx->vout) {
            CTxDestination address;
            // Both tests are needed: the account's set can hold addresses of other people, since
            // the book files those too, and a payment to such an address is not a receipt of this
            // wallet. The extraction comes first, because address has no meaning when it fails.
            if (ExtractDestination(txout.scriptPubKey, address) && IsMine(wallet, address) != MINE_NONE &&
                setAddress.count(address) && pwtx->GetDepthInMainChain() >= nMinDepth)
                AddChecked(nAmount, txout.nValue);
        }
    }
    return ValueFromAmount(nAmount);
}

// What one destination received.
struct CTallyItem {
    CAmount nAmount = 0;
    // INT_MAX means that nothing was received yet, and lets std::min take the first depth as it
    // is: depths 12 and then 3 give 12 and then 3. It must never reach the caller, so ListReceived
    // prints it as 0.
    int nConf = INT_MAX;
    // Gets one entry per paying output, so a transaction with two outputs to the address appears
    // twice. It is filled for single addresses only; the tally of an account leaves it empty.
    std::vector<uint256> txids;
    bool fIsWatchonly = false;
};

// Works in two passes: the transactions are tallied by destination, then the address book is
// walked to make the rows. The book decides what is shown, so receipts at an address that is not
// filed, such as one from getrawchangeaddress, are tallied but get no row. Both callers must hold
// the two locks for the whole call, since the tally and the book have to match.
UniValue ListReceived(const CWallet& wallet, const UniValue& params, bool fByAccounts)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet.cs_walletData)
{
    const int nMinDepth = params[0].get_int();
    const bool fIncludeEmpty = params[1].get_bool();
    const isminefilter filter = WatchonlyFilter(params, 2);

    std::map<CTxDestination, CTallyItem> mapTally;
    for (const CWalletTx* pwtx : WalletTxs(wallet)) {
        if (pwtx->IsCoinBase() || !CheckFinalTx(*pwtx)) continue;
        const int nDepth = pwtx->GetDepthInMainChain();
        if (nDepth < nMinDepth) continue;
        for (const CTxOut& txout : pwtx->vout) {
            CTxDestination address;
            if (!ExtractDestination(txout.scriptPubKey, address)) continue;
            const ownershiptype mine = IsMine(wallet, address);
            // Both are bit masks. MINE_NONE shares no bit with either filter, and a watch-only
            // address has no bit in common with MINE_SPENDABLE, so it drops out unless the caller
            // asked for it.
            if (!(mine & filter)) continue;
            // Creates the tally on the first output to this address, so an address is in the map
            // only if it received something that passed the tests above.
            CTallyItem& item = mapTally[address];
            AddChecked(item.nAmount, txout.nValue);
            item.nConf = std::min(item.nConf, nDepth);
            item.txids.push_back(pwtx->GetHash());
            if (mine & MINE_WATCH_ANY) item.fIsWatchonly = true;
        }
    }

    UniValue ret(UniValue::VARR);
    std::map<std::string, CTallyItem> mapAccountTally;
    wallet.ForEachAddressBookEntry([&](const CTxDestination& dest, const CAddressBookData& data) {
        const auto it = mapTally.find(dest);
        // Returning from the lambda moves on to the next entry of the book. With fIncludeEmpty
        // set, the entry goes on with a blank tally: amount 0 and no confirmations.
        if (it == mapTally.end() && !fIncludeEmpty) return;
        const CTallyItem empty;
        const CTallyItem& item = it == mapTally.end() ? empty : it->second;

        if (fByAccounts) {
            // An account involves watch-only outputs when any of its addresses does.
            CTallyItem& account = mapAccountTally[data.strLabel];
            AddChecked(account.nAmount, item.nAmount);
            // The account shows the depth of its newest receipt: addresses at 12 and 3 give 3, and
            // an unused one at INT_MAX leaves that as it is.
            account.nConf = std::min(account.nConf, item.nConf);
            account.fIsWatchonly |= item.fIsWatchonly;
            return;
        }
        UniValue obj(UniValue::VOBJ);
        if (item.fIsWatchonly) obj.pushKV("involvesWatchonly", true);
        obj.pushKV("address", EncodeDestination(dest));
        obj.pushKV("account", data.strLabel);
        obj.pushKV("amount", ValueFromAmount(item.nAmount));
        // An address with no receipts still holds INT_MAX here and is shown with 0 confirmations.
        obj.pushKV("confirmations", item.nConf == INT_MAX ? 0 : item.nConf);
        obj.pushKV("label", data.strLabel);
        UniValue transactions(UniValue::VARR);
        for (const uint256& txid : item.txids)
            transactions.push_back(txid.GetHex());
        obj.pushKV("txids", transactions);
        ret.push_back(obj);
    });

    // The account rows can be written only now, as any later entry of the book might still have
    // added to an account. They come out sorted by name, which is the order of the map.
    if (fByAccounts) {
        for (const auto& entry : mapAccountTally) {
            UniValue obj(UniValue::VOBJ);
            if (entry.second.fIsWatchonly) obj.pushKV("involvesWatchonly", true);
            obj.pushKV("account", entry.first);
            obj.pushKV("amount", ValueFromAmount(entry.second.nAmount));
            obj.pushKV("confirmations", entry.second.nConf == INT_MAX ? 0 : entry.second.nConf);
            ret.push_back(obj);
        }
    }
    return ret;
}

UniValue listreceivedbyaddress(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    return ListReceived(wallet, params, false);
}

UniValue listreceivedbyaccount(const UniValue& params, CWallet& wallet)
{
    accountingDeprecationCheck();
    LOCK2(cs_main, wallet.cs_walletData);
    return ListReceived(wallet, params, true);
}

UniValue listaccounts(const UniValue& params, CWallet& wallet)
{
    accountingDeprecationCheck();
    LOCK2(cs_main, wallet.cs_walletData);
    const int nMinDepth = params[0].get_int();
    const isminefilter filter = WatchonlyFilter(params, 1);

    std::map<std::string, CAmount> mapAccountBalances;
    wallet.ForEachAddressBookEntry([&](const CTxDestination& dest, const CAddressBookData& data) {
        // Gives each account with an address that passes the filter a row, even if no money ever
        // moved. It has to run before the sums, because it assigns 0 and would wipe out an amount
        // already there.
        if (IsMine(wallet, dest) & filter) mapAccountBalances[data.strLabel] = 0;
    });

    const auto fnAdd = [&](const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        const int nDepth = wtx.GetDepthInMainChain();
        // A negative depth or an immature reward leaves the transaction out altogether, its fee
        // included.
        if (wtx.GetBlocksToMaturity() > 0 || nDepth < 0) return;
        std::list<COutputEntry> listReceived, listSent;
        CAmount nFee;
        std::string strSentAccount;
        wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
        // The fee and the payments are charged to the one account that GetAmounts names as the
        // sender, at any depth from 0 up. The map creates a missing account at 0, so one that has
        // no address in the book can still appear in the result.
        SubChecked(mapAccountBalances[strSentAccount], nFee);
        for (const COutputEntry& s : listSent)
            SubChecked(mapAccountBalances[strSentAccount], s.entryAmount);
        // Receipts wait for nMinDepth and go to the account that files the receiving address,
        // which need not be the sender's. Paying 4 from account "a" to an own address filed under
        // "b" lowers "a" at once and raises "b" only when the depth is reached. Unfiled addresses
        // credit the default account.
        if (nDepth >= nMinDepth)
            for (const COutputEntry& r : listReceived)
                AddChecked(mapAccountBalances[AccountOf(wallet, r.entryDest)], r.entryAmount);
    };
    // The settled transactions' sums stand in for them where they may (see CWallet::GetAccountSums); no sum leaves
    // the range then, so the order of the additions does not matter.
    CAccountSums::Sums sums;
    // Filled with the transactions that the sums leave out, which still have to go through fnAdd
    // one by one; without sums, the whole wallet does.
    std::vector<const CWalletTx*> vLive;
    const bool fSums = wallet.GetAccountSums(nMinDepth, filter, sums, vLive);
    // The sums are added to the zeros set above and do not replace them. As in getbalance, the
    // sent side has to contain the fees already, since none are taken off here.
    if (fSums) {
        for (const auto& sent : sums.mapSent)
            mapAccountBalances[sent.first] -= sent.second;
        for (const auto& received : sums.mapReceived)
            mapAccountBalances[received.first] += received.second;
    }
    for (const CWalletTx* pwtx : fSums ? vLive : WalletTxs(wallet))
        fnAdd(*pwtx);

    // These book entries carry a signed amount and belong to no transaction, so neither nMinDepth
    // nor the watch-only filter applies to them. A negative one lowers its account.
    for (const CAccountingEntry& entry : wallet.Txs().GetAccountingEntries())
        AddChecked(mapAccountBalances[entry.strAccountName], entry.nAmountDelta);

    UniValue ret(UniValue::VOBJ);
    // The account name is the key of the result, so the default account appears under an empty
    // key. The order is that of the map, sorted by name.
    for (const auto& accountBalance : mapAccountBalances)
        ret.pushKV(accountBalance.first, ValueFromAmount(accountBalance.second));
    return ret;
}

// The third argument of the two listreceivedby commands.
const CRPCArg ARG_LIST_WATCHONLY{"includeWatchonly", UniValue::VNULL, false, "false",
                                 "3. includeWatchonly (bool, optional, default=false) Whether to include watchonly "
                                 "addresses (see 'importaddress').\n"};

// The examples of the two listreceivedby commands, which take the same arguments.
std::string ListReceivedExamples(const std::string& strMethod)
{
    return "\nExamples:\n" + HelpExampleCli(strMethod, "") + HelpExampleCli(strMethod, "6 true") +
           HelpExampleRpc(strMethod, "6, true, true");
}

// The result of the commands that sum an account's amount.
const std::string ACCOUNT_AMOUNT_RESULT =
    "\nResult:\n"
    "amount              (numeric) The total amount in CORV received for this account.\n";

// The rows of the commands of this file, built on first use: their help texts use strings of other files.
const std::vector<CRPCCommand>& WalletCommands()
{
    // A function's static is set up once, by the first caller, even when several threads arrive
    // together, and the reference returned stays valid until the program ends. Defaults are
    // written as JSON text: "1" is a number, "false" a bool and "\"\"" an empty string. Taking one
    // away from a row such as that of listaccounts would leave its handler's params[0].get_int()
    // with nothing to read.
    static const std::vector<CRPCCommand> vCommands = {
        {"wallet",
         "addmultisigaddress",
         true,
         &addmultisigaddress,
         " nrequired [\"key\",...] ( \"account\" )",
         "\nAdd a nrequired-to-sign multisignature address to the wallet.\n"
         "Each key is a Corvane address or hex-encoded public key.\n"
         "If 'account' is specified (DEPRECATED), assign address to that account.\n",
         {{"nrequired", UniValue::VNULL, true, "",
           "1. nrequired        (numeric, required) The number of required signatures out of the n keys or "
           "addresses.\n"},
          {"keys", UniValue::VNULL, true, "",
           "2. \"keysobject\"   (string, required) A json array of corvane addresses or hex-encoded public keys\n"
           "     [\n"
           "       \"address\"  (string) corvane address or hex-encoded public key\n"
           "       ...,\n"
           "     ]\n"},
          {"account", UniValue::VNULL, false, "\"\"",
           "3. \"account\"      (string, optional) DEPRECATED. An account to assign the addresses to.\n"}},
         "\nResult:\n"
         "\"corvaneaddress\"  (string) A corvane address associated with the keys.\n",
         "\nExamples:\n" +
             HelpExampleCli("addmultisigaddress", "2 \"[\\\"16sSauSf5pF2UkUwvKGq4qjNRzBZYqgEL5\\\","
                                                  "\\\"171sgjn4YtPu27adkKGrdDwzRTxnRkBfKV\\\"]\"") +
             HelpExampleRpc("addmultisigaddress", "2, \"[\\\"16sSauSf5pF2UkUwvKGq4qjNRzBZYqgEL5\\\","
                                                  "\\\"171sgjn4YtPu27adkKGrdDwzRTxnRkBfKV\\\"]\"")},
        {"wallet",
         "getaccount",
         true,
         &getaccount,
         " \"corvaneaddress\"",
         "\nDEPRECATED. Returns the account associated with the given address.\n",
         {{"corvaneaddress", UniValue::VNULL, true, "",
           "1. \"corvaneaddress\"  (string, required) The corvane address for account lookup.\n"}},
         "\nResult:\n"
         "\"accountname\"        (string) the account address\n",
         HelpExamples("getaccount", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\"")},
        {"wallet",
         "getaccountaddress",
         true,
         &getaccountaddress,
         " \"account\"",
         "\nDEPRECATED. Returns the current Corvane address for receiving payments to this account.\n",
         {{"account", UniValue::VNULL, true, "",
           "1. \"account\"       (string, required) The account name for the address. It can also be set to the "
           "empty string \"\" to represent the default account. The account does not need to exist, it will be "
           "created and a new address created  if there is no account by the given name.\n"}},
         "\nResult:\n"
         "\"corvaneaddress\"   (string) The account corvane address\n",
         "\nExamples:\n" + HelpExampleCli("getaccountaddress", "") + HelpExampleCli("getaccountaddress", "\"\"") +
             HelpExampleCli("getaccountaddress", "\"myaccount\"") +
             HelpExampleRpc("getaccountaddress", "\"myaccount\"")},
        {"wallet",
         "getaddressesbyaccount",
         true,
         &getaddressesbyaccount,
         " \"account\"",
         "\nDEPRECATED. Returns the list of addresses for the given account.\n",
         {{"account", UniValue::VNULL, true, "", "1. \"account\"  (string, required) The account name.\n"}},
         "\nResult:\n"
         "[                     (json array of string)\n"
         "  \"corvaneaddress\"  (string) a corvane address associated with the given account\n"
         "  ,...\n"
         "]\n",
         HelpExamples("getaddressesbyaccount", "\"tabby\"")},
        // With no argument at all it gives the wallet's balance, which is not what any account argument gives, so
        // its arguments have no defaults.
        {"wallet",
         "getbalance",
         false,
         &getbalance,
         " ( \"account\" minconf includeWatchonly )",
         "\nIf account is not specified, returns the server's total available balance.\n"
         "If account is specified (DEPRECATED), returns the balance in the account.\n"
         "Note that the account \"\" is not the same as leaving the parameter out.\n"
         "The server total may be different to the balance in the default \"\" account.\n",
         {{"account", UniValue::VNULL, false, "",
           "1. \"account\"      (string, optional) DEPRECATED. The selected account, or \"*\" for entire wallet. "
           "It may be the default account using \"\".\n"},
          {"minconf", UniValue::VNULL, false, "",
           "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this "
           "many times.\n"},
          {"includeWatchonly", UniValue::VNULL, false, "",
           "3. includeWatchonly (bool, optional, default=false) Also include balance in watchonly addresses (see "
           "'importaddress')\n"}},
         ACCOUNT_AMOUNT_RESULT,
         "\nExamples:\n" + HelpExampleCli("getbalance", "") + HelpExampleCli("getbalance", "\"*\" 6") +
             HelpExampleRpc("getbalance", "\"*\", 6")},
        {"wallet",
         "getnewaddress",
         true,
         &getnewaddress,
         " ( \"account\" )",
         "\nReturns a new Corvane address for receiving payments.\n"
         "If 'account' is specified (DEPRECATED), it is added to the address book \n"
         "so payments received with the address will be credited to 'account'.\n",
         {{"account", UniValue::VNULL, false, "\"\"",
           "1. \"account\"        (string, optional) DEPRECATED. The account name for the address to be linked to. "
           "If not provided, the default account \"\" is used. It can also be set to the empty string \"\" to "
           "represent the default account. The account does not need to exist, it will be created if there is no "
           "account by the given name.\n"}},
         "\nResult:\n"
         "\"corvaneaddress\"    (string) The new corvane address\n",
         HelpExamples("getnewaddress", "")},
        // One parameter is accepted and ignored.
        {"wallet",
         "getrawchangeaddress",
         true,
         &getrawchangeaddress,
         "",
         "\nReturns a new Corvane address, for receiving change.\n"
         "This is for use with raw transactions, NOT normal use.\n",
         {{"unused", UniValue::VNULL, false}},
         "\nResult:\n"
         "\"address\"    (string) The address\n",
         HelpExamples("getrawchangeaddress", "")},
        {"wallet",
         "getreceivedbyaccount",
         false,
         &getreceivedbyaccount,
         " \"account\" ( minconf )",
         "\nDEPRECATED. Returns the total amount received by addresses with <account> in transactions with at "
         "least [minconf] confirmations.\n",
         {{"account", UniValue::VNULL, true, "",
           "1. \"account\"      (string, required) The selected account, may be the default account using \"\".\n"},
          {"minconf", UniValue::VNULL, false, "1",
           "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this "
           "many times.\n"}},
         ACCOUNT_AMOUNT_RESULT,
         "\nExamples:\n" + HelpExampleCli("getreceivedbyaccount", "\"tabby\" 6") +
             HelpExampleRpc("getreceivedbyaccount", "\"tabby\", 6")},
        {"wallet",
         "getreceivedbyaddress",
         false,
         &getreceivedbyaddress,
         " \"corvaneaddress\" ( minconf )",
         "\nReturns the total amount received by the given corvane address in transactions with at least "
         "minconf confirmations.\n",
         {{"corvaneaddress", UniValue::VNULL, true, "",
           "1. \"corvaneaddress\"  (string, required) The corvane address for transactions.\n"},
          {"minconf", UniValue::VNULL, false, "1",
           "2. minconf             (numeric, optional, default=1) Only include transactions confirmed at least this "
           "many times.\n"}},
         "\nResult:\n"
         "amount   (numeric) The total amount in CORV received at this address.\n",
         "\nExamples:\n" + HelpExampleCli("getreceivedbyaddress", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\" 6") +
             HelpExampleRpc("getreceivedbyaddress", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\", 6")},
        {"wallet",
         "getunconfirmedbalance",
         false,
         &getunconfirmedbalance,
         "",
         "Returns the server's total unconfirmed balance\n",
         {},
         "",
         ""},
        {"wallet",
         "listaccounts",
         false,
         &listaccounts,
         " ( minconf includeWatchonly)",
         "\nDEPRECATED. Returns Object that has account names as keys, account balances as values.\n",
         {{"minconf", UniValue::VNULL, false, "1",
           "1. minconf          (numeric, optional, default=1) Only include transactions with at least this many "
           "confirmations\n"},
          {"includeWatchonly", UniValue::VNULL, false, "false",
           "2. includeWatchonly (bool, optional, default=false) Include balances in watchonly addresses (see "
           "'importaddress')\n"}},
         "\nResult:\n"
         "{                      (json object where keys are account names, and values are numeric balances\n"
         "  \"account\": x.xxx,  (numeric) The property name is the account name, and the value is the total "
         "balance for the account.\n"
         "  ...\n"
         "}\n",
         "\nExamples:\n" + HelpExampleCli("listaccounts", "") + HelpExampleCli("listaccounts", "6") +
             HelpExampleRpc("listaccounts", "6")},
        // Takes any number of parameters and reads none.
        {"wallet",
         "listaddressgroupings",
         false,
         &listaddressgroupings,
         "",
         "\nLists groups of addresses which have had their common ownership\n"
         "made public by common use as inputs or as the resulting change\n"
         "in past transactions\n",
         {},
         "\nResult:\n"
         "[\n"
         "  [\n"
         "    [\n"
         "      \"corvaneaddress\",     (string) The corvane address\n"
         "      amount,                 (numeric) The amount in CORV\n"
         "      \"account\"             (string, optional) The account (DEPRECATED)\n"
         "    ]\n"
         "    ,...\n"
         "  ]\n"
         "  ,...\n"
         "]\n",
         HelpExamples("listaddressgroupings", ""),
         nullptr,
         nullptr,
         nullptr,
         true},
        {"wallet",
         "listreceivedbyaccount",
         false,
         &listreceivedbyaccount,
         " ( minconf includeempty includeWatchonly)",
         "\nDEPRECATED. List balances by account.\n",
         {{"minconf", UniValue::VNULL, false, "1",
           "1. minconf      (numeric, optional, default=1) The minimum number of confirmations before payments are "
           "included.\n"},
          {"includeempty", UniValue::VNULL, false, "false",
           "2. includeempty (bool, optional, default=false) Whether to include accounts that haven't received any "
           "payments.\n"},
          ARG_LIST_WATCHONLY},
         "\nResult:\n"
         "[\n"
         "  {\n"
         "    \"involvesWatchonly\" : true,   (bool) Only returned if imported addresses were involved in "
         "transaction\n"
         "    \"account\" : \"accountname\",  (string) The account name of the receiving account\n"
         "    \"amount\" : x.xxx,             (numeric) The total amount received by addresses with this account\n"
         "    \"confirmations\" : n,          (numeric) The number of confirmations of the most recent "
         "transaction included\n"
         "    \"label\" : \"label\"           (string) A comment for the address/transaction, if any\n"
         "  }\n"
         "  ,...\n"
         "]\n",
         ListReceivedExamples("listreceivedbyaccount")},
        {"wallet",
         "listreceivedbyaddress",
         false,
         &listreceivedbyaddress,
         " ( minconf includeempty includeWatchonly)",
         "\nList balances by receiving address.\n",
         {{"minconf", UniValue::VNULL, false, "1",
           "1. minconf       (numeric, optional, default=1) The minimum number of confirmations before payments are "
           "included.\n"},
          {"includeempty", UniValue::VNULL, false, "false",
           "2. includeempty  (bool, optional, default=false) Whether to include addresses that haven't received any "
           "payments.\n"},
          ARG_LIST_WATCHONLY},
         "\nResult:\n"
         "[\n"
         "  {\n"
         "    \"involvesWatchonly\" : true,        (bool) Only returned if imported addresses were involved in "
         "transaction\n"
         "    \"address\" : \"receivingaddress\",  (string) The receiving address\n"
         "    \"account\" : \"accountname\",       (string) DEPRECATED. The account of the receiving address. The "
         "default account is \"\".\n"
         "    \"amount\" : x.xxx,                  (numeric) The total amount in CORV received by the address\n"
         "    \"confirmations\" : n,               (numeric) The number of confirmations of the most recent "
         "transaction included\n"
         "    \"label\" : \"label\"                (string) A comment for the address/transaction, if any\n"
         "    \"txids\" : [ \"txid\", ... ]        (array) The ids of the transactions paying the address\n"
         "  }\n"
         "  ,...\n"
         "]\n",
         ListReceivedExamples("listreceivedbyaddress")},
        {"wallet",
         "setaccount",
         true,
         &setaccount,
         " \"corvaneaddress\" \"account\"",
         "\nDEPRECATED. Sets the account associated with the given address.\n",
         {{"corvaneaddress", UniValue::VNULL, true, "",
           "1. \"corvaneaddress\"  (string, required) The corvane address to be associated with an account.\n"},
          {"account", UniValue::VNULL, false, "\"\"",
           "2. \"account\"         (string, required) The account to assign the address to.\n"}},
         "",
         "\nExamples:\n" + HelpExampleCli("setaccount", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\" \"tabby\"") +
             HelpExampleRpc("setaccount", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\", \"tabby\"")},
        {"wallet",
         "signmessage",
         true,
         &signmessage,
         " \"corvaneaddress\" \"message\"",
         "\nSign a message with the private key of an address{note}\n",
         {{"corvaneaddress", UniValue::VNULL, true, "",
           "1. \"corvaneaddress\"  (string, required) The corvane address to use for the private key.\n"},
          ARG_MESSAGE_TO_SIGN},
         SIGNATURE_RESULT,
         "\nExamples:\n"
         "\nUnlock the wallet for 30 seconds\n" +
             HelpExampleCli("walletpassphrase", "\"mypassphrase\" 30") + "\nCreate the signature\n" +
             HelpExampleCli("signmessage", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\" \"my message\"") +
             "\nVerify the signature\n" + VerifySignatureExample() + "\nAs json rpc\n" +
             HelpExampleRpc("signmessage", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\", \"my message\""),
         nullptr,
         nullptr,
         &HelpRequiringPassphrase},
    };
    return vCommands;
}

} // namespace

void RegisterWalletRPCCommands(CRPCTable& t)
{
    // Pointers keep the tables from being copied into the list, and taking an address works
    // because each of these functions returns a reference. Making the list is also a use of
    // WalletCommands, so its rows are built here if nothing asked for them before. The tables are
    // appended in the order written.
    for (const auto* pvCommands :
         {&WalletCommands(), &WalletCryptCommands(), &WalletSendCommands(), &WalletTxCommands(), &WalletCoinsCommands(),
          &WalletDumpCommands(), &WalletStakeCommands()})
        t.appendCommands(*pvCommands);
}
