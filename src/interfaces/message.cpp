/*
 * Delegates to the RPC layer's hash, so no second implementation can drift.
 */
#include "interfaces/message.h"

#include "rpc/misc.h"

namespace interfaces {

uint256 MessageHash(const std::string& strMessage) { return SignedMessageHash(strMessage); }

} // namespace interfaces
