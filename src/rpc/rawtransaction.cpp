/*
 * Implements the commands that look up, build, decode, sign and send transactions, and those that
 * make and check proofs that transactions are in a block. A handler takes its arguments as a
 * UniValue array, reports the failures it detects by throwing a JSONRPCError object and returns
 * its result as JSON; the table at the end binds handlers to command names and help. Signing is
 * the longest path: SignRawTransaction gathers coins in a scratch view and keys in a keystore,
 * then SignInput works through the inputs. Where mempool.cs or the wallet's lock is held together
 * with cs_main, cs_main is taken first.
 */
#include "rpc/rawtransaction.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/core_io.h"
#include "key/dstencode.h"
#include "net/merkleblock.h"
#include "net/net.h"
#include "node/blockstorage.h"
#include "node/mempoolaccept.h"
#include "node/txlookup.h"
#include "node/txmempool.h"
#include "node/validation.h"
#include "node/validationstate.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/key.h"
#include "primitives/script.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "rpc/protocol.h"
#include "rpc/rpcwallet.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "script/interpreter.h"
#include "script/keystore.h"
#include "script/script_error.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <univalue.h>

// Adds its keys to the object passed in as out instead of returning a new one, so decodescript can
// put its own key beside them.
void ScriptPubKeyToJSON(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    ScriptPubKeyToUniv(scriptPubKey, out, fIncludeHex);
}

// Appends to entry, so keys the caller has set before, such as "hex" in getrawtransaction, stay in
// front. A null hashBlock means that the transaction is not tied to a block, and the work ends
// after the body.
void TxToJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    TxBodyToUniv(tx, entry, ValueFromAmount, true);
    if (hashBlock.IsNull()) return;
    entry.pushKV("blockhash", hashBlock.GetHex());
    // One hold of cs_main covers the index lookup and the height arithmetic, so the tip cannot
    // move between Contains and Height. getrawtransaction already holds the lock when it calls
    // this, which works because the lock is recursive.
    LOCK(cs_main);
    BlockMap::iterator mi = mapBlockIndex.find(hashBlock);
    // A hash the block index does not know leaves the object with "blockhash" but without
    // "confirmations" or "blocktime".
    if (mi == mapBlockIndex.end() || !mi->second) return;
    const CBlockIndex* pindex = mi->second;
    if (chainActive.Contains(pindex)) {
        // The block itself counts as the first confirmation: with the tip at height 105, a
        // transaction in block 100 has 1 + 105 - 100 = 6, and one in the tip has 1.
        entry.pushKV("confirmations", 1 + chainActive.Height() - pindex->nHeight);
        entry.pushKV("blocktime", pindex->GetBlockTime());
    } else {
        // The block is known but lies off the active chain, so its height says nothing about
        // depth; "blocktime" is left out as well.
        entry.pushKV("confirmations", 0);
    }
}

