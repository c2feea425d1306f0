/*
 * Writes transactions and scripts as text and JSON. TxToUniv wraps TxBodyToUniv, which builds each
 * input with InputToUniv and each output with OutputToUniv; the latter lets the caller's valueOf
 * write the amount and ScriptPubKeyToUniv describe the script. Scripts have two texts:
 * FormatScript keeps push headers so that ParseScript can restore the bytes, while ScriptToAsmStr
 * drops them for readability. Both walk the script with GetOp, one operation at a time.
 */
#include "key/core_io.h"

#include "key/dstencode.h"
#include "primitives/script.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "primitives/utilmoneystr.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "util/tinyformat.h"
#include "util/uint256.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <univalue.h>

#include <map>

namespace {

// Display names of the signature hash types that strict encoding admits.
const std::map<unsigned char, std::string>& SigHashTypeNames()
{
    static const std::map<unsigned char, std::string> mapSigHashTypes = {
        {0x01, "ALL"},    {0x81, "ALL|ANYONECANPAY"},    {0x02, "NONE"}, {0x82, "NONE|ANYONECANPAY"},
        {0x03, "SINGLE"}, {0x83, "SINGLE|ANYONECANPAY"},
    };
    return mapSigHashTypes;
}

std::string HexOf(CScript::const_iterator begin, CScript::const_iterator end) { return "0x" + HexStr(begin, end); }

// One operation of FormatScript, without the space after it.
std::string FormatOp(opcodetype opcode, CScript::const_iterator begin, CScript::const_iterator end, size_t nData)
{
    if (opcode == OP_0) return "0";
    // OP_1 - 1 is the zero point of the number opcodes: OP_1NEGATE, two below OP_1, gives -1, and
    // OP_16 gives 16.
    if (opcode == OP_1NEGATE || (opcode >= OP_1 && opcode <= OP_16)) return strprintf("%i", opcode - (OP_1 - 1));
    // Cutting off "OP_" turns OP_DUP into DUP, a form that OpNames also holds.
    if (opcode >= OP_NOP && opcode <= OP_NOP10) return std::string(GetOpName(opcode)).substr(3);
    // The data are the last nData bytes of the operation and the header is what precedes them: 02
    // ab cd becomes "0x02 0xabcd". A push of nothing that is not OP_0, such as 4c 00, has no
    // second word and is written whole below.
    if (nData > 0) return HexOf(begin, end - nData) + " " + HexOf(end - nData, end);
    return HexOf(begin, end);
}

// A pushed signature with its hash type named, when it is one under strict encoding.
std::string SignatureText(std::vector<unsigned char> vch)
{
    if (!CheckSignatureEncoding(vch, SCRIPT_VERIFY_STRICT_ENCODING, nullptr)) return HexStr(vch);
    // The hash type is the last byte of the signature. Reading it needs a non-empty vch, which
    // ScriptToAsmStr ensures by sending only pushes longer than four bytes.
    const auto it = SigHashTypeNames().find(vch.back());
    if (it == SigHashTypeNames().end()) return HexStr(vch);
    // The type byte leaves the hex because its name replaces it: a final 01 is shown as "[ALL]".
    vch.pop_back();
    return HexStr(vch) + "[" + it->second + "]";
}

// The number's text is the amount exactly, as FormatMoney writes it, not a binary fraction.
UniValue MoneyToUniv(const CAmount& nAmount)
{
    UniValue value;
    value.setNumStr(FormatMoney(nAmount));
    return value;
}

UniValue OutputToUniv(const CTxOut& txout, size_t n, AmountToUnivFn valueOf)
{
    UniValue out(UniValue::VOBJ);
    out.pushKV("value", valueOf(txout.nValue));
    out.pushKV("n", int64_t(n));
    UniValue o(UniValue::VOBJ);
    ScriptPubKeyToUniv(txout.scriptPubKey, o, true);
    out.pushKV("scriptPubKey", o);
    return out;
}

// The JSON object of a transaction input: "coinbase" for a coinbase's input, otherwise "txid", "vout" and
// "scriptSig" ("asm" with signature hash types by name, "hex"); then "sequence".
UniValue InputToUniv(const CTxIn& txin, bool fCoinBase)
{
    UniValue in(UniValue::VOBJ);
    if (fCoinBase) {
        // A coinbase input spends no earlier output and its script is free-form data, so it is
        // shown as plain hex and not as operations.
        in.pushKV("coinbase", HexStr(txin.scriptSig));
    } else {
        in.pushKV("txid", txin.prevout.hash.GetHex());
        in.pushKV("vout", int64_t(txin.prevout.n));
        UniValue o(UniValue::VOBJ);
        o.pushKV("asm", ScriptToAsmStr(txin.scriptSig, true));
        o.pushKV("hex", HexStr(txin.scriptSig));
        in.pushKV("scriptSig", o);
    }
    // Widened to 64 bits, so that 0xffffffff is written as 4294967295.
    in.pushKV("sequence", int64_t(txin.nSequence));
    return in;
}

} // namespace

