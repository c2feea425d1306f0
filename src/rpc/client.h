// Which console arguments are typed JSON values: per method and zero-based position, the arguments that are read as
// JSON; every other argument is passed on as a JSON string. The table is fixed at static initialisation and only
// read afterwards, so any thread may convert.
#ifndef CORVANE_RPC_CLIENT_H
#define CORVANE_RPC_CLIENT_H

#include <string>
#include <vector>

#include <univalue.h>

// One JSON value per argument, in order. Throws std::runtime_error for a listed argument that is not one JSON value.
UniValue RPCConvertValues(const std::string& strMethod, const std::vector<std::string>& strParams);
// The one JSON value a text denotes; bare scalars and quoted strings count. Throws std::runtime_error otherwise.
UniValue ParseNonRFCJSONValue(const std::string& strVal);

#endif // CORVANE_RPC_CLIENT_H