namespace {

// Finds one transaction by id and answers with its hex text or with an object that also holds the
// decoded fields. cs_main is held from the lookup to the end, so the block hash that
// GetTransaction returns and the confirmations that TxToJSON counts belong to the same state of
// the chain.
UniValue getrawtransaction(const UniValue& params)
{
    LOCK(cs_main);
    const uint256 hash = ParseHashV(params[0], "parameter 1");
    // The argument is read without a null test, so its row in the command table has to keep a
    // numeric default. Any number but 0, even -1, selects the object form.
    const bool fVerbose = params[1].get_int() != 0;

    CTransaction tx;
    // Filled in by the lookup; TxToJSON later decides by it whether the block keys are added.
    uint256 hashBlock;
    if (!GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No information available about transaction");
    const std::string strHex = EncodeHexTx(tx, RPCSerializationFlags());
    if (!fVerbose) return strHex;
    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", strHex);
    TxToJSON(tx, hashBlock, result);
    return result;
}

// Builds an unsigned transaction in three steps: header fields, inputs, outputs. The lock time
// must be read before the inputs, since their default sequence depends on it. No coin is looked
// up, so the inputs need not exist and the outputs are not compared with the value being spent.
UniValue createrawtransaction(const UniValue& params)
{
    // Tested up front so that a null in either place gets this message instead of a type error
    // from get_array or get_obj.
    if (params[0].isNull() || params[1].isNull())
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, arguments 1 and 2 must be non-null");

    const UniValue inputs = params[0].get_array();
    const UniValue sendTo = params[1].get_obj();

    CMutableTransaction rawTx;
    rawTx.nVersion = static_cast<int32_t>(GetIntArg("-txversion"));
    if (params.size() > 2 && !params[2].isNull()) {
        // Read as 64 bits so that the range test comes before the narrowing cast: 4294967296 is
        // refused instead of turning into 0, and -1 instead of turning into 4294967295.
        const int64_t nLockTime = params[2].get_int64();
        if (nLockTime < 0 || nLockTime > std::numeric_limits<uint32_t>::max())
            throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, locktime out of range");
        rawTx.nLockTime = static_cast<uint32_t>(nLockTime);
    }
    // The transaction carries its own time stamp, so the same arguments give different hex, and a
    // different id, when the call is repeated in a later second.
    rawTx.nTime = static_cast<uint32_t>(GetAdjustedTime());

    for (size_t idx = 0; idx < inputs.size(); idx++) {
        const UniValue& input = inputs[idx];
        const UniValue& o = input.get_obj();
        const uint256 txid = ParseHashO(o, "txid");
        const UniValue& vout_v = find_value(o, "vout");
        if (!vout_v.isNum()) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing vout key");
        const int nOutput = vout_v.get_int();
        // Zero passes, since output numbers start there; just negative numbers are refused.
        if (nOutput < 0) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");
        // An input with the maximum sequence, 4294967295, is final, and a transaction whose inputs
        // are all final ignores its lock time. With a nonzero lock time the default therefore
        // drops to 4294967294, which keeps the lock in force; without one it stays at the maximum.
        uint32_t nSequence =
            rawTx.nLockTime ? std::numeric_limits<uint32_t>::max() - 1 : std::numeric_limits<uint32_t>::max();
        // A number given by the caller replaces the default, even the maximum together with a
        // nonzero lock time. It gets the same check before narrowing as the lock time.
        const UniValue& sequenceObj = find_value(o, "sequence");
        if (sequenceObj.isNum()) {
            const int64_t seqNr64 = sequenceObj.get_int64();
            if (seqNr64 < 0 || seqNr64 > std::numeric_limits<uint32_t>::max())
                throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, sequence number is out of range");
            nSequence = static_cast<uint32_t>(seqNr64);
        }
        rawTx.vin.push_back(CTxIn(COutPoint(txid, nOutput), CScript(), nSequence));
    }

    // Both live across the whole loop: the set lets AddDistinctAddress compare an address with
    // those before it, and the running total is kept for the overflow check alone and does not
    // enter the transaction.
    std::set<CTxDestination> destinations;
    CAmount nTotalOut = 0;
    for (const std::string& name : sendTo.getKeys()) {
        // "data" is a reserved key and has to be tested before the name is parsed as an address.
        // Its output carries no amount, because an OP_RETURN script cannot be spent, and so it
        // skips the total.
        if (name == "data") {
            // getValStr returns the text of a string or a number alike, so 1234 sent without
            // quotes still becomes the two bytes 12 34.
            const std::vector<unsigned char> data = ParseHexV(sendTo[name].getValStr(), "Data");
            rawTx.vout.push_back(CTxOut(0, CScript() << OP_RETURN << data));
            continue;
        }
        const CTxDestination destination = AddDistinctAddress(name, destinations);
        const CAmount nAmount = AmountFromValue(sendTo[name]);
        // A total beyond the amount type would wrap in every later sum over the outputs.
        AddAmount(nTotalOut, nAmount);
        rawTx.vout.push_back(CTxOut(nAmount, GetScriptForDestination(destination)));
    }

    return EncodeHexTx(CTransaction(rawTx));
}

UniValue decoderawtransaction(const UniValue& params)
{
    LOCK(cs_main);
    CTransaction tx;
    if (!DecodeHexTx(tx, params[0].get_str())) throw JSONRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
    UniValue result(UniValue::VOBJ);
    // The null hash keeps TxToJSON from adding block keys: the answer comes from the given bytes
    // and says nothing about whether the node knows the transaction.
    TxToJSON(tx, uint256(), result);
    return result;
}

UniValue decodescript(const UniValue& params)
{
    UniValue r(UniValue::VOBJ);
    CScript script;
    // An empty argument stands for the empty script and does not go through ParseHexV; the rest of
    // the handler treats it like any other script.
    if (params[0].get_str().size() > 0) {
        const std::vector<unsigned char> scriptData(ParseHexV(params[0], "argument"));
        script = CScript(scriptData.begin(), scriptData.end());
    }
    ScriptPubKeyToJSON(script, r, false);
    // This reference points into r, and pushKV may move r's values, so it must not be used after
    // the next statement has added a key.
    const UniValue& type = find_value(r, "type");
    // Gives the address that would pay to the hash of this script. A script that is itself
    // pay-to-script-hash gets none, since the redeem step is not repeated for a script nested
    // inside another.
    if (!type.isStr() || type.get_str() != "scripthash") r.pushKV("p2sh", EncodeDestination(CScriptID(script)));
    return r;
}

// Works on the argument alone and touches no chain state, hence no lock. The decoded transaction
// is copied into the mutable form because the normalized hash is computed there.
UniValue getnormalizedtxid(const UniValue& params)
{
    CTransaction tx;
    if (!DecodeHexTx(tx, params[0].get_str())) throw JSONRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
    return CMutableTransaction(tx).GetNormalizedHash().GetHex();
}

// Appends one error entry to the array. The signature script is shown as it stands at the time of
// the call: as submitted when the coin is missing, after signing and merging when verification
// failed.
void TxInErrorToJSON(const CTxIn& txin, UniValue& vErrorsRet, const std::string& strMessage)
{
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("txid", txin.prevout.hash.ToString());
    // The casts select UniValue's unsigned 64-bit overload, so a final input shows its sequence as
    // 4294967295 and not as a negative number.
    entry.pushKV("vout", static_cast<uint64_t>(txin.prevout.n));
    entry.pushKV("scriptSig", HexStr(txin.scriptSig.begin(), txin.scriptSig.end()));
    entry.pushKV("sequence", static_cast<uint64_t>(txin.nSequence));
    entry.pushKV("error", strMessage);
    vErrorsRet.push_back(entry);
}

// Hands out a reference to one map built on the first call. SigHashFromParam calls this twice and
// compares iterators from both calls, which is valid because they belong to the same map;
// returning a copy would break it.
const std::map<std::string, int>& SigHashValues()
{
    static const std::map<std::string, int> mapSigHashValues = {
        {"ALL", SIGHASH_ALL},       {"ALL|ANYONECANPAY", SIGHASH_ALL | SIGHASH_ANYONECANPAY},
        {"NONE", SIGHASH_NONE},     {"NONE|ANYONECANPAY", SIGHASH_NONE | SIGHASH_ANYONECANPAY},
        {"SINGLE", SIGHASH_SINGLE}, {"SINGLE|ANYONECANPAY", SIGHASH_SINGLE | SIGHASH_ANYONECANPAY},
    };
    return mapSigHashValues;
}

// The copies of the transaction one after another in the hex text; at least one.
std::vector<CMutableTransaction> TxVariantsFromParam(const UniValue& param)
{
    const std::vector<unsigned char> txData(ParseHexV(param, "argument 1"));
    CDataStream ssData(txData, SERIALIZE_NETWORK, PROTOCOL_VERSION);
    std::vector<CMutableTransaction> txVariants;
    // Runs until the bytes are used up: two copies of 200 bytes each, sent as one 400-byte text,
    // give two entries. A stray byte after the last copy starts another read, which fails and
    // refuses the whole call.
    while (!ssData.empty()) {
        try {
            CMutableTransaction tx;
            ssData >> tx;
            txVariants.push_back(tx);
        } catch (const std::exception&) {
            throw JSONRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
        }
    }
    // SignRawTransaction reads element 0 without a test and relies on this check.
    if (txVariants.empty()) throw JSONRPCError(RPCERR_DESERIALIZATION, "Missing transaction");
    return txVariants;
}

// Loads the coins the inputs spend into the scratch view, from the pool and the chain, and then cuts the view off
// them: later lookups see only what was loaded and what the call adds.
void FetchSpentCoins(const CMutableTransaction& tx, CCoinsViewCache& view, CCoinsView& viewDummy)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Held while viewMempool reads the pool in the loop below. The caller already has cs_main,
    // which keeps the order cs_main first, mempool.cs second, as in sendrawtransaction.
    LOCK(mempool.cs);
    CCoinsViewMemPool viewMempool(pcoinsTip.get(), mempool);
    view.SetBackend(viewMempool);
    // Called for its side effect: the returned pointer is dropped, but the view keeps the coins it
    // found in its cache. Inputs whose coins are not found can still be supplied by
    // AddGivenPrevOut, or else end as errors in SignInput.
    for (const CTxIn& txin : tx.vin)
        view.AccessCoins(txin.prevout.hash);
    // viewMempool and the pool lock both end with this function, so the view must be pointed
    // elsewhere before the return; otherwise a later lookup would go through a destroyed object.
    view.SetBackend(viewDummy);
}

// The private keys given in the call, added to the keystore.
void AddGivenKeys(const UniValue& keys, CBasicKeyStore& keystore)
{
    // The first bad key ends the call. Keys added before it do no harm, since the keystore is a
    // local of SignRawTransaction and goes away with the exception.
    for (size_t idx = 0; idx < keys.size(); idx++) {
        const UniValue& k = keys[idx];
        CCorvaneSecret vchSecret;
        if (!vchSecret.SetString(k.get_str())) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid private key");
        const CKey key = vchSecret.GetKey();
        // Decoding the text and holding a usable key are separate tests: a well-formed text can
        // still contain a number outside the range allowed for private keys.
        if (!key.IsValid()) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
        keystore.AddKey(key);
    }
}

// One previous output given in the call, written into the view (it must agree with a coin the view has); with keys
// given, the redeem script of a pay-to-script-hash output goes into the keystore.
void AddGivenPrevOut(const UniValue& p, CCoinsViewCache& view, bool fGivenKeys, CBasicKeyStore& tempKeystore)
{
    if (!p.isObject())
        throw JSONRPCError(RPCERR_DESERIALIZATION, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}");
    const UniValue& prevOut = p.get_obj();
    // Presence and type are checked here, so the reads below cannot meet a missing key. "amount"
    // is not listed because it is optional, and "redeemScript" is checked further down, where it
    // is needed.
    RPCTypeCheckObj(prevOut, {
                                 {"scriptPubKey", UniValueType(UniValue::VSTR)},
                                 {"txid", UniValueType(UniValue::VSTR)},
                                 {"vout", UniValueType(UniValue::VNUM)},
                             });
    const uint256 txid = ParseHashO(prevOut, "txid");
    const int nOut = find_value(prevOut, "vout").get_int();
    if (nOut < 0) throw JSONRPCError(RPCERR_DESERIALIZATION, "vout must be positive");
    const std::vector<unsigned char> pkData(ParseHexO(prevOut, "scriptPubKey"));
    const CScript scriptPubKey(pkData.begin(), pkData.end());
    {
        // Gives a writable entry for the txid, also when the view had none, so outputs of a
        // transaction the node has not seen can be described. The braces end the modifier's life
        // before the script handling below.
        CCoinsModifier coins = view.ModifyCoins(txid);
        // An output that is still available must carry the same script as the one given, or the
        // call fails with both scripts in the message. Where no available output exists, the
        // caller's script is taken as it is.
        if (coins->IsAvailable(nOut) && coins->vout[nOut].scriptPubKey != scriptPubKey) {
            std::string err("Previous output scriptPubKey mismatch:\n");
            err = err + ScriptToAsmStr(coins->vout[nOut].scriptPubKey) + "\nvs:\n" + ScriptToAsmStr(scriptPubKey);
            throw JSONRPCError(RPCERR_DESERIALIZATION, err);
        }
        // Makes room up to the given index: for vout 2 on an entry without outputs, 2 >= 0 holds
        // and the vector grows to 3, with default-constructed outputs at 0 and 1.
        if (static_cast<unsigned int>(nOut) >= coins->vout.size()) coins->vout.resize(nOut + 1);
        coins->vout[nOut].scriptPubKey = scriptPubKey;
        // The value starts from zero and takes the caller's amount if there is one. SignInput
        // passes it on to both the signer and the checkers.
        coins->vout[nOut].nValue = 0;
        if (prevOut.exists("amount")) coins->vout[nOut].nValue = AmountFromValue(find_value(prevOut, "amount"));
    }

    // A pay-to-script-hash output is signed through its redeem script, which only the caller can give.
    if (fGivenKeys && scriptPubKey.IsPayToScriptHash()) {
        // Repeats the check with "redeemScript" added, since it is required in this case alone:
        // without given keys, or for other output types, its absence is no error.
        RPCTypeCheckObj(prevOut, {
                                     {"redeemScript", UniValueType(UniValue::VSTR)},
                                     {"scriptPubKey", UniValueType(UniValue::VSTR)},
                                     {"txid", UniValueType(UniValue::VSTR)},
                                     {"vout", UniValueType(UniValue::VNUM)},
                                 });
        const UniValue& v = find_value(prevOut, "redeemScript");
        const std::vector<unsigned char> rsData(ParseHexV(v, "redeemScript"));
        const CScript redeemScript(rsData.begin(), rsData.end());
        // The signer finds a redeem script through its hash, so a script that does not hash to the
        // value in the output is not used for it. The mismatch then shows up when the input is
        // verified.
        tempKeystore.AddCScript(redeemScript);
    }
}

// The signature hash type named in the call; null is ALL.
int SigHashFromParam(const UniValue& param)
{
    if (param.isNull()) return SIGHASH_ALL;
    // The match is exact, including case and the order around the bar: "ALL|ANYONECANPAY" is
    // found, while "all" and "ANYONECANPAY|ALL" are refused.
    const auto it = SigHashValues().find(param.get_str());
    if (it == SigHashValues().end()) throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid sighash param");
    return it->second;
}

// Signs input i of mergedTx with the keystore, merges in the signatures every copy holds for it and verifies the
// result; an input that fails gets an entry in vErrors. txConst is mergedTx as it was before any signing: the
// signature hash covers no signature script, so that copy serves every checker.
void SignInput(CMutableTransaction& mergedTx, const CTransaction& txConst, unsigned int i,
               const std::vector<CMutableTransaction>& txVariants, const CCoinsViewCache& view,
               const CKeyStore& keystore, int nHashType, UniValue& vErrors)
{
    // A reference, not a copy: after UpdateTransaction has written the merged signatures,
    // txin.scriptSig is the new script, and that is what gets verified and reported.
    CTxIn& txin = mergedTx.vin[i];
    const CCoins* coins = view.AccessCoins(txin.prevout.hash);
    // Without the coin there is neither a script to sign for nor an amount, so the input is
    // reported and left as it was. Returning here lets the loop in the caller go on with the next
    // input.
    if (coins == nullptr || !coins->IsAvailable(txin.prevout.n)) {
        TxInErrorToJSON(txin, vErrors, "Input not found or already spent");
        return;
    }
    // Both references point into the coin held by the view. They stay valid because the view is
    // not modified during signing; all given outputs were written before the loop.
    const CScript& prevPubKey = coins->vout[txin.prevout.n].scriptPubKey;
    const CAmount& amount = coins->vout[txin.prevout.n].nValue;

    SignatureData sigdata;
    // With SINGLE, an input without an output of its index has nothing its signature could commit to.
    const bool fHashSingle = ((nHashType & ~SIGHASH_ANYONECANPAY) == SIGHASH_SINGLE);
    // The mask removes the ANYONECANPAY bit, so both SINGLE forms are caught. With two inputs and
    // one output, input 0 is signed (0 < 1) but input 1 is not (1 < 1 fails); its sigdata stays
    // empty and can still be filled from the copies below.
    if (!fHashSingle || (i < mergedTx.vout.size()))
        ProduceSignature(MutableTransactionSignatureCreator(&keystore, &mergedTx, i, amount, nHashType), prevPubKey,
                         sigdata);

    // The first copy is in the list too, so signatures already present in the submitted
    // transaction are kept. Two copies of a 2-of-3 multisignature spend with one signature each
    // can be completed this way, even without any key here. Copies with fewer inputs are skipped
    // for this index.
    for (const CMutableTransaction& txv : txVariants) {
        if (txv.vin.size() > i)
            sigdata = CombineSignatures(prevPubKey, TransactionSignatureChecker(&txConst, i, amount), sigdata,
                                        DataFromTransaction(txv, i));
    }
    // Has to come before the verification, which reads the script through txin. A partial set of
    // signatures is written as well, so the returned hex can be passed on to the next signer.
    UpdateTransaction(mergedTx, i, sigdata);

    ScriptError serror = SCRIPT_ERROR_NONE;
    // This check alone decides whether the input counts as signed; the outcome of ProduceSignature
    // is not looked at, because merged signatures may have completed what it could not.
    if (!VerifyScript(txin.scriptSig, prevPubKey, SCRIPT_FLAGS_STANDARD,
                      TransactionSignatureChecker(&txConst, i, amount), &serror))
        TxInErrorToJSON(txin, vErrors, ScriptErrorString(serror));
}

// Signs with the keys given in the call, else with the wallet's when there is one. The absent optional arguments
// are null.
UniValue SignRawTransaction(const UniValue& params, const CWallet* pwallet) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const std::vector<CMutableTransaction> txVariants = TxVariantsFromParam(params[0]);
    // The result starts as the first copy; the signatures of every copy are merged into it.
    CMutableTransaction mergedTx(txVariants[0]);

