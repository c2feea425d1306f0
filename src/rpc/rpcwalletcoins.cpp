// The wallet commands on its unspent outputs: listing them, locking and unlocking them for the coin choices, and
// completing a raw transaction with wallet inputs and change. The locked set lives in memory only, so locks never
// survive a restart.
#include "rpc/rpcwallet.h"

#include "key/core_io.h"
#include "key/dstencode.h"
#include "node/validation.h"
#include "primitives/amount.h"
#include "primitives/transaction.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "script/ismine.h"
#include "script/standard.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <boost/variant/get.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

// Lists the wallet's outputs in three stages: read the arguments, let the wallet collect its
// candidates, then narrow them here by depth and address and turn each survivor into one JSON
// object. Nothing in the wallet is changed. When no candidate passes, the result is an empty array
// and not an error.
UniValue listunspent(const UniValue& params, CWallet& wallet)
{
    // Both depths are read without a size check, relying on the defaults 1 and 9999999 in this
    // command's row of the table below. If those defaults are dropped, a call without arguments
    // would reach get_int with a null value, which throws.
    const int nMinDepth = params[0].get_int();
    const int nMaxDepth = params[1].get_int();

    // The address list is optional and its row carries an empty default, so its presence is tested
    // by size before it is read. It is parsed in full before the locks are taken, so a malformed
    // list fails without holding up the rest of the node.
    std::set<CTxDestination> setAddress;
    if (params.size() > 2) {
        for (const UniValue& input : params[2].get_array().getValues()) {
            AddDistinctAddress(input.get_str(), setAddress);
        }
    }

    // An empty array filters nothing.
    const bool fFilter = !setAddress.empty();

    // The locks must last until the loop below ends, not just for the collecting call: the
    // collected entries point at the wallet's own transactions, and the address book and scripts
    // are read for each one.
    LOCK2(cs_main, wallet.cs_walletData);
    std::vector<COutput> vecOutputs;
    // The depth limits and the address set are not passed on; the wallet returns its candidates
    // and the loop below does that narrowing.
    wallet.AvailableCoins(vecOutputs, false, nullptr, true);

    UniValue results(UniValue::VARR);
    for (const COutput& out : vecOutputs) {
        // Both ends are inclusive. With minconf 6 and maxconf 9999999, an output with 5
        // confirmations is skipped and one with exactly 6 is listed. A minimum above the maximum
        // leaves nothing.
        if (out.nConfirmations < nMinDepth || out.nConfirmations > nMaxDepth) continue;
        const CTxOut& txout = out.pWalletTx->vout[out.nOutIndex];
        CTxDestination address;
        // Not every script maps to a single address; a bare multisig script is one that does not.
        // The outcome is kept because it decides both the filter and which fields the entry gets.
        const bool fValidAddress = ExtractDestination(txout.scriptPubKey, address);
        // An output without an address can never match a filter, so it is dropped as soon as one
        // is given. Without a filter it stays in the list and simply has no address, account or
        // redeemScript field.
        if (fFilter && (!fValidAddress || !setAddress.count(address))) continue;

        UniValue entry(UniValue::VOBJ);
        entry.pushKV("txid", out.pWalletTx->GetHash().GetHex());
        entry.pushKV("vout", out.nOutIndex);
        if (fValidAddress) {
            entry.pushKV("address", EncodeDestination(address));
            CAddressBookData data;
            // The account field appears only if the address book knows the address. A missing
            // field therefore differs from an empty label, which is reported as "".
            if (wallet.GetAddressBookEntry(address, data)) entry.pushKV("account", data.strLabel);
            if (txout.scriptPubKey.IsPayToScriptHash()) {
                // The reference form of boost::get throws if the variant holds another type. It
                // relies on the pay-to-script-hash test just above, since for such a script the
                // extracted destination is a script hash.
                const CScriptID& hash = boost::get<CScriptID>(address);
                CScript redeemScript;
                // The script in the output holds only a hash, so the redeem script has to come
                // from the wallet's own store. If the wallet lacks it, the field is left out and
                // the output is still listed.
                if (wallet.GetCScript(hash, redeemScript))
                    entry.pushKV("redeemScript", HexStr(redeemScript.begin(), redeemScript.end()));
            }
        }
        entry.pushKV("scriptPubKey", HexStr(txout.scriptPubKey.begin(), txout.scriptPubKey.end()));
        entry.pushKV("amount", ValueFromAmount(txout.nValue));
        entry.pushKV("confirmations", out.nConfirmations);
        // One ownership value feeds both flags. A spendable output gives true for both; one with
        // only MINE_WATCH_SOLVABLE gives spendable false and solvable true; one with neither bit
        // gives false for both. Spendable thus implies solvable, and the second mask must keep
        // both bits for that to hold.
        const ownershiptype mine = wallet.IsMine(txout);
        entry.pushKV("spendable", (mine & MINE_SPENDABLE) != 0);
        entry.pushKV("solvable", (mine & (MINE_SPENDABLE | MINE_WATCH_SOLVABLE)) != 0);
        results.push_back(entry);
    }
    return results;
}

