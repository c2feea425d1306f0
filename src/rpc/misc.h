// The miscellaneous commands: the node summary, address validation, multi-signature scripts, signed messages and
// the regression-test clock. The signed-message hash is shared with the wallet's signmessage, so that both sign
// the same bytes; any thread may call these functions.
#ifndef CORVANE_RPC_MISC_H
#define CORVANE_RPC_MISC_H

#include "primitives/script.h"
#include "util/uint256.h"

#include <string>

class CRPCTable;
class UniValue;

// The redeem script of an n-of-m multi-signature from params[0] (n) and params[1] (the keys, as hexadecimal public
// keys or, with a wallet, addresses of its keys). Every refusal is a std::runtime_error with its reason.
CScript _createmultisig_redeemScript(const UniValue& params);

// Double SHA-256 of the magic text and the message, each with its CompactSize length in front.
uint256 SignedMessageHash(const std::string& strMessage);

// Adds the miscellaneous commands to the table (before the server starts; names already present keep their rows).
void RegisterMiscRPCCommands(CRPCTable& t);

#endif // CORVANE_RPC_MISC_H
