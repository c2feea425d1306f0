/*
 * Turns the JSON arguments of a command into amounts, hashes, bytes and destinations, writes
 * amounts back as JSON, and builds the example lines of help texts. A reader either returns a
 * finished value or throws a JSONRPCError, so a handler has no result code to test. The hash and
 * hex readers that take an object and a key look the member up and pass it to their single-value
 * forms, where an absent key arrives as null and is refused like malformed text.
 */
#include "rpc/util.h"

#include "key/dstencode.h"
#include "rpc/protocol.h"
#include "util/tinyformat.h"
#include "util/utilstrencodings.h"

#include <cmath>
#include <cstdlib>

namespace {

// pszMessage is a format that must hold one %s, filled with the first key that is not expected. A
// value that is no object passes untested.
void ThrowIfUnexpectedKey(const UniValue& o, const std::map<std::string, UniValueType>& typesExpected,
                          const char* pszMessage)
{
    if (!o.isObject()) return;
    for (const std::string& key : o.getKeys())
        if (typesExpected.count(key) == 0) throw JSONRPCError(RPCERR_TYPE, strprintf(pszMessage, key));
}

} // namespace

void RPCTypeCheck(const UniValue& params, const std::list<UniValue::VType>& typesExpected, bool fAllowNull)
{
    size_t i = 0;
    for (UniValue::VType t : typesExpected) {
        // Fewer parameters than types end the check, so trailing optional ones may be left out:
        // ["a"] passes against string, number.
        if (params.size() <= i) break;
        const UniValue& v = params[i];
        if (v.type() != t && !(fAllowNull && v.isNull()))
            throw JSONRPCError(RPCERR_TYPE, strprintf("Expected type %s, got %s", uvTypeName(t), uvTypeName(v.type())));
        i++;
    }
}

void RPCTypeCheckObj(const UniValue& o, const std::map<std::string, UniValueType>& typesExpected, bool fAllowNull,
                     bool fStrict)
{
    for (const auto& t : typesExpected) {
        // find_value yields null for an absent key, so an absent member and an explicit null are
        // treated alike below.
        const UniValue& v = find_value(o, t.first);
        if (!fAllowNull && v.isNull()) throw JSONRPCError(RPCERR_TYPE, strprintf("Missing %s", t.first));
        if (!t.second.fAnyType && v.type() != t.second.type && !(fAllowNull && v.isNull()))
            throw JSONRPCError(RPCERR_TYPE, strprintf("Expected type %s for %s, got %s", uvTypeName(t.second.type),
                                                      t.first, uvTypeName(v.type())));
        // Runs as soon as the first expected key has passed, so an unexpected key is reported
        // ahead of a second expected key that is absent or mistyped.
        if (fStrict) ThrowIfUnexpectedKey(o, typesExpected, "Unexpected keys %s");
    }
    if (fStrict) ThrowIfUnexpectedKey(o, typesExpected, "Unexpected key %s");
}

namespace {

// Whether the text is a decimal number as JSON writes one (sign, digits, fraction, exponent), whatever its size.
bool IsDecimalNumber(const std::string& str)
{
    size_t i = 0;
    const size_t n = str.size();
    if (i < n && str[i] == '-') i++;
    const size_t nIntStart = i;
    while (i < n && (str[i] >= '0' && str[i] <= '9'))
        i++;
    // At least one digit must come before the point: "-" and ".5" fail, while leading zeros as in
    // "007" pass.
    if (i == nIntStart) return false;
    if (i < n && str[i] == '.') {
        const size_t nFracStart = ++i;
        while (i < n && (str[i] >= '0' && str[i] <= '9'))
            i++;
        if (i == nFracStart) return false;
    }
    if (i < n && (str[i] == 'e' || str[i] == 'E')) {
        i++;
        if (i < n && (str[i] == '+' || str[i] == '-')) i++;
        const size_t nExpStart = i;
        while (i < n && (str[i] >= '0' && str[i] <= '9'))
            i++;
        if (i == nExpStart) return false;
    }
    return i == n;
}

} // namespace

