// The text forms in which clients hand records to the node and get them back: transactions and blocks as hex of
// their bytes, hashes as hex, and scripts in an assembler-like text. Stateless apart from constant name tables
// built once; every function may be called from any thread.
#ifndef CORVANE_CORE_IO_H
#define CORVANE_CORE_IO_H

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

#endif // CORVANE_CORE_IO_H
