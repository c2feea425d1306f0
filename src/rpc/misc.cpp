/*
 * Collects the node summary, describes addresses, builds multi-signature redeem scripts, signs and
 * verifies messages and moves the test clock. A handler takes the JSON parameters, throws on input
 * it refuses and returns a UniValue; MiscCommands pairs the handlers with their help and argument
 * lists, and RegisterMiscRPCCommands hands that table to the server. Signing and verifying both go
 * through SignedMessageHash, so a change to it moves both sides at once. Where several locks are
 * held together, cs_main comes first, then cs_vNodes or the wallet's cs_walletData.
 */
#include "rpc/misc.h"

#include "consensus/chainparams.h"
#include "key/base58.h"
#include "key/dstencode.h"
#include "net/net.h"
#include "net/netbase.h"
#include "node/validation.h"
#include "node/warnings.h"
#include "primitives/hash.h"
#include "primitives/key.h"
#include "primitives/pubkey.h"
#include "primitives/serialize.h"
#include "rpc/blockchain.h"
#include "rpc/protocol.h"
#include "rpc/server.h"
#include "rpc/util.h"
#include "script/ismine.h"
#include "script/standard.h"
#include "util/clientversion.h"
#include "util/timedata.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <univalue.h>

#include <boost/variant/get.hpp>
#include <boost/variant/static_visitor.hpp>

#include <stdexcept>
#include <vector>

namespace {

// Height and both difficulties are read under one hold of cs_main, so they describe the same chain
// tip.
UniValue getinfo(const UniValue&)
{
    LOCK(cs_main);
    proxyType proxy;
    GetProxy(NET_IP4, proxy);
    UniValue difficulty(UniValue::VOBJ);
    difficulty.pushKV("proof-of-work", GetDifficulty());
    // The stake figure needs its own block: the walk starts at the tip and looks for the last
    // proof-of-stake block, since the tip itself may be a proof-of-work one.
    difficulty.pushKV("proof-of-stake", GetDifficulty(GetLastBlockIndex(chainActive.Tip(), true)));

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", CLIENT_VERSION);
    obj.pushKV("protocolversion", PROTOCOL_VERSION);
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("timeoffset", GetTimeOffset());
    {
        // Taken inside cs_main, in the same order as the LOCK2 calls of the other commands; the
        // reverse order could deadlock with them. The inner scope gives the peer list back as soon
        // as it is counted.
        LOCK(cs_vNodes);
        obj.pushKV("connections", int64_t(vNodes.size()));
    }
    // The key is present without a proxy too, then with an empty string, so a caller can test the
    // text instead of looking for the key.
    obj.pushKV("proxy", proxy.IsValid() ? proxy.addrProxy.ToStringIPPort() : std::string());
    obj.pushKV("difficulty", difficulty);
    obj.pushKV("testnet", Params().RpcTestnetField());
    // The node has no wallet yet: its keys (version, balance, key pool, unlock time) are left out, and the wallet's
    // fee rate is its default, none.
    obj.pushKV("paytxfee", ValueFromAmount(0));
    obj.pushKV("relayfee", ValueFromAmount(minRelayTxFee.GetFeePerK()));
    obj.pushKV("errors", GetWarnings("statusbar"));
    return obj;
}

// The kind-specific keys of an address description: the kind always, and what the wallet's key store knows of the
// key or the redeem script behind it. The caller holds the wallet's lock when there is a wallet.
class DescribeAddressVisitor : public boost::static_visitor<UniValue>
{
public:
    // The pointer is only borrowed. DescribeValidAddress makes the visitor for a single
    // apply_visitor call, so it does not outlive the wallet lock.
    explicit DescribeAddressVisitor(const CWallet* pwalletIn) : pwallet(pwalletIn) {}

    // Needed so that the visitor covers each kind of destination. validateaddress returns before
    // the description when the address is invalid, so its answer does not come from here.
    UniValue operator()(const CNoDestination&) const { return UniValue(UniValue::VOBJ); }

    UniValue operator()(const CKeyID& keyID) const
    {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("isscript", false);
        CPubKey vchPubKey;
        // An address holds only the hash of a public key, so the key itself has to come from the
        // wallet. When the wallet does not have it, "pubkey" and "iscompressed" are both left out
        // and only "isscript" remains.
        if (pwallet != nullptr && pwallet->GetPubKey(keyID, vchPubKey)) {
            obj.pushKV("pubkey", HexStr(vchPubKey.begin(), vchPubKey.end()));
            obj.pushKV("iscompressed", vchPubKey.IsCompressed());
        }
        return obj;
    }

