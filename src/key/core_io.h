// The text forms in which clients hand records to the node and get them back: transactions and blocks as hex of
// their bytes, hashes as hex, scripts in an assembler-like text, and transactions and output scripts as JSON.
// Stateless apart from constant name tables built once; every function may be called from any thread.
#ifndef CORVANE_KEY_CORE_IO_H
#define CORVANE_KEY_CORE_IO_H

#include "primitives/amount.h"

#include <string>
#include <vector>

class CBlock;
class CScript;
class CTransaction;
class UniValue;
class uint256;

// Reads words separated by blanks, tabs and newlines: decimal numbers (pushed as script integers), "0x" and hex
// (raw bytes, appended as they stand), 'text' (pushed as data) and opcode names with or without "OP_". Throws
// std::runtime_error "script parse error" at the first word that is none of these.
CScript ParseScript(const std::string& strSource);

// Read the record from hex text of its bytes into the given one. False for text that is not hex, bytes that do not
// form the record, and (for a transaction only) bytes left over; the record is then partly filled and unusable.
bool DecodeHexTx(CTransaction& tx, const std::string& strHexTx);
bool DecodeHexBlk(CBlock& block, const std::string& strHexBlk);

// A hash from hex text of any length, read as a big-endian number. Throws std::runtime_error naming strName when
// the text is not hex; the JSON forms take a string value and treat any other type as empty text.
uint256 ParseHashStr(const std::string& strHex, const std::string& strName);
uint256 ParseHashUV(const UniValue& v, const std::string& strName);
// The bytes of a hex JSON string; throws as ParseHashStr does.
std::vector<unsigned char> ParseHexUV(const UniValue& v, const std::string& strName);

// Lowercase hex of the transaction's bytes; the flags are merged into the stream version, which the transaction
// form does not depend on.
std::string EncodeHexTx(const CTransaction& tx, int nSerializeFlags = 0);

// A compact text whose words ParseScript reads back into the same bytes: numbers, opcode names without "OP_",
// and "0x" hex for pushes (header and data as two words) and for everything else.
std::string FormatScript(const CScript& script);
// The text shown to users: numbers for short pushes, hex for longer ones, full opcode names, and "[error]" where
// the script stops parsing. With fAttemptSighashDecode, a pushed signature shows its hash type by name, as in
// "...[ALL]".
std::string ScriptToAsmStr(const CScript& script, bool fAttemptSighashDecode = false);

// Append the JSON keys of an output script ("asm", "hex" if asked, then "reqSigs", "type" and "addresses" for a
// script that pays known destinations, otherwise "type" alone) to the object out.
void ScriptPubKeyToUniv(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex);
// Writes an output's "value": the text forms and the RPC commands each write amounts their own way.
typedef UniValue (*AmountToUnivFn)(const CAmount& nAmount);
// Append the JSON keys every transaction form shares to the object entry: txid, "size" (its serialized bytes) when
// fIncludeSize, version, time, locktime, vin, vout, each output's "value" written by valueOf.
void TxBodyToUniv(const CTransaction& tx, UniValue& entry, AmountToUnivFn valueOf, bool fIncludeSize);
// Append the JSON keys of a transaction to the object entry, in the order txid, version, time, locktime, vin, vout,
// blockhash (unless hashBlock is zero), hex; the values are FormatMoney's text.
void TxToUniv(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);

#endif // CORVANE_KEY_CORE_IO_H