    // Declared before the view so that it is destroyed after it: the view points to this empty
    // backend at the start and again once FetchSpentCoins has finished.
    CCoinsView viewDummy;
    CCoinsViewCache view(&viewDummy);
    FetchSpentCoins(mergedTx, view, viewDummy);

    // Any array counts as given, even an empty one. An empty array therefore keeps the wallet's
    // keys out, and the call then merges and verifies the signatures already present.
    const bool fGivenKeys = !params[2].isNull();
    CBasicKeyStore tempKeystore;
    // The unlock test applies just when the wallet's keys are going to be used, so a caller who
    // brings keys can sign while the wallet is locked. With neither keys nor a wallet, the
    // keystore stays empty.
    if (fGivenKeys)
        AddGivenKeys(params[2].get_array(), tempKeystore);
    else if (pwallet != nullptr)
        EnsureWalletIsUnlocked(*pwallet);

    // Runs after FetchSpentCoins so that the given outputs are compared with the coins the node
    // knows, and before the signing loop, which needs the added ones.
    if (!params[1].isNull()) {
        const UniValue& prevTxs = params[1].get_array();
        for (size_t idx = 0; idx < prevTxs.size(); idx++)
            AddGivenPrevOut(prevTxs[idx], view, fGivenKeys, tempKeystore);
    }