    UniValue operator()(const CScriptID& scriptID) const
    {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("isscript", true);
        CScript subscript;
        // As with a key, the address holds only the script's hash. The script and everything
        // derived from it can be shown only when the wallet has stored the redeem script.
        if (pwallet != nullptr && pwallet->GetCScript(scriptID, subscript)) {
            txnouttype whichType;
            std::vector<CTxDestination> vDest;
            int nRequired = 0;
            // Splits the redeem script into its type, its destinations and its signature count. A
            // 2-of-3 multi-signature script gives three destinations and an nRequired of 2.
            ExtractDestinations(subscript, whichType, vDest, nRequired);
            obj.pushKV("script", GetTxnOutputType(whichType));
            obj.pushKV("hex", HexStr(subscript.begin(), subscript.end()));
            UniValue addresses(UniValue::VARR);
            for (const CTxDestination& dest : vDest)
                addresses.push_back(EncodeDestination(dest));
            obj.pushKV("addresses", addresses);
            // Only a multi-signature script has a threshold worth telling; for other types the key
            // is left out rather than shown with a number that says nothing.
            if (whichType == TX_TYPE_MULTISIG) obj.pushKV("sigsrequired", nRequired);
        }
        return obj;
    }

private:
    const CWallet* pwallet; // null without a wallet
};

// The answer of validateaddress for a valid destination, after "isvalid"; pwallet may be null.
void DescribeValidAddress(const CTxDestination& dest, const CWallet* pwallet, UniValue& ret)
{
    // The output script that pays to the address, not the redeem script, which
    // DescribeAddressVisitor adds as "hex" when the wallet has it.
    const CScript scriptPubKey = GetScriptForDestination(dest);
    ret.pushKV("address", EncodeDestination(dest));
    ret.pushKV("scriptPubKey", HexStr(scriptPubKey.begin(), scriptPubKey.end()));
    // Ownership is a set of bits, so each answer tests its own mask. Without a wallet MINE_NONE
    // stands in and both answers are false, which keeps the two keys in the reply either way.
    const ownershiptype mine = pwallet != nullptr ? pwallet->IsMine(dest) : MINE_NONE;
    ret.pushKV("ismine", (mine & MINE_SPENDABLE) != 0);
    ret.pushKV("iswatchonly", (mine & MINE_WATCH_ANY) != 0);
    // The visitor picks its overload by the kind the destination holds. pushKVs merges the
    // returned keys into ret itself, so they stand beside "ismine" and not in a nested object.
    ret.pushKVs(boost::apply_visitor(DescribeAddressVisitor(pwallet), dest));
    if (pwallet == nullptr) return;

    CAddressBookData entry;
    // Without an address book entry "account" is left out; an entry with an empty label still
    // shows it, as "".
    if (pwallet->GetAddressBookEntry(dest, entry)) ret.pushKV("account", entry.strLabel);
    // Only the wallet's own keys have metadata; scripts and watched addresses have none.
    const CKeyID* keyID = boost::get<CKeyID>(&dest);
    CKeyMetadata meta;
    // The pointer form of boost::get gives null for another kind of destination instead of
    // throwing, so a script address ends here without an error. The null test has to come before
    // the pointer is used in the lookup.
    if (keyID == nullptr || !pwallet->GetKeyMetadata(*keyID, meta)) return;
    ret.pushKV("timestamp", meta.nCreationTime);
    // An empty path marks a key that was not derived from an HD master, and then neither the path
    // nor the master's hash means anything. The two keys therefore appear together or not at all.
    if (!meta.strKeyPath.empty()) {
        ret.pushKV("hdkeypath", meta.strKeyPath);
        ret.pushKV("hdmasterkeyid", meta.idKeyPathMaster.GetHex());
    }
}

UniValue validateaddress(const UniValue& params, CWallet* pwallet)
{
    // Held for the whole answer and taken before the wallet's lock; code that wants both has to
    // keep that order.
    LOCK(cs_main);
    // Text that is no address does not throw here: it decodes to a destination that
    // IsValidDestination refuses, and the caller gets "isvalid": false alone. A parameter that is
    // not a string does throw, from get_str.
    const CTxDestination dest = DecodeDestination(params[0].get_str());
    const bool fValid = IsValidDestination(dest);

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("isvalid", fValid);
    if (!fValid) return ret;

    // Without a wallet there is no cs_walletData to lock. The case has its own branch because a
    // LOCK lasts to the end of its scope and could not be put inside an if around the later call.
    if (pwallet == nullptr) {
        DescribeValidAddress(dest, nullptr, ret);
        return ret;
    }
    // One wallet lock for the whole answer, so that ownership, label and metadata describe the same moment.
    LOCK(pwallet->cs_walletData);
    DescribeValidAddress(dest, pwallet, ret);
    return ret;
}

UniValue createmultisig(const UniValue& params)
{
    // All checks of the count and the keys are in the shared function, so a script that comes back
    // here is complete and within the size limit.
    const CScript inner = _createmultisig_redeemScript(params);
    // The address is made from the hash of the script. The script cannot be recovered from it,
    // which is why the reply carries both: whoever wants to spend has to present the redeem
    // script.
    const CScriptID innerID(inner);
    UniValue result(UniValue::VOBJ);
    result.pushKV("address", EncodeDestination(innerID));
    result.pushKV("redeemScript", HexStr(inner.begin(), inner.end()));
    return result;
}

UniValue verifymessage(const UniValue& params)
{
    LOCK(cs_main);
    const std::string strAddress = params[0].get_str();
    const std::string strSign = params[1].get_str();
    const std::string strMessage = params[2].get_str();

    // Throws for text that is no address and for a script address, before the signature is looked
    // at. With both a bad address and a bad signature, the address error is the one reported.
    const CKeyID keyID = SigningKeyOfAddress(strAddress);

    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64(strSign.c_str(), &fInvalid);
    // Broken base64 is an error of the call, while well-formed base64 that holds a wrong signature
    // is an ordinary false below.
    if (fInvalid) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");

    CPubKey pubkey;
    // A compact signature allows the public key to be computed from it and the message hash, so
    // the caller need not supply the key. When no key can be recovered the answer is false, not an
    // error.
    if (!pubkey.RecoverCompact(SignedMessageHash(strMessage), vchSig)) return false;
    // This comparison is the real check. A changed message or a signature by someone else usually
    // still yields some public key, but its hash differs from the one in the address.
    return pubkey.GetID() == keyID;
}

UniValue signmessagewithprivkey(const UniValue& params)
{
    const std::string strPrivkey = params[0].get_str();
    const std::string strMessage = params[1].get_str();

    CCorvaneSecret secret;
    // Text that does not decode as a private key stops here; a key that decodes but whose number
    // is no usable secret is caught by the IsValid test below, with its own message.
    if (!secret.SetString(strPrivkey)) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid private key");
    const CKey key = secret.GetKey();
    if (!key.IsValid()) throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    return SignMessageBase64(key, strMessage);
}

UniValue setmocktime(const UniValue& params)
{
    // Comes before the type check, so on other networks the refusal is the same whatever parameter
    // was passed.
    if (!Params().MineOnDemand()) throw std::runtime_error("setmocktime for regression testing (-regtest mode) only");

    // The peers' activity times move with the clock, so that the jump does not make them look idle.
    LOCK2(cs_main, cs_vNodes);
    RPCTypeCheck(params, {UniValue::VNUM});
    SetMockTime(params[0].get_int64());
    // The clock is read back instead of reusing the parameter. After 1500000000 both are equal,
    // but 0 means a return to the system time: GetTime then gives the real time, while a copied 0
    // would make the peers look idle since 1970.
    const int64_t nTime = GetTime();
    // Runs under the same hold of cs_vNodes as the change of the clock, so code that looks at the
    // peers under that lock does not see the new time with the old activity times.
    for (CNode* pnode : vNodes) {
        pnode->nLastSendTime = nTime;
        pnode->nLastRecvTime = nTime;
    }
    return NullUniValue;
}

// The examples of verifymessage and signmessagewithprivkey, which sign with a private key and verify the signature;
// each ends them with its own JSON-RPC call.
std::string SignWithPrivkeyExamples()
{
    // Ends with the JSON-RPC heading and nothing under it, so a caller has to append its
    // HelpExampleRpc line.
    return "\nExamples:\n"
           "\nCreate the signature\n" +
           HelpExampleCli("signmessagewithprivkey", "\"privkey\" \"my message\"") + "\nVerify the signature\n" +
           VerifySignatureExample() + "\nAs json rpc\n";
}

const std::vector<CRPCCommand>& MiscCommands()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The rows copy ARG_MESSAGE_TO_SIGN and SIGNATURE_RESULT, which are defined
    // further down; the first call must therefore come after static initialisation, or it would
    // copy objects not yet constructed.
    static const std::vector<CRPCCommand> vCommands = {
        {"control",
         "getinfo",
         true,
         &getinfo,
         "",
         "\nReturns an object containing various state info.\n",
         {},
         "\nResult:\n"
         "{\n"
         "  \"version\": xxxxx,           (numeric) the server version\n"
         "  \"protocolversion\": xxxxx,   (numeric) the protocol version\n"
         "  \"walletversion\": xxxxx,     (numeric) the wallet version\n"
         "  \"balance\": xxxxxxx,         (numeric) the total corvane balance of the wallet\n"
         "  \"blocks\": xxxxxx,           (numeric) the current number of blocks processed in the server\n"
         "  \"timeoffset\": xxxxx,        (numeric) the time offset\n"
         "  \"connections\": xxxxx,       (numeric) the number of connections\n"
         "  \"proxy\": \"host:port\",     (string, optional) the proxy used by the server\n"
         "  \"difficulty\": {             (object) the current difficulty\n"
         "    \"proof-of-work\": xxxxxx,  (numeric) of the last proof-of-work block\n"
         "    \"proof-of-stake\": xxxxxx  (numeric) of the last proof-of-stake block\n"
         "  },\n"
         "  \"testnet\": true|false,      (boolean) if the server is using testnet or not\n"
         "  \"keypoololdest\": xxxxxx,    (numeric) the timestamp (seconds since Unix epoch) of the oldest "
         "pre-generated key in the key pool\n"
         "  \"keypoolsize\": xxxx,        (numeric) how many new keys are pre-generated\n"
         "  \"unlocked_until\": ttt,      (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 GMT) "
         "that the wallet is unlocked for transfers, or 0 if the wallet is locked\n"
         "  \"paytxfee\": x.xxxx,         (numeric) the transaction fee set in CORV/kB\n"
         "  \"relayfee\": x.xxxx,         (numeric) minimum relay fee for non-free transactions in CORV/kB\n"
         "  \"errors\": \"...\"           (string) any error messages\n"
         "}\n",
         HelpExamples("getinfo", "")},
        {"util",
         "validateaddress",
         true,
         &validateaddress,
         " \"corvaneaddress\"",
         "\nReturn information about the given corvane address.\n",
         {{"corvaneaddress", UniValue::VNULL, true, "",
           "1. \"corvaneaddress\"     (string, required) The corvane address to validate\n"}},
         "\nResult:\n"
         "{\n"
         "  \"isvalid\" : true|false,       (boolean) If the address is valid or not. If not, this is the only "
         "property returned.\n"
         "  \"address\" : \"corvaneaddress\", (string) The corvane address validated\n"
         "  \"scriptPubKey\" : \"hex\",       (string) The hex encoded scriptPubKey generated by the address\n"
         "  \"ismine\" : true|false,        (boolean) If the address is yours or not\n"
         "  \"iswatchonly\" : true|false,   (boolean) If the address is watchonly\n"
         "  \"isscript\" : true|false,      (boolean) If the key is a script\n"
         "  \"pubkey\" : \"publickeyhex\",    (string) The hex value of the raw public key\n"
         "  \"iscompressed\" : true|false,  (boolean) If the address is compressed\n"
         "  \"script\" : \"type\",            (string, optional) The output type of the redeem script, for a "
         "script the wallet knows\n"
         "  \"hex\" : \"hex\",                (string, optional) The redeem script as hex\n"
         "  \"addresses\" : [\"address\",...], (array, optional) The addresses in the redeem script\n"
         "  \"sigsrequired\" : n,           (numeric, optional) The number of signatures a multisig redeem "
         "script requires\n"
         "  \"account\" : \"account\"         (string) The account associated with the address, \"\" is the "
         "default account\n"
         "  \"timestamp\" : timestamp,        (number, optional) The creation time of the key if available in "
         "seconds since epoch (Jan 1 1970 GMT)\n"
         "  \"hdkeypath\" : \"keypath\"       (string, optional) The HD keypath if the key is HD and available\n"
         "  \"hdmasterkeyid\" : \"<hash160>\" (string, optional) The Hash160 of the HD master pubkey\n"
         "}\n",
         HelpExamples("validateaddress", "\"1PSSGeFHDnKNxiEyFrD1wcEaHr9hrQDDWc\"")},
        {"util",
         "createmultisig",
         true,
         &createmultisig,
         " nrequired [\"key\",...]",
         "\nCreates a multi-signature address with n signature of m keys required.\n"
         "It returns a json object with the address and redeemScript.\n",
         {{"nrequired", UniValue::VNULL, true, "",
           "1. nrequired      (numeric, required) The number of required signatures out of the n keys or "
           "addresses.\n"},
          {"keys", UniValue::VNULL, true, "",
           "2. \"keys\"       (string, required) A json array of keys which are corvane addresses or hex-encoded "
           "public keys\n"
           "     [\n"
           "       \"key\"    (string) corvane address or hex-encoded public key\n"
           "       ,...\n"
           "     ]\n"}},
         "\nResult:\n"
         "{\n"
         "  \"address\":\"multisigaddress\",  (string) The value of the new multisig address.\n"
         "  \"redeemScript\":\"script\"       (string) The string value of the hex-encoded redemption script.\n"
         "}\n",
         "\nExamples:\n"
         "\nCreate a multisig address from 2 addresses\n" +
             HelpExampleCli("createmultisig", "2 \"[\\\"16sSauSf5pF2UkUwvKGq4qjNRzBZYqgEL5\\\","
                                              "\\\"171sgjn4YtPu27adkKGrdDwzRTxnRkBfKV\\\"]\"") +
             "\nAs a json rpc call\n" +
             HelpExampleRpc("createmultisig", "2, \"[\\\"16sSauSf5pF2UkUwvKGq4qjNRzBZYqgEL5\\\","
                                              "\\\"171sgjn4YtPu27adkKGrdDwzRTxnRkBfKV\\\"]\"")},
        {"util",
         "verifymessage",
         true,
         &verifymessage,
         " \"corvaneaddress\" \"signature\" \"message\"",
         "\nVerify a signed message\n",
         {{"corvaneaddress", UniValue::VNULL, true, "",
           "1. \"corvaneaddress\"  (string, required) The corvane address to use for the signature.\n"},
          {"signature", UniValue::VNULL, true, "",
           "2. \"signature\"       (string, required) The signature provided by the signer in base 64 encoding "
           "(see signmessage).\n"},
          {"message", UniValue::VNULL, true, "",
           "3. \"message\"         (string, required) The message that was signed.\n"}},
         "\nResult:\n"
         "true|false   (boolean) If the signature is verified or not.\n",
         SignWithPrivkeyExamples() +
             HelpExampleRpc("verifymessage", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\", \"signature\", \"my message\"")},
        {"util",
         "signmessagewithprivkey",
         true,
         &signmessagewithprivkey,
         " \"privkey\" \"message\"",
         "\nSign a message with the private key of an address\n",
         {{"privkey", UniValue::VNULL, true, "",
           "1. \"privkey\"         (string, required) The private key to sign the message with.\n"},
          ARG_MESSAGE_TO_SIGN},
         SIGNATURE_RESULT,
         SignWithPrivkeyExamples() + HelpExampleRpc("signmessagewithprivkey", "\"privkey\", \"my message\"")},
        // The type of the timestamp is checked by the handler, after the network's refusal.
        {"hidden",
         "setmocktime",
         true,
         &setmocktime,
         " timestamp",
         "\nSet the local time to given timestamp (-regtest only)\n",
         {{"timestamp", UniValue::VNULL, true, "",
           "1. timestamp  (integer, required) Unix seconds timestamp\n"
           "   Pass 0 to go back to using the system time."}}},
    };
    return vCommands;
}

} // namespace