// Works in two modes chosen by the number of arguments. With the flag alone it acts on the whole
// locked set; with a list it acts on the named outputs only. An empty list is the second mode, so
// it changes nothing even when unlocking.
UniValue lockunspent(const UniValue& params, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const bool fUnlock = params[0].get_bool();
    // Only unlocking has a meaning without a list. A lone false changes nothing and still returns
    // true.
    if (params.size() == 1) {
        if (fUnlock) wallet.UnlockAllCoins();
        return true;
    }

    // Each entry is checked and applied before the next is looked at. An entry that throws ends
    // the command, and the entries ahead of it keep their new state.
    for (const UniValue& output : params[1].get_array().getValues()) {
        if (!output.isObject()) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected object");
        // The types are checked before the fields are read, so a wrong type is reported against
        // the field and not by the getters below.
        RPCTypeCheckObj(output, {{"txid", UniValueType(UniValue::VSTR)}, {"vout", UniValueType(UniValue::VNUM)}});

        const std::string& strTxid = find_value(output, "txid").get_str();
        if (!IsHex(strTxid)) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid");
        const int nOutput = find_value(output, "vout").get_int();
        // The test runs on the signed number, before it becomes the unsigned index of the
        // outpoint; a -1 would otherwise turn into a very large index. Zero is accepted, being the
        // first output of a transaction.
        if (nOutput < 0) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");

        // The outpoint is built from the text alone; this handler does not look up whether the
        // wallet knows such an output.
        const COutPoint outpt(uint256S(strTxid), nOutput);
        if (fUnlock)
            wallet.UnlockCoin(outpt);
        else
            wallet.LockCoin(outpt);
    }
    return true;
}

// Copies the wallet's locked outpoints into a local vector and reports each one in the same txid
// and vout form that lockunspent accepts, so an entry can be handed back to it to unlock. No
// locked outputs gives an empty array.
UniValue listlockunspent(const UniValue&, CWallet& wallet)
{
    LOCK2(cs_main, wallet.cs_walletData);
    std::vector<COutPoint> vOutpts;
    wallet.ListLockedCoins(vOutpts);
    UniValue ret(UniValue::VARR);
    for (const COutPoint& outpt : vOutpts) {
        UniValue o(UniValue::VOBJ);
        o.pushKV("txid", outpt.hash.GetHex());
        // The index is unsigned in the outpoint. Those locked through lockunspent came from a
        // non-negative int, so the cast gives back the number that was passed in.
        o.pushKV("vout", static_cast<int>(outpt.n));
        ret.push_back(o);
    }
    return ret;
}

