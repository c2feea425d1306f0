/*
 * Turns the text arguments of a command into the JSON array its handler reads. RPCConvertValues
 * asks a lookup set, for each argument, whether that method and position are listed; listed ones
 * go through ParseNonRFCJSONValue, the others are pushed as strings untouched. The set is filled
 * once from the array of rows, so a handler that changes an argument's type needs its row changed
 * too.
 */
#include "rpc/client.h"

#include <set>
#include <stdexcept>
#include <utility>

namespace {

// One row per typed argument, counted without the method name: generatetoaddress has rows 0 and 2,
// so its argument 1 stays a string.
struct CRPCConvertParam {
    std::string methodName;
    int paramIdx;
};

// Must list exactly the positions the command handlers read as something other than a string.
const CRPCConvertParam vRPCConvertParams[] = {
    {"stop", 0},
    {"setmocktime", 0},
    {"getaddednodeinfo", 0},
    {"generate", 0},
    {"generate", 1},
    {"generatetoaddress", 0},
    {"generatetoaddress", 2},
    {"getnetworkhashps", 0},
    {"getnetworkhashps", 1},
    {"sendtoaddress", 1},
    {"sendtoaddress", 4},
    {"settxfee", 0},
    {"getreceivedbyaddress", 1},
    {"getreceivedbyaccount", 1},
    {"listreceivedbyaddress", 0},
    {"listreceivedbyaddress", 1},
    {"listreceivedbyaddress", 2},
    {"listreceivedbyaccount", 0},
    {"listreceivedbyaccount", 1},
    {"listreceivedbyaccount", 2},
    {"getbalance", 1},
    {"getbalance", 2},
    {"getblockhash", 0},
    {"move", 2},
    {"move", 3},
    {"sendfrom", 2},
    {"sendfrom", 3},
    {"listtransactions", 1},
    {"listtransactions", 2},
    {"listtransactions", 3},
    {"listaccounts", 0},
    {"listaccounts", 1},
    {"walletpassphrase", 1},
    {"walletpassphrase", 2},
    {"getblocktemplate", 0},
    {"listsinceblock", 1},
    {"listsinceblock", 2},
    {"sendmany", 1},
    {"sendmany", 2},
    {"sendmany", 4},
    {"addmultisigaddress", 0},
    {"addmultisigaddress", 1},
    {"createmultisig", 0},
    {"createmultisig", 1},
    {"listunspent", 0},
    {"listunspent", 1},
    {"listunspent", 2},
    {"getblock", 1},
    {"getblockheader", 1},
    {"gettransaction", 1},
    {"getrawtransaction", 1},
    {"createrawtransaction", 0},
    {"createrawtransaction", 1},
    {"createrawtransaction", 2},
    {"signrawtransaction", 1},
    {"signrawtransaction", 2},
    {"sendrawtransaction", 1},
    {"fundrawtransaction", 1},
    {"gettxout", 1},
    {"gettxout", 2},
    {"gettxoutproof", 0},
    {"lockunspent", 0},
    {"lockunspent", 1},
    {"importprivkey", 2},
    {"importaddress", 2},
    {"importaddress", 3},
    {"importpubkey", 2},
    {"verifychain", 0},
    {"verifychain", 1},
    {"keypoolrefill", 0},
    {"getrawmempool", 0},
    {"estimatefee", 0},
    {"estimatepriority", 0},
    {"estimatesmartfee", 0},
    {"estimatesmartpriority", 0},
    {"prioritisetransaction", 1},
    {"prioritisetransaction", 2},
    {"setban", 2},
    {"setban", 3},
    {"getmempoolancestors", 1},
    {"getmempooldescendants", 1},
    {"reservebalance", 0},
    {"reservebalance", 1},
    {"burn", 0},
};

class CRPCConvertTable
{
    // Keyed by the pair, so a repeated row collapses into one and the order of the rows does not
    // matter.
    std::set<std::pair<std::string, int>> members;

public:
    CRPCConvertTable()
    {
        for (const CRPCConvertParam& param : vRPCConvertParams)
            members.insert(std::make_pair(param.methodName, param.paramIdx));
    }

    // Matches the name exactly, including case. An unknown method or a position without a row
    // gives false, not an error, so "5" would then be passed on as the string "5".
    bool isJsonParam(const std::string& method, int idx) const
    {
        return members.count(std::make_pair(method, idx)) != 0;
    }
};

// Defined after the array it is filled from, so static initialisation builds them in that order.
const CRPCConvertTable rpcCvtTable;

} // namespace

UniValue ParseNonRFCJSONValue(const std::string& strVal)
{
    // Wrapped in an array so that the strict reader also takes bare numbers, booleans, null and strings.
    UniValue jVal;
    // The size check rejects what the wrapping would otherwise let in: empty text becomes [] with
    // no element, and "1,2" becomes [1,2] with two. "5" becomes [5] and passes.
    if (!jVal.read(std::string("[") + strVal + std::string("]")) || !jVal.isArray() || jVal.size() != 1)
        throw std::runtime_error(std::string("Error parsing JSON:") + strVal);
    return jVal[0];
}

// Neither the method's existence nor the number of arguments is checked here. One unparsable
// argument throws out of the loop, so no partial array is returned.
UniValue RPCConvertValues(const std::string& strMethod, const std::vector<std::string>& strParams)
{
    UniValue params(UniValue::VARR);
    for (size_t idx = 0; idx < strParams.size(); idx++) {
        const std::string& strVal = strParams[idx];
        // For sendtoaddress, position 0 has no row and stays a string, while "0.5" at position 1
        // becomes a number.
        if (!rpcCvtTable.isJsonParam(strMethod, static_cast<int>(idx)))
            params.push_back(strVal);
        else
            params.push_back(ParseNonRFCJSONValue(strVal));
    }
    return params;
}