CScript _createmultisig_redeemScript(const UniValue& params)
{
    // get_int and get_array throw when the JSON has another type, so the checks below can rely on
    // a number and an array.
    const int nRequired = params[0].get_int();
    const UniValue& keys = params[1].get_array();

    if (nRequired < 1) throw std::runtime_error("a multisignature address must require at least one key to redeem");
    // The cast keeps the comparison signed. With 3 required and 2 keys given, 2 < 3 holds and the
    // message names both numbers; 2 required out of 2 passes.
    if (static_cast<int>(keys.size()) < nRequired)
        throw std::runtime_error(strprintf("not enough keys supplied (got %u keys, but need at least %d to redeem)",
                                           keys.size(), nRequired));
    // Bounds the number of keys before any of them is parsed. It does not bound the script's size,
    // as that also depends on the key lengths; the size is checked after the script is built.
    if (keys.size() > 16)
        throw std::runtime_error(
            "Number of addresses involved in the multisignature address creation > 16\nReduce the number");

    // Without a wallet only hexadecimal public keys can be given; addresses need the wallet's key store.
    std::vector<CPubKey> pubkeys;
    pubkeys.reserve(keys.size());
    // Keys are added in the order given, and the order becomes part of the script: the same keys
    // in another order give another address. A key given twice is kept twice.
    for (size_t i = 0; i < keys.size(); i++) {
        const std::string& ks = keys[i].get_str();
        // Tested before ParseHex, which has no way to report bad characters; without this, text
        // such as an address would be cut short instead of refused by name.
        if (!IsHex(ks)) throw std::runtime_error(" Invalid public key: " + ks);
        const CPubKey vchPubKey(ParseHex(ks));
        // Checks that the bytes are a real point on the curve, not just of a plausible length.
        // Coins sent to a script with an impossible key could lose a signature they need to be
        // spent.
        if (!vchPubKey.IsFullyValid()) throw std::runtime_error(" Invalid public key: " + ks);
        pubkeys.push_back(vchPubKey);
    }

    const CScript result = GetScriptForMultisig(nRequired, pubkeys);
    // The redeem script is pushed as a single stack element when spent, so a longer one could be
    // paid to but not spent. A compressed key takes 34 bytes with its length byte, and the two
    // numbers and the opcode take 3: 15 keys make 513 bytes and 16 make 547. Uncompressed keys
    // take 66 bytes each and reach the limit much sooner.
    if (result.size() > MAX_SCRIPT_ELEMENT_SIZE)
        throw std::runtime_error(
            strprintf("redeemScript exceeds size limit: %d > %d", result.size(), MAX_SCRIPT_ELEMENT_SIZE));
    return result;
}

