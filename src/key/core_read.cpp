/*
 * Turns client text into scripts, records and hashes. ParseScript cuts its source at separators
 * and hands each word to AppendWord, which tries number, raw hex, quoted text and opcode name in
 * that order. The record decoders share DecodeHexRecord, which reports bad input as false, while
 * the hash and hex parsers throw an error naming the argument.
 */
#include "key/core_io.h"

#include "primitives/block.h"
#include "primitives/script.h"
#include "primitives/serialize.h"
#include "primitives/streams.h"
#include "primitives/transaction.h"
#include "util/uint256.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <univalue.h>

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>

namespace {

typedef std::map<std::string, opcodetype> OpNameMap;

// Every named opcode under its full name and without "OP_". Numbers and pushes have no name here: they are
// written as numbers, data or raw bytes.
const OpNameMap& OpNames()
{
    // Built at the first call; the language makes concurrent first calls wait for that one
    // initialisation, and the map is constant afterwards.
    static const OpNameMap mapOpNames = [] {
        OpNameMap map;
        auto add = [&map](opcodetype op) {
            const std::string strName = GetOpName(op);
            // Values in the range that have no name are left out, so the word "OP_UNKNOWN" is not
            // accepted as an opcode.
            if (strName == "OP_UNKNOWN") return;
            map[strName] = op;
            if (strName.compare(0, 3, "OP_") == 0) map[strName.substr(3)] = op;
        };
        // OP_RESERVED lies below OP_NOP, among the small-number opcodes, so the loop does not
        // reach it.
        add(OP_RESERVED);
        for (int op = OP_NOP; op <= OP_NOP10; op++)
            add(static_cast<opcodetype>(op));
        return map;
    }();
    return mapOpNames;
}

bool IsDigits(std::string::const_iterator begin, std::string::const_iterator end)
{
    return std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsNumberWord(const std::string& w)
{
    if (!w.empty() && w[0] == '-') return IsDigits(w.begin() + 1, w.end());
    return IsDigits(w.begin(), w.end());
}

// A bare "0x" is too short to match; it goes on to the opcode lookup and is refused there.
bool IsRawBytesWord(const std::string& w) { return w.size() > 2 && w.compare(0, 2, "0x") == 0 && IsHex(w.substr(2)); }

bool IsQuotedWord(const std::string& w) { return w.size() >= 2 && w.front() == '\'' && w.back() == '\''; }

void AppendWord(CScript& script, const std::string& w)
{
    if (IsNumberWord(w)) {
        script << atoi64(w);
    } else if (IsRawBytesWord(w)) {
        const std::vector<unsigned char> vch = ParseHex(w.substr(2));
        // No push header is added, so "0x02 0xabcd" yields the bytes 02 ab cd: the first word
        // serves as the header of the second. FormatScript relies on this.
        script.insert(script.end(), vch.begin(), vch.end());
    } else if (IsQuotedWord(w)) {
        // The quotes are dropped. The data cannot hold a blank, because ParseScript has already
        // split the source there.
        script << std::vector<unsigned char>(w.begin() + 1, w.end() - 1);
    } else {
        const OpNameMap& mapOpNames = OpNames();
        const auto it = mapOpNames.find(w);
        if (it == mapOpNames.end()) throw std::runtime_error("script parse error");
        script << it->second;
    }
}

// Asking get_str of another type would throw its own error; the empty text lets the callers' hex
// check decide instead.
std::string HexText(const UniValue& v) { return v.isStr() ? v.get_str() : std::string(); }

std::runtime_error NotHexError(const std::string& strName, const std::string& strHex)
{
    return std::runtime_error(strName + " must be hexadecimal string (not '" + strHex + "')");
}

} // namespace

CScript ParseScript(const std::string& strSource)
{
    static const char* const pszSeparators = " \t\n";
    CScript result;
    size_t nPos = strSource.find_first_not_of(pszSeparators);
    while (nPos != std::string::npos) {
        const size_t nEnd = strSource.find_first_of(pszSeparators, nPos);
        AppendWord(result, strSource.substr(nPos, nEnd == std::string::npos ? std::string::npos : nEnd - nPos));
        // After the last word nEnd is npos, and a search from npos finds nothing, which ends the
        // loop.
        nPos = strSource.find_first_not_of(pszSeparators, nEnd);
    }
    return result;
}

namespace {

// Reads obj from the hex text: false when the text is not hex or holds no whole obj, and, with fAllBytes, also
// when bytes are left after it.
template <typename T> bool DecodeHexRecord(T& obj, const std::string& strHex, bool fAllBytes)
{
    if (!IsHex(strHex)) return false;
    CDataStream ssData(ParseHex(strHex), SERIALIZE_NETWORK, PROTOCOL_VERSION);
    try {
        ssData >> obj;
    } catch (const std::exception&) {
        return false;
    }
    // One spare byte after a whole transaction gives false, while the same byte after a block is
    // accepted.
    return !fAllBytes || ssData.empty();
}

} // namespace

bool DecodeHexTx(CTransaction& tx, const std::string& strHexTx) { return DecodeHexRecord(tx, strHexTx, true); }

// Bytes after the block are ignored.
bool DecodeHexBlk(CBlock& block, const std::string& strHexBlk) { return DecodeHexRecord(block, strHexBlk, false); }

uint256 ParseHashStr(const std::string& strHex, const std::string& strName)
{
    if (!IsHex(strHex)) throw NotHexError(strName, strHex);
    uint256 result;
    result.SetHex(strHex);
    return result;
}

uint256 ParseHashUV(const UniValue& v, const std::string& strName) { return ParseHashStr(HexText(v), strName); }

std::vector<unsigned char> ParseHexUV(const UniValue& v, const std::string& strName)
{
    const std::string strHex = HexText(v);
    if (!IsHex(strHex)) throw NotHexError(strName, strHex);
    return ParseHex(strHex);
}
