// Ending the node on a fatal local error (a failed disk or database write, no space left): the message becomes
// the node's warning and goes to the log, the user is told, and a shutdown is requested. Any thread may abort;
// the message box runs in the calling thread.
#ifndef CORVANE_NODE_ABORT_H
#define CORVANE_NODE_ABORT_H

#include "node/validationstate.h"

#include <string>

// Always false, so that a failing function can abort and fail in one step. Without a user message the user sees
// the generic fatal-error text. Never throws.
bool AbortNode(const std::string& strMessage, const std::string& userMessage = "");
// The same, and marks the state as a local error with the message.
bool AbortNode(CValidationState& state, const std::string& strMessage, const std::string& userMessage = "");

#endif // CORVANE_NODE_ABORT_H
