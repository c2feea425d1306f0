// The JSON forms of a transaction and of an output script that the RPC commands and the REST interface serve.
// Any thread may call them; the confirmations of a transaction in a block are read under cs_main, which a caller may
// hold already.
#ifndef CORVANE_RPC_RAWTRANSACTION_H
#define CORVANE_RPC_RAWTRANSACTION_H

class CRPCTable;
class CScript;
class CTransaction;
class UniValue;
class uint256;

// Appends "asm", "hex" when asked, and "reqSigs", "type", "addresses" (or "type" alone when the script pays no
// known destination) to out.
void ScriptPubKeyToJSON(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex);
// Appends the transaction's keys to entry; a non-null hashBlock adds "blockhash" and, for a known block,
// "confirmations" and (in the active chain) "blocktime".
void TxToJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);

// Appends the raw-transaction and inclusion-proof commands to the table; a name already there keeps its first row.
void RegisterRawTransactionRPCCommands(CRPCTable& tableRPC);

#endif // CORVANE_RPC_RAWTRANSACTION_H