uint256 SignedMessageHash(const std::string& strMessage)
{
    CHashWriter ss(SERIALIZE_HASH, 0);
    // The magic text goes in first so that a signed message cannot pass for the hash of a
    // transaction. Order and encoding are fixed: any change to these bytes would make existing
    // signatures fail.
    ss << strMessageMagic;
    // For "my message" the writer adds one length byte, 10, and then the ten characters. The
    // length keeps the border between the two strings unambiguous.
    ss << strMessage;
    return ss.GetHash();
}

// The text carries the number "2.", so the argument fits only commands that take the message as
// their second parameter.
const CRPCArg ARG_MESSAGE_TO_SIGN{"message", UniValue::VNULL, true, "",
                                  "2. \"message\"         (string, required) The message to create a signature of.\n"};
const std::string SIGNATURE_RESULT =
    "\nResult:\n"
    "\"signature\"          (string) The signature of the message encoded in base 64\n";

std::string VerifySignatureExample()
{
    return HelpExampleCli("verifymessage", "\"1D1ZrZNe3JUo7ZycKEYQQiQAWd9y54F4XZ\" \"signature\" \"my message\"");
}

// A script address is refused because a compact signature yields exactly one public key, which can
// be compared with a key hash but not with a script hash.
CKeyID SigningKeyOfAddress(const std::string& strAddress)
{
    const CTxDestination dest = DecodeDestination(strAddress);
    if (!IsValidDestination(dest)) throw JSONRPCError(RPCERR_TYPE, "Invalid address");
    const CKeyID* keyID = boost::get<CKeyID>(&dest);
    if (keyID == nullptr) throw JSONRPCError(RPCERR_TYPE, "Address does not refer to key");
    // Returns a copy, as the pointer leads into the local destination.
    return *keyID;
}

std::string SignMessageBase64(const CKey& key, const std::string& strMessage)
{
    std::vector<unsigned char> vchSig;
    // The signature goes into vchSig, which is encoded only after SignCompact reports success. A
    // compact signature is 65 bytes, so the text has 88 characters: 22 groups of four.
    if (!key.SignCompact(SignedMessageHash(strMessage), vchSig))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Sign failed");
    return EncodeBase64(vchSig.data(), vchSig.size());
}

// The first call of MiscCommands normally happens here, which builds the table.
void RegisterMiscRPCCommands(CRPCTable& t) { t.appendCommands(MiscCommands()); }
