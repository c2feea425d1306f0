// The miscellaneous commands: the node summary, address validation, multi-signature scripts, signed messages and
// the regression-test clock. The signed-message hash is shared with the wallet's signmessage, so that both sign
// the same bytes; any thread may call these functions.
#ifndef CORVANE_RPC_MISC_H
#define CORVANE_RPC_MISC_H

#include "primitives/pubkey.h"
#include "primitives/script.h"
#include "rpc/server.h"
#include "util/uint256.h"

#include <string>

class CKey;
class CRPCTable;
class UniValue;

// The redeem script of an n-of-m multi-signature from params[0] (n) and params[1] (the keys, as hexadecimal public
// keys or, with a wallet, addresses of its keys). Every refusal is a std::runtime_error with its reason.
CScript _createmultisig_redeemScript(const UniValue& params);

// Double SHA-256 of the magic text and the message, each with its CompactSize length in front.
uint256 SignedMessageHash(const std::string& strMessage);
// The key an address of a signed message names: -3 "Invalid address" for text that is no address, -3 "Address does
// not refer to key" for the address of a script.
CKeyID SigningKeyOfAddress(const std::string& strAddress);
// The base-64 text of the message's compact signature with the key; -5 "Sign failed" when the key cannot sign.
std::string SignMessageBase64(const CKey& key, const std::string& strMessage);

// The help pieces of the two signing commands, signmessagewithprivkey and the wallet's signmessage: the message
// argument, the result, and the example line that verifies a signature (also verifymessage's own).
extern const CRPCArg ARG_MESSAGE_TO_SIGN;
extern const std::string SIGNATURE_RESULT;
std::string VerifySignatureExample();

// Adds the miscellaneous commands to the table (before the server starts; names already present keep their rows).
void RegisterMiscRPCCommands(CRPCTable& t);

#endif // CORVANE_RPC_MISC_H