// Collects the options, decodes the transaction, checks what can be checked here, and leaves the
// choice of inputs, the change and the fee to the wallet. The result is returned as hex only: this
// handler neither signs nor sends it. A failure in any step throws, so the caller never gets a
// half-funded transaction.
UniValue fundrawtransaction(const UniValue& params, CWallet& wallet)
{
    // These values stand when no options are given. CNoDestination means that the caller named no
    // change address, and -1 that no position was asked for.
    CTxDestination changeAddress = CNoDestination();
    int nChangePosition = -1;
    bool fIncludeWatching = false;
    bool fLockUnspents = false;
    CFeeRate feeRate;
    bool fOverrideFeeRate = false;

    if (params.size() > 1) {
        // The second argument may be a boolean or an object, which is why its row in the table has
        // the type VNULL and the checking is done here by hand.
        if (params[1].type() == UniValue::VBOOL) {
            // An older form of the call: the flag alone.
            fIncludeWatching = params[1].get_bool();
        } else {
            RPCTypeCheck(params, {UniValue::VSTR, UniValue::VOBJ});
            const UniValue& options = params[1];
            RPCTypeCheckObj(options,
                            {
                                {"changeAddress", UniValueType(UniValue::VSTR)},
                                {"changePosition", UniValueType(UniValue::VNUM)},
                                {"includeWatching", UniValueType(UniValue::VBOOL)},
                                {"lockUnspents", UniValueType(UniValue::VBOOL)},
                                {"feeRate", UniValueType()}, // any: a number or a numeric string
                            },
                            true, true);

            if (options.exists("changeAddress")) {
                // An undecodable address yields an invalid destination instead of an exception, so
                // it must be tested before it is used. Otherwise it would look the same as no
                // change address at all.
                const CTxDestination dest = DecodeDestination(options["changeAddress"].get_str());
                if (!IsValidDestination(dest))
                    throw JSONRPCError(RPCERR_INVALID_PARAMETER, "changeAddress must be a valid corvane address");
                changeAddress = dest;
            }
            if (options.exists("changePosition")) nChangePosition = options["changePosition"].get_int();
            if (options.exists("includeWatching")) fIncludeWatching = options["includeWatching"].get_bool();
            if (options.exists("lockUnspents")) fLockUnspents = options["lockUnspents"].get_bool();
            if (options.exists("feeRate")) {
                // The flag, not the rate, tells the wallet that the caller chose one. Testing the
                // rate for zero instead would confuse a given rate of 0 with an absent option.
                feeRate = CFeeRate(AmountFromValue(options["feeRate"]));
                fOverrideFeeRate = true;
            }
        }
    }

    CTransaction txDecoded;
    if (!DecodeHexTx(txDecoded, params[0].get_str())) throw JSONRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
    // The decoded type is immutable, so a mutable copy is made for the wallet to add inputs and
    // change to.
    CMutableTransaction tx(txDecoded);

    if (tx.vout.empty()) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "TX must have at least one output");
    // The upper bound is the number of outputs itself, because change may go behind the last one.
    // With two outputs, 0, 1 and 2 are accepted and 3 is refused. An explicit -1 passes and acts
    // like an absent option. This check has to follow the decoding, which supplies the number of
    // outputs.
    if (nChangePosition != -1 && (nChangePosition < 0 || static_cast<size_t>(nChangePosition) > tx.vout.size()))
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, "changePosition out of bounds");

    // Carries no value until the wallet sets it, so it may be read only after the call below has
    // succeeded.
    CAmount nFeeOut;
    std::string strFailReason;
    // The transaction, the fee, the change position and the failure text are working variables of
    // this call, and the first three are reported from here afterwards. On failure the wallet's
    // own text becomes the error message.
    if (!wallet.FundTransaction(tx, nFeeOut, fOverrideFeeRate, feeRate, nChangePosition, strFailReason,
                                fIncludeWatching, fLockUnspents, changeAddress))
        throw JSONRPCError(RPCERR_INTERNAL, strFailReason);

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeHexTx(CTransaction(tx)));
    // This is the variable that went into the wallet call, not the option as the caller wrote it,
    // so it must be read after funding.
    result.pushKV("changepos", nChangePosition);
    result.pushKV("fee", ValueFromAmount(nFeeOut));
    return result;
}

} // namespace