    // The cast gives both branches the common base type, so the reference binds to the chosen
    // store itself and no copy is made.
    const CKeyStore& keystore =
        (fGivenKeys || pwallet == nullptr) ? static_cast<const CKeyStore&>(tempKeystore) : *pwallet;
    const int nHashType = SigHashFromParam(params[3]);

    UniValue vErrors(UniValue::VARR);
    const CTransaction txConst(mergedTx);
    // Goes through the inputs to the end whatever fails, so one call reports all inputs that lack
    // a valid signature, and the others are signed even so.
    for (unsigned int i = 0; i < mergedTx.vin.size(); i++)
        SignInput(mergedTx, txConst, i, txVariants, view, keystore, nHashType, vErrors);

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeHexTx(CTransaction(mergedTx)));
    // True when no input left an error. Otherwise the hex is still returned, with the signatures
    // gathered so far.
    result.pushKV("complete", vErrors.empty());
    if (!vErrors.empty()) result.pushKV("errors", vErrors);
    return result;
}

// Takes the locks and leaves the work to SignRawTransaction. There are two calls because the
// wallet's lock is tied to a scope and can be taken only if there is a wallet; it has to be held
// until that call returns.
UniValue signrawtransaction(const UniValue& params, CWallet* pwallet)
{
    // Taken before the wallet's lock; code that needs both must keep this order, or two threads
    // could wait for each other.
    LOCK(cs_main);
    // The wallet stays locked for the whole run, so its keys and unlock state cannot change half-way.
    if (pwallet != nullptr) {
        LOCK(pwallet->cs_walletData);
        return SignRawTransaction(params, pwallet);
    }
    return SignRawTransaction(params, nullptr);
}

