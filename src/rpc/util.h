// The argument and value helpers every command handler uses: positional and per-key type checks, amounts to and
// from JSON, hashes and hex strings from parameters, and the two example lines of help texts. Stateless; any
// thread may call them. Failures are thrown JSON-RPC errors: -3 for a wrong type or a bad amount, -8 for a bad hash
// or hex string.
#ifndef CORVANE_RPC_UTIL_H
#define CORVANE_RPC_UTIL_H

#include "primitives/amount.h"
#include "script/standard.h"
#include "util/uint256.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <univalue.h>

// The expectation for one object key: a JSON type, or any type.
struct UniValueType {
    UniValueType(UniValue::VType typeIn) : fAnyType(false), type(typeIn) {}
    UniValueType() : fAnyType(true), type(UniValue::VNULL) {}
    bool fAnyType;
    UniValue::VType type;
};

// Checks the parameters against the types position by position; surplus and missing parameters are not examined.
void RPCTypeCheck(const UniValue& params, const std::list<UniValue::VType>& typesExpected, bool fAllowNull = false);
// Checks the members of an object key by key; with fStrict also refuses keys that are not expected.
void RPCTypeCheckObj(const UniValue& o, const std::map<std::string, UniValueType>& typesExpected,
                     bool fAllowNull = false, bool fStrict = false);

// An amount in mirells from a JSON number or string in whole coins with up to 8 decimals, as the client wrote it.
// Amounts of 10^10 coins and more do not fit the reader and fail as out of range.
CAmount AmountFromValue(const UniValue& value, bool fAllowZero = false);
// Adds a parsed amount to a running total of a command's amounts; a sum beyond the amount type fails with -3
// "Amount out of range" instead of wrapping.
void AddAmount(CAmount& total, CAmount amount);
// A JSON number written exactly as "[-]coins.8digits".
UniValue ValueFromAmount(const CAmount& amount);

// A 256-bit hash from 64 hex digits in display order; strName names the parameter in the error.
uint256 ParseHashV(const UniValue& v, const std::string& strName);
uint256 ParseHashO(const UniValue& o, const std::string& strKey);
// The bytes of an even-length, non-empty hex string.
std::vector<unsigned char> ParseHexV(const UniValue& v, const std::string& strName);
std::vector<unsigned char> ParseHexO(const UniValue& o, const std::string& strKey);

// Adds the destination of one address of a list to setSeen and returns it: -5 "Invalid Corvane address: <address>"
// when the text names none, -8 "Invalid parameter, duplicated address: <address>" when the list named it before.
CTxDestination AddDistinctAddress(const std::string& strAddress, std::set<CTxDestination>& setSeen);

// The example lines of help texts; args are already written as JSON.
std::string HelpExampleCli(const std::string& methodname, const std::string& args);
std::string HelpExampleRpc(const std::string& methodname, const std::string& args);
// The examples section of a command with one example, whose args read the same on the command line and in a
// JSON-RPC call: the heading, then that example both ways.
std::string HelpExamples(const std::string& methodname, const std::string& args);

#endif // CORVANE_RPC_UTIL_H
