// The elements of a JSON array read one at a time from its text, so that a JSON-RPC batch is parsed and answered
// element by element: a parsed tree of a large batch costs many times its text, and the whole tree was never needed
// at once. Stateless functions; callable from any thread.
#ifndef CORVANE_RPC_JSONBATCH_H
#define CORVANE_RPC_JSONBATCH_H

#include <cstddef>
#include <functional>
#include <string>

// Whether the text, after leading JSON white space, opens an array.
bool IsJSONArrayText(const std::string& str);

// Calls fn with the text of each element of the array in str, white space around it included, in order, and
// returns true when the array's own frame is well formed: "[", elements separated by commas, "]", then only white
// space. Elements are split by a scanner that steps over strings (and their escapes) and counts brackets; it does
// not check an element's own syntax, which the caller does by parsing the element. A false from fn stops the walk
// and is returned.
bool ForEachJSONArrayElement(const std::string& str, const std::function<bool(const char* p, size_t n)>& fn);

#endif // CORVANE_RPC_JSONBATCH_H