// Decodes the transaction, checks its signatures ahead of the lock, admits it to the pool if it is
// new and announces it to the peers. A failure before the last step throws, so nothing is relayed
// that the pool has refused.
UniValue sendrawtransaction(const UniValue& params)
{
    CTransaction tx;
    if (!DecodeHexTx(tx, params[0].get_str())) throw JSONRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
    const uint256& hashTx = tx.GetHash();

    CAmount nMaxRawTxFee = maxTxFee;
    // Zero stands for no cap on the fee, as the allowhighfees help describes. The flag is read
    // without a null test and so relies on the default in its table row.
    if (params[1].get_bool()) nMaxRawTxFee = 0;

    // The signatures are verified before cs_main is taken, so that clients sending at once do not queue for the
    // lock behind each other's verifications; admission below then finds them in the signature cache.
    PreverifyInputScripts(mempool, tx);

    LOCK(cs_main);
    // The chain state holds coins for transactions with unspent outputs, so this pointer is null
    // when there are none; it is tested before its height is read.
    const CCoins* existingCoins = pcoinsTip->AccessCoins(hashTx);
    // Declared outside the braces so that the result outlives the pool lock, which covers just the
    // lookup and is released again before admission starts.
    bool fHaveMempool;
    {
        LOCK(mempool.cs);
        fHaveMempool = mempool.exists(hashTx);
    }
    const bool fHaveChain = existingCoins && existingCoins->nHeight < 1000000000;
    if (!fHaveMempool && !fHaveChain) {
        CValidationState state;
        bool fMissingInputs = false;
        // The three failures are told apart from the most specific to the least: a rejection has a
        // code and a reason, missing inputs have a flag of their own, and whatever remains is
        // reported with the reason text alone.
        if (!AcceptToMemoryPool(mempool, state, tx, false, &fMissingInputs, false, nMaxRawTxFee)) {
            if (state.IsRejected())
                throw JSONRPCError(RPCERR_TX_REJECTED, strprintf("%i: %s", state.GetRejectCode(), state.GetReason()));
            if (fMissingInputs) throw JSONRPCError(RPCERR_VERIFY, "Missing inputs");
            throw JSONRPCError(RPCERR_VERIFY, state.GetReason());
        }
    } else if (fHaveChain) {
        // Reached when the coins are in the chain, whether or not the pool has the transaction
        // too. One that is just in the pool raises no error and falls through to the relay, so
        // sending it again announces it again.
        throw JSONRPCError(RPCERR_TX_ALREADY_IN_CHAIN, "transaction already in block chain");
    }
    RelayTransaction(tx);
    return hashTx.GetHex();
}

