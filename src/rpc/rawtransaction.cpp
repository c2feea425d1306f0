#include "rpc/rawtransaction.h"

#include "node/validation.h"
#include "primitives/core_io.h"
#include "primitives/serialize.h"
#include "primitives/transaction.h"
#include "rpc/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <univalue.h>

namespace {

UniValue InputToJSON(const CTxIn& txin, bool fCoinBase)
{
    UniValue in(UniValue::VOBJ);
    if (fCoinBase) {
        in.pushKV("coinbase", HexStr(txin.scriptSig.begin(), txin.scriptSig.end()));
    } else {
        in.pushKV("txid", txin.prevout.hash.GetHex());
        in.pushKV("vout", int64_t(txin.prevout.n));
        UniValue o(UniValue::VOBJ);
        o.pushKV("asm", ScriptToAsmStr(txin.scriptSig, true));
        o.pushKV("hex", HexStr(txin.scriptSig.begin(), txin.scriptSig.end()));
        in.pushKV("scriptSig", o);
    }
    in.pushKV("sequence", int64_t(txin.nSequence));
    return in;
}

} // namespace

void ScriptPubKeyToJSON(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    ScriptPubKeyToUniv(scriptPubKey, out, fIncludeHex);
}

void TxToJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    entry.pushKV("txid", tx.GetHash().GetHex());
    entry.pushKV("size", int64_t(GetSerializeSize(tx, SERIALIZE_NETWORK, PROTOCOL_VERSION)));
    entry.pushKV("version", tx.nVersion);
    entry.pushKV("time", int64_t(tx.nTime));
    entry.pushKV("locktime", int64_t(tx.nLockTime));

    const bool fCoinBase = tx.IsCoinBase();
    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin)
        vin.push_back(InputToJSON(txin, fCoinBase));
    entry.pushKV("vin", vin);

    UniValue vout(UniValue::VARR);
    for (size_t i = 0; i < tx.vout.size(); i++) {
        const CTxOut& txout = tx.vout[i];
        UniValue out(UniValue::VOBJ);
        out.pushKV("value", ValueFromAmount(txout.nValue));
        out.pushKV("n", int64_t(i));
        UniValue o(UniValue::VOBJ);
        ScriptPubKeyToJSON(txout.scriptPubKey, o, true);
        out.pushKV("scriptPubKey", o);
        vout.push_back(out);
    }
    entry.pushKV("vout", vout);

    if (hashBlock.IsNull()) return;
    entry.pushKV("blockhash", hashBlock.GetHex());
    LOCK(cs_main);
    BlockMap::iterator mi = mapBlockIndex.find(hashBlock);
    if (mi == mapBlockIndex.end() || !mi->second) return;
    const CBlockIndex* pindex = mi->second;
    if (chainActive.Contains(pindex)) {
        entry.pushKV("confirmations", 1 + chainActive.Height() - pindex->nHeight);
        entry.pushKV("blocktime", pindex->GetBlockTime());
    } else {
        entry.pushKV("confirmations", 0);
    }
}