const std::vector<CRPCCommand>& WalletCoinsCommands()
{
    // The handlers above are local to this file and reachable only through these rows. The
    // parameter entries must agree with how a handler reads its arguments: minconf and maxconf
    // need their defaults because listunspent reads them unchecked, while the trailing lists and
    // options must have none, because their handlers tell an absent argument by the size of
    // params.
    static const std::vector<CRPCCommand> vCommands = {
        {"rawtransactions",
         "fundrawtransaction",
         false,
         &fundrawtransaction,
         " \"hexstring\" ( options )",
         "\nAdd inputs to a transaction until it has enough in value to meet its out value.\n"
         "This will not modify existing inputs, and will add one change output to the outputs.\n"
         "Note that inputs which were signed may need to be resigned after completion since in/outputs have been "
         "added.\n"
         "The inputs added will not be signed, use signrawtransaction for that.\n"
         "Note that all existing inputs must have their previous output transaction be in the wallet.\n"
         "Note that all inputs selected must be of standard form and P2SH scripts must be\n"
         "in the wallet using importaddress or addmultisigaddress (to calculate fees).\n"
         "You can see whether this is the case by checking the \"solvable\" field in the listunspent output.\n"
         "Only pay-to-pubkey, multisig, and P2SH versions thereof are currently supported for watch-only\n",
         {
             {"hexstring", UniValue::VSTR, true, "",
              "1. \"hexstring\"           (string, required) The hex string of the raw transaction\n"},
             {"options", UniValue::VNULL, false, "",
              "2. options                 (object, optional)\n"
              "   {\n"
              "     \"changeAddress\"     (string, optional, default pool address) The corvane address to receive "
              "the change\n"
              "     \"changePosition\"    (numeric, optional, default random) The index of the change output\n"
              "     \"includeWatching\"   (boolean, optional, default false) Also select inputs which are watch "
              "only\n"
              "     \"lockUnspents\"      (boolean, optional, default false) Lock selected unspent outputs\n"
              "     \"feeRate\"           (numeric, optional, default not set: makes wallet determine the fee) Set a "
              "specific feerate (CORV per KB)\n"
              "   }\n"
              "                         for backward compatibility: passing in a true instead of an object will "
              "result in {\"includeWatching\":true}\n"},
         },
         "\nResult:\n"
         "{\n"
         "  \"hex\":       \"value\", (string)  The resulting raw transaction (hex-encoded string)\n"
         "  \"changepos\": n          (numeric) The position of the added change output, or -1\n"
         "  \"fee\":       n,         (numeric) Fee in CORV the resulting transaction pays\n"
         "}\n"
         "\"hex\"             \n",
         "\nExamples:\n"
         "\nCreate a transaction with no inputs\n" +
             HelpExampleCli("createrawtransaction", "\"[]\" \"{\\\"myaddress\\\":0.01}\"") +
             "\nAdd sufficient unsigned inputs to meet the output value\n" +
             HelpExampleCli("fundrawtransaction", "\"rawtransactionhex\"") + "\nSign the transaction\n" +
             HelpExampleCli("signrawtransaction", "\"fundedtransactionhex\"") + "\nSend the transaction\n" +
             HelpExampleCli("sendrawtransaction", "\"signedtransactionhex\"")},
        {"wallet",
         "listlockunspent",
         false,
         &listlockunspent,
         "",
         "\nReturns list of temporarily unspendable outputs.\n"
         "See the lockunspent call to lock and unlock transactions for spending.\n",
         {},
         "\nResult:\n"
         "[\n"
         "  {\n"
         "    \"txid\" : \"transactionid\",     (string) The transaction id locked\n"
         "    \"vout\" : n                      (numeric) The vout value\n"
         "  }\n"
         "  ,...\n"
         "]\n",
         HelpExamples("listlockunspent", "")},
        {"wallet",
         "listunspent",
         false,
         &listunspent,
         " ( minconf maxconf  [\"address\",...] )",
         "\nReturns array of unspent transaction outputs\n"
         "with between minconf and maxconf (inclusive) confirmations.\n"
         "Optionally filter to only include txouts paid to specified addresses.\n",
         {
             {"minconf", UniValue::VNUM, false, "1",
              "1. minconf          (numeric, optional, default=1) The minimum confirmations to filter\n"},
             {"maxconf", UniValue::VNUM, false, "9999999",
              "2. maxconf          (numeric, optional, default=9999999) The maximum confirmations to filter\n"},
             {"addresses", UniValue::VARR, false, "",
              "3. \"addresses\"    (string) A json array of corvane addresses to filter\n"
              "    [\n"
              "      \"address\"   (string) corvane address\n"
              "      ,...\n"
              "    ]\n"},
         },
         "\nResult\n"
         "[                   (array of json object)\n"
         "  {\n"
         "    \"txid\" : \"txid\",          (string) the transaction id \n"
         "    \"vout\" : n,               (numeric) the vout value\n"
         "    \"address\" : \"address\",    (string) the corvane address\n"
         "    \"account\" : \"account\",    (string) DEPRECATED. The associated account, or \"\" for the default "
         "account\n"
         "    \"redeemScript\" : \"script\" (string) The redeem script of a pay-to-script-hash output\n"
         "    \"scriptPubKey\" : \"key\",   (string) the script key\n"
         "    \"amount\" : x.xxx,         (numeric) the transaction output amount in CORV\n"
         "    \"confirmations\" : n,      (numeric) The number of confirmations\n"
         "    \"spendable\" : xxx,        (bool) Whether we have the private keys to spend this output\n"
         "    \"solvable\" : xxx          (bool) Whether we know how to spend this output, ignoring the lack of "
         "keys\n"
         "  }\n"
         "  ,...\n"
         "]\n",
         "\nExamples\n" + HelpExampleCli("listunspent", "") +
             HelpExampleCli("listunspent", "6 9999999 \"[\\\"1PGFqEzfmQch1gKD3ra4k18PNj3tTUUSqg\\\"]\"") +
             HelpExampleRpc("listunspent", "6, 9999999 \"[\\\"1PGFqEzfmQch1gKD3ra4k18PNj3tTUUSqg\\\"]\"")},
        {"wallet",
         "lockunspent",
         true,
         &lockunspent,
         " unlock ([{\"txid\":\"txid\",\"vout\":n},...])",
         "\nUpdates list of temporarily unspendable outputs.\n"
         "Temporarily lock (unlock=false) or unlock (unlock=true) specified transaction outputs.\n"
         "If no transaction outputs are specified when unlocking then all current locked transaction outputs are "
         "unlocked.\n"
         "A locked transaction output will not be chosen by automatic coin selection, when spending corvanes.\n"
         "Locks are stored in memory only. Nodes start with zero locked outputs, and the locked output list\n"
         "is always cleared (by virtue of process exit) when a node stops or fails.\n"
         "Also see the listunspent call\n",
         {
             {"unlock", UniValue::VBOOL, true, "",
              "1. unlock            (boolean, required) Whether to unlock (true) or lock (false) the specified "
              "transactions\n"},
             // Absent, it means every locked output when unlocking: not the same as an empty array.
             {"transactions", UniValue::VARR, false, "",
              "2. \"transactions\"  (string, optional) A json array of objects. Each object the txid (string) vout "
              "(numeric)\n"
              "     [           (json array of json objects)\n"
              "       {\n"
              "         \"txid\":\"id\",    (string) The transaction id\n"
              "         \"vout\": n         (numeric) The output number\n"
              "       }\n"
              "       ,...\n"
              "     ]\n"},
         },
         "\nResult:\n"
         "true|false    (boolean) Whether the command was successful or not\n",
         "\nExamples:\n"
         "\nList the unspent transactions\n" +
             HelpExampleCli("listunspent", "") + "\nLock an unspent transaction\n" +
             HelpExampleCli("lockunspent",
                            "false \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f"
                            "463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
             "\nList the locked transactions\n" + HelpExampleCli("listlockunspent", "") +
             "\nUnlock the transaction again\n" +
             HelpExampleCli("lockunspent",
                            "true \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f4"
                            "63568df1aadf0\\\",\\\"vout\\\":1}]\"") +
             "\nAs a json rpc call\n" +
             HelpExampleRpc("lockunspent",
                            "false, \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72"
                            "f463568df1aadf0\\\",\\\"vout\\\":1}]\"")},
    };
    // Returning a reference is sound because the vector is static and outlives the call; every
    // caller sees the same rows.
    return vCommands;
}