// Collects the requested ids, finds the one block that should hold them all and serializes a
// Merkle proof for them. The block comes from the first source that works: the hash given by the
// caller, the height stored with an unspent output, or the transaction lookup.
UniValue gettxoutproof(const UniValue& params)
{
    std::set<uint256> setTxids;
    uint256 oneTxid;
    const UniValue txids = params[0].get_array();
    for (size_t idx = 0; idx < txids.size(); idx++) {
        const UniValue& txid = txids[idx];
        // SetHex reports no error, so length and digits are checked first. A 63-digit text is
        // refused here and does not become some other hash.
        if (txid.get_str().length() != 64 || !IsHex(txid.get_str()))
            throw JSONRPCError(RPCERR_INVALID_PARAMETER, std::string("Invalid txid ") + txid.get_str());
        uint256 hash;
        hash.SetHex(txid.get_str());
        // Duplicates are refused, not merged, so the size of the set equals the number of ids the
        // caller sent.
        if (setTxids.count(hash))
            throw JSONRPCError(RPCERR_INVALID_PARAMETER,
                               std::string("Invalid parameter, duplicated txid: ") + txid.get_str());
        setTxids.insert(hash);
        // Ends up as the last id in the list. It alone is used to find the block; the count
        // further down shows whether the others are in the same block.
        oneTxid = hash;
    }

    LOCK(cs_main);
    const CBlockIndex* pblockindex = nullptr;
    uint256 hashBlock;
    // A given hash settles the matter: an unknown one throws, and there is no fallback to the
    // lookups below.
    if (params.size() > 1) {
        hashBlock.SetHex(params[1].get_str());
        pblockindex = LookupBlockIndex(hashBlock);
        if (!pblockindex) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    } else {
        CCoins coins;
        // The height must lie on the current chain, from 1 up to the tip, before it is used as an
        // index. Coins outside that range leave pblockindex null and pass the search on to the
        // next step.
        if (pcoinsTip->GetCoins(oneTxid, coins) && coins.nHeight > 0 && coins.nHeight <= chainActive.Height())
            pblockindex = chainActive[coins.nHeight];
    }

    if (pblockindex == nullptr) {
        CTransaction tx;
        // A transaction can be found without belonging to a block, for example in the pool;
        // hashBlock is then null, and no proof can be made.
        if (!GetTransaction(oneTxid, tx, Params().GetConsensus(), hashBlock, false) || hashBlock.IsNull())
            throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction not yet in block");
        pblockindex = LookupBlockIndex(hashBlock);
        // The lookup has just named this block, so its absence from the block index is an internal
        // error and not a mistake of the caller.
        if (!pblockindex) throw JSONRPCError(RPCERR_INTERNAL, "Transaction index corrupt");
    }

    CBlock block;
    if (!ReadBlockFromDisk(block, pblockindex, Params().GetConsensus()))
        throw JSONRPCError(RPCERR_INTERNAL, "Can't read block from disk");

    // Counts the block's transactions that were asked for. With three ids requested and two of
    // them in the block, 2 != 3 refuses the call, so a proof covers the whole list or is not made
    // at all.
    unsigned int ntxFound = 0;
    for (const CTransaction& tx : block.vtx)
        if (setTxids.count(tx.GetHash())) ntxFound++;
    if (ntxFound != setTxids.size())
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "(Not all) transactions not found in specified block");

    CDataStream ssMB(SERIALIZE_NETWORK, PROTOCOL_VERSION);
    // Holds the block header and the part of the Merkle tree needed to recompute the root for the
    // chosen ids; this is the form verifytxoutproof reads back.
    CMerkleBlock mb(block, setTxids);
    ssMB << mb;
    return HexStr(ssMB.begin(), ssMB.end());
}

