// The RPC console's command-line parser: splits one typed line into commands and arguments, runs nested commands
// from the inside out through the node, passes each result on to the enclosing command and picks elements of a
// result with [index] or [key]. Keeps no state between lines; runs in the console's executor thread, never in the
// GUI thread, since the commands it runs may take long.
#ifndef CORVANE_QT_UTIL_RPCCOMMANDLINE_H
#define CORVANE_QT_UTIL_RPCCOMMANDLINE_H

#include <QString>

#include <string>

namespace interfaces {
class Node;
}

// Parses and executes the line (UTF-8 bytes) with the node's commands. True on success, with the text of the last
// result in output (left untouched when the line produced none); false when the line ends inside quotes or inside
// an unclosed result query. Throws std::runtime_error with "Invalid Syntax" or "Invalid result query", and lets
// the node's errors through: std::runtime_error from the argument conversion, the JSON-RPC error object as
// UniValue from a command. Commands already run when an error stops the line keep their effects.
bool RPCExecuteCommandLine(interfaces::Node& node, std::string& output, const std::string& line);

// The form of a typed line that the console echoes and keeps in its history: the line itself, or only its method
// name when that method, or a call nested anywhere in the line, takes secrets (pass phrases, private keys) as
// arguments. The method name is the first word, leading blanks skipped, ending at a blank, tab, comma or opening
// parenthesis.
QString RPCFilterHiddenArguments(const QString& line);

#endif // CORVANE_QT_UTIL_RPCCOMMANDLINE_H