CAmount AmountFromValue(const UniValue& value, bool fAllowZero)
{
    if (!value.isNum() && !value.isStr()) throw JSONRPCError(RPCERR_TYPE, "Amount is not a number or string");
    const std::string& strValue = value.getValStr();
    CAmount amount = 0;
    // Works on the text, so no floating-point rounding can touch the last decimals: "0.5" becomes
    // 50000000.
    if (!ParseFixedPoint(strValue, 8, &amount)) {
        // The reader refuses both text that is no amount and amounts too large to count in mirells; the second is
        // a range error, so that a client sees why a well-formed number was refused.
        if (IsDecimalNumber(strValue)) {
            // The long double only picks the message: "20000000000" and its negative are out of
            // range, while "0.000000001", with nine decimals, ends as an invalid amount.
            const long double dValue = std::strtold(strValue.c_str(), nullptr);
            if (std::fabs(dValue) >= 1e10L) throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
        }
        throw JSONRPCError(RPCERR_TYPE, "Invalid amount");
    }
    if (amount == 0) {
        if (fAllowZero) return 0;
        throw JSONRPCError(RPCERR_TYPE, "Invalid amount");
    }
    if (amount < 0) throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
    return amount;
}

void AddAmount(CAmount& total, CAmount amount)
{
    // Tested by subtraction because total + amount could itself overflow. The sign test comes
    // first, since subtracting a negative amount would raise the limit above MAX_AMOUNT.
    if (amount < 0 || total > MAX_AMOUNT - amount) throw JSONRPCError(RPCERR_TYPE, "Amount out of range");
    total += amount;
}

UniValue ValueFromAmount(const CAmount& amount)
{
    // The sign is printed apart from the coins because their count can be zero: -50000000 is
    // written "-0.50000000".
    const bool fNegative = amount < 0;
    // Unsigned, so that the most negative amount has a magnitude too.
    const uint64_t nAbs = fNegative ? -static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const uint64_t nCoin = static_cast<uint64_t>(ONE_COIN);
    UniValue value;
    value.setNumStr(strprintf("%s%d.%08d", fNegative ? "-" : "", nAbs / nCoin, nAbs % nCoin));
    return value;
}

uint256 ParseHashV(const UniValue& v, const std::string& strName)
{
    // Anything but a string becomes empty text, which IsHex refuses, so a number or null fails as
    // bad hex.
    const std::string strHex = v.isStr() ? v.get_str() : std::string();
    if (!IsHex(strHex))
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, strName + " must be hexadecimal string (not '" + strHex + "')");
    if (strHex.length() != 64)
        throw JSONRPCError(RPCERR_INVALID_PARAMETER,
                           strprintf("%s must be of length %d (not %d)", strName, 64, strHex.length()));
    uint256 result;
    result.SetHex(strHex);
    return result;
}

uint256 ParseHashO(const UniValue& o, const std::string& strKey) { return ParseHashV(find_value(o, strKey), strKey); }

std::vector<unsigned char> ParseHexV(const UniValue& v, const std::string& strName)
{
    const std::string strHex = v.isStr() ? v.get_str() : std::string();
    if (!IsHex(strHex))
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, strName + " must be hexadecimal string (not '" + strHex + "')");
    return ParseHex(strHex);
}

std::vector<unsigned char> ParseHexO(const UniValue& o, const std::string& strKey)
{
    return ParseHexV(find_value(o, strKey), strKey);
}

CTxDestination AddDistinctAddress(const std::string& strAddress, std::set<CTxDestination>& setSeen)
{
    const CTxDestination dest = DecodeDestination(strAddress);
    if (!IsValidDestination(dest))
        throw JSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Corvane address: " + strAddress);
    // The set holds decoded destinations, so two spellings of one destination would count as a
    // duplicate.
    if (!setSeen.insert(dest).second)
        throw JSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + strAddress);
    return dest;
}

std::string HelpExampleCli(const std::string& methodname, const std::string& args)
{
    return "> corvane-cli " + methodname + " " + args + "\n";
}

std::string HelpExampleRpc(const std::string& methodname, const std::string& args)
{
    // args lands between the brackets of params, so several arguments need commas here, where a
    // command line separates them by spaces.
    return "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", \"method\": \"" +
           methodname + "\", \"params\": [" + args + "] }' -H 'content-type: text/plain;' http://127.0.0.1:31240/\n";
}

std::string HelpExamples(const std::string& methodname, const std::string& args)
{
    return "\nExamples:\n" + HelpExampleCli(methodname, args) + HelpExampleRpc(methodname, args);
}