// Reverses gettxoutproof in two stages: the proof must agree with the header it contains, and that
// header must belong to a block on the active chain. The first failure gives an empty array, the
// second throws.
UniValue verifytxoutproof(const UniValue& params)
{
    CDataStream ssMB(ParseHexV(params[0], "proof"), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    CMerkleBlock merkleBlock;
    ssMB >> merkleBlock;

    UniValue res(UniValue::VARR);
    std::vector<uint256> vMatch;
    std::vector<unsigned int> vIndex;
    // ExtractMatches recomputes the root from the partial tree and fills vMatch on the way, so the
    // matches mean nothing until the root has been compared. vIndex has to be supplied but does
    // not enter the result.
    if (merkleBlock.tree.ExtractMatches(vMatch, vIndex) != merkleBlock.blockHeader.hashMerkleRoot) return res;

    LOCK(cs_main);
    // The root comparison ties the ids to the header inside the proof and no further. Looking up
    // the header's hash ties them to a block the node knows, and Contains excludes blocks on side
    // branches.
    const CBlockIndex* pindex = LookupBlockIndex(merkleBlock.blockHeader.GetHash());
    if (!pindex || !chainActive.Contains(pindex))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found in chain");
    for (const uint256& hash : vMatch)
        res.push_back(hash.GetHex());
    return res;
}

// Built on first use: the help texts use strings of other files.
// The keys after "txid" that every transaction object has, as getrawtransaction and decoderawtransaction describe
// them.
const std::string TX_RESULT_KEYS = "  \"size\" : n,             (numeric) The transaction size\n"
                                   "  \"version\" : n,          (numeric) The version\n"
                                   "  \"time\" : ttt,           (numeric) The transaction time\n"
                                   "  \"locktime\" : ttt,       (numeric) The lock time\n"
                                   "  \"vin\" : [ ... ],        (array of json objects) The inputs\n";

// Binds each command to its category, name, handler, syntax line, help text and argument list.
// Handlers that read an optional argument directly, such as verbose or allowhighfees, depend on
// the default text in its row, so a default must be changed together with its handler.
// createrawtransaction and gettxoutproof test params.size() for theirs instead.
const std::vector<CRPCCommand>& RawTransactionCommands()
{
    // Constructed once and kept until the program ends. signrawtransaction is the one handler here
    // that also takes a wallet pointer, so its row stores a different function type from the
    // others.
    static const std::vector<CRPCCommand> vCommands = {
        {"rawtransactions",
         "getrawtransaction",
         true,
         &getrawtransaction,
         " \"txid\" ( verbose )",
         "\nNOTE: By default this function only works for mempool transactions or transactions with an unspent "
         "output.\n"
         "If the -txindex option is enabled, it also works for blockchain transactions.\n"
         "\nReturn the raw transaction data.\n"
         "\nIf verbose=0, returns a string that is serialized, hex-encoded data for 'txid'.\n"
         "If verbose is non-zero, returns an Object with information about 'txid'.\n",
         {
             {"txid", UniValue::VNULL, true, "", "1. \"txid\"      (string, required) The transaction id\n"},
             {"verbose", UniValue::VNULL, false, "0",
              "2. verbose       (numeric, optional, default=0) If 0, return a string, other return a json object\n"},
         },
         "\nResult (if verbose is not set or set to 0):\n"
         "\"data\"      (string) The serialized, hex-encoded data for 'txid'\n"
         "\nResult (if verbose > 0):\n"
         "{\n"
         "  \"hex\" : \"data\",       (string) The serialized, hex-encoded data for 'txid'\n"
         "  \"txid\" : \"id\",        (string) The transaction id (same as provided)\n" +
             TX_RESULT_KEYS +
             "  \"vout\" : [ ... ],       (array of json objects) The outputs\n"
             "  \"blockhash\" : \"hash\",   (string) the block hash\n"
             "  \"confirmations\" : n,      (numeric) The confirmations\n"
             "  \"blocktime\" : ttt         (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
             "}\n",
         "\nExamples:\n" + HelpExampleCli("getrawtransaction", "\"mytxid\"") +
             HelpExampleCli("getrawtransaction", "\"mytxid\" 1") +
             HelpExampleRpc("getrawtransaction", "\"mytxid\", 1")},
        {"rawtransactions",
         "createrawtransaction",
         true,
         &createrawtransaction,
         " [{\"txid\":\"id\",\"vout\":n},...] {\"address\":amount,\"data\":\"hex\",...} ( locktime )",
         "\nCreate a transaction spending the given inputs and creating new outputs.\n"
         "Outputs can be addresses or data.\n"
         "Returns hex-encoded raw transaction.\n"
         "Note that the transaction's inputs are not signed, and\n"
         "it is not stored in the wallet or transmitted to the network.\n",
         {
             {"transactions", UniValue::VARR, true, "",
              "1. \"transactions\"        (string, required) A json array of json objects\n"
              "     [\n"
              "       {\n"
              "         \"txid\":\"id\",    (string, required) The transaction id\n"
              "         \"vout\":n,         (numeric, required) The output number\n"
              "         \"sequence\":n      (numeric, optional) The sequence number\n"
              "       }\n"
              "       ,...\n"
              "     ]\n",
              true},
             {"outputs", UniValue::VOBJ, true, "",
              "2. \"outputs\"             (string, required) a json object with outputs\n"
              "    {\n"
              "      \"address\": x.xxx,    (numeric or string, required) The key is the address, the numeric value "
              "(can be string) is the " +
                  CURRENCY_UNIT +
                  " amount\n"
                  "      \"data\": \"hex\"      (string, required) The key is \"data\", the value is hex encoded data\n"
                  "      ,...\n"
                  "    }\n",
              true},
             {"locktime", UniValue::VNUM, false, "",
              "3. locktime                  (numeric, optional, default=0) Raw locktime. Non-0 value also "
              "locktime-activates inputs\n",
              true},
         },
         "\nResult:\n"
         "\"transaction\"              (string) hex string of the transaction\n",
         "\nExamples:\n" +
             HelpExampleCli("createrawtransaction",
                            "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\" \"{\\\"address\\\":0.01}\"") +
             HelpExampleCli("createrawtransaction",
                            "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\" \"{\\\"data\\\":\\\"00010203\\\"}\"") +
             HelpExampleRpc("createrawtransaction",
                            "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\", \"{\\\"address\\\":0.01}\"") +
             HelpExampleRpc("createrawtransaction",
                            "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\", \"{\\\"data\\\":\\\"00010203\\\"}\"")},
        {"rawtransactions",
         "decoderawtransaction",
         true,
         &decoderawtransaction,
         " \"hexstring\"",
         "\nReturn a JSON object representing the serialized, hex-encoded transaction.\n",
         {{"hex", UniValue::VSTR, true, "", "1. \"hex\"      (string, required) The transaction hex string\n"}},
         "\nResult:\n"
         "{\n"
         "  \"txid\" : \"id\",        (string) The transaction id\n" +
             TX_RESULT_KEYS +
             "  \"vout\" : [ ... ]        (array of json objects) The outputs\n"
             "}\n",
         HelpExamples("decoderawtransaction", "\"hexstring\"")},
        {"rawtransactions",
         "decodescript",
         true,
         &decodescript,
         " \"hex\"",
         "\nDecode a hex-encoded script.\n",
         {{"hex", UniValue::VSTR, true, "", "1. \"hex\"     (string) the hex encoded script\n"}},
         "\nResult:\n"
         "{\n"
         "  \"asm\":\"asm\",   (string) Script public key\n"
         "  \"type\":\"type\", (string) The output type\n"
         "  \"reqSigs\": n,    (numeric) The required signatures\n"
         "  \"addresses\": [   (json array of string)\n"
         "     \"address\"     (string) address\n"
         "     ,...\n"
         "  ],\n"
         "  \"p2sh\",\"address\" (string) script address\n"
         "}\n",
         HelpExamples("decodescript", "\"hexstring\"")},
        {"rawtransactions",
         "sendrawtransaction",
         false,
         &sendrawtransaction,
         " \"hexstring\" ( allowhighfees )",
         "\nSubmits raw transaction (serialized, hex-encoded) to local node and network.\n"
         "\nAlso see createrawtransaction and signrawtransaction calls.\n",
         {
             {"hexstring", UniValue::VSTR, true, "",
              "1. \"hexstring\"    (string, required) The hex string of the raw transaction)\n"},
             {"allowhighfees", UniValue::VBOOL, false, "false",
              "2. allowhighfees    (boolean, optional, default=false) Allow high fees\n"},
         },
         "\nResult:\n"
         "\"hex\"             (string) The transaction hash in hex\n",
         "\nExamples:\n"
         "\nCreate a transaction\n" +
             HelpExampleCli("createrawtransaction",
                            "\"[{\\\"txid\\\" : \\\"mytxid\\\",\\\"vout\\\":0}]\" \"{\\\"myaddress\\\":0.01}\"") +
             "Sign the transaction, and get back the hex\n" + HelpExampleCli("signrawtransaction", "\"myhex\"") +
             "\nSend the transaction (signed hex)\n" + HelpExampleCli("sendrawtransaction", "\"signedhex\"") +
             "\nAs a json rpc call\n" + HelpExampleRpc("sendrawtransaction", "\"signedhex\"")},
        // Absent and null optional arguments mean the same: the handler sees null for both.
        {"rawtransactions",
         "signrawtransaction",
         false,
         &signrawtransaction,
         " \"hexstring\" ( "
         "[{\"txid\":\"id\",\"vout\":n,\"scriptPubKey\":\"hex\",\"redeemScript\":\"hex\"},...] "
         "[\"privatekey1\",...] "
         "sighashtype )",
         "\nSign inputs for raw transaction (serialized, hex-encoded).\n"
         "The second optional argument (may be null) is an array of previous transaction outputs that\n"
         "this transaction depends on but may not yet be in the block chain.\n"
         "The third optional argument (may be null) is an array of base58-encoded private\n"
         "keys that, if given, will be the only keys used to sign the transaction.\n" +
             std::string(RPC_HELP_NOTE) + "\n",
         {
             {"hexstring", UniValue::VSTR, true, "",
              "1. \"hexstring\"     (string, required) The transaction hex string\n", true},
             {"prevtxs", UniValue::VARR, false, "null",
              "2. \"prevtxs\"       (string, optional) An json array of previous dependent transaction outputs\n"
              "     [               (json array of json objects, or 'null' if none provided)\n"
              "       {\n"
              "         \"txid\":\"id\",             (string, required) The transaction id\n"
              "         \"vout\":n,                  (numeric, required) The output number\n"
              "         \"scriptPubKey\": \"hex\",   (string, required) script key\n"
              "         \"redeemScript\": \"hex\",   (string, required for P2SH) redeem script\n"
              "         \"amount\": value            (numeric, optional) The amount spent\n"
              "       }\n"
              "       ,...\n"
              "    ]\n",
              true},
             {"privatekeys", UniValue::VARR, false, "null",
              "3. \"privatekeys\"     (string, optional) A json array of base58-encoded private keys for signing\n"
              "    [                  (json array of strings, or 'null' if none provided)\n"
              "      \"privatekey\"   (string) private key in base58-encoding\n"
              "      ,...\n"
              "    ]\n",
              true},
             {"sighashtype", UniValue::VSTR, false, "null",
              "4. \"sighashtype\"     (string, optional, default=ALL) The signature hash type. Must be one of\n"
              "       \"ALL\"\n"
              "       \"NONE\"\n"
              "       \"SINGLE\"\n"
              "       \"ALL|ANYONECANPAY\"\n"
              "       \"NONE|ANYONECANPAY\"\n"
              "       \"SINGLE|ANYONECANPAY\"\n",
              true},
         },
         "\nResult:\n"
         "{\n"
         "  \"hex\" : \"value\",           (string) The hex-encoded raw transaction with signature(s)\n"
         "  \"complete\" : true|false,   (boolean) If the transaction has a complete set of signatures\n"
         "  \"errors\" : [                 (json array of objects) Script verification errors (if there are any)\n"
         "    {\n"
         "      \"txid\" : \"hash\",           (string) The hash of the referenced, previous transaction\n"
         "      \"vout\" : n,                (numeric) The index of the output to spent and used as input\n"
         "      \"scriptSig\" : \"hex\",       (string) The hex-encoded signature script\n"
         "      \"sequence\" : n,            (numeric) Script sequence number\n"
         "      \"error\" : \"text\"           (string) Verification or signing error related to the input\n"
         "    }\n"
         "    ,...\n"
         "  ]\n"
         "}\n",
         HelpExamples("signrawtransaction", "\"myhex\""),
         nullptr,
         nullptr,
         &HelpRequiringPassphrase},
        {"rawtransactions",
         "getnormalizedtxid",
         true,
         &getnormalizedtxid,
         " \"hexstring\"",
         "\nReturn the normalized transaction ID.\n",
         {{"hexstring", UniValue::VNULL, true}}},
        {"blockchain",
         "gettxoutproof",
         true,
         &gettxoutproof,
         " [\"txid\",...] ( blockhash )",
         "\nReturns a hex-encoded proof that \"txid\" was included in a block.\n"
         "\nNOTE: By default this function only works sometimes. This is when there is an\n"
         "unspent output in the utxo for this transaction. To make it always work,\n"
         "you need to maintain a transaction index, using the -txindex command line option or\n"
         "specify the block in which the transaction is included in manually (by blockhash).\n"
         "\nReturn the raw transaction data.\n",
         {
             {"txids", UniValue::VNULL, true, "",
              "1. \"txids\"       (string) A json array of txids to filter\n"
              "    [\n"
              "      \"txid\"     (string) A transaction hash\n"
              "      ,...\n"
              "    ]\n"},
             {"blockhash", UniValue::VNULL, false, "",
              "2. \"block hash\"  (string, optional) If specified, looks for txid in the block with this hash\n"},
         },
         "\nResult:\n"
         "\"data\"           (string) A string that is a serialized, hex-encoded data for the proof.\n"},
        {"blockchain",
         "verifytxoutproof",
         true,
         &verifytxoutproof,
         " \"proof\"",
         "\nVerifies that a proof points to a transaction in a block, returning the transaction it commits to\n"
         "and throwing an RPC error if the block is not in our best chain\n",
         {{"proof", UniValue::VNULL, true, "",
           "1. \"proof\"    (string, required) The hex-encoded proof generated by gettxoutproof\n"}},
         "\nResult:\n"
         "[\"txid\"]      (array, strings) The txid(s) which the proof commits to, or empty array if the proof is "
         "invalid\n"},
    };
    return vCommands;
}

} // namespace

// The handlers and their table have internal linkage, so this registration is how the rest of the
// program reaches these commands.
void RegisterRawTransactionRPCCommands(CRPCTable& t) { t.appendCommands(RawTransactionCommands()); }
