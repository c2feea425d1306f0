// The hash that a signed message commits to, for the GUI's message signing and verification: the same bytes the
// node's signmessage and verifymessage commands sign and check. Any thread may call it.
#ifndef CORVANE_INTERFACES_MESSAGE_H
#define CORVANE_INTERFACES_MESSAGE_H

#include "util/uint256.h"

#include <string>

namespace interfaces {

// Double SHA-256 of the message magic and the message (UTF-8), each with its CompactSize length in front.
uint256 MessageHash(const std::string& strMessage);

} // namespace interfaces

#endif // CORVANE_INTERFACES_MESSAGE_H