std::string EncodeHexTx(const CTransaction& tx, int nSerializeFlags)
{
    CDataStream ssTx(SERIALIZE_NETWORK, PROTOCOL_VERSION | nSerializeFlags);
    ssTx << tx;
    return HexStr(ssTx.begin(), ssTx.end());
}

std::string FormatScript(const CScript& script)
{
    std::string str;
    CScript::const_iterator it = script.begin();
    while (it != script.end()) {
        // Kept because GetOp moves the iterator; FormatOp needs the whole operation, header
        // included.
        const CScript::const_iterator itOp = it;
        opcodetype opcode;
        std::vector<unsigned char> vch;
        if (!script.GetOp(it, opcode, vch)) {
            // What no longer parses becomes one raw hex word, which ParseScript appends unchanged,
            // so even a broken script survives the round trip.
            str += HexOf(itOp, script.end()) + " ";
            break;
        }
        str += FormatOp(opcode, itOp, it, vch.size()) + " ";
    }
    // Each word was followed by a space; the last one goes. An empty script gives the empty text.
    if (!str.empty()) str.pop_back();
    return str;
}

std::string ScriptToAsmStr(const CScript& script, bool fAttemptSighashDecode)
{
    std::string str;
    CScript::const_iterator pc = script.begin();
    while (pc < script.end()) {
        if (!str.empty()) str += " ";
        opcodetype opcode;
        std::vector<unsigned char> vch;
        if (!script.GetOp(pc, opcode, vch)) return str + "[error]";
        // Opcodes up to OP_PUSHDATA4 push the data in vch, OP_0 among them with empty data, which
        // is shown as 0.
        if (opcode > OP_PUSHDATA4) {
            str += GetOpName(opcode);
        } else if (vch.size() <= 4) {
            // Four bytes is the usual limit of a script number, and longer data would make
            // CScriptNum throw. Passing false admits non-minimal forms: 01 00 is shown as 1. Bytes
            // are little-endian, so 2c 01 is 300.
            str += strprintf("%d", CScriptNum(vch, false).getint());
        } else if (fAttemptSighashDecode && !script.IsUnspendable()) {
            str += SignatureText(vch);
        } else {
            str += HexStr(vch);
        }
    }
    return str;
}

void ScriptPubKeyToUniv(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    out.pushKV("asm", ScriptToAsmStr(scriptPubKey));
    if (fIncludeHex) out.pushKV("hex", HexStr(scriptPubKey));

    txnouttype type;
    std::vector<CTxDestination> vAddresses;
    int nRequired;
    if (!ExtractDestinations(scriptPubKey, type, vAddresses, nRequired)) {
        // The type is shown on this path too, so ExtractDestinations has to set it even when it
        // returns false.
        out.pushKV("type", GetTxnOutputType(type));
        return;
    }
    out.pushKV("reqSigs", nRequired);
    out.pushKV("type", GetTxnOutputType(type));
    UniValue a(UniValue::VARR);
    for (const CTxDestination& dest : vAddresses)
        a.push_back(EncodeDestination(dest));
    out.pushKV("addresses", a);
}

void TxBodyToUniv(const CTransaction& tx, UniValue& entry, AmountToUnivFn valueOf, bool fIncludeSize)
{
    entry.pushKV("txid", tx.GetHash().GetHex());
    if (fIncludeSize) entry.pushKV("size", int64_t(GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION)));
    entry.pushKV("version", tx.nVersion);
    entry.pushKV("time", int64_t(tx.nTime));
    entry.pushKV("locktime", int64_t(tx.nLockTime));

    // Whether this is a coinbase is a property of the whole transaction, so it is settled once and
    // passed to each input.
    const bool fCoinBase = tx.IsCoinBase();
    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin)
        vin.push_back(InputToUniv(txin, fCoinBase));
    entry.pushKV("vin", vin);

    UniValue vout(UniValue::VARR);
    // The position i becomes the output's "n", the number by which a spending input names it in
    // "vout".
    for (size_t i = 0; i < tx.vout.size(); i++)
        vout.push_back(OutputToUniv(tx.vout[i], i, valueOf));
    entry.pushKV("vout", vout);
}

void TxToUniv(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    TxBodyToUniv(tx, entry, MoneyToUniv, false);
    if (!hashBlock.IsNull()) entry.pushKV("blockhash", hashBlock.GetHex());
    entry.pushKV("hex", EncodeHexTx(tx));
}
